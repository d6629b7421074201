/*
 * Builds at compile time, for each key from kStaffKeyMin to kStaffKeyMax, a table of all 128 notes
 * giving each one's staff step and accidental. Step 0 is the C at note 60, with seven steps to an
 * octave. SpellStaffPitch clamps the key and the note and looks the note up. KeySignatureOf gives
 * the signature's glyph, its count and its step list.
 */
#include "editor/staff_pitch.h"

#include <algorithm>
#include <array>

namespace editor {
namespace {

constexpr int8_t kFlatSteps[7] = {6, 9, 5, 8, 4, 7, 3};
constexpr int8_t kSharpSteps[7] = {10, 7, 11, 8, 5, 9, 6};
// Semitones of C D E F G A B above C.
constexpr int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kKeys = kStaffKeyMax - kStaffKeyMin + 1;

using KeyTable = std::array<StaffPitch, 128>;

constexpr int FloorMod7(int step) {
  // A step of -1 gives 6, so letters below middle C map correctly.
  return ((step % 7) + 7) % 7;
}

// The alteration the key signature gives each letter: -1, 0 or +1.
constexpr std::array<int, 7> LetterAlterations(int key) {
  std::array<int, 7> alt{};
  const int8_t* steps = key < 0 ? kFlatSteps : kSharpSteps;
  const int count = key < 0 ? -key : key;
  for (int i = 0; i < count; ++i)
    alt[static_cast<size_t>(FloorMod7(steps[i]))] = key < 0 ? -1 : 1;
  return alt;
}

constexpr KeyTable BuildKey(int key) {
  const std::array<int, 7> alt = LetterAlterations(key);
  // The key's scale notes from note -1 (a flat C below note 0) to 127.
  constexpr int kNoStep = 127;
  // Indexed by pitch + 1, so a flat C that lands at -1 still has a slot; pitches beyond 127 are
  // dropped.
  std::array<int, 129> scaleStep{};
  for (int& s : scaleStep)
    s = kNoStep;
  for (int octave = -6; octave <= 6; ++octave)
    for (int letter = 0; letter < 7; ++letter) {
      const int pitch = 60 + 12 * octave + kNatural[letter] + alt[static_cast<size_t>(letter)];
      if (pitch >= -1 && pitch <= 127)
        scaleStep[static_cast<size_t>(pitch + 1)] = 7 * octave + letter;
    }
  KeyTable table{};
  for (int note = 0; note < 128; ++note) {
    StaffPitch& p = table[static_cast<size_t>(note)];
    const int own = scaleStep[static_cast<size_t>(note + 1)];
    if (own != kNoStep) {
      p.step = static_cast<int8_t>(own);
      continue;
    }
    // Between two scale notes a whole tone apart: the one below is a
    // semitone down.
    const int below = scaleStep[static_cast<size_t>(note)];
    // Examples: in C major, note 61 is spelled C sharp at step 0. In E major, note 62 lies above C
    // sharp, so it is spelled D natural at step 1.
    switch (alt[static_cast<size_t>(FloorMod7(below))]) {
    case 0:
      p = {static_cast<int8_t>(below), StaffAccidental::kSharp};
      break;
    case -1:
      p = {static_cast<int8_t>(below), StaffAccidental::kNatural};
      break;
    default:
      p = {static_cast<int8_t>(below + 1), StaffAccidental::kNatural};
      break;
    }
  }
  return table;
}

constexpr std::array<KeyTable, kKeys> BuildAll() {
  std::array<KeyTable, kKeys> all{};
  for (int key = kStaffKeyMin; key <= kStaffKeyMax; ++key)
    all[static_cast<size_t>(key - kStaffKeyMin)] = BuildKey(key);
  return all;
}

constexpr std::array<KeyTable, kKeys> kSpelling = BuildAll();

} // namespace

int ClampStaffKey(int key) {
  return std::clamp(key, kStaffKeyMin, kStaffKeyMax);
}

StaffPitch SpellStaffPitch(int key, int note) {
  return kSpelling[static_cast<size_t>(ClampStaffKey(key) - kStaffKeyMin)]
                  [static_cast<size_t>(std::clamp(note, 0, 127))];
}

StaffKeySignature KeySignatureOf(int key) {
  key = ClampStaffKey(key);
  if (key < 0)
    return {'b', -key, kFlatSteps};
  return {'#', key, kSharpSteps};
}

} // namespace editor
