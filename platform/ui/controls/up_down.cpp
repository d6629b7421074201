/*
 * Keeps an up-down control's range, position and buddy window, and turns arrow clicks into single
 * steps. Step reads any number typed into the buddy, finds the next position with
 * UpDownStepTarget, stores it through SetPosition (which writes it back into the buddy) and then
 * sends the parent dialog two scroll messages. Messages reach HandleMessage, which lets the shared
 * AnswerUpDownRangeMessage answer the range and position messages before it handles the buddy
 * ones. The Qt widget is a row or column of two auto-repeating arrow buttons whose clicks come
 * back to Step through the dialog.
 */
#include "platform/ui/controls/up_down.h"

#include "platform/ui/dialog/dialog.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/dispatch.h"

#include <QBoxLayout>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <charconv>

namespace ui {
void UpDown::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  // The position is clamped to the new range, in either order: with lower 10 and upper 0, a
  // position of 12 becomes 10. The buddy is not rewritten here.
  position_ = ClampToUpDownRange(lower_, upper_, position_);
  Changed(kStateChanged);
}

int UpDown::SetPosition(int position) {
  const int previous = position_;
  position_ = ClampToUpDownRange(lower_, upper_, position);
  // The buddy is rewritten even when the clamped position is unchanged, so a number typed into it
  // is replaced by the kept value.
  ShowInBuddy();
  if (position_ != previous)
    Changed(kStateChanged);
  return previous;
}

Hwnd UpDown::Buddy() const {
  // A buddy whose window no longer exists reads as none, although the handle stays stored.
  if (buddy_ && !win::IsWindow(buddy_))
    return 0;
  // Once SetBuddy has run, its handle is kept, even 0, and the automatic search stops. An
  // automatic buddy is looked up again on each call rather than stored.
  if (buddy_ || buddyLooked_ || !(Style() & UDS_AUTOBUDDY) || !Owner())
    return buddy_;
  // The control before this one in the dialog's order.
  const auto& items = Owner()->Items();
  auto it = std::find(items.begin(), items.end(), this);
  if (it != items.end() && it != items.begin())
    return (*(it - 1))->GetHwnd();
  return 0;
}

Hwnd UpDown::SetBuddy(Hwnd buddy) {
  // The previous buddy may be the automatic one, found before buddy_ is replaced.
  const Hwnd previous = Buddy();
  buddy_ = buddy;
  buddyLooked_ = true;
  ShowInBuddy();
  return previous;
}

