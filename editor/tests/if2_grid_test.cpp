// "CIF2Grid" made by class name as a host makes it: the object through the
// QueryControlObject command, its 10 x 10 model, a new size freeing the old
// widths and cells, and no painting of its own.
#include "editor/if2_grid.h"
#include "editor/tests/support/editor_session.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/window.h"
#include "score/controls/control_base.h"

#include <gtest/gtest.h>

namespace {

using editor::CIF2Grid;

// Each test creates the control through the window class alone and then asks the window for its
// C++ object.
class IF2GridTest : public testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession()); }
  void TearDown() override {
    // A test may already have destroyed the window, so the handle is checked before it is
    // destroyed.
    if (hwnd && win::IsWindow(hwnd))
      win::DestroyWindow(hwnd);
  }
  CIF2Grid* Make() {
    win::CreateParams p;
    p.className = editor::kIF2GridClass;
    p.style = win::WS_VISIBLE;
    p.width = 200;
    p.height = 100;
    hwnd = win::CreateWindow(p);
    if (!hwnd)
      return nullptr;
    CIF2Grid* object = nullptr;
    // The command's lParam is the address of a CIF2Grid pointer, which the control fills with
    // itself. The pointer stays null if the command is not handled.
    win::SendMessage(hwnd, win::WM_COMMAND, controls::kQueryControlObject,
                     reinterpret_cast<win::LParam>(&object));
    return object;
  }
  win::Hwnd hwnd = 0;
};

TEST_F(IF2GridTest, IsMadeByClassNameAndHandsOutItsObjectWithATenByTenModel) {
  EXPECT_TRUE(win::IsClassRegistered("CIF2Grid"));
  CIF2Grid* grid = Make();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetHwnd(), hwnd);
  EXPECT_EQ(grid->Rows(), 10);
  EXPECT_EQ(grid->Columns(), 10);
  EXPECT_EQ(grid->RowHeight(), 20);
  EXPECT_EQ(grid->ColumnStep(), 20);
  // The defaults are a 10 by 10 model, 20-pixel rows and column step, a count of 15 and the colour
  // Rgb(0, 0, 128).
  EXPECT_EQ(grid->Count(), 15);
  EXPECT_EQ(grid->Colour(), gdi::Rgb(0, 0, 128));
  for (int c = 0; c < 10; ++c) {
    EXPECT_EQ(grid->ColumnWidth(c), 30) << c;
    EXPECT_EQ(grid->Cell(c), nullptr) << c;
  }
  // Widths outside 0 to 9 read as 0 instead of failing.
  EXPECT_EQ(grid->ColumnWidth(10), 0);
  EXPECT_EQ(grid->ColumnWidth(-1), 0);
  // Other commands pass by without a pointer to fill.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_COMMAND, controls::kQueryControlObject, 0), 0);
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_COMMAND, 1234, 0), 0);
}

TEST_F(IF2GridTest, ANewSizeFreesTheOldWidthsAndCells) {
  CIF2Grid* grid = Make();
  ASSERT_NE(grid, nullptr);
  // Cells are indexed by column, from 0 to Columns() − 1, so index 10 is refused with 10 columns.
  ASSERT_TRUE(grid->SetCell(9, "last"));
  ASSERT_TRUE(grid->SetCell(0, "first"));
  EXPECT_FALSE(grid->SetCell(10, "beyond"));
  ASSERT_NE(grid->Cell(9), nullptr);
  EXPECT_EQ(*grid->Cell(9), "last");
  // Resizing rebuilds both arrays. All 40 widths go back to 30 and every cell is empty, including
  // 9, which held "last".
  grid->SetSize(3, 40);
  EXPECT_EQ(grid->Rows(), 3);
  EXPECT_EQ(grid->Columns(), 40);
  for (int c = 0; c < 40; ++c) {
    EXPECT_EQ(grid->ColumnWidth(c), 30) << c;
    EXPECT_EQ(grid->Cell(c), nullptr) << c;
  }
  ASSERT_TRUE(grid->SetCell(39, "x"));
  // A negative row count becomes 0, while the columns still resize to 2.
  grid->SetSize(-1, 2);
  EXPECT_EQ(grid->Rows(), 0);
  EXPECT_EQ(grid->Columns(), 2);
  // Cell 1 is set again afterwards and left set, so destroying the window must free it.
  EXPECT_EQ(grid->Cell(1), nullptr);
  // The cells still set go with the window (the leak check sees them).
  ASSERT_TRUE(grid->SetCell(1, "kept until the end"));
}

TEST_F(IF2GridTest, DrawsNothingOfItsOwn) {
  CIF2Grid* grid = Make();
  ASSERT_NE(grid, nullptr);
  auto dc = ui::GetDc(hwnd);
  ASSERT_TRUE(dc);
  const gdi::Rect all{0, 0, 200, 100};
  // The window is filled with Rgb(1, 2, 3) first, so any drawing by the control would change these
  // pixels.
  dc->FillRect(all, gdi::Rgb(1, 2, 3));
  ui::InvalidateRect(hwnd, nullptr, true);
  ui::UpdateWindow(hwnd);
  // An empty update region after UpdateWindow shows the control validated the paint even though it
  // drew nothing.
  EXPECT_FALSE(ui::GetUpdateRect(hwnd)) << "the paint is taken";
  for (auto [x, y] : {std::pair{0, 0}, {100, 50}, {199, 99}})
    EXPECT_EQ(dc->Target()->Pixel(x, y), gdi::Rgb(1, 2, 3)) << x << "," << y;
}

} // namespace
