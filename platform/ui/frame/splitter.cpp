/*
 * Lays child panes side by side in columns separated by draggable bars kBarWidth pixels wide. Each
 * column keeps a pane handle and a stored width. Layout turns these into rectangles within the
 * splitter's current client area, and RecalcLayout moves the panes to them, repaints and runs
 * layoutHook_. Dragging a bar rewrites the width of the column to its left. The press records
 * where the drag started, mouse moves resize the panes directly, and the release applies the final
 * width through a full RecalcLayout.
 */
#include "platform/ui/frame/splitter.h"

#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/window/cursor.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

#include <algorithm>

namespace ui {
namespace {

constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);

} // namespace

bool Splitter::Create(Hwnd parent, uint32_t id, int columns) {
  // At least one column is needed, because Layout gives the leftover width to the final column.
  if (columns < 1)
    return false;
  RegisterFrameClassOnce<Splitter>(kSplitterClass, 0, kFace);
  columns_.assign(static_cast<size_t>(columns), Column{});
  // The splitter takes the size of its parent's client area as it is now; after that it changes
  // size only when the parent resizes it.
  const gdi::Rect area = GetClientRect(parent).value_or(gdi::Rect{});
  win::CreateParams p;
  p.className = kSplitterClass;
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = parent;
  p.id = id;
  p.width = area.Width();
  p.height = area.Height();
  p.object = this;
  return win::CreateWindow(p) != 0;
}

bool Splitter::SetPane(int column, Hwnd pane) {
  if (column < 0 || column >= ColumnCount())
    return false;
  columns_[static_cast<size_t>(column)].pane = pane;
  RecalcLayout();
  return true;
}

Hwnd Splitter::Pane(int column) const {
  return column >= 0 && column < ColumnCount() ? columns_[static_cast<size_t>(column)].pane : 0;
}

bool Splitter::SetColumnWidth(int column, int32_t width) {
  if (column < 0 || column >= ColumnCount())
    return false;
  // Negative widths become 0. Nothing moves here: the width takes effect at the next RecalcLayout
  // or WM_SIZE.
  columns_[static_cast<size_t>(column)].width = std::max(0, width);
  return true;
}

int32_t Splitter::ColumnWidth(int column) const {
  // This is the pane's actual client width, not the stored width, and 0 when the column has no
  // pane.
  const Hwnd pane = Pane(column);
  if (!pane)
    return 0;
  return GetClientRect(pane).value_or(gdi::Rect{}).Width();
}

void Splitter::SetPaneTop(int32_t top) {
  // Like SetColumnWidth, this only stores the value; panes move at the next layout.
  paneTop_ = std::max(0, top);
}

std::vector<gdi::Rect> Splitter::Layout() const {
  // Without a window the area is empty, so every rectangle collapses to zero width at x = 0.
  const gdi::Rect area = GetHwnd() ? GetClientRect(GetHwnd()).value_or(gdi::Rect{}) : gdi::Rect{};
  std::vector<gdi::Rect> rects;
  int32_t x = 0;
  const int32_t top = std::min(area.bottom, paneTop_);
  for (int i = 0; i < ColumnCount(); ++i) {
    const bool last = i + 1 == ColumnCount();
    // Every column but the last gets its stored width, cut at the right edge; the last runs to
    // area.right. In a 300-wide area with a first column of 100, column 0 spans 0..100 and column
    // 1 runs from 100 + kBarWidth to 300.
    int32_t right = last ? area.right : std::min(area.right, x + columns_[static_cast<size_t>(i)].width);
    right = std::max(x, right);
    rects.push_back({x, top, right, area.bottom});
    // The next column starts past the bar but never beyond the right edge, so columns squeezed out
    // become empty rectangles at area.right.
    x = std::min(area.right, right + kBarWidth);
  }
  return rects;
}

gdi::Rect Splitter::PaneRect(int column) const {
  if (column < 0 || column >= ColumnCount())
    return {};
  return Layout()[static_cast<size_t>(column)];
}

int Splitter::BarAt(gdi::Point p) const {
  const auto rects = Layout();
  // There is one bar fewer than there are columns, and bar i lies in the gap just after column i.
  for (int i = 0; i + 1 < ColumnCount(); ++i) {
    const int32_t left = rects[static_cast<size_t>(i)].right;
    if (p.x >= left && p.x < left + kBarWidth)
      return i;
  }
  return -1;
}

void Splitter::RecalcLayout() {
  if (!GetHwnd())
    return;
  const auto rects = Layout();
  for (int i = 0; i < ColumnCount(); ++i) {
    const Hwnd pane = columns_[static_cast<size_t>(i)].pane;
    const gdi::Rect& r = rects[static_cast<size_t>(i)];
    // Stale handles are skipped, so a pane destroyed elsewhere does not stop the layout.
    if (pane && win::IsWindow(pane))
      MoveWindow(pane, r.left, r.top, r.Width(), r.Height());
  }
  // Erasing repaints the bar gaps, which no pane covers.
  InvalidateRect(GetHwnd(), nullptr, true);
  if (layoutHook_)
    layoutHook_();
}

LResult Splitter::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_SIZE:
    RecalcLayout();
    return Default(message, wParam, lParam);
  case win::WM_SETCURSOR: {
    const gdi::Point p = ScreenToClient(GetHwnd(), GetCursorPos());
    // The sizing cursor shows over a bar and throughout a drag. Returning 1 keeps Default from
    // resetting it.
    if (dragging_ >= 0 || BarAt(p) >= 0) {
      SetCursor(LoadCursor(IDC_SIZEWE));
      return 1;
    }
    return Default(message, wParam, lParam);
  }
  case win::WM_LBUTTONDOWN: {
    const gdi::Point p = PointOfLParam(lParam);
    dragging_ = BarAt(p);
    if (dragging_ >= 0) {
      dragStart_ = p.x;
      // The drag starts from the width the column is shown at, which can be less than its stored
      // width after clamping to the area.
      dragWidth_ = PaneRect(dragging_).Width();
      SetCapture(GetHwnd());
    }
    return 0;
  }
  case win::WM_MOUSEMOVE:
    if (dragging_ >= 0) {
      // Width follows the pointer's offset from the press: a start width of 120, pressed at x =
      // 125 and now at 140, gives 135. Panes move directly here, with no repaint and no
      // layoutHook_, until the release.
      SetColumnWidth(dragging_, dragWidth_ + PointOfLParam(lParam).x - dragStart_);
      const auto rects = Layout();
      for (int i = 0; i < ColumnCount(); ++i)
        if (const Hwnd pane = columns_[static_cast<size_t>(i)].pane; pane && win::IsWindow(pane)) {
          const gdi::Rect& r = rects[static_cast<size_t>(i)];
          MoveWindow(pane, r.left, r.top, r.Width(), r.Height());
        }
    }
    return 0;
  case win::WM_LBUTTONUP:
    if (dragging_ >= 0) {
      SetColumnWidth(dragging_, dragWidth_ + PointOfLParam(lParam).x - dragStart_);
      dragging_ = -1;
      ReleaseCapture();
      // The full pass repaints the bars and runs the hook once per drag.
      RecalcLayout();
    }
    return 0;
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
