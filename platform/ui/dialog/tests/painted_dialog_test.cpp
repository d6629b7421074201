// Dialogs that paint their own client area: made from a template (class,
// caption, frame in dialog units, centring, WM_INITDIALOG), painted through
// WM_PAINT and a context on their surface, ended by Enter, Escape and the
// close box.
#include "platform/ui/dialog/painted_dialog.h"

#include "platform/ui/dialog/dialog.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/tests/support/screen_session.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

constexpr gdi::Colour kInk = gdi::Rgb(200, 30, 60);

DialogTemplate Parse(std::string_view text) {
  auto t = ParseDialogTemplate(text);
  EXPECT_TRUE(t);
  return t.value_or(DialogTemplate{});
}

// Paints its update area in one colour and notes what reached it.
class Splash : public PaintedDialog {
public:
  using PaintedDialog::PaintedDialog;
  LParam initParam = 0;
  std::vector<gdi::Rect> painted;
  bool keepOpenOnOk = false;
  int oks = 0;

protected:
  bool OnInitDialog() override {
    initParam = InitParam();
    return true;
  }
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override {
    if (message == win::WM_PAINT) {
      Paint paint(GetHwnd());
      paint.Dc().FillRect(paint.Area(), kInk);
      painted.push_back(paint.Area());
      return 0;
    }
    return PaintedDialog::OnMessage(message, wParam, lParam);
  }
  void OnOK() override {
    ++oks;
    if (!keepOpenOnOk)
      PaintedDialog::OnOK();
  }
};

using PaintedDialogTest = uitest::ScreenTest;

TEST_F(PaintedDialogTest, MadeFromItsTemplateAndPaintedThroughItsSurface) {
  Splash d(Parse("DIALOG 10 20 100 50\nCAPTION \"Splash\"\nSTYLE POPUP\n"));
  ASSERT_TRUE(d.Create(0, 77));
  const Hwnd h = d.GetHwnd();
  EXPECT_FALSE(d.Create()) << "already open";
  EXPECT_EQ(win::GetClassName(h), std::optional<std::string>(kDialogClass));
  EXPECT_EQ(win::GetWindowText(h), std::optional<std::string>("Splash"));
  EXPECT_EQ(d.initParam, 77);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_NE(GetWidget(h), nullptr);
  const gdi::Rect frame = MapDialogRect(gdi::MakeRect(10, 20, 100, 50), d.BaseUnits());
  EXPECT_EQ(GetWindowRect(h), frame);

  // The first paint covers the client area; a part invalidated later is
  // painted alone, and what was painted is on the window's surface.
  ASSERT_TRUE(UpdateWindow(h));
  ASSERT_EQ(d.painted.size(), 1u);
  EXPECT_EQ(d.painted[0], *GetClientRect(h));
  auto dc = GetDc(h);
  ASSERT_TRUE(dc);
  dc->FillRect(*GetClientRect(h), gdi::Rgb(0, 0, 0));
  const gdi::Rect part{4, 5, 20, 15};
  InvalidateRect(h, &part, false);
  UpdateWindow(h);
  ASSERT_EQ(d.painted.size(), 2u);
  EXPECT_EQ(d.painted[1], part);
  EXPECT_EQ(dc->Target()->Pixel(4, 5), kInk);
  EXPECT_EQ(dc->Target()->Pixel(3, 5), gdi::Rgb(0, 0, 0));
  EXPECT_EQ(dc->Target()->Pixel(20, 14), gdi::Rgb(0, 0, 0));
}

TEST_F(PaintedDialogTest, CentredWithDsCenter) {
  Splash d(Parse("DIALOG 0 0 80 40\nSTYLE POPUP CENTER\n"));
  ASSERT_TRUE(d.Create());
  const gdi::Rect work = WorkArea();
  const gdi::Rect size = d.MapDialogRect(gdi::MakeRect(0, 0, 80, 40));
  EXPECT_EQ(GetWindowRect(d.GetHwnd()),
            gdi::MakeRect(work.left + (work.Width() - size.Width()) / 2,
                          work.top + (work.Height() - size.Height()) / 2, size.Width(),
                          size.Height()));
}

TEST_F(PaintedDialogTest, EnterEscapeAndTheCloseBoxEndIt) {
  struct Row {
    uint32_t message;
    WParam wParam;
    int result; // 0: not ended
  } rows[] = {
      {win::WM_KEYDOWN, VK_RETURN, IDOK},
      {win::WM_KEYDOWN, VK_ESCAPE, IDCANCEL},
      {win::WM_CLOSE, 0, IDCANCEL},
      {win::WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), IDOK},
      {win::WM_KEYDOWN, 'A', 0},
      {win::WM_COMMAND, MakeWParam(IDOK, 1), 0}, // not a click
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Splash d(Parse("DIALOG 0 0 40 20\nSTYLE POPUP\n"));
    ASSERT_TRUE(d.Create());
    win::SendMessage(d.GetHwnd(), row.message, row.wParam, 0);
    EXPECT_EQ(d.Ended(), row.result != 0);
    EXPECT_EQ(d.Result(), row.result);
    EXPECT_EQ(IsWindowVisible(d.GetHwnd()), row.result == 0);
    EXPECT_TRUE(win::IsWindow(d.GetHwnd())) << "ending hides; the window stays";
  }
  // A dialog that answers IDOK itself stays open.
  Splash d(Parse("DIALOG 0 0 40 20\nSTYLE POPUP\n"));
  d.keepOpenOnOk = true;
  ASSERT_TRUE(d.Create());
  win::SendMessage(d.GetHwnd(), win::WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(d.oks, 1);
  EXPECT_FALSE(d.Ended());
}

TEST_F(PaintedDialogTest, ATemplateWithControlsIsRefused) {
  Splash d(Parse("DIALOG 0 0 40 20\nSTYLE POPUP\nBUTTON IDOK \"OK\" 2 2 30 12\n"));
  EXPECT_FALSE(d.Create());
  EXPECT_EQ(d.GetHwnd(), 0u);
  // Its object goes with its window.
  auto* owned = new Splash(Parse("DIALOG 0 0 40 20\nSTYLE POPUP\n"));
  ASSERT_TRUE(owned->Create());
  const Hwnd h = owned->GetHwnd();
  delete owned;
  EXPECT_FALSE(win::IsWindow(h));
}

} // namespace
} // namespace ui
