// The staff's note-value layout: one track's notes turned into drawable
// note values and rests. Gaps between notes become rests, every span is cut
// at the bar lines it crosses, and each piece is split into note values
// from a fixed table of up to three values per length.
#pragma once

#include "core/songevent.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace editor {

// Note-value symbols, by their duration in thirty-seconds: 0 = 1, 1 = 2,
// 2 = 3, 3 = 4, 4 = 6, 5 = 8, 6 = 12, 7 = 16, 8 = 24, 9 = 32.
inline constexpr int kStaffSymbols = 10;
inline constexpr uint8_t kStaffWhole = 9;
inline constexpr uint8_t kStaffQuarter = 5;
inline constexpr uint8_t kStaffRest = 255; // the note number of a rest
// Only whole sixteenths: the table's odd rows.
inline constexpr int kStaffDivision = 16;
// Gaps of this many ticks or fewer draw no rest.
inline constexpr uint32_t kStaffRestSlack = 10;

// The duration of a symbol in thirty-seconds, 0 for a code out of range.
int StaffSymbolThirtySeconds(int symbol);
// Whether a symbol is dotted (drawn with a dot after it).
bool StaffSymbolDotted(int symbol);
// The glyph codes of the music font: a note head with its stem, a rest.
uint8_t StaffNoteGlyph(int symbol);
uint8_t StaffRestGlyph(int symbol);

// The split table's row (0-31, row n lasting n + 1 thirty-seconds): its
// symbols into out (up to three), their count.
int StaffSplitRow(int row, uint8_t out[3]);

class CStaffLayout {
public:
  struct Item {
    uint32_t tick = 0;        // where the note value starts
    uint32_t pieceLength = 0; // ticks of the piece (within one measure) it belongs to
    uint8_t note = kStaffRest;
    uint8_t symbol = 0;
    // On a piece's last item: 1 when the note goes on into the next
    // measure. 1 on a note's other items; 0 on a rest's.
    uint8_t tie = 0;
  };

  CStaffLayout() = default;
  CStaffLayout(const CStaffLayout&) = delete;
  CStaffLayout& operator=(const CStaffLayout&) = delete;

  // Lays out the sounding note-ons of events (in tick order) for the given
  // ticks per quarter and per measure, with rests up to lastTick. Counts the
  // items first, allocates them, then fills them on the same walk.
  void Build(const std::vector<core::SongEvent>& events, int32_t ticksPerQuarter,
             int32_t ticksPerMeasure, int32_t lastTick);

  int32_t Count() const { return count_; }
  const Item& operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }
  const Item* begin() const { return items_.get(); }
  const Item* end() const { return items_.get() + count_; }
  int32_t TicksPerQuarter() const { return ticksPerQuarter_; }
  int32_t TicksPerMeasure() const { return ticksPerMeasure_; }
  int32_t BeatsPerMeasure() const { return beatsPerMeasure_; }
  // The tick where item i ends: its start and its symbol's duration.
  int64_t ItemEnd(int32_t i) const;
  // The items that can show between two ticks: from the one before the
  // first that ends at or after start to the first that begins after end,
  // both within the items; false without items.
  bool VisibleRange(int64_t start, int64_t end, int32_t& first, int32_t& last) const;

  // The items the counting walk found and the ones the filling walk wrote
  // in the last build; equal unless the walks disagree.
  int32_t CountedItems() const { return counted_; }
  int32_t FilledItems() const { return filled_; }

private:
  void Walk(const std::vector<core::SongEvent>& events, uint32_t lastTick);
  void LaySpan(uint32_t start, uint32_t length, uint8_t note);
  void LayPiece(uint32_t start, uint32_t length, uint8_t note, uint8_t tie);
  void Emit(uint32_t tick, uint32_t pieceLength, uint8_t note, uint8_t symbol, uint8_t tie);
  // Ticks of a number of thirty-seconds, rounded down.
  uint32_t TicksOf(uint64_t thirtySeconds) const;

  std::unique_ptr<Item[]> items_;
  int32_t count_ = 0;
  int32_t division_ = kStaffDivision;
  int32_t ticksPerQuarter_ = 120;
  int32_t ticksPerMeasure_ = 480;
  int32_t beatsPerMeasure_ = 4;
  bool counting_ = false;
  int32_t counted_ = 0, filled_ = 0;
};

// The staff's vertical metrics from its font: h is the character height
// without the internal leading, S two and a half h; one staff step (half a
// staff space) is an eighth of h, the bottom line at step 2, the top at 10.
struct StaffMetrics {
  int32_t h = 0, S = 0;
  int32_t referenceY = 0;

  static StaffMetrics Of(int32_t charHeight, int32_t internalLeading, int32_t clientHeight);
  // The y a glyph at staff step s is drawn at.
  int32_t StepY(int32_t step) const { return referenceY + (step * S) / -20 + S / 10; }
  int32_t RestY() const { return referenceY + (2 * S) / -10; }
  // The time signature's digits: the denominator, the numerator above it.
  int32_t DenominatorY() const { return referenceY - S / 10; }
  int32_t NumeratorY() const { return referenceY - 3 * S / 10; }
};

// The steps of the ledger lines a note at step needs: the lines from middle
// C (step 0) down to a note below the staff, from step 12 up to one above.
std::vector<int> StaffLedgerSteps(int step);

// One glyph of the music font placed on the staff: its code and where its
// origin goes.
struct StaffGlyph {
  uint8_t code = 0;
  int32_t x = 0, y = 0;
  bool operator==(const StaffGlyph&) const = default;
};

// The staff's head from the left: the clef at x 5, the key signature after
// it, 5 pixels later the time signature (numerator over denominator), and
// 5 pixels after that the notes start. widths are the font's advance widths
// by code.
struct StaffHeader {
  std::vector<StaffGlyph> glyphs;
  int32_t afterClef = 0, afterKey = 0, notesStart = 0;
};
inline constexpr int32_t kStaffClefX = 5;
inline constexpr int32_t kStaffHeaderGap = 5;
// The time signature's denominator exponent is kept within 2^0 to 2^6.
inline constexpr int kStaffMaxExponent = 6;
StaffHeader LayOutStaffHeader(const StaffMetrics& metrics, const std::array<int32_t, 256>& widths,
                              int key, int numerator, int denominatorExponent);

} // namespace editor
