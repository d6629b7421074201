/*
 * Turns one track's sounding note-ons into drawable note values and rests, and lays out the
 * staff's vertical metrics, ledger lines and head. Build runs Walk twice: the first pass only
 * counts items, then the array is allocated and the second pass fills it. Walk adds rests for
 * gaps, LaySpan cuts each span at bar lines, LayPiece rounds each piece to thirty-seconds and
 * splits it through the table, and Emit counts or stores each item. The counting_ flag is the only
 * state that differs between the two passes.
 */
#include "editor/staff_layout.h"

#include "editor/staff_pitch.h"

#include <algorithm>
#include <string>

namespace editor {
namespace {

constexpr uint8_t kThirtySeconds[kStaffSymbols] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
constexpr uint8_t kNoteGlyphs[kStaffSymbols] = {114, 218, 218, 101, 101, 113, 113, 104, 104, 119};
constexpr uint8_t kRestGlyphs[kStaffSymbols] = {168, 197, 197, 228, 228, 206, 206, 238, 238, 183};
// Marks an unused slot in a split row; StaffSplitRow copies only the other slots.
constexpr uint8_t kNone = 0xFF;

// Row n: up to three symbols lasting n + 1 thirty-seconds in all.
constexpr uint8_t kSplit[32][3] = {
    {0, kNone, kNone}, {1, kNone, kNone}, {2, kNone, kNone}, {3, kNone, kNone}, {3, 0, kNone},
    {4, kNone, kNone}, {3, 2, kNone},     {5, kNone, kNone}, {5, 0, kNone},     {5, 1, kNone},
    {5, 2, kNone},     {6, kNone, kNone}, {6, 0, kNone},     {6, 1, kNone},     {6, 2, kNone},
    {7, kNone, kNone}, {7, 0, kNone},     {7, 1, kNone},     {7, 2, kNone},     {7, 3, kNone},
    {7, 3, 0},         {7, 4, kNone},     {7, 4, 0},         {8, kNone, kNone}, {8, 0, kNone},
    {8, 1, kNone},     {8, 2, kNone},     {8, 3, kNone},     {8, 3, 0},         {8, 4, kNone},
    {8, 3, 2},         {9, kNone, kNone},
};

bool ValidSymbol(int symbol) {
  return symbol >= 0 && symbol < kStaffSymbols;
}

} // namespace

int StaffSymbolThirtySeconds(int symbol) {
  return ValidSymbol(symbol) ? kThirtySeconds[symbol] : 0;
}

bool StaffSymbolDotted(int symbol) {
  // The dotted symbols last 3, 6, 12 and 24 thirty-seconds, each one and a half times the symbol
  // before it.
  return symbol == 2 || symbol == 4 || symbol == 6 || symbol == 8;
}

uint8_t StaffNoteGlyph(int symbol) {
  return ValidSymbol(symbol) ? kNoteGlyphs[symbol] : 0;
}

uint8_t StaffRestGlyph(int symbol) {
  return ValidSymbol(symbol) ? kRestGlyphs[symbol] : 0;
}

// A row outside 0-31 returns 0 and leaves out untouched. Row 4, for example, copies symbols 3 and
// 0, lasting 4 + 1 = 5 thirty-seconds.
int StaffSplitRow(int row, uint8_t out[3]) {
  if (row < 0 || row > 31)
    return 0;
  int n = 0;
  for (uint8_t s : kSplit[row])
    if (s != kNone)
      out[n++] = s;
  return n;
}

void CStaffLayout::Build(const std::vector<core::SongEvent>& events, int32_t ticksPerQuarter,
                         int32_t ticksPerMeasure, int32_t lastTick) {
  // A ticks per quarter of 0 or less becomes 1, and a measure of 0 or less becomes four quarters,
  // so every later division has a nonzero divisor.
  ticksPerQuarter_ = std::max(1, ticksPerQuarter);
  ticksPerMeasure_ = ticksPerMeasure > 0 ? ticksPerMeasure : 4 * ticksPerQuarter_;
  beatsPerMeasure_ = std::max(1, ticksPerMeasure_ / ticksPerQuarter_);
  // A negative last tick becomes 0, which leaves no room for a trailing rest.
  const uint32_t last = static_cast<uint32_t>(std::max(0, lastTick));

  // Both passes are the same walk, so the count always fits the fill.
  counting_ = true;
  counted_ = 0;
  Walk(events, last);
  items_ = std::make_unique<Item[]>(static_cast<size_t>(counted_));
  counting_ = false;
  filled_ = 0;
  Walk(events, last);
  // Taking the smaller count keeps begin() to end() within the array even if the walks disagree.
  count_ = std::min(counted_, filled_);
}

void CStaffLayout::Walk(const std::vector<core::SongEvent>& events, uint32_t lastTick) {
  uint64_t previousEnd = 0;
  for (const core::SongEvent& e : events) {
    if (!e.IsSoundingNoteOn())
      continue;
    // The gap is measured from the end of the previous note-on only, and a gap of 10 ticks or
    // fewer is dropped.
    if (e.tick > previousEnd && e.tick - previousEnd > kStaffRestSlack)
      LaySpan(static_cast<uint32_t>(previousEnd), static_cast<uint32_t>(e.tick - previousEnd),
              kStaffRest);
    LaySpan(e.tick, e.duration, e.Data1());
    previousEnd = uint64_t{e.tick} + e.duration;
  }
  if (lastTick > previousEnd && lastTick - previousEnd > kStaffRestSlack)
    LaySpan(static_cast<uint32_t>(previousEnd), static_cast<uint32_t>(lastTick - previousEnd),
            kStaffRest);
}

void CStaffLayout::LaySpan(uint32_t start, uint32_t length, uint8_t note) {
  const uint64_t end = uint64_t{start} + length;
  const uint64_t measure = static_cast<uint64_t>(ticksPerMeasure_);
  const uint64_t quarter = static_cast<uint64_t>(ticksPerQuarter_);
  uint64_t pos = start;
  while (pos < end) {
    // The next bar line after pos. With a 480-tick measure, a note at 400 lasting 200 becomes
    // 400-480, tied because the remaining 120 ticks are past the tolerance, and then 480-600,
    // untied.
    const uint64_t bar = (pos / measure + 1) * measure;
    const uint64_t pieceEnd = std::min(bar, end);
    // Tied on only when the rest of the note draws something.
    const uint8_t tie =
        note != kStaffRest && pieceEnd < end && (end - pieceEnd) * 24 > quarter ? 1 : 0;
    LayPiece(static_cast<uint32_t>(pos), static_cast<uint32_t>(pieceEnd - pos), note, tie);
    pos = pieceEnd;
  }
}

// Thirty-seconds are counted exactly: a thirty-second is ticksPerQuarter / 8
// ticks and the tolerance a third of that, both kept as fractions so no
// ticks per quarter divides by zero or drifts from the quarter it means.
void CStaffLayout::LayPiece(uint32_t start, uint32_t length, uint8_t note, uint8_t tie) {
  const uint64_t quarter = static_cast<uint64_t>(ticksPerQuarter_);
  const uint64_t whole = 4 * quarter;
  auto withinTolerance = [quarter](uint64_t ticks) { return ticks * 24 <= quarter; };
  uint64_t remaining = length;
  uint64_t offset = 0; // thirty-seconds from the piece's start
  // With 120 ticks a quarter, a 120-tick piece gives segment 120 and (2880 + 240) / 360 = 8
  // thirty-seconds, which is row 7 and one quarter-note symbol. remaining drops to 0, which ends
  // the loop.
  while (!withinTolerance(remaining)) {
    // At most a whole note at a time: longer measures (5/4, 12/8) take
    // whole notes first, so the row stays within the table.
    const uint64_t segment = remaining * 24 <= whole * 24 + quarter ? remaining : whole;
    const uint64_t thirtySeconds =
        std::clamp<uint64_t>((24 * segment + 2 * quarter) / (3 * quarter), 1, 32);
    int row = static_cast<int>(thirtySeconds) - 1;
    if (division_ == kStaffDivision)
      row |= 1;
    remaining -= segment;
    const bool lastSegment = withinTolerance(remaining);
    uint8_t symbols[3];
    const int n = StaffSplitRow(row, symbols);
    for (int i = 0; i < n; ++i) {
      const bool lastItem = lastSegment && i == n - 1;
      const uint8_t itemTie = note == kStaffRest ? 0 : lastItem ? tie : 1;
      // Item ticks follow the sum of the emitted symbols' rounded durations, not the segment's
      // ticks.
      Emit(start + TicksOf(offset), length, note, symbols[i], itemTie);
      offset += kThirtySeconds[symbols[i]];
    }
  }
}

int64_t CStaffLayout::ItemEnd(int32_t i) const {
  const Item& item = items_[static_cast<size_t>(i)];
  // The end comes from the symbol's rounded duration, not from pieceLength.
  return int64_t{item.tick} + TicksOf(static_cast<uint64_t>(StaffSymbolThirtySeconds(item.symbol)));
}

bool CStaffLayout::VisibleRange(int64_t start, int64_t end, int32_t& first, int32_t& last) const {
  first = last = 0;
  if (count_ == 0)
    return false;
  int32_t i = 0;
  // Items ending before start are skipped. first then backs up one item, so a note that starts
  // just before the view is kept.
  while (i < count_ && ItemEnd(i) < start)
    ++i;
  first = std::clamp(i - 1, 0, count_ - 1);
  int32_t j = first;
  while (j < count_ && int64_t{items_[static_cast<size_t>(j)].tick} <= end)
    ++j;
  // last is the first item starting after end, or the final item when none does.
  last = std::clamp(j, first, count_ - 1);
  return true;
}

uint32_t CStaffLayout::TicksOf(uint64_t thirtySeconds) const {
  // Rounded down: at 120 ticks a quarter one thirty-second is 15 ticks, and at 100 it is 12.
  return static_cast<uint32_t>(thirtySeconds * static_cast<uint64_t>(ticksPerQuarter_) / 8);
}

void CStaffLayout::Emit(uint32_t tick, uint32_t pieceLength, uint8_t note, uint8_t symbol,
                        uint8_t tie) {
  if (counting_) {
    ++counted_;
    return;
  }
  // When filling, a write past the counted size is skipped, but filled_ still grows, so
  // FilledItems shows the mismatch.
  if (filled_ < counted_)
    items_[static_cast<size_t>(filled_)] = Item{tick, pieceLength, note, symbol, tie};
  ++filled_;
}

StaffMetrics StaffMetrics::Of(int32_t charHeight, int32_t internalLeading, int32_t clientHeight) {
  StaffMetrics m;
  // With character height 30, internal leading 6 and client height 200: h = 24, S = 60, referenceY
  // = 176 / 2 - 12 = 76.
  m.h = std::max(0, charHeight - internalLeading);
  m.S = 5 * m.h / 2;
  m.referenceY = (clientHeight - m.h) / 2 - m.S / 5;
  return m;
}

std::vector<int> StaffLedgerSteps(int step) {
  std::vector<int> lines;
  // Only a step of 0 or below, or 12 or above, gets lines. Step -3 gives {0, -2}, step 13 gives
  // {12}, and steps 1-11 give none.
  for (int s = 0; s >= step; s -= 2)
    lines.push_back(s);
  for (int s = 12; s <= step; s += 2)
    lines.push_back(s);
  return lines;
}

StaffHeader LayOutStaffHeader(const StaffMetrics& metrics, const std::array<int32_t, 256>& widths,
                              int key, int numerator, int denominatorExponent) {
  StaffHeader head;
  int32_t x = kStaffClefX;
  head.glyphs.push_back({'&', x, metrics.referenceY});
  x += widths['&'];
  head.afterClef = x;
  const StaffKeySignature sig = KeySignatureOf(key);
  const uint8_t accidental = static_cast<uint8_t>(sig.glyph);
  // Each accidental sits at its own signature step and moves x on by its advance width.
  for (int i = 0; i < sig.count; ++i) {
    head.glyphs.push_back({accidental, x, metrics.StepY(sig.steps[i])});
    x += widths[accidental];
  }
  head.afterKey = x;
  x += kStaffHeaderGap;
  // Each number in digit characters, one width a digit.
  auto write = [&](int value, int32_t y) {
    int32_t at = x;
    for (char digit : std::to_string(value)) {
      const uint8_t code = static_cast<uint8_t>(digit);
      head.glyphs.push_back({code, at, y});
      at += widths[code];
    }
    return at;
  };
  const int exponent = std::clamp(denominatorExponent, 0, kStaffMaxExponent);
  // Both numbers start at the same x. The notes begin 5 pixels past the wider of the two, and the
  // denominator is clamped to between 1 and 64.
  const int32_t afterDenominator = write(1 << exponent, metrics.DenominatorY());
  const int32_t afterNumerator = write(std::max(0, numerator), metrics.NumeratorY());
  head.notesStart = std::max(afterDenominator, afterNumerator) + kStaffHeaderGap;
  return head;
}

} // namespace editor
