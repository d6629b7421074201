/*
 * Converts the engine's tempo modifier to a segment position and back, lays out an odd run of
 * segments centred in the client area, draws the segments from 0 to the value lit, and turns
 * clicks, held presses, double clicks and right clicks into changes. ApplyConfiguration reads the
 * fields and then calls Layout, which sets minimum_ and maximum_ from the fitted count, so a value
 * from the engine is clamped only after the range is known. Change sends a user's value to the
 * engine and to the shared table of read-outs, while ShowValue only redraws. The read-out enters
 * that table on WM_CREATE and leaves it on WM_NCDESTROY and in the destructor.
 */
#include "editor/tempo_led.h"

#include "editor/control_class.h"
#include "editor/editor.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/timer.h"
#include "platform/win/window.h"

#include <algorithm>

namespace editor {
namespace {

// a / b rounded to the nearest, halves away from zero; b > 0.
int32_t RoundDiv(int32_t a, int32_t b) {
  // Doubling both sides keeps the half exact in integers: RoundDiv(5, 2) is (10 + 2) / 4 = 3,
  // RoundDiv(-5, 2) is -3, and RoundDiv(7, 4) is 18 / 8 = 2.
  return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

// Narrows by clamping, so an out-of-range configuration number saturates instead of wrapping.
int16_t Clamp16(int32_t v, int16_t lo, int16_t hi) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, lo, hi));
}

} // namespace

// Positive modifiers scale linearly, five percent a position: 50 gives RoundDiv(1000, 100) = 10
// and +100 gives 20. Negative ones follow modifier * 20 / (modifier + 100), so -50 gives -1000 /
// 50 = -20, and -75 gives -60, which is then raised to lowest.
int16_t TempoValueOfModifier(int32_t modifier, int16_t lowest) {
  if (modifier >= 0)
    return static_cast<int16_t>(std::min<int32_t>(RoundDiv(modifier * 20, 100), INT16_MAX));
  // At -100 and below the tempo is stopped or undefined: the lowest position.
  if (modifier + 100 <= 0)
    return lowest;
  // Here modifier + 100 is at least 1, which keeps RoundDiv's divisor positive.
  return static_cast<int16_t>(std::max<int32_t>(RoundDiv(modifier * 20, modifier + 100), lowest));
}

// The inverse: value * 5 at or above zero, and value * 100 / (20 - value) below, where the divisor
// is above 20; -20 gives -2000 / 40 = -50, undoing the example above.
int16_t TempoModifierOfValue(int32_t value) {
  if (value >= 0)
    return static_cast<int16_t>(std::min<int32_t>(value * 100 / 20, INT16_MAX));
  return static_cast<int16_t>(RoundDiv(value * 100, 20 - value));
}

CTempoLED::CTempoLED() = default;

CTempoLED::~CTempoLED() {
  core::LeaveModifierLed(this);
}

void CTempoLED::LoadResources(const res::Bundle* module, int32_t id) {
  // No module: the player core's own strings.
  const auto& own = TheEditor().bundle;
  LoadResourceString(module ? module : own ? &*own : nullptr, id);
  ApplyConfiguration();
}

void CTempoLED::ApplyConfiguration() {
  int32_t kind = 0;
  // A kind outside 0 to 3, or a missing field, leaves the previous kind.
  if (GetInt(&kind, 1) && kind >= 0 && kind <= 3)
    kind_ = static_cast<uint16_t>(kind);
  int32_t size = 0, gap = 0;
  if (GetPair(&size, &gap, 2)) {
    size_ = Clamp16(size, INT16_MIN, INT16_MAX);
    gap_ = Clamp16(gap, INT16_MIN, INT16_MAX);
  }
  GetColor(&background_, 3);
  GetColor(&lit_, 4);
  GetColor(&unlit_, 5);
  // Layout runs before the value is shown, since the clamp range comes from it.
  Layout();
  if (ShowsKey())
    ShowModifier(core::EngineKeyModifier());
  else
    ShowModifier(core::EngineTempoModifier());
}

