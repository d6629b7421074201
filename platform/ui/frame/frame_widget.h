// What the frame's widgets share: each widget's screen class, registered
// the first time one is made; the parameters of a visible child window at a
// rectangle that the widget itself handles; a child sized to its parent's
// client area; the answer to WM_PAINT; and handing a WM_NOTIFY record to
// the parent.
// Owner's thread only.
#pragma once

#include "platform/ui/frame/tool_tip.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace ui {

// Registers the class whose windows are new Widgets, once per Widget type;
// later calls do nothing. cursorId 0 keeps the arrow.
template <class Widget>
void RegisterFrameClassOnce(const char* className, uint32_t classStyle,
                            std::optional<gdi::Colour> background, uint32_t cursorId = 0) {
  static const bool registered =
      RegisterScreenClass({className, classStyle, [] { return std::make_unique<Widget>(); },
                           cursorId ? LoadCursor(cursorId) : nullptr, background});
  (void)registered;
}

// A visible child of parent at rect, with the control id, handled by object.
inline win::CreateParams ChildWindowParams(const char* className, Hwnd parent, uint32_t id,
                                           gdi::Rect rect, win::Window* object) {
  win::CreateParams p;
  p.className = className;
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = parent;
  p.id = id;
  p.x = rect.left;
  p.y = rect.top;
  p.width = rect.Width();
  p.height = rect.Height();
  p.object = object;
  return p;
}

// rect grown to at least a pixel each way, so that a widget given an empty
// rectangle still gets a window to hold its state.
inline gdi::Rect AtLeastOnePixel(gdi::Rect rect) {
  rect.right = rect.left + std::max(1, rect.Width());
  rect.bottom = rect.top + std::max(1, rect.Height());
  return rect;
}

// Answers WM_PAINT: draw paints the window's invalid area, when hwnd is a
// screen window of this thread. 0, the message's answer.
template <class DrawFn> LResult PaintWindow(Hwnd hwnd, DrawFn&& draw) {
  Paint paint(hwnd);
  if (paint.IsValid())
    draw(paint.Dc());
  return 0;
}

// Sizes child to fill parent's client area, when there is a child.
inline void FillClientWith(Hwnd parent, Hwnd child) {
  if (!child)
    return;
  const gdi::Rect r = GetClientRect(parent).value_or(gdi::Rect{});
  MoveWindow(child, 0, 0, r.Width(), r.Height());
}

// Sends a WM_NOTIFY record, one starting with a NotifyHeader, from the
// control id whose window is from to its parent; 0 when it has none.
inline LResult NotifyParent(Hwnd from, uint32_t id, void* record) {
  const Hwnd parent = from ? win::GetParent(from) : 0;
  if (!parent)
    return 0;
  return win::SendMessage(parent, WM_NOTIFY, id, reinterpret_cast<LParam>(record));
}

} // namespace ui
