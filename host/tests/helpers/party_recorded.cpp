// Runs `vexo3 party` on a recording MIDI device (the only device), without
// the lyric display, with the libraries of build/bin; its input is the
// party's terminal. When the party has ended (Ctrl+C stops it) it reports
// what the device was left with (see recorded_notes.h).
//
// party_recorded NUMBER...
#include "host/party_command.h"
#include "host/tests/support/recorded_notes.h"
#include "platform/media/midiout.h"

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
  auto device = std::make_shared<media::RecordingMidiOut>("Recorder", 0x7E01);
  media::MidiOut().UseDevicesForTesting({device});
  host::PartyOptions options;
  for (int i = 1; i < argc; ++i)
    options.numbers.push_back(std::atoi(argv[i]));
  options.folder = VEXO_BIN_DIR;
  options.display = false; // the test is about the notes, not the lyrics
  const int exit = host::RunParty(options);
  hosttest::ReportRecordedNotes(*device, exit);
  return 0;
}
