/*
 * Draws and drives a two-arrow spin control. Create, SetRange and SetPosition pass the position
 * through ClampToUpDownRange. A click picks an arrow by the half of the client area it lands in,
 * moves the position by UpDownStepTarget and tells the parent through NotifyUpDownStep. pressed_
 * links the mouse handlers to painting: a press sets it and repaints, the release clears it, and
 * Draw sinks the matching arrow's box. Range and position messages not handled here are answered
 * by AnswerUpDownRangeMessage, and everything else falls to Default.
 */
#include "platform/ui/frame/spin_button.h"

#include "platform/ui/controls/up_down.h"
#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

#include <algorithm>

namespace ui {
namespace {

constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);
constexpr gdi::Colour kLight = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kShadow = gdi::Rgb(128, 128, 128);
constexpr gdi::Colour kArrow = gdi::Rgb(0, 0, 0);

} // namespace

bool SpinButton::Create(Hwnd parent, uint32_t id, gdi::Rect rect, uint32_t style, int lower,
                        int upper, int position) {
  RegisterFrameClassOnce<SpinButton>(kSpinButtonClass, 0, kFace);
  id_ = id;
  style_ = style;
  lower_ = lower;
  upper_ = upper;
  // Lower and upper are stored as given, in either order; only the position is brought inside
  // them.
  position_ = ClampToUpDownRange(lower, upper, position);
  win::CreateParams p =
      ChildWindowParams(kSpinButtonClass, parent, id, AtLeastOnePixel(rect), this);
  p.style |= style;
  return win::CreateWindow(p) != 0;
}

bool SpinButton::Horizontal() const {
  return (style_ & UDS_HORZ) != 0;
}

void SpinButton::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  // The old position is clamped into the new range, so a smaller range can move it without the
  // parent hearing of it.
  position_ = ClampToUpDownRange(lower_, upper_, position_);
}

int SpinButton::SetPosition(int position) {
  const int previous = position_;
  position_ = ClampToUpDownRange(lower_, upper_, position);
  return previous;
}

bool SpinButton::Step(int direction) {
  // An empty result means the position cannot move, as at an end without wrapping; the parent then
  // hears nothing.
  const auto next = UpDownStepTarget(lower_, upper_, position_, direction, style_ & UDS_WRAP);
  if (!next)
    return false;
  // The position is stored before the parent is told, so a parent reading Position() while
  // handling the notification sees the new value.
  position_ = *next;
  NotifyUpDownStep(win::GetParent(GetHwnd()), GetHwnd(), Horizontal(), position_);
  return true;
}

int SpinButton::ArrowAt(gdi::Point p) const {
  const gdi::Rect r = GetClientRect(GetHwnd()).value_or(gdi::Rect{});
  if (Horizontal())
    return p.x < r.Width() / 2 ? -1 : 1;
  // Vertical: the top half is +1 (up) and the bottom half -1. With a client height of 20, y = 9
  // gives 9 < 10, so +1, and y = 10 gives -1.
  return p.y < r.Height() / 2 ? 1 : -1;
}

void SpinButton::Draw(gdi::Dc& dc) {
  const gdi::Rect r = GetClientRect(GetHwnd()).value_or(gdi::Rect{});
  for (int direction : {-1, 1}) {
    gdi::Rect box = r;
    // Each box is the half of the client area that ArrowAt maps to this direction: -1 gets the
    // left or bottom half, +1 the right or top half.
    if (Horizontal())
      (direction < 0 ? box.right : box.left) = r.left + r.Width() / 2;
    else
      (direction > 0 ? box.bottom : box.top) = r.top + r.Height() / 2;
    const bool down = pressed_ == direction;
    dc.FillRect(box, kFace);
    // Raised, or sunk while held.
    const gdi::Colour lit = down ? kShadow : kLight, dark = down ? kLight : kShadow;
    dc.FillRect(gdi::MakeRect(box.left, box.top, box.Width(), 1), lit);
    dc.FillRect(gdi::MakeRect(box.left, box.top, 1, box.Height()), lit);
    dc.FillRect(gdi::MakeRect(box.left, box.bottom - 1, box.Width(), 1), dark);
    dc.FillRect(gdi::MakeRect(box.right - 1, box.top, 1, box.Height()), dark);
    const int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // Arrow length in rows: half the box's smaller side less one, held between 1 and 4. A 16 x 10
    // box gives 10/2 - 1 = 4, and a 4 x 4 box gives 1.
    const int32_t size = std::clamp(std::min(box.Width(), box.Height()) / 2 - 1, 1, 4);
    for (int32_t i = 0; i < size; ++i) {
      // Row (or column) i from the top (or left): narrow at the arrow's point.
      const bool pointFirst = Horizontal() ? direction < 0 : direction > 0;
      // For the up arrow reach is i, so with size 4 row 0 is 1 pixel wide and row 3 is 7; the down
      // arrow reverses this. Rows start size/2 before the centre, which centres the arrow.
      const int32_t reach = pointFirst ? i : size - 1 - i;
      if (Horizontal())
        dc.FillRect(gdi::MakeRect(cx - size / 2 + i, cy - reach, 1, 2 * reach + 1), kArrow);
      else
        dc.FillRect(gdi::MakeRect(cx - reach, cy - size / 2 + i, 2 * reach + 1, 1), kArrow);
    }
  }
}

LResult SpinButton::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_PAINT:
    return PaintWindow(GetHwnd(), [this](gdi::Dc& dc) { Draw(dc); });
  case win::WM_LBUTTONDOWN:
  case win::WM_LBUTTONDBLCLK: {
    // A disabled control ignores the press: no arrow is held and the position stays.
    if (win::GetWindowStyle(GetHwnd()) & WS_DISABLED)
      return 0;
    pressed_ = ArrowAt(PointOfLParam(lParam));
    InvalidateRect(GetHwnd(), nullptr, false);
    // The handle is kept before Step because the parent's notification may destroy the control;
    // capture is taken only if the window still maps to this object.
    const Hwnd self = GetHwnd();
    Step(pressed_);
    if (win::GetWindowObject(self) == this)
      SetCapture(self);
    return 0;
  }
  case win::WM_LBUTTONUP:
    if (pressed_) {
      pressed_ = 0;
      InvalidateRect(GetHwnd(), nullptr, false);
      if (GetCapture() == GetHwnd())
        ReleaseCapture();
    }
    return 0;
  default:
    if (const auto answer = AnswerUpDownRangeMessage(*this, message, wParam, lParam))
      return *answer;
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
