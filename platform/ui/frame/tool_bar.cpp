/*
 * Draws a strip of image buttons and separators loaded from a toolbar resource, and turns clicks
 * on them into WM_COMMAND messages for the parent window. Create builds a per-item state list and
 * a separator width list that run parallel to the resource's item list. ItemRect lays the items
 * out left to right, and both hit testing and painting use it. SetState changes the enabled and
 * checked states by command id and repaints. A press captures the mouse and sets pressed_, and the
 * release posts the command only if it happens over the same item; mouse messages are first
 * relayed to an attached tool tip.
 */
#include "platform/ui/frame/tool_bar.h"

#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/frame/tool_tip.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

#include <algorithm>

namespace ui {
namespace {

constexpr int kTopBorder = 2;
constexpr int kSeparatorWidth = 8;
constexpr int kButtonMargin = 7; // a button is its image and this much more
constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);
constexpr gdi::Colour kShadow = gdi::Rgb(128, 128, 128);
constexpr gdi::Colour kLight = gdi::Rgb(255, 255, 255);

} // namespace

bool ToolBar::Create(Hwnd parent, const ResourceFiles& files, uint32_t id, ResourceError* error) {
  RegisterFrameClassOnce<ToolBar>(kToolBarClass, 0, kFace);
  auto bar = LoadToolBarResource(files, id, error);
  if (!bar)
    return false;
  bar_ = std::move(*bar);
  // Every item gets one state entry carrying its command id (zero for a separator), plus a
  // separator width of zero, which means the default width.
  states_.assign(bar_.items.size(), CommandState{});
  separatorWidths_.assign(bar_.items.size(), 0);
  for (size_t i = 0; i < bar_.items.size(); ++i)
    states_[i].id = bar_.items[i];
  // The bar spans the parent's client width; a parent with no client rect gives a width of zero.
  const gdi::Rect area = GetClientRect(parent).value_or(gdi::Rect{});
  win::CreateParams p;
  p.className = kToolBarClass;
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = parent;
  p.id = kToolBarId;
  p.width = area.Width();
  p.height = Height();
  p.object = this;
  return win::CreateWindow(p) != 0;
}

uint16_t ToolBar::CommandOf(int item) const {
  // Out-of-range items and separators both give zero, which the click handling treats as no
  // command.
  return item >= 0 && item < ItemCount() ? bar_.items[static_cast<size_t>(item)] : 0;
}

int ToolBar::Height() const {
  // With 16-pixel images this is 16 + 7 + 4 = 27 pixels: the button height plus a border above and
  // below.
  return bar_.imageHeight + kButtonMargin + 2 * kTopBorder;
}

gdi::Rect ToolBar::ItemRect(int item) const {
  if (item < 0 || item >= ItemCount())
    return {};
  int32_t x = kTopBorder;
  // Example: 16-pixel images give 24-pixel buttons, so items {command, separator, command} put
  // item 2 at x = 2 + 24 + 8 = 34.
  const int32_t buttonWidth = bar_.imageWidth + kButtonMargin + 1;
  const auto widthOf = [&](int i) {
    const auto n = static_cast<size_t>(i);
    if (bar_.items[n])
      return buttonWidth;
    // A separator given a width by SetSeparatorWidth keeps that room; a width of zero falls back
    // to the default.
    return separatorWidths_.size() > n && separatorWidths_[n] ? separatorWidths_[n]
                                                             : kSeparatorWidth;
  };
  for (int i = 0; i < item; ++i)
    x += widthOf(i);
  const int32_t width = widthOf(item);
  return gdi::MakeRect(x, kTopBorder, width, bar_.imageHeight + kButtonMargin);
}

int ToolBar::HitTest(gdi::Point p) const {
  // Item rects sit side by side, so the first one that contains the point is the answer; -1 means
  // no item is under it.
  for (int i = 0; i < ItemCount(); ++i)
    if (ItemRect(i).Contains(p))
      return i;
  return -1;
}

int ToolBar::ImageOf(int item) const {
  int image = 0;
  // The image strip holds pictures only for buttons, so an item's picture is the number of buttons
  // before it: for items {10, 0, 11}, item 2 uses image 1.
  for (int i = 0; i < item; ++i)
    image += bar_.items[static_cast<size_t>(i)] ? 1 : 0;
  return image;
}

bool ToolBar::SetSeparatorWidth(int item, int32_t width) {
  if (item < 0 || item >= ItemCount() || bar_.items[static_cast<size_t>(item)])
    return false;
  // Negative widths become zero, which restores the default etched separator.
  separatorWidths_[static_cast<size_t>(item)] = std::max(0, width);
  if (GetHwnd())
    InvalidateRect(GetHwnd(), nullptr, true);
  return true;
}

