/*
 * Runs a small invisible child window in the frame's top-left corner that works as a hot spot for
 * a popup menu. A left click waits out the double-click time before the menu opens. A double click
 * posts a close instead, and a right-button release opens the menu at once. PreparedMenu builds
 * the menu from submenu 0 of the menu resource, relabelling and enabling its items from the
 * frame's current state. RunCommand turns the chosen item into messages posted to the frame or to
 * the frame's remote window. menu_ and size_ are filled on WM_CREATE, and menu_ is cleared on
 * WM_DESTROY.
 */
#include "display/sysmenu.h"

#include "display/frame.h"
#include "display/menuresource.h"
#include "display/resources.h"
#include "platform/gdi/dib.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"
#include "platform/win/timer.h"

namespace display {
namespace {

// The hot spot's size when the resource module has no bitmap 1000.
constexpr gdi::Size kDefaultHotSpot{24, 24};

// Only the bitmap's width and height are used. A file that is missing or fails to decode both give
// the default.
gdi::Size HotSpotSize() {
  if (auto bytes = LoadResourceFile("bitmaps/1000.bmp"))
    if (auto dib = gdi::Dib::FromBmpFile(*bytes))
      return gdi::Size{dib->Width(), dib->Height()};
  return kDefaultHotSpot;
}

} // namespace

ui::Menu CKivo32SysMenu::PreparedMenu() const {
  // Before WM_CREATE, after WM_DESTROY, or with a menu resource that has no items, the result is
  // an empty menu, and OpenMenu then shows nothing.
  if (!menu_ || menu_->items.empty())
    return ui::Menu{};
  ui::Menu m = menu_->SubMenu(0);
  const CKivo32Frame& f = frame_;
  const win::Hwnd frame = f.Hwnd();
  const bool big = ui::IsZoomed(frame) || ui::IsIconic(frame);
  // Each label comes from one of two string resources chosen by the frame's state; an empty string
  // leaves the resource's own text.
  if (auto text = LoadString(big ? 265 : 264); !text.empty())
    m.SetText(cmd::kMaximise, text);
  if (auto text = LoadString(f.LayoutEdit() ? 71 : 70); !text.empty())
    m.SetText(cmd::kLayoutEdit, text);
  const bool embedded = f.Embedded(), fixed = f.FixedFrame();
  m.Enable(cmd::kMinimise, !embedded && !fixed);
  m.Enable(cmd::kMaximise, !embedded && !fixed);
  m.Enable(cmd::kClose, !embedded);
  m.Enable(cmd::kLayoutEdit, !embedded && !fixed && !f.PlacedByMode2());
  m.Enable(cmd::kStillMode, true);
  m.Enable(cmd::kOverlayMode, f.Overlay().IsOpen());
  m.Enable(cmd::kMpegMode, f.Mpeg().IsOpen());
  // Exactly one mode item is checked: the one whose offset from kStillMode equals BackgroundMode,
  // so mode 0 checks kStillMode. This needs the mode command ids to be consecutive and in mode
  // order.
  for (uint32_t id = cmd::kStillMode; id <= cmd::kInfoMode; ++id)
    m.Check(id, static_cast<int32_t>(id - cmd::kStillMode) == f.BackgroundMode());
  m.Enable(cmd::kHostMenu, f.RemoteWindow() != 0);
  // A frame with no info view leaves the lyric item unchecked.
  m.Check(cmd::kLyricText, f.Info() && f.Info()->ShowsLyricPage());
  m.Enable(cmd::kLyricText, !(f.PlacedByMode2() && f.BackgroundMode() == kModeInfo));
  return m;
}

void CKivo32SysMenu::OpenMenu(gdi::Point screenPoint) {
  ui::Menu m = PreparedMenu();
  if (m.items.empty())
    return;
  // This window owns the popup, so the chosen item comes back as WM_COMMAND to OnMessage and then
  // to RunCommand.
  ui::TrackPopupMenu(m, ui::TPM_LEFTALIGN | ui::TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y,
                     GetHwnd());
}

void CKivo32SysMenu::RunCommand(WParam wParam, LParam lParam) {
  const win::Hwnd frame = frame_.Hwnd();
  // Only the low word of wParam is the command id. Unknown ids are forwarded to the frame with the
  // original wParam and lParam.
  const uint32_t id = ui::LowWord(wParam);
  switch (id) {
  case cmd::kMinimise:
    ui::ShowWindow(frame, ui::SW_MINIMIZE);
    break;
  case cmd::kMaximise:
    ui::ShowWindow(frame, ui::IsZoomed(frame) ? ui::SW_RESTORE : ui::SW_MAXIMIZE);
    break;
  case cmd::kHostMenu:
    if (frame_.RemoteWindow())
      win::PostMessage(frame_.RemoteWindow(), win::WM_USER, kSysMenuNotify, 0);
    break;
  case cmd::kStillMode:
  case cmd::kOverlayMode:
  case cmd::kMpegMode:
    // The three mode commands map by offset onto consecutive requests: kOverlayMode becomes
    // kVideoOffRequest + 1.
    win::PostMessage(frame, win::WM_USER, kVideoOffRequest + (id - cmd::kStillMode), 0);
    break;
  case cmd::kInfoMode:
    if (frame_.PlacedByMode2())
      win::PostMessage(frame, win::WM_USER, kAviVideoRequest, 0);
    else if (frame_.Confirm())
      win::SendMessage(frame_.RemoteWindow(), win::WM_USER, kSysMenuRequest, 0);
    break;
  case cmd::kClose:
    win::PostMessage(frame, kCloseMessage, 0, 0);
    break;
  default:
    win::PostMessage(frame, win::WM_COMMAND, wParam, lParam);
    break;
  }
}

void CKivo32SysMenu::PlaceChild() {
  // A zero width means WM_CREATE has not sized the hot spot yet.
  if (size_.cx == 0)
    size_ = HotSpotSize();
  Place(gdi::MakeRect(kFrameBorder, kFrameBorder, size_.cx, size_.cy));
}

LResult CKivo32SysMenu::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  const win::Hwnd self = GetHwnd();
  switch (message) {
  case win::WM_CREATE:
    menu_ = LoadMenuResource(kMenuId);
    size_ = HotSpotSize();
    return Default(message, wParam, lParam);
  case win::WM_DESTROY:
    menu_.reset();
    return Default(message, wParam, lParam);
  case win::WM_PAINT: {
    // The hot spot is invisible: the views beneath show through it.
    ui::Paint p(self);
    return 0;
  }
  case win::WM_ERASEBKGND:
    return Default(message, wParam, lParam);
  case win::WM_SIZE:
    // Raises the hot spot above its siblings without moving, sizing or activating it, so the views
    // it covers never hide it.
    ui::SetWindowPos(self, ui::HWND_TOP, 0, 0, 0, 0,
                     ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    return 0;
  case win::WM_LBUTTONDOWN:
    // The menu is deferred: if a double click arrives before the timer fires, it clears
    // clickPending_ and the menu never opens.
    clickPoint_ = ui::ClientToScreen(self, ui::PointOfLParam(lParam));
    clickPending_ = true;
    win::SetTimer(self, kClickTimer, ui::GetDoubleClickTime());
    return 0;
  case win::WM_TIMER:
    if (wParam != kClickTimer)
      return 0;
    // The timer is killed first, so it fires at most once per click.
    win::KillTimer(self, kClickTimer);
    if (clickPending_) {
      clickPending_ = false;
      OpenMenu(clickPoint_);
    }
    return 0;
  case win::WM_LBUTTONDBLCLK:
    clickPending_ = false;
    win::KillTimer(self, kClickTimer);
    if (!frame_.Embedded())
      win::PostMessage(self, win::WM_COMMAND, cmd::kClose, 0);
    return 0;
  case win::WM_KILLFOCUS:
    // The timer keeps running. When it fires, it only kills itself.
    clickPending_ = false;
    return 0;
  case win::WM_RBUTTONDOWN:
    // Swallowed, because the menu opens on the button's release.
    return 0;
  case win::WM_RBUTTONUP:
    OpenMenu(ui::ClientToScreen(self, ui::PointOfLParam(lParam)));
    return 0;
  case win::WM_COMMAND:
    RunCommand(wParam, lParam);
    return 0;
  default:
    return Kivo32View::OnMessage(message, wParam, lParam);
  }
}

} // namespace display