void UpDown::ShowInBuddy() const {
  const Hwnd buddy = Buddy();
  if (!buddy || !(Style() & UDS_SETBUDDYINT))
    return;
  const std::string text = std::to_string(position_);
  win::SendMessage(buddy, win::WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
}

void UpDown::ReadBuddy() {
  const Hwnd buddy = Buddy();
  if (!buddy || !(Style() & UDS_SETBUDDYINT))
    return;
  const std::string text = win::GetWindowText(buddy).value_or("");
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only a whole, non-empty decimal number counts: with "12a" or "", the position stays. The value
  // is clamped but is not written back, and it is not reported as a change.
  if (ec == std::errc() && end == text.data() + text.size() && !text.empty())
    position_ = ClampToUpDownRange(lower_, upper_, value);
}

std::optional<int> UpDownStepTarget(int lower, int upper, int position, int direction, bool wrap) {
  if (direction == 0)
    return std::nullopt;
  const int low = std::min(lower, upper), high = std::max(lower, upper);
  // With lower 10 and upper 0, towardUpper is -1, so a +1 step from 2 goes to 1.
  const int towardUpper = upper >= lower ? 1 : -1;
  // Widened to 64 bits so that a step from INT_MAX or INT_MIN cannot overflow before the range
  // check.
  int64_t next = int64_t{position} + (direction > 0 ? towardUpper : -towardUpper);
  if (next < low || next > high) {
    if (!wrap)
      return std::nullopt;
    // A wrap past the high end lands on the low end, and the reverse: with the range -1..1 and
    // position 1, +1 gives 2, which wraps to -1.
    next = next < low ? high : low;
  }
  // A range of a single value, even with wrap, leaves the position where it was, so no step is
  // reported.
  if (next == position)
    return std::nullopt;
  return static_cast<int>(next);
}

int ClampToUpDownRange(int lower, int upper, int position) {
  return std::clamp(position, std::min(lower, upper), std::max(lower, upper));
}

void NotifyUpDownStep(Hwnd parent, Hwnd control, bool horizontal, int position) {
  const uint32_t message = horizontal ? WM_HSCROLL : WM_VSCROLL;
  // Only the low 16 bits of the position go into the high word of wParam. Readers take them as
  // int16_t, so -1 round-trips, while positions outside that range are truncated.
  win::SendMessage(parent, message,
                   MakeWParam(SB_THUMBPOSITION, static_cast<uint16_t>(position & 0xFFFF)),
                   static_cast<LParam>(control));
  // The first message may have destroyed either window.
  if (win::IsWindow(control) && win::IsWindow(parent))
    win::SendMessage(parent, message, MakeWParam(SB_ENDSCROLL, static_cast<uint16_t>(position)),
                     static_cast<LParam>(control));
}

bool UpDown::Step(int direction) {
  const Dialog* dialog = Owner();
  // A click counts only while the dialog is open and not busy and the control is enabled and
  // visible.
  if (!dialog || dialog->Ended() || dialog->Busy() || !Enabled() || !Visible())
    return false;
  // The buddy is read first, so the step starts from a number a person typed into it.
  ReadBuddy();
  const auto next = UpDownStepTarget(lower_, upper_, position_, direction, Style() & UDS_WRAP);
  if (!next)
    return false;
  SetPosition(*next);
  // The notice carries position_ as stored, after SetPosition, not the unclamped target.
  NotifyUpDownStep(dialog->GetHwnd(), GetHwnd(), Horizontal(), position_);
  return true;
}

void UpDown::Describe(ControlState& state) const {
  Control::Describe(state);
  state.position = position_;
}

LResult UpDown::HandleMessage(uint32_t message, WParam wParam, LParam lParam) {
  // A person may have typed a new number into the buddy since.
  if (message == UDM_GETPOS || message == UDM_GETPOS32)
    ReadBuddy();
  if (const auto answer = AnswerUpDownRangeMessage(*this, message, wParam, lParam))
    return *answer;
  switch (message) {
  case UDM_SETBUDDY:
    return static_cast<LResult>(SetBuddy(static_cast<Hwnd>(wParam)));
  case UDM_GETBUDDY:
    return static_cast<LResult>(Buddy());
  default:
    return Control::HandleMessage(message, wParam, lParam);
  }
}

QWidget* UpDown::MakeWidget(const WidgetLink& link) {
  const int32_t id = Id();
  auto* box = new QWidget(link.Parent());
  auto* layout = Horizontal() ? static_cast<QBoxLayout*>(new QHBoxLayout(box))
                              : static_cast<QBoxLayout*>(new QVBoxLayout(box));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Up (or right) first in a column, left first in a row.
  const int firstDirection = Horizontal() ? -1 : 1;
  for (int direction : {firstDirection, -firstDirection}) {
    auto* arrow = new QToolButton(box);
    arrow->setArrowType(Horizontal() ? (direction > 0 ? Qt::RightArrow : Qt::LeftArrow)
                                     : (direction > 0 ? Qt::UpArrow : Qt::DownArrow));
    // Holding an arrow down repeats its click, and each repeat is one Step.
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QObject::connect(arrow, &QToolButton::clicked, link.Context(), [link, id, direction] {
      // The control is found again by id when the action runs, so a control that is gone by then
      // is skipped.
      link.Act(id, WidgetLink::WhileSyncing::Skip, kStateChanged, [id, direction](Dialog& d) {
        if (auto* control = d.Item<UpDown>(id))
          control->Step(direction);
      });
    });
    layout->addWidget(arrow);
  }
  return box;
}

void UpDown::SyncWidget(QWidget& widget, uint32_t) const {
  (void)widget;
}

Hwnd CreateUpDown(Hwnd dialog, int32_t id, const gdi::Rect& rect, uint32_t style, int lower,
                  int upper, int position, Hwnd buddy) {
  win::CreateParams c;
  c.className = kUpDownKind.className;
  // A control made by hand is always a visible child window, whatever style is passed.
  c.style = style | win::WS_CHILD | win::WS_VISIBLE;
  c.parent = dialog;
  // Only the low 16 bits of the id are kept, matching the dialog's own items.
  c.id = static_cast<uint32_t>(id) & 0xFFFF;
  c.x = rect.left;
  c.y = rect.top;
  c.width = rect.Width();
  c.height = rect.Height();
  const Hwnd hwnd = win::CreateWindow(c);
  if (!hwnd)
    return 0;
  // The range is set before the buddy and the position, so the position is clamped to it. The
  // position is set after the buddy, so the buddy shows the starting value, as with 64 in the
  // test.
  win::SendMessage(hwnd, UDM_SETRANGE32, static_cast<WParam>(lower), upper);
  if (buddy)
    win::SendMessage(hwnd, UDM_SETBUDDY, static_cast<WParam>(buddy), 0);
  win::SendMessage(hwnd, UDM_SETPOS32, 0, position);
  return hwnd;
}

} // namespace ui