void ToolBar::SetState(const CommandState& state) {
  bool changed = false;
  for (CommandState& s : states_) {
    // Every entry with this id is updated, and only a real change to enabled or checked triggers a
    // repaint.
    if (s.id == state.id && (s.enabled != state.enabled || s.checked != state.checked)) {
      s = state;
      changed = true;
    }
  }
  if (changed && GetHwnd())
    InvalidateRect(GetHwnd(), nullptr, true);
}

std::optional<CommandState> ToolBar::StateOf(uint16_t id) const {
  // Id zero never matches, so separators can't be queried.
  for (const CommandState& s : states_)
    if (id && s.id == id)
      return s;
  return std::nullopt;
}

void ToolBar::DrawImage(gdi::Dc& dc, int image, gdi::Point at, bool enabled) {
  if (!bar_.images)
    return;
  const gdi::DibView view = bar_.images->View();
  const int32_t w = bar_.imageWidth, h = bar_.imageHeight;
  if (enabled) {
    // Each image is a w-wide column of the strip, so image n starts at x = n * w.
    dc.StretchDib(at.x, at.y, w, h, image * w, 0, w, h, view, gdi::kSrcCopy);
    return;
  }
  // Greyed: every pixel that is not the face colour drawn in the shadow.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (view.PixelColour(image * w + x, y) != kFace)
        dc.SetPixel(at.x + x, at.y + y, kShadow);
}

void ToolBar::Draw(gdi::Dc& dc) {
  const gdi::Rect area = GetClientRect(GetHwnd()).value_or(gdi::Rect{});
  // The whole face is painted here, which is why WM_ERASEBKGND skips erasing.
  dc.FillRect(area, kFace);
  dc.FillRect(gdi::MakeRect(0, area.bottom - 1, area.Width(), 1), kShadow);
  for (int i = 0; i < ItemCount(); ++i) {
    const gdi::Rect r = ItemRect(i);
    if (!bar_.items[static_cast<size_t>(i)]) {
      if (separatorWidths_[static_cast<size_t>(i)])
        continue; // room for a child window, drawn by itself
      // A plain separator is an etched pair of one-pixel lines, shadow then light, three pixels in
      // from its left edge.
      dc.FillRect(gdi::MakeRect(r.left + 3, r.top + 1, 1, r.Height() - 2), kShadow);
      dc.FillRect(gdi::MakeRect(r.left + 4, r.top + 1, 1, r.Height() - 2), kLight);
      continue;
    }
    const CommandState& s = states_[static_cast<size_t>(i)];
    // A checked button looks the same as a held one: shadow along the top and left edges, and the
    // image shifted one pixel right and down.
    const bool down = s.checked || i == pressed_;
    if (down) {
      dc.FillRect(gdi::MakeRect(r.left, r.top, r.Width(), 1), kShadow);
      dc.FillRect(gdi::MakeRect(r.left, r.top, 1, r.Height()), kShadow);
    }
    const int shift = down ? 1 : 0;
    DrawImage(dc, ImageOf(i), {r.left + 4 + shift, r.top + 3 + shift}, s.enabled);
  }
}

LResult ToolBar::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  // Mouse messages reach the tool tip before the bar acts on them, so a click on a button also
  // dismisses a showing tip.
  if (toolTip_ && (message == win::WM_MOUSEMOVE || message == win::WM_LBUTTONDOWN ||
                   message == win::WM_LBUTTONUP)) {
    win::Msg msg{GetHwnd(), message, wParam, lParam, 0};
    win::SendMessage(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LParam>(&msg));
  }
  switch (message) {
  case win::WM_PAINT:
    return PaintWindow(GetHwnd(), [this](gdi::Dc& dc) { Draw(dc); });
  case win::WM_ERASEBKGND:
    // Draw fills the whole face itself, so no separate erase is done.
    return 1;
  case win::WM_LBUTTONDOWN: {
    const int item = HitTest(PointOfLParam(lParam));
    // Only enabled buttons can be pressed. Capturing the mouse keeps the release coming here even
    // if the pointer leaves the bar.
    if (item >= 0 && CommandOf(item) && states_[static_cast<size_t>(item)].enabled) {
      pressed_ = item;
      SetCapture(GetHwnd());
      InvalidateRect(GetHwnd(), nullptr, false);
    }
    return 0;
  }
  case win::WM_LBUTTONUP: {
    const int pressed = pressed_;
    if (pressed < 0)
      return 0;
    pressed_ = -1;
    ReleaseCapture();
    InvalidateRect(GetHwnd(), nullptr, false);
    // The command fires only when the release lands on the pressed item and that item is still
    // enabled, so moving off before letting go cancels it. The message is posted, so the parent
    // handles it after this one returns.
    if (HitTest(PointOfLParam(lParam)) == pressed && states_[static_cast<size_t>(pressed)].enabled)
      win::PostMessage(win::GetParent(GetHwnd()), win::WM_COMMAND, CommandOf(pressed), GetHwnd());
    return 0;
  }
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
