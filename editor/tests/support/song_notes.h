// Notes and signatures put into the song for the notes controls' tests.
#pragma once

#include "core/songdata.h"

#include <cstdint>
#include <vector>

namespace editortest {

struct Note {
  int32_t tick, duration;
  uint8_t key;
};

// Adds each note as a note-on of velocity 100 on channel 0 to track; a
// note the song refuses is a test failure.
void AddNotes(core::CSongData& song, const std::vector<Note>& notes, int16_t track = 1);
// Track 0's first signature event of kind gets data; a test failure when
// there is none.
void SetSignature(core::CSongData& song, uint8_t kind, uint32_t data);

} // namespace editortest
