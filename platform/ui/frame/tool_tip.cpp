/*
 * Shows a hover tip for rectangular tools registered by owner windows, and draws the tip with
 * QToolTip. Tools are kept in a list keyed by window and id; with TTF_IDISHWND the id is the
 * window handle and the tool covers that window's whole client area. Owners feed mouse messages
 * through TTM_RELAYEVENT. Relay picks the tool under the pointer and either shows its tip at once
 * or arms a timer, which ShowPending answers. shown_ and pending_ hold the ids of the visible and
 * the waiting tip, and TTM_ACTIVATE can switch the whole mechanism off.
 */
#include "platform/ui/frame/tool_tip.h"

#include "platform/ui/frame/frame_widget.h"
#include "platform/ui/window/input.h"
#include "platform/win/dispatch.h"
#include "platform/win/timer.h"

#include <QToolTip>
#include <QWidget>

namespace ui {

bool ToolTip::Create(Hwnd owner) {
  RegisterFrameClassOnce<ToolTip>(kToolTipClass, 0, std::nullopt);
  owner_ = owner;
  win::CreateParams p;
  p.className = kToolTipClass;
  p.style = win::WS_POPUP;
  p.object = this;
  return win::CreateWindow(p) != 0;
}

bool ToolTip::SetToolRect(Hwnd window, uintptr_t id, gdi::Rect rect) {
  // Only the first tool with this window and id is changed; false means there is no such tool.
  for (ToolInfo& tool : tools_)
    if (tool.window == window && tool.id == id) {
      tool.rect = rect;
      return true;
    }
  return false;
}

bool ToolTip::AddTool(const ToolInfo& tool) {
  if (!tool.window)
    return false;
  ToolInfo added = tool;
  // Storing the window as the id lets TTM_DELTOOL and lookups find the tool by handle alone.
  if (added.flags & TTF_IDISHWND)
    added.id = added.window;
  // There is no duplicate check: a second add of the same window and id is kept, but lookups only
  // ever reach the first.
  tools_.push_back(std::move(added));
  return true;
}

const ToolInfo* ToolTip::Find(Hwnd window, uintptr_t id) const {
  for (const ToolInfo& tool : tools_)
    if (tool.window == window && tool.id == id)
      return &tool;
  return nullptr;
}

bool ToolTip::RemoveTool(Hwnd window, uintptr_t id) {
  for (auto it = tools_.begin(); it != tools_.end(); ++it) {
    if (it->window != window || it->id != id)
      continue;
    // A tip that is visible or waiting under this id is cleared before the tool goes.
    if (shown_ == id)
      Hide();
    if (pending_ == id) {
      pending_.reset();
      win::KillTimer(GetHwnd(), kShowTimer);
    }
    tools_.erase(it);
    return true;
  }
  return false;
}

void ToolTip::SetInitialDelay(uint32_t ms) {
  delayMs_ = ms;
}

void ToolTip::Relay(const win::Msg& msg) {
  if (!active_)
    return;
  if (msg.message != win::WM_MOUSEMOVE) {
    // A click ends the tip, as does leaving every tool.
    if (msg.message == win::WM_LBUTTONDOWN || msg.message == win::WM_RBUTTONDOWN) {
      Hide();
      pending_.reset();
      win::KillTimer(GetHwnd(), kShowTimer);
    }
    return;
  }
  const gdi::Point p = PointOfLParam(msg.lParam);
  for (const ToolInfo& tool : tools_) {
    if (tool.window != msg.hwnd)
      continue;
    // A tool registered by handle covers the window's current client area, so resizing the window
    // needs no SetToolRect.
    const gdi::Rect rect =
        (tool.flags & TTF_IDISHWND) ? GetClientRect(tool.window).value_or(gdi::Rect{}) : tool.rect;
    if (!rect.Contains(p))
      continue;
    // Moving within the tool already shown or waiting changes nothing, so small moves don't
    // restart the delay.
    if (shown_ == tool.id || pending_ == tool.id)
      return;
    Hide();
    // A zero delay shows the tip at once; otherwise the tool, window and point are remembered for
    // the timer.
    if (delayMs_ == 0) {
      Show(tool, p);
      return;
    }
    pending_ = tool.id;
    pendingWindow_ = tool.window;
    pendingAt_ = p;
    win::SetTimer(GetHwnd(), kShowTimer, delayMs_);
    return;
  }
  // The pointer is over no tool of its window, so any tip and any wait are ended.
  Hide();
  if (pending_) {
    pending_.reset();
    win::KillTimer(GetHwnd(), kShowTimer);
  }
}

void ToolTip::ShowPending() {
  win::KillTimer(GetHwnd(), kShowTimer);
  if (!pending_ || !active_)
    return;
  const uintptr_t id = *pending_;
  pending_.reset();
  // The tool is looked up again, so one removed during the delay is not shown.
  if (const ToolInfo* tool = Find(pendingWindow_, id))
    Show(*tool, pendingAt_);
}

void ToolTip::Show(const ToolInfo& tool, gdi::Point at) {
  std::string text = tool.text;
  // With no stored text the owner is asked through TTN_NEEDTEXT, and whatever it leaves in
  // ask.text is shown, even if that is empty.
  if (text.empty()) {
    ToolTipText ask{{GetHwnd(), tool.id, TTN_NEEDTEXT}, {}};
    win::SendMessage(owner_, WM_NOTIFY, tool.id, reinterpret_cast<LParam>(&ask));
    text = std::move(ask.text);
  }
  shown_ = tool.id;
  text_ = std::move(text);
  if (QWidget* w = GetWidget(tool.window)) {
    gdi::Point place = ClientToScreen(tool.window, at);
    // The tip sits 20 pixels below the pointer.
    place.y += 20;
    if (tool.flags & TTF_CENTERTIP) {
      const gdi::Rect r = (tool.flags & TTF_IDISHWND)
                              ? GetClientRect(tool.window).value_or(gdi::Rect{})
                              : tool.rect;
      // A centred tip goes below the middle of the tool: a rect from 10 to 50 with bottom 20
      // places it at (30, 22) in client coordinates.
      place = ClientToScreen(tool.window, {(r.left + r.right) / 2, r.bottom + 2});
    }
    QToolTip::showText(QPoint(place.x, place.y), QString::fromStdString(text_), w);
  }
}

void ToolTip::Hide() {
  if (!shown_)
    return;
  shown_.reset();
  text_.clear();
  QToolTip::hideText();
}

LResult ToolTip::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case TTM_ACTIVATE:
    // Deactivating also drops any visible or waiting tip, so none appears later.
    active_ = wParam != 0;
    if (!active_) {
      Hide();
      pending_.reset();
      win::KillTimer(GetHwnd(), kShowTimer);
    }
    return 0;
  case TTM_SETDELAYTIME:
    // Only the initial delay is handled; a negative value becomes zero, which shows tips at once.
    if (wParam == TTDT_INITIAL)
      SetInitialDelay(static_cast<uint32_t>(lParam < 0 ? 0 : lParam));
    return 0;
  case TTM_DELTOOL:
    if (!lParam)
      return 0;
    {
      const auto* tool = reinterpret_cast<const ToolInfo*>(lParam);
      RemoveTool(tool->window, (tool->flags & TTF_IDISHWND) ? tool->window : tool->id);
    }
    return 0;
  case win::WM_TIMER:
    if (wParam == kShowTimer)
      ShowPending();
    return 0;
  case TTM_ADDTOOL:
    // Returns 1 when the tool was added, and 0 for a null record or a tool with no window.
    return lParam && AddTool(*reinterpret_cast<const ToolInfo*>(lParam));
  case TTM_RELAYEVENT:
    if (lParam)
      Relay(*reinterpret_cast<const win::Msg*>(lParam));
    return 0;
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
