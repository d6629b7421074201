// Rendering songs faster than real time: the virtual media clock, the
// built-in synthesizer writing into a WAV file and a sink recording the
// embedded waves, and the window timers on a clock the render loop moves.
#pragma once

#include "host/tamblo_client.h"
#include "platform/media/virtual_time.h"
#include "platform/media/wave_sinks.h"
#include "platform/win/timer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {

// The window timers on a clock of their own that the render loop moves with
// the virtual media clock, so that the score controller's timer, the engine
// and the WAV microphone share one time; given back at the end.
class TimerClockSetup {
public:
  void Begin();
  ~TimerClockSetup();
  // Moves the timers to the media clock's time since Begin.
  void MoveTo(uint64_t ms);
  bool Active() const { return clock_ != nullptr; }

private:
  std::unique_ptr<win::ManualTimerClock> clock_;
};

// The virtual clock, the synthesizer's rendering into a file and a sink that
// records the embedded waves, for the time of one rendering; all are given
// back at the end.
class RenderSetup {
public:
  bool Begin(const std::string& wav, std::string* error);
  ~RenderSetup();
  media::VirtualTime& Clock() { return clock_; }
  const media::RecordingWaveOut* Waves() const { return waves_.get(); }
  // Runs the clock's next event and renders the audio up to it, then
  // handles the messages it caused; false when no event is alive.
  bool Step();

private:
  std::shared_ptr<media::RecordingWaveOut> waves_;
  media::VirtualTime clock_{0};
  bool installed_ = false;
  bool rendering_ = false;
};

// The player core's device of the built-in synthesizer; -1 without one.
int FindSynth(const TambloExports& t);

} // namespace host
