/*
 * Sets up and undoes the parts of a render faster than real time: a manual clock for window
 * timers, and a virtual media clock that drives the built-in synthesizer and a recording wave
 * sink. Each setup records what it installed, so its destructor undoes only that. Step advances
 * the virtual clock one event at a time and renders exactly the span that event covers.
 */
#include "host/song_render.h"

#include "platform/media/clock.h"
#include "platform/media/software_synth.h"
#include "platform/media/waveout.h"
#include "platform/win/loop.h"

namespace host {

void TimerClockSetup::Begin() {
  clock_ = std::make_unique<win::ManualTimerClock>();
  win::InstallTimerClock(clock_.get());
}

TimerClockSetup::~TimerClockSetup() {
  if (clock_)
    win::InstallTimerClock(nullptr);
}

void TimerClockSetup::MoveTo(uint64_t ms) {
  // Moves only forward; a time at or before the clock's current time is ignored.
  if (clock_ && ms > clock_->NowMs())
    clock_->Advance(ms - clock_->NowMs());
}

bool RenderSetup::Begin(const std::string& wav, std::string* error) {
  media::InstallTimeSource(&clock_);
  installed_ = true;
  waves_ = std::make_shared<media::RecordingWaveOut>("Rendered Waves");
  media::WaveOut().UseDevices({waves_});
  if (!media::BeginSoftwareSynthRender(wav)) {
    *error = "the built-in synthesizer is busy";
    return false;
  }
  rendering_ = true;
  return true;
}

RenderSetup::~RenderSetup() {
  if (rendering_)
    media::EndSoftwareSynthRender();
  if (waves_)
    media::WaveOut().UseDevices({});
  if (installed_)
    media::InstallTimeSource(nullptr);
}

bool RenderSetup::Step() {
  const uint32_t before = clock_.NowMs();
  if (!clock_.RunNextEvent())
    return false;
  // Renders the span the event advanced: an event moving the clock from 120 to 150 ms renders 30
  // ms of audio.
  media::RenderSoftwareSynth(clock_.NowMs() - before);
  win::ProcessPendingMessages();
  return true;
}

int FindSynth(const TambloExports& t) {
  for (int d = 0; d < t.moGetNumMIDDevices(); ++d) {
    auto info = DescribeDevice(t, d);
    if (info && info->productId == media::kProductSoftwareSynth)
      return d;
  }
  return -1;
}

} // namespace host
