/*
 * Draws a label on each WM_PAINT: the face colour, an optional sunken edge, then the window text
 * inside that edge. Draw and TextArea read the style and extended style saved by Create. The text
 * is always read back from the window, so SetText and WM_SETTEXT only store it and ask for a
 * repaint.
 */
#include "platform/ui/frame/label.h"

#include "platform/sys/codepage.h"
#include "platform/ui/dialog/dialog_template.h"
#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

#include <algorithm>

namespace ui {
namespace {

constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);
constexpr gdi::Colour kLight = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kShadow = gdi::Rgb(128, 128, 128);
constexpr gdi::Colour kDarkShadow = gdi::Rgb(64, 64, 64);
constexpr gdi::Colour kText = gdi::Rgb(0, 0, 0);
constexpr int32_t kEdge = 2;

} // namespace

bool Label::Create(Hwnd parent, uint32_t id, gdi::Rect rect, uint32_t style, uint32_t exStyle,
                   std::string_view utf8) {
  // The class is registered when the first label is made, with the face colour as its background.
  RegisterFrameClassOnce<Label>(kLabelClass, 0, kFace);
  id_ = id;
  style_ = style;
  exStyle_ = exStyle;
  // An empty rect still gives a one-pixel window. style is ORed onto WS_CHILD and WS_VISIBLE, so a
  // label is always visible when made.
  win::CreateParams p = ChildWindowParams(kLabelClass, parent, id, AtLeastOnePixel(rect), this);
  p.title = std::string(utf8);
  p.style |= style;
  p.exStyle = exStyle;
  return win::CreateWindow(p) != 0;
}

void Label::SetText(std::string_view utf8) {
  if (GetHwnd())
    win::SetWindowText(GetHwnd(), utf8);
  if (GetHwnd())
    InvalidateRect(GetHwnd(), nullptr, false);
}

gdi::Rect Label::TextArea() const {
  gdi::Rect r = GetClientRect(GetHwnd()).value_or(gdi::Rect{});
  // Sunk labels lose kEdge on each side. Right and bottom are clamped, so a label narrower than
  // four pixels gives an empty area rather than an inverted one.
  if (exStyle_ & WS_EX_CLIENTEDGE) {
    r.left += kEdge;
    r.top += kEdge;
    r.right = std::max(r.left, r.right - kEdge);
    r.bottom = std::max(r.top, r.bottom - kEdge);
  }
  return r;
}

void Label::Draw(gdi::Dc& dc) {
  const gdi::Rect r = GetClientRect(GetHwnd()).value_or(gdi::Rect{});
  dc.FillRect(r, kFace);
  if (exStyle_ & WS_EX_CLIENTEDGE) {
    // Sunk: shadow above and left, light below and right, each two deep.
    dc.FillRect(gdi::MakeRect(r.left, r.top, r.Width(), 1), kShadow);
    dc.FillRect(gdi::MakeRect(r.left, r.top, 1, r.Height()), kShadow);
    dc.FillRect(gdi::MakeRect(r.left + 1, r.top + 1, r.Width() - 2, 1), kDarkShadow);
    dc.FillRect(gdi::MakeRect(r.left + 1, r.top + 1, 1, r.Height() - 2), kDarkShadow);
    dc.FillRect(gdi::MakeRect(r.left, r.bottom - 1, r.Width(), 1), kLight);
    dc.FillRect(gdi::MakeRect(r.right - 1, r.top, 1, r.Height()), kLight);
  }
  gdi::Rect text = TextArea();
  // The low two bits of the style pick the alignment; any value other than SS_CENTER or SS_RIGHT
  // draws left.
  const uint32_t align = (style_ & 3) == SS_CENTER  ? gdi::kDtCenter
                         : (style_ & 3) == SS_RIGHT ? gdi::kDtRight
                                                    : gdi::kDtLeft;
  dc.SetBkMode(gdi::kTransparent);
  dc.SetTextColor(kText);
  // The stored text is UTF-8 and is converted lossily to the DC's system code page before drawing.
  dc.DrawText(sys::FromUtf8Lossy(win::GetWindowText(GetHwnd()).value_or(""), dc.SystemCodePage()),
              text, align | gdi::kDtVCenter | gdi::kDtSingleLine | gdi::kDtNoPrefix);
}

LResult Label::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_PAINT:
    return PaintWindow(GetHwnd(), [this](gdi::Dc& dc) { Draw(dc); });
  case win::WM_SETTEXT: {
    // Default stores the new text first, so the repaint that follows reads it.
    const LResult r = Default(message, wParam, lParam);
    InvalidateRect(GetHwnd(), nullptr, false);
    return r;
  }
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
