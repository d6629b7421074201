// What a recording MIDI device was left with after a play, for the helpers
// that play on one: "exit N" (the play's exit code), "notes N" (note-ons
// received), "sounding N" (notes neither ended by a note-off nor by an
// all-notes-off or all-sound-off of their channel) and "open ports N", one
// line each on standard output.
#pragma once

#include "platform/media/recording_midi.h"

#include <array>
#include <cstdio>

namespace hosttest {

inline void ReportRecordedNotes(const media::RecordingMidiOut& device, int exit) {
  std::array<std::array<int, 128>, 16> sounding{};
  int notes = 0;
  for (const media::RecordedMidi& m : device.Messages()) {
    if (m.IsLong())
      continue;
    const int type = m.Status() & 0xF0, channel = m.Status() & 0x0F, key = m.Data1() & 0x7F;
    if (type == 0x90 && m.Data2() > 0) {
      ++sounding[channel][key];
      ++notes;
    } else if ((type == 0x80 || type == 0x90) && sounding[channel][key] > 0) {
      --sounding[channel][key];
    } else if (type == 0xB0 && (m.Data1() == 123 || m.Data1() == 120)) {
      sounding[channel].fill(0);
    }
  }
  int left = 0;
  for (const auto& channel : sounding)
    for (int n : channel)
      left += n;
  std::printf("exit %d\nnotes %d\nsounding %d\nopen ports %d\n", exit, notes, left,
              device.OpenPorts());
  std::fflush(stdout);
}

} // namespace hosttest
