// Pitch spelling on the treble staff: for a key signature (7 flats to 7
// sharps) and a note number, the staff step (diatonic degrees from middle C,
// note 60 = step 0, 7 steps an octave) and the accidental drawn before it;
// and where the key signature's accidentals sit.
#pragma once

#include <cstdint>

namespace editor {

inline constexpr int kStaffKeyMin = -7; // seven flats
inline constexpr int kStaffKeyMax = 7;  // seven sharps

enum class StaffAccidental : uint8_t {
  kNone = 0,    // as the key signature says
  kSharp = 1,   // "#": a semitone above the step's natural
  kNatural = 2, // the step's natural, against the key signature
};

struct StaffPitch {
  int8_t step = 0;
  StaffAccidental accidental = StaffAccidental::kNone;
};

// Keys outside seven flats to seven sharps are clamped.
int ClampStaffKey(int key);

// A note of the key's major scale takes its degree's step plain. Any other
// note is spelled from the scale note a semitone below it: its step with a
// sharp where the key leaves that step natural; where the key flattens that
// step the note is its natural; where the key sharpens it the note is the
// natural of the step above. Notes outside 0-127 are clamped.
StaffPitch SpellStaffPitch(int key, int note);

// The key signature's accidentals in the order they are drawn: "b" or "#"
// and the staff step of each (steps as above, the bottom line at 2).
struct StaffKeySignature {
  char glyph = '#';
  int count = 0;
  const int8_t* steps = nullptr;
};
StaffKeySignature KeySignatureOf(int key);

} // namespace editor