void CTempoLED::Layout() {
  gdi::Rect client{};
  if (auto r = ui::GetClientRect(GetHwnd()))
    client = *r;
  const int32_t w = client.Width(), h = client.Height();
  // The distance from one segment's start to the next.
  const int32_t step = int32_t{size_} + gap_;
  const int32_t along = Vertical() ? h - 2 * marginY_ : w - 2 * marginX_;
  const int32_t across = Vertical() ? w - 2 * marginX_ : h - 2 * marginY_;
  // Cleared first, so a client too small leaves no segments and a range of 0 to 0.
  count_ = half_ = 0;
  length_ = 0;
  // Nothing fits without a segment thickness, a step, a length or room for
  // the centre segment: the read-out stays blank.
  if (size_ > 0 && step > 0 && across > 0 && along - size_ >= 0) {
    // Whole steps fit on each side of the centre segment: vertical, height 50, margins 1, size 1,
    // gap 2 gives along 48, step 3 and half (47 / 2) / 3 = 7, so 15 segments. Capping at INT16_MAX
    // / 2 keeps 2 * half_ + 1 inside int16_t.
    half_ = Clamp16(((along - size_) / 2) / step, 0, INT16_MAX / 2);
    count_ = static_cast<int16_t>(2 * half_ + 1);
    length_ = Clamp16(across, 0, INT16_MAX);
  }
  centreX_ = static_cast<int16_t>(w / 2);
  centreY_ = static_cast<int16_t>(h / 2);
  // Segment 0 is centred along its axis and starts at the margin across it; with the numbers above
  // firstY_ is 25, segment 7 starts at 4 and segment -7 ends at 47.
  firstX_ = static_cast<int16_t>(Vertical() ? marginX_ : centreX_ - size_ / 2);
  firstY_ = static_cast<int16_t>(Vertical() ? centreY_ - size_ / 2 : marginY_);
  minimum_ = static_cast<int16_t>(-half_);
  maximum_ = half_;
  // The range may have shrunk with the client, so the held value is pulled back into it.
  value_ = std::clamp(value_, minimum_, maximum_);
}

gdi::Rect CTempoLED::SegmentRect(int i) const {
  const int32_t step = int32_t{size_} + gap_;
  if (Vertical()) {
    const int32_t top = firstY_ - i * step; // positive values go upwards
    return {firstX_, top, firstX_ + length_, top + size_};
  }
  // Horizontally, positive values go rightwards.
  const int32_t left = firstX_ + i * step;
  return {left, firstY_, left + size_, firstY_ + length_};
}

// Measures the point's distance from the centre in whole steps, rounded: with step 3, a point 7
// pixels above the centre of a vertical read-out gives RoundDiv(7, 3) = 2.
int16_t CTempoLED::SegmentAt(gdi::Point at) const {
  const int32_t step = int32_t{size_} + gap_;
  // No segments: the answer is the centre, matching the empty range.
  if (count_ == 0 || step <= 0)
    return 0;
  const int32_t offset = Vertical() ? centreY_ - at.y : at.x - centreX_;
  return Clamp16(RoundDiv(offset, step), minimum_, maximum_);
}

void CTempoLED::ShowModifier(int16_t modifier) {
  // A key modifier is already a position; a tempo modifier is converted, with the lowest segment
  // as the floor for -100 and below.
  const int32_t value = ShowsKey() ? modifier : TempoValueOfModifier(modifier, minimum_);
  ShowValue(Clamp16(value, minimum_, maximum_));
}

void CTempoLED::ShowValue(int16_t value) {
  value_ = std::clamp(value, minimum_, maximum_);
  Redraw();
}

// Clamps and shows first, then sends the engine the key position as it is or the tempo position
// converted back to a modifier, and tells the table the kind, the position and this read-out.
void CTempoLED::Change(int16_t value) {
  value = std::clamp(value, minimum_, maximum_);
  ShowValue(value);
  if (ShowsKey())
    core::SetEngineKeyModifier(value);
  else
    core::SetEngineTempoModifier(TempoModifierOfValue(value));
  core::ShowOnModifierLeds(ShowsKey(), value, this);
}

