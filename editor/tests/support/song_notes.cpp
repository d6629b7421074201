/*
 * Writes test notes and signature values into a song through its editing calls, asserting on each
 * result so a refused edit fails the test.
 */
#include "editor/tests/support/song_notes.h"

#include <gtest/gtest.h>

namespace editortest {

// Status 0x90 is a note-on on channel 0, with the key in the second byte and velocity 100 in the
// third; key 60 gives 0x643C90.
void AddNotes(core::CSongData& song, const std::vector<Note>& notes, int16_t track) {
  for (const Note& n : notes)
    ASSERT_GT(song.AddEvent(track, n.tick, n.duration, 0, 0x90u | uint32_t{n.key} << 8 | 100u << 16,
                            core::kKindChannel),
              0);
}

void SetSignature(core::CSongData& song, uint8_t kind, uint32_t data) {
  const auto& events = song.tracks[0].events;
  // Only the first matching event is changed; i is its index in track 0.
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].kind == kind) {
      ASSERT_EQ(song.SetEventValue(0, static_cast<int32_t>(i), 0, data), 1);
      return;
    }
  FAIL() << "no signature of kind " << int{kind};
}

} // namespace editortest
