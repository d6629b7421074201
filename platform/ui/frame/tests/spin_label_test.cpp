// The up-down control and the label as children of a plain window: the
// arrows step the position within its range (wrapping when asked) and tell
// the parent by scroll messages as the dialogs' control does, the range and
// position messages work on it; the label draws its text centred inside a
// sunken edge and shows a new text.
#include "platform/ui/controls/up_down.h"
#include "platform/ui/dialog/dialog_template.h"
#include "platform/ui/frame/label.h"
#include "platform/ui/frame/spin_button.h"
#include "platform/ui/tests/support/screen_session.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"

#include <algorithm>
#include <vector>

using namespace ui;
using namespace uitest;

namespace {

// Drives the up-down control and the label as children of the fixture's owner window, whose log
// records the messages the children send it. Each case creates a control on the owner, feeds it
// mouse messages through Click or sends it control messages, and reads its state back through the
// wrapper's getters, the owner's log or the pixels the window painted. The log is cleared before
// each click so that Only returns just what that click caused.
class SpinLabelTest : public OwnerWindowTest {
protected:
  // Sends a press and then a release at the same client point straight to the window, with no
  // key-state flags, so one call makes one whole click.
  void Click(Hwnd h, int32_t x, int32_t y) {
    win::SendMessage(h, win::WM_LBUTTONDOWN, 0, MakeLParam(x, y));
    win::SendMessage(h, win::WM_LBUTTONUP, 0, MakeLParam(x, y));
  }
};

TEST_F(SpinLabelTest, AnUpDownOutsideADialogStepsItsPositionAndTellsItsParent) {
  struct Row {
    const char* what;
    uint32_t style;
    int lower, upper, position;
    std::vector<gdi::Point> clicks; // on a 41 x 21 control
    std::vector<int> positions;     // after each click
    uint32_t message;
  } rows[] = {
      {"across: left steps down, right up, stopping at the ends",
       UDS_HORZ,
       0,
       3,
       1,
       {{35, 10}, {35, 10}, {35, 10}, {5, 10}, {5, 10}, {5, 10}, {5, 10}},
       {2, 3, 3, 2, 1, 0, 0},
       WM_HSCROLL},
      {"upright: the top half steps up",
       0,
       0,
       5,
       5,
       {{20, 3}, {20, 17}, {20, 3}},
       {5, 4, 5},
       WM_VSCROLL},
      {"wrapping round", UDS_HORZ | UDS_WRAP, 0, 2, 2, {{35, 10}, {5, 10}}, {0, 2}, WM_HSCROLL},
      {"an upper end below the lower", UDS_HORZ, 10, 0, 5, {{35, 10}, {5, 10}}, {4, 5}, WM_HSCROLL},
  };
  // Each row gets a fresh control at id 20 in the same 41 x 21 rectangle: x 5 falls in the left
  // half and 35 in the right, y 3 in the top half and 17 in the bottom. In the last row the lower
  // end is 10 and the upper 0, so the right arrow moves 5 to 4, toward the upper end.
  for (const Row& row : rows) {
    SpinButton spin;
    ASSERT_TRUE(spin.Create(owner.GetHwnd(), 20, gdi::MakeRect(0, 0, 41, 21), row.style, row.lower,
                            row.upper, row.position))
        << row.what;
    for (size_t i = 0; i < row.clicks.size(); ++i) {
      owner.log.clear();
      const int before = spin.Position();
      Click(spin.GetHwnd(), row.clicks[i].x, row.clicks[i].y);
      EXPECT_EQ(spin.Position(), row.positions[i]) << row.what << " click " << i;
      const auto told = owner.Only({WM_HSCROLL, WM_VSCROLL});
      // A click that leaves the position unchanged, as at either end without wrapping, must send
      // the parent nothing: in the first row the third right click stays at 3 and the last left
      // click stays at 0.
      if (row.positions[i] == before) {
        EXPECT_TRUE(told.empty()) << row.what << " click " << i;
        continue;
      }
      // A change sends exactly two messages: SB_THUMBPOSITION with the new position in the high
      // word, then SB_ENDSCROLL, each with the control's handle in lParam.
      ASSERT_EQ(told.size(), 2u) << row.what << " click " << i;
      EXPECT_EQ(told[0],
                (Logged{row.message,
                        MakeWParam(SB_THUMBPOSITION, static_cast<uint16_t>(row.positions[i])),
                        static_cast<LParam>(spin.GetHwnd())}))
          << row.what;
      EXPECT_EQ(told[1].wParam & 0xFFFF, SB_ENDSCROLL);
      EXPECT_EQ(told[1].lParam, static_cast<LParam>(spin.GetHwnd()));
    }
    win::DestroyWindow(spin.GetHwnd());
  }

  // The range and position messages.
  SpinButton spin;
  ASSERT_TRUE(spin.Create(owner.GetHwnd(), 20, gdi::MakeRect(0, 0, 41, 21), UDS_HORZ));
  const Hwnd h = spin.GetHwnd();
  win::SendMessage(h, UDM_SETRANGE32, 0, 70000);
  // UDM_SETPOS32 returns the previous position, 0, and clamps 90000 to the upper end, 70000.
  EXPECT_EQ(win::SendMessage(h, UDM_SETPOS32, 0, 90000), 0);
  EXPECT_EQ(win::SendMessage(h, UDM_GETPOS32, 0, 0), 70000) << "kept in range";
  int32_t low = -1, high = -1;
  win::SendMessage(h, UDM_GETRANGE32, reinterpret_cast<WParam>(&low),
                   reinterpret_cast<LParam>(&high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 70000);
  // The sixteen-bit range packs the upper end in the low word and the lower end in the high word;
  // the position, still 70000, is pulled into 2..9 and lands on 9.
  win::SendMessage(h, UDM_SETRANGE, 0, MakeLParam(9, 2)); // upper 9, lower 2
  EXPECT_EQ(spin.Lower(), 2);
  EXPECT_EQ(spin.Upper(), 9);
  EXPECT_EQ(spin.Position(), 9);
  // A disabled one does nothing.
  ASSERT_TRUE(SetWindowStyle(h, win::WS_CHILD | win::WS_VISIBLE | WS_DISABLED));
  owner.log.clear();
  // On an enabled control this left click would step 9 down to 8.
  Click(h, 5, 10);
  EXPECT_EQ(spin.Position(), 9);
  EXPECT_TRUE(owner.Only({WM_HSCROLL}).empty());
  // The sixteen-bit forms: signed words in, words out.
  win::SendMessage(h, UDM_SETRANGE, 0, MakeLParam(5, -5)); // upper 5, lower -5
  // The lower end -5 goes in as the word 0xFFFB, and the position 9 is clamped to the new upper
  // end, 5.
  EXPECT_EQ(spin.Position(), 5);
  EXPECT_EQ(win::SendMessage(h, UDM_SETPOS, 0, MakeLParam(-3, 0)), 5);
  EXPECT_EQ(spin.Position(), -3);
  // Positions come back as unsigned words, so -3 reads as 0xFFFD; UDM_GETRANGE packs the lower end
  // -5 as 0xFFFB in the high word over the upper end 5 in the low word.
  EXPECT_EQ(win::SendMessage(h, UDM_GETPOS, 0, 0), 0xFFFD);
  EXPECT_EQ(win::SendMessage(h, UDM_GETRANGE, 0, 0), 0xFFFB0005);
  win::DestroyWindow(h);
}

TEST_F(SpinLabelTest, ALabelCentresItsTextInsideItsSunkenEdgeAndShowsANewOne) {
  Label label;
  ASSERT_TRUE(label.Create(owner.GetHwnd(), 21, gdi::MakeRect(41, 0, 72, 21), SS_CENTER,
                           WS_EX_CLIENTEDGE, "Trk: 1"));
  const Hwnd h = label.GetHwnd();
  // Here MakeRect takes a width and a height: the 72 x 21 label less a two-pixel sunken edge on
  // each side leaves 2,2 to 70,19.
  EXPECT_EQ(label.TextArea(), (gdi::Rect{2, 2, 70, 19}));
  // The ink's columns, centred in the area.
  auto ink = [&] {
    // Pending paint is done first so the surface holds the current text. The scan starts with left
    // past the area and right before it, so a label with no black pixels returns left greater than
    // right.
    UpdateWindow(h);
    auto surface = SurfaceOf(h);
    int32_t left = 72, right = -1;
    for (int32_t y = 2; y < 19; ++y)
      for (int32_t x = 2; x < 70; ++x)
        if (surface->Pixel(x, y) == gdi::Rgb(0, 0, 0)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return std::pair{left, right};
  };
  auto [left, right] = ink();
  ASSERT_LE(left, right) << "text drawn";
  // The blank columns on the left (left - 2) and on the right (69 - right, 69 being the area's
  // last column) may differ by at most two pixels.
  EXPECT_LE(std::abs((left - 2) - (69 - right)), 2) << left << ".." << right;
  auto surface = SurfaceOf(h);
  // Columns 0 and 71 lie in the edge itself, outside the text area.
  EXPECT_EQ(surface->Pixel(0, 10), gdi::Rgb(128, 128, 128)) << "the edge's shadow";
  EXPECT_EQ(surface->Pixel(71, 10), gdi::Rgb(255, 255, 255)) << "the edge's light";
  // A longer text, by message: wider ink.
  win::SendMessage(h, win::WM_SETTEXT, 0, reinterpret_cast<LParam>("Trk: 1234"));
  EXPECT_EQ(win::GetWindowText(h).value_or(""), "Trk: 1234");
  auto [left2, right2] = ink();
  // The span of black columns widens with the longer text; the empty text set through the wrapper
  // below leaves none.
  EXPECT_GT(right2 - left2, right - left);
  label.SetText("");
  auto [left3, right3] = ink();
  EXPECT_GT(left3, right3) << "nothing drawn";
  win::DestroyWindow(h);
}

} // namespace
