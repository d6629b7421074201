// The in-place pieces a view puts on itself: an edit field typed into and
// handing Enter, Escape and focus loss to its owner, a drop-down list taking
// keys and a mouse choice, window scroll bars with 32-bit positions, and
// ScrollWindow moving pixels.
#include "platform/sys/codepage.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/frame/drop_list.h"
#include "platform/ui/frame/edit_field.h"
#include "platform/ui/modal/menu.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/ui/tests/support/screen_session.h"

#include <vector>

using namespace ui;
using namespace uitest;

namespace {

// The fixture supplies `owner`, a logging window. Key and Type send messages straight to the given
// window, not to the focused one. Type sends one WM_CHAR per code point, so a character outside
// ASCII arrives whole rather than as UTF-8 bytes.
class FieldsTest : public OwnerWindowTest {
protected:
  void Key(Hwnd to, uint32_t vk) { win::SendMessage(to, win::WM_KEYDOWN, vk, 0); }
  void Type(Hwnd to, std::u32string text) {
    for (char32_t c : text)
      win::SendMessage(to, win::WM_CHAR, c, 0);
  }
};

TEST_F(FieldsTest, AnEditFieldReplacesItsSelectedTextAndHandsItsKeysToTheOwner) {
  EditField field;
  ASSERT_TRUE(field.Create(owner.GetHwnd(), 999, gdi::MakeRect(10, 10, 120, 20), ES_RIGHT));
  std::vector<FieldEvent> events;
  bool take = true;
  // Each hook call is recorded and the hook returns `take`. The expected event list below shows
  // exactly which messages reach the owner.
  field.SetHook([&](FieldEvent e) {
    events.push_back(e);
    return take;
  });
  field.SetText("Piano");
  // Selecting all first makes the typed text replace "Piano" instead of being inserted into it.
  field.SelectAll();
  Type(field.GetHwnd(), U"Gu\u00EFtar");
  // The field stores UTF-8, so U+00EF becomes the two bytes C3 AF and "Guïtar" is 7 bytes long.
  EXPECT_EQ(field.Text(), "Gu\xC3\xAFtar");
  // Backspace takes a whole character, never half of one.
  for (int i = 0; i < 3; ++i)
    Key(field.GetHwnd(), VK_LEFT);
  // Typing leaves the caret at the end. Three left arrows move it back over "tar" to sit just
  // after ï. The \b character then removes both of ï's bytes together.
  Type(field.GetHwnd(), U"\b");
  EXPECT_EQ(field.Text(), "Gutar");
  Key(field.GetHwnd(), VK_END);
  // The \r and \x1b here arrive as WM_CHAR. They neither insert text nor raise hook events,
  // because the events list later holds only the two key-down events.
  Type(field.GetHwnd(), U"s\r\x1b");
  EXPECT_EQ(field.Text(), "Gutars") << "Enter and Escape type nothing";
  Key(field.GetHwnd(), VK_RETURN);
  Key(field.GetHwnd(), VK_ESCAPE);
  // Exactly two events: one from the VK_RETURN key-down and one from VK_ESCAPE. The typed
  // characters added none.
  EXPECT_EQ(events, (std::vector<FieldEvent>{FieldEvent::Enter, FieldEvent::Escape}));

  // The code-page texts of the messages.
  const std::string hangul = *sys::FromUtf8("\xED\x95\x9C\xEA\xB8\x80", 949);
  // WM_SETTEXT and WM_GETTEXT carry text in the process code page, here converted from UTF-8 with
  // sys::FromUtf8 for code page 949, not the field's UTF-8.
  win::SendMessage(field.GetHwnd(), win::WM_SETTEXT, 0,
                   reinterpret_cast<LParam>(hangul.c_str()));
  // Eight zeroed bytes hold the 4-byte text plus its terminator.
  char buffer[8] = {};
  // WM_GETTEXT returns the number of bytes copied, not counting the terminator.
  EXPECT_EQ(win::SendMessage(field.GetHwnd(), win::WM_GETTEXT, sizeof buffer,
                             reinterpret_cast<LParam>(buffer)),
            4);
  EXPECT_EQ(std::string(buffer), hangul);
  // A buffer of 4 leaves room for 3 bytes and a terminator. Only 2 are copied, so the copy stops
  // before a multi-byte character instead of splitting it.
  EXPECT_EQ(win::SendMessage(field.GetHwnd(), win::WM_GETTEXT, 4, reinterpret_cast<LParam>(buffer)),
            2)
      << "cut on a character";

  // Focus loss goes to the owner; a hook that destroys the field is safe.
  SetFocus(field.GetHwnd());
  // This hook destroys the field from inside its own callback. The field must cope with its window
  // vanishing while it is still handling the focus loss.
  field.SetHook([&](FieldEvent e) {
    events.push_back(e);
    win::DestroyWindow(field.GetHwnd());
    return true;
  });
  // Moving the focus to the owner is what makes the field raise FocusLost.
  SetFocus(owner.GetHwnd());
  EXPECT_EQ(events.back(), FieldEvent::FocusLost);
  EXPECT_FALSE(win::IsWindow(field.GetHwnd()));
}

TEST_F(FieldsTest, ADropListChoosesByKeysAndHandsAMouseChoiceToTheOwner) {
  // ScopedPopupMenuBackend routes pop-up menus to the scripted backend for this scope, so the
  // drop-down's pop-up returns whatever Choose set instead of waiting for a user.
  auto menus = std::make_shared<ScriptedPopupMenu>();
  ScopedPopupMenuBackend scoped(menus);
  DropList list;
  ASSERT_TRUE(list.Create(owner.GetHwnd(), 999, gdi::MakeRect(10, 10, 120, 120)));
  for (const char* s : {"one", "two", "three"})
    list.AddString(s);
  list.SetCurSel(0);
  std::vector<FieldEvent> events;
  list.SetHook([&](FieldEvent e) {
    events.push_back(e);
    return true;
  });
  // CB_SETDROPPEDWIDTH answers with the width it stored, and DroppedWidth reads back the same
  // value.
  EXPECT_EQ(win::SendMessage(list.GetHwnd(), CB_SETDROPPEDWIDTH, 200, 0), 200);
  EXPECT_EQ(list.DroppedWidth(), 200);
  Key(list.GetHwnd(), VK_DOWN);
  Key(list.GetHwnd(), VK_DOWN);
  // The third down arrow has no effect because item 2 is the last of three.
  Key(list.GetHwnd(), VK_DOWN);
  EXPECT_EQ(list.CurSel(), 2);
  Key(list.GetHwnd(), VK_UP);
  EXPECT_EQ(list.CurSel(), 1);
  // Three WM_COMMAND notices, one per change: 0→1, 1→2 and 2→1. The third down arrow changed
  // nothing and sent nothing.
  EXPECT_EQ(owner.Count(win::WM_COMMAND), 3u);
  EXPECT_TRUE(events.empty()) << "keys choose without handing over";
  // Enter is handed to the owner even though the arrow keys were not.
  Key(list.GetHwnd(), VK_RETURN);
  // The scripted pop-up answers 1, which the list turns into selection 0, as the next check shows.
  menus->Choose(1);
  // The press opens the pop-up. It takes the focus without raising FocusLost, and its choice
  // raises Chosen.
  win::SendMessage(list.GetHwnd(), win::WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(list.CurSel(), 0);
  // The pop-up holding the focus is no loss; the choice is handed over.
  EXPECT_EQ(events, (std::vector<FieldEvent>{FieldEvent::Enter, FieldEvent::Chosen}));
  SetFocus(owner.GetHwnd());
  EXPECT_EQ(events.back(), FieldEvent::FocusLost);
  win::DestroyWindow(list.GetHwnd());
}

TEST_F(FieldsTest, ScrollBarsKeepTheirPositionInRangeAndTrackPast16Bits) {
  const Hwnd hwnd = owner.GetHwnd();
  // With no bar present, SetScrollInfo answers 0.
  EXPECT_EQ(SetScrollInfo(hwnd, SB_VERT, {}), 0) << "no bar yet";
  ASSERT_TRUE(SetScrollBars(hwnd, WS_VSCROLL));
  EXPECT_EQ(ScrollBarsOf(hwnd), WS_VSCROLL);
  // The owner's client area is 400 x 300. The vertical bar takes kScrollBarSize off its width.
  EXPECT_EQ(ScrollClientRect(hwnd), (gdi::Rect{0, 0, 400 - kScrollBarSize, 300}));
  const Hwnd bar = ScrollBarWindow(hwnd, SB_VERT);
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(GetClientRect(bar), (gdi::Rect{0, 0, kScrollBarSize, 300}));

  ScrollInfo info;
  info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.max = 100000;
  info.page = 14;
  info.pos = 200000;
  // The position is clamped to max - page + 1 = 100000 - 14 + 1 = 99987, so a full page stays
  // within the range. The returned value is the new position.
  EXPECT_EQ(SetScrollInfo(hwnd, SB_VERT, info), 100000 - 14 + 1) << "clamped";
  // SetScrollPos returns the previous position, 99987, and clamps -5 up to 0.
  EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, -5), 100000 - 14 + 1);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 0);

  // Arrows and trough.
  owner.log.clear();
  // With the position at 0, the thumb sits right under the top arrow. So y=3 hits the top arrow
  // (SB_LINEUP), y=296 the bottom arrow (SB_LINEDOWN), and y=200 the trough below the thumb
  // (SB_PAGEDOWN). Each button-up adds SB_ENDSCROLL.
  win::SendMessage(bar, win::WM_LBUTTONDOWN, 0, MakeLParam(5, 3));
  win::SendMessage(bar, win::WM_LBUTTONUP, 0, MakeLParam(5, 3));
  win::SendMessage(bar, win::WM_LBUTTONDOWN, 0, MakeLParam(5, 296));
  win::SendMessage(bar, win::WM_LBUTTONUP, 0, MakeLParam(5, 296));
  win::SendMessage(bar, win::WM_LBUTTONDOWN, 0, MakeLParam(5, 200));
  win::SendMessage(bar, win::WM_LBUTTONUP, 0, MakeLParam(5, 200));
  std::vector<uint32_t> codes;
  for (const Logged& m : owner.Only({WM_VSCROLL}))
    codes.push_back(LowWord(m.wParam));
  EXPECT_EQ(codes, (std::vector<uint32_t>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL,
                                          SB_PAGEDOWN, SB_ENDSCROLL}));

  // The thumb dragged to the end: its 32-bit place is read back.
  owner.log.clear();
  // The press lands on the thumb just below the top arrow. The move to y=1000 runs past the bar's
  // end, so the thumb reaches its last place, 100000 - 13 = 99987.
  win::SendMessage(bar, win::WM_LBUTTONDOWN, 0, MakeLParam(5, kScrollBarSize + 2));
  win::SendMessage(bar, win::WM_MOUSEMOVE, 0, MakeLParam(5, 1000));
  const auto track = owner.Only({WM_VSCROLL});
  ASSERT_EQ(track.size(), 1u);
  EXPECT_EQ(LowWord(track[0].wParam), SB_THUMBTRACK);
  // The high word of wParam carries only 16 bits: 99987 & 0xFFFF = 99987 - 65536 = 34451.
  EXPECT_EQ(HighWord(track[0].wParam), (100000u - 13u) & 0xFFFF) << "the 16-bit wrap";
  // GetScrollInfo keeps the full 32-bit track position, so an owner that needs more than 16 bits
  // reads it from here.
  EXPECT_EQ(GetScrollInfo(hwnd, SB_VERT)->trackPos, 100000 - 13);
  // Dragging moves only the track position. The bar leaves pos alone until the owner calls
  // SetScrollPos.
  EXPECT_EQ(GetScrollInfo(hwnd, SB_VERT)->pos, 0) << "the owner sets the position";
  win::SendMessage(bar, win::WM_LBUTTONUP, 0, MakeLParam(5, 1000));
  // The log was not cleared after the move, so the list below still starts with the drag's
  // SB_THUMBTRACK before the release adds SB_THUMBPOSITION and SB_ENDSCROLL.
  codes.clear();
  for (const Logged& m : owner.Only({WM_VSCROLL}))
    codes.push_back(LowWord(m.wParam));
  EXPECT_EQ(codes, (std::vector<uint32_t>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));

  // A horizontal bar beside it: both leave the corner free and speak WM_HSCROLL.
  ASSERT_TRUE(SetScrollBars(hwnd, WS_VSCROLL | WS_HSCROLL));
  // With both bars, the client loses a strip on the right and one along the bottom. Each bar is
  // kScrollBarSize shorter than its side, so the bottom-right square belongs to neither bar.
  EXPECT_EQ(ScrollClientRect(hwnd),
            (gdi::Rect{0, 0, 400 - kScrollBarSize, 300 - kScrollBarSize}));
  const Hwnd across = ScrollBarWindow(hwnd, SB_HORZ);
  ASSERT_NE(across, 0u);
  EXPECT_EQ(GetClientRect(across), (gdi::Rect{0, 0, 400 - kScrollBarSize, kScrollBarSize}));
  EXPECT_EQ(GetClientRect(bar), (gdi::Rect{0, 0, kScrollBarSize, 300 - kScrollBarSize}));
  owner.log.clear();
  // x=3 is inside the left arrow. A horizontal bar reports it with the same SB_LINEUP code, but
  // through WM_HSCROLL.
  win::SendMessage(across, win::WM_LBUTTONDOWN, 0, MakeLParam(3, 5));
  win::SendMessage(across, win::WM_LBUTTONUP, 0, MakeLParam(3, 5));
  const auto sideways = owner.Only({WM_HSCROLL, WM_VSCROLL});
  ASSERT_EQ(sideways.size(), 2u);
  EXPECT_EQ(sideways[0], (Logged{WM_HSCROLL, SB_LINEUP, 0}));
  EXPECT_EQ(sideways[1], (Logged{WM_HSCROLL, SB_ENDSCROLL, 0}));
  // Dropping WS_HSCROLL destroys only the horizontal bar's window. The vertical bar and its handle
  // stay.
  ASSERT_TRUE(SetScrollBars(hwnd, WS_VSCROLL));
  EXPECT_FALSE(win::IsWindow(across));

  // A new size places the bar again; taking it away gives the area back.
  MoveWindow(hwnd, 40, 40, 300, 200);
  // After MoveWindow, LayoutScrollBars places the bar again at the new right edge, 300 -
  // kScrollBarSize from the client origin.
  LayoutScrollBars(hwnd);
  EXPECT_EQ(GetWindowRect(bar)->left - ClientToScreen(hwnd, {0, 0}).x, 300 - kScrollBarSize);
  // Removing every bar destroys the vertical bar too, and the whole 300 x 200 becomes client area
  // again.
  ASSERT_TRUE(SetScrollBars(hwnd, 0));
  EXPECT_FALSE(win::IsWindow(bar));
  EXPECT_EQ(ScrollClientRect(hwnd), (gdi::Rect{0, 0, 300, 200}));
}

