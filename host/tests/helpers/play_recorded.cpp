// Plays a song in real time as `vexo3 play` does, on a recording MIDI device
// (the only device), with the player core of build/bin. When the play has
// ended (Ctrl+C stops it) it reports what the device was left with:
// "exit N" (the play's exit code), "notes N" (note-ons received),
// "sounding N" (notes neither ended by a note-off nor by an all-notes-off or
// all-sound-off of their channel) and "open ports N".
//
// play_recorded SONG
#include "host/play.h"
#include "platform/media/midiout.h"
#include "host/tests/support/recorded_notes.h"
#include "platform/media/recording_midi.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: play_recorded SONG\n");
    return 2;
  }
  auto device = std::make_shared<media::RecordingMidiOut>("Recorder", 0x7E01);
  media::MidiOut().UseDevicesForTesting({device});

  host::PlayOptions options;
  options.file = argv[1];
  options.folder = VEXO_BIN_DIR;
  options.display = false; // the test is about the notes, not the lyrics
  const int exit = host::PlaySong(options);

  hosttest::ReportRecordedNotes(*device, exit);
  return 0;
}
