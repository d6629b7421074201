// Pitch spelling for every key and note, read back by an oracle that knows
// only the staff: the step's letter and octave, the key signature drawn on
// that letter, and the accidental before the note.
#include "editor/staff_pitch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using editor::StaffAccidental;

// The pitch a reader sees: the step's natural, altered by the accidental
// before the note, else by the key signature's accidental on that letter.
int ReadBack(int key, int step, StaffAccidental accidental) {
  static const int natural[7] = {0, 2, 4, 5, 7, 9, 11};
  const int letter = ((step % 7) + 7) % 7;
  const int octave = (step - letter) / 7;
  int pitch = 60 + 12 * octave + natural[letter];
  if (accidental == StaffAccidental::kSharp)
    return pitch + 1;
  if (accidental == StaffAccidental::kNatural)
    return pitch;
  const editor::StaffKeySignature sig = editor::KeySignatureOf(key);
  for (int i = 0; i < sig.count; ++i)
    if (((sig.steps[i] % 7) + 7) % 7 == letter)
      pitch += sig.glyph == 'b' ? -1 : 1;
  return pitch;
}

TEST(StaffPitch, EveryKeyAndNoteReadsBackAsItself) {
  for (int key = -7; key <= 7; ++key) {
    int plain = 0;
    for (int note = 0; note < 128; ++note) {
      const editor::StaffPitch p = editor::SpellStaffPitch(key, note);
      ASSERT_EQ(ReadBack(key, p.step, p.accidental), note) << "key " << key << " note " << note;
      plain += p.accidental == StaffAccidental::kNone;
      // The step is the note's own letter or the one just below or above.
      const int naturalStep =
          (note / 12 - 5) * 7 + std::vector<int>{0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6}[note % 12];
      ASSERT_LE(std::abs(p.step - naturalStep), 1) << "key " << key << " note " << note;
    }
    // Seven of every twelve notes belong to the scale (128 notes: 10
    // octaves and eight more, of which the scale holds 4 to 6).
    EXPECT_GE(plain, 74) << "key " << key;
    EXPECT_LE(plain, 76) << "key " << key;
  }
}

TEST(StaffPitch, SpellsTheKnownCases) {
  struct Case {
    int key, note, step;
    StaffAccidental accidental;
  };
  const Case cases[] = {
      {0, 60, 0, StaffAccidental::kNone},     // middle C
      {0, 61, 0, StaffAccidental::kSharp},    // C sharp
      {0, 64, 2, StaffAccidental::kNone},     // E, the bottom line
      {0, 77, 10, StaffAccidental::kNone},    // F, the top line
      {0, 72, 7, StaffAccidental::kNone},     // an octave up
      {0, 47, -8, StaffAccidental::kNone},    // B an octave and a step down
      {7, 60, -1, StaffAccidental::kNone},    // B sharp in seven sharps
      {7, 65, 2, StaffAccidental::kNone},     // E sharp
      {7, 62, 1, StaffAccidental::kNatural},  // D natural
      {-7, 59, 0, StaffAccidental::kNone},    // C flat in seven flats
      {-7, 60, 0, StaffAccidental::kNatural}, // C natural
      {-7, 0, -35, StaffAccidental::kNatural},
      {7, 127, 39, StaffAccidental::kNatural}, // G natural at the top
      {2, 66, 3, StaffAccidental::kNone},      // F sharp in D major
      {2, 65, 2, StaffAccidental::kSharp},     // F natural in D major: E sharp
      {2, 68, 4, StaffAccidental::kSharp},     // G sharp in D major
      {-1, 70, 6, StaffAccidental::kNone},     // B flat in F major
      // B natural in F major: the natural on B, not a sharp on the flat B.
      {-1, 71, 6, StaffAccidental::kNatural},
      // G natural in E major: the natural on G, not a sharp on the sharp F.
      {4, 67, 4, StaffAccidental::kNatural},
      {-3, 66, 3, StaffAccidental::kSharp}, // F sharp in E flat major
      // Keys beyond seven are clamped, and so are notes.
      {9, 60, -1, StaffAccidental::kNone},
      {-12, 60, 0, StaffAccidental::kNatural},
      {0, 200, 39, StaffAccidental::kNone}, // note 127, G
      {0, -5, -35, StaffAccidental::kNone},
  };
  for (const Case& c : cases) {
    const editor::StaffPitch p = editor::SpellStaffPitch(c.key, c.note);
    EXPECT_EQ(int{p.step}, c.step) << "key " << c.key << " note " << c.note;
    EXPECT_EQ(p.accidental, c.accidental) << "key " << c.key << " note " << c.note;
  }
}

TEST(StaffPitch, PlacesTheKeySignature) {
  auto steps = [](const editor::StaffKeySignature& s) {
    return std::vector<int>(s.steps, s.steps + s.count);
  };
  const editor::StaffKeySignature flats = editor::KeySignatureOf(-7);
  EXPECT_EQ(flats.glyph, 'b');
  EXPECT_EQ(steps(flats), (std::vector<int>{6, 9, 5, 8, 4, 7, 3}));
  const editor::StaffKeySignature sharps = editor::KeySignatureOf(7);
  EXPECT_EQ(sharps.glyph, '#');
  EXPECT_EQ(steps(sharps), (std::vector<int>{10, 7, 11, 8, 5, 9, 6}));
  EXPECT_EQ(steps(editor::KeySignatureOf(-2)), (std::vector<int>{6, 9}));
  EXPECT_EQ(steps(editor::KeySignatureOf(3)), (std::vector<int>{10, 7, 11}));
  EXPECT_EQ(editor::KeySignatureOf(0).count, 0);
  EXPECT_EQ(editor::KeySignatureOf(20).count, 7);
  EXPECT_EQ(editor::KeySignatureOf(-20).glyph, 'b');
  EXPECT_EQ(editor::ClampStaffKey(-8), -7);
  EXPECT_EQ(editor::ClampStaffKey(3), 3);
}

} // namespace
