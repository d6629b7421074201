/*
 * Drives the colour wipe of the current lyric line. A periodic time-source event calls TimerTick
 * on its own thread, which runs Step under the view's tick lock. Step works out the edge from the
 * syllable's arrival and duration, and DrawStep inverts the columns newly sung. Start must come
 * before any tick does work, and Stop kills the event. In stepped mode the window timer's kicks
 * gate the ticks, until WindowTimerTick returns the wipe to free running. BeginSyllable,
 * FinishLine, ResetLine and Relayout change the shared WipeFields under the same lock.
 */
#include "display/lyric/colour_wipe.h"

#include <algorithm>
#include <climits>

namespace display {

ColourWipe::ColourWipe(LyricLines& view, LyricFrameState& frame, uint32_t periodMs, bool byChar)
    : view_(view), frame_(frame), periodMs_(std::clamp(periodMs, kMinPeriodMs, kMaxPeriodMs)),
      byChar_(byChar) {
  // The gate calls CatchUp when it reopens after a missed step; the destructor stops the timer
  // before clearing this registration.
  view_.Gate().SetCatchUp(this, [this] { CatchUp(); });
}

ColourWipe::~ColourWipe() {
  Stop();
  view_.Gate().ClearCatchUp(this);
}

void ColourWipe::CatchUp() {
  // Only free-running mode catches up; in stepped mode the next kicked tick draws instead.
  if (!attached_.load() || !freeRunning_.load())
    return;
  auto lock = view_.Gate().LockTick();
  if (Singing())
    Step();
}

bool ColourWipe::Singing() const {
  return wipeActive_.load() && view_.Wipe().running.load() && frame_.lyricsShown.load();
}

void ColourWipe::SetWindowTimer(WindowTimer timer) {
  windowTimer_ = std::move(timer);
}

uint32_t ColourWipe::WindowTimerPeriodMs() const {
  const uint32_t p = periodMs_ / 3;
  // A period of 1 or 2 gives 0 by integer division, so 5 ms is used; a period of 20 gives 6.
  return p == 0 ? 5 : p;
}

void ColourWipe::StartWindowTimer() {
  if (windowTimer_.start && windowTimer_.start(WindowTimerPeriodMs()))
    windowTimerRunning_ = true;
}

void ColourWipe::StopWindowTimer() {
  if (windowTimerRunning_ && windowTimer_.stop)
    windowTimer_.stop();
  windowTimerRunning_ = false;
}

bool ColourWipe::Start(bool freeRunning) {
  attached_.store(true);
  if (timerId_ == 0) {
    time_ = &media::Time();
    media::TimeSource& time = *time_;
    periodBegun_ = time.BeginPeriod(periodMs_);
    timerId_ = time.SetPeriodicEvent(periodMs_, periodMs_, [this] { TimerTick(); });
    // On failure the period begun above is ended again, so nothing is left held.
    if (timerId_ == 0) {
      if (periodBegun_)
        time.EndPeriod(periodMs_);
      periodBegun_ = false;
      return false;
    }
  }
  if (!freeRunning)
    StartWindowTimer();
  freeRunning_.store(freeRunning);
  wipeActive_.store(true);
  // The kick lets the first tick step at once, even in stepped mode.
  kick_.store(true);
  return true;
}

void ColourWipe::Stop() {
  if (time_) {
    if (timerId_ != 0)
      time_->KillEvent(timerId_);
    if (periodBegun_)
      time_->EndPeriod(periodMs_);
  }
  timerId_ = 0;
  periodBegun_ = false;
  StopWindowTimer();
  wipeActive_.store(false);
  kick_.store(false);
}

void ColourWipe::SwitchToStepped() {
  if (!freeRunning_.load())
    return;
  freeRunning_.store(false);
  if (!windowTimerRunning_)
    StartWindowTimer();
  kick_.store(false);
  // WindowTimerTick measures the stepped spell from this moment.
  switchTime_.store(media::Time().NowMs());
}

void ColourWipe::SwitchToFreeRunning() {
  if (freeRunning_.load())
    return;
  StopWindowTimer();
  freeRunning_.store(true);
}

void ColourWipe::Pause() {
  wipeActive_.store(false);
  // Waiting on the gate means a step already under the tick lock has finished before the caller
  // changes shared state.
  view_.Gate().WaitForTick();
}

void ColourWipe::Resume() {
  wipeActive_.store(true);
}

void ColourWipe::WindowTimerTick() {
  if (wipeActive_.load())
    kick_.store(true);
  // Once more than 300 ms have passed since the switch, stepped mode ends and the switch time is
  // zeroed.
  if (media::Time().NowMs() - switchTime_.load() > kSteppedSpellMs) {
    SwitchToFreeRunning();
    switchTime_.store(0);
  }
}

void ColourWipe::TimerTick() {
  if (!attached_.load())
    return;
  auto lock = view_.Gate().LockTick();
  // The exchange consumes the kick, so each window tick allows at most one step in stepped mode.
  const bool due = freeRunning_.load() || kick_.exchange(false);
  if (due && Singing())
    Step();
}

int32_t ColourWipe::IdealEdge(uint64_t nowUs) const {
  const WipeFields& w = view_.Wipe();
  const int32_t start = std::max(frame_.syllableStart.load(), 0);
  const int32_t width = std::max(frame_.syllableWidth.load(), 0);
  const uint32_t duration = w.durationMs.load();
  int64_t progress = width;
  if (!byChar_.load() && duration != 0) {
    // The arrival is in whole milliseconds of the same clock; the time since
    // is taken to the microsecond, so that the edge does not stand up to a
    // millisecond behind (over a pixel on a fast syllable).
    const uint32_t elapsedMs = static_cast<uint32_t>(nowUs / 1000) - w.arrivalMs.load();
    // For example, width 100, duration 500 ms and 250 ms plus 400 µs elapsed give 100 * 250400 /
    // 500000 = 50 pixels.
    const uint64_t elapsedUs = uint64_t{elapsedMs} * 1000 + nowUs % 1000;
    progress = static_cast<int64_t>(
        std::min<uint64_t>(width, uint64_t(width) * elapsedUs / (uint64_t{duration} * 1000)));
  }
  // The sum is held to INT32_MAX, so a start near the limit cannot overflow.
  return static_cast<int32_t>(std::min<int64_t>(start + progress, INT32_MAX));
}

void ColourWipe::Step() {
  if (!view_.Gate().IsOpen()) {
    // The missed step is replayed by CatchUp when the gate reopens.
    view_.Gate().MarkMissed();
    return;
  }
  WipeFields& w = view_.Wipe();
  const int32_t previous = w.wipeEdge.load();
  const int32_t start = std::max(frame_.syllableStart.load(), 0);
  const int32_t width = std::max(frame_.syllableWidth.load(), 0);
  const int32_t edge = IdealEdge(media::Time().NowUs());
  w.wipeEdge.store(edge);
  // The edge only moves on: a column inverted twice would turn unsung again.
  if (edge > w.drawnEdge.load()) {
    const int32_t drawn = DrawStep();
    if (drawn == -1) {
      // Restoring the previous edge makes the next tick retry the same columns.
      w.wipeEdge.store(previous);
      return;
    }
    w.drawnEdge.store(drawn);
  }
  // Reaching the end makes Singing false, so ticks stop stepping until the next syllable.
  if (edge >= start + width) {
    w.durationMs.store(0);
    w.running.store(false);
  }
}

void ColourWipe::Relayout() {
  auto lock = view_.Gate().LockTick();
  WipeFields& w = view_.Wipe();
  const int32_t end = std::max(w.wipeEnd.load(), 0);
  const int32_t edge = w.running.load() ? std::min(IdealEdge(media::Time().NowUs()), end) : end;
  w.wipeEdge.store(edge);
  // Both edges are set equal, so nothing is inverted here; the paint draws up to this edge, and
  // later steps go on from it.
  w.drawnEdge.store(edge);
}

int32_t ColourWipe::DrawStep() {
  if (!view_.Gate().IsOpen()) {
    view_.Gate().MarkMissed();
    return -1;
  }
  const int slot = CurrentSlotOf(frame_.slotState.load());
  if (slot < 0)
    return -1;
  WipeFields& w = view_.Wipe();
  const int32_t edge = w.wipeEdge.load();
  // While the lyrics are hidden, or the slot awaits the paint of a new line
  // or layout, nothing is drawn: the paint inverts up to the drawn edge.
  if (!frame_.lyricsShown.load())
    return edge;
  if (view_.AwaitsPaint(slot)) {
    view_.Gate().MarkMissed();
    return edge;
  }
  // The edges become columns of the slot, and only the columns between the drawn edge and the new
  // edge are inverted.
  const int32_t from = view_.SungColumn(slot, w.drawnEdge.load());
  const int32_t to = view_.SungColumn(slot, edge);
  if (to > from && !view_.InvertColumns(slot, from, to))
    return -1;
  return edge;
}

void ColourWipe::BeginSyllable(int32_t start, int32_t width, uint32_t durationMs) {
  BeginSyllable(start, width, durationMs, media::Time().NowMs());
}

void ColourWipe::BeginSyllable(int32_t start, int32_t width, uint32_t durationMs,
                               uint32_t arrivalMs) {
  // The tick lock keeps the timer from reading a half-changed syllable.
  {
    auto lock = view_.Gate().LockTick();
    const int slot = CurrentSlotOf(frame_.slotState.load());
    // With no current slot the limit is 0, so the span collapses to 0; with limit 200, start 180
    // and width 50 become 180 and 20.
    const int32_t limit = slot < 0 ? 0 : std::max(view_.Slot(slot).textWidth, 0);
    start = std::clamp(start, 0, limit);
    width = std::clamp(width, 0, limit - start);
    frame_.syllableStart.store(start);
    frame_.syllableWidth.store(width);
    WipeFields& w = view_.Wipe();
    w.wipeEnd.store(start + width);
    w.arrivalMs.store(arrivalMs);
    w.durationMs.store(durationMs);
    w.running.store(true);
  }
  Resume();
}

void ColourWipe::FinishLine() {
  auto lock = view_.Gate().LockTick();
  const int slot = CurrentSlotOf(frame_.slotState.load());
  WipeFields& w = view_.Wipe();
  if (slot >= 0) {
    const int32_t previous = w.wipeEdge.load();
    // Taking the larger of the wipe end and the text width also sings any text after the last
    // syllable.
    const int32_t end = std::max(w.wipeEnd.load(), view_.Slot(slot).textWidth);
    if (end > w.drawnEdge.load()) {
      w.wipeEdge.store(end);
      const int32_t drawn = DrawStep();
      if (drawn == -1)
        w.wipeEdge.store(previous);
      else
        w.drawnEdge.store(drawn);
    }
  }
  w.durationMs.store(0);
  w.running.store(false);
}

void ColourWipe::ResetLine() {
  auto lock = view_.Gate().LockTick();
  view_.ForgetSyllable();
  WipeFields& w = view_.Wipe();
  w.drawnEdge.store(0);
  w.wipeEdge.store(0);
  w.wipeEnd.store(0);
  w.durationMs.store(0);
  w.running.store(false);
}

} // namespace display