TEST_F(FieldsTest, ScrollWindowMovesThePixelsAndInvalidatesOnlyTheUncoveredStrip) {
  const Hwnd hwnd = owner.GetHwnd();
  ASSERT_TRUE(Settle(hwnd));
  {
    auto dc = GetDc(hwnd);
    ASSERT_TRUE(dc);
    // MakeRect takes x, y, width and height, so the red block covers x 50 to 59 and y 100 to 119
    // on white.
    dc->FillRect(gdi::MakeRect(0, 0, 400, 300), gdi::Rgb(255, 255, 255));
    dc->FillRect(gdi::MakeRect(50, 100, 10, 20), gdi::Rgb(255, 0, 0));
  }
  // Clearing the update region means GetUpdateRect afterwards shows only what ScrollWindow
  // invalidated.
  ValidateRect(hwnd, nullptr);
  const gdi::Rect below{0, 25, 400, 300};
  // Only y 25 to 300 moves up by 20. The block goes to y 80 to 99, and white from below fills its
  // old place. The rows above 25 stay as they are.
  ASSERT_TRUE(ScrollWindow(hwnd, 0, -20, &below));
  auto surface = SurfaceOf(hwnd);
  EXPECT_EQ(surface->Pixel(55, 85), gdi::Rgb(255, 0, 0));
  EXPECT_EQ(surface->Pixel(55, 105), gdi::Rgb(255, 255, 255));
  EXPECT_EQ(surface->Pixel(55, 115), gdi::Rgb(255, 255, 255));
  // The uncovered strip is the last 20 rows of the scrolled area, y 280 to 300.
  EXPECT_EQ(GetUpdateRect(hwnd), (gdi::Rect{0, 280, 400, 300}));
  // Scrolling down uncovers the top of the area.
  ValidateRect(hwnd, nullptr);
  // Scrolling down 20 returns the block to y 100 to 119 and uncovers y 25 to 45 at the top of the
  // scrolled area.
  ASSERT_TRUE(ScrollWindow(hwnd, 0, 20, &below));
  EXPECT_EQ(surface->Pixel(55, 105), gdi::Rgb(255, 0, 0));
  EXPECT_EQ(GetUpdateRect(hwnd), (gdi::Rect{0, 25, 400, 45}));
}

} // namespace