// Moves one segment per call; the press and each timer tick call it, so a held button walks the
// value towards the segment under the mouse one step every kTempoLedRepeatMs.
void CTempoLED::StepTowards(gdi::Point at) {
  const int16_t target = SegmentAt(at);
  if (target > value_)
    Change(static_cast<int16_t>(value_ + 1));
  else if (target < value_)
    Change(static_cast<int16_t>(value_ - 1));
}

// Paints at once through a window DC instead of waiting for WM_PAINT; before the window exists it
// does nothing.
void CTempoLED::Redraw() {
  if (!GetHwnd())
    return;
  if (auto dc = ui::GetDc(GetHwnd()))
    Draw(*dc);
}

// Background first, then every segment unlit, then the run from 0 to the value lit: a value of -3
// lights -3 through 0, and segment 0 is lit whenever segments exist.
void CTempoLED::Draw(gdi::Dc& dc) {
  auto r = ui::GetClientRect(GetHwnd());
  if (!r || r->Width() <= 0 || r->Height() <= 0)
    return;
  dc.FillRect(*r, background_);
  if (count_ == 0)
    return;
  for (int i = -half_; i <= half_; ++i)
    dc.FillRect(SegmentRect(i), unlit_);
  const int from = std::min<int>(0, value_), to = std::max<int>(0, value_);
  for (int i = from; i <= to; ++i)
    dc.FillRect(SegmentRect(i), lit_);
}

ui::LResult CTempoLED::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_CREATE: {
    core::EnterModifierLed(this); // none when the table is full
    auto& cursors = TheEditor().cursors;
    // The cursor is set on the whole class, only when the editor's cursor table holds a non-null
    // entry under kTempoLedCursor.
    if (auto it = cursors.find(kTempoLedCursor); it != cursors.end() && it->second)
      ui::SetClassCursor(kTempoLedClass, it->second);
    break;
  }
  case win::WM_NCDESTROY:
    core::LeaveModifierLed(this);
    break;
  case win::WM_ERASEBKGND:
    return 1; // the drawing covers the client area
  case win::WM_PAINT: {
    ui::Paint paint(GetHwnd());
    if (paint.IsValid())
      Draw(paint.Dc());
    return 0;
  }
  case win::WM_LBUTTONDOWN:
    pressed_ = true;
    mouse_ = ui::PointOfLParam(lParam);
    // Capture keeps moves and the release arriving when the mouse leaves the read-out.
    ui::SetCapture(GetHwnd());
    StepTowards(mouse_);
    // Repeats the step while the button is held; WM_LBUTTONUP kills the timer.
    win::SetTimer(GetHwnd(), kTempoLedTimer, kTempoLedRepeatMs);
    break; // the base passes the click on to the parent
  case win::WM_MOUSEMOVE:
    if (pressed_)
      mouse_ = ui::PointOfLParam(lParam);
    break;
  case win::WM_TIMER:
    // Timers with other ids go on to the base.
    if (wParam == kTempoLedTimer) {
      if (pressed_)
        StepTowards(mouse_);
      return 0;
    }
    break;
  case win::WM_LBUTTONUP:
    if (pressed_) {
      pressed_ = false;
      win::KillTimer(GetHwnd(), kTempoLedTimer);
      ui::ReleaseCapture();
    }
    return 0;
  case win::WM_LBUTTONDBLCLK:
    // A double click jumps straight to the segment under the mouse instead of stepping.
    Change(SegmentAt(ui::PointOfLParam(lParam)));
    return 0;
  case win::WM_RBUTTONDOWN:
    // Position 0 is the centre; for tempo it sends modifier 0.
    Change(0);
    return 0;
  default:
    break;
  }
  return CControlBase::OnMessage(message, wParam, lParam);
}

bool RegisterLedClasses() {
  return RegisterControlClass<CTempoLED>(kTempoLedClass, std::nullopt);
}

void UnregisterLedClasses() {
  win::UnregisterClass(kTempoLedClass);
}

} // namespace editor
