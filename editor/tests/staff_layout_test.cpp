// The staff's note-value layout against hand-worked tables: rests, bar-line
// cuts and ties, the split table's rows, measures longer than a whole note,
// odd ticks per quarter; and the counting and filling walks over the corpus.
#include "editor/staff_layout.h"

#include "core/songdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using editor::CStaffLayout;
using Item = CStaffLayout::Item;
constexpr uint8_t R = editor::kStaffRest;

core::SongEvent Note(uint32_t tick, uint32_t duration, uint8_t note, uint8_t velocity = 100) {
  core::SongEvent e;
  e.tick = tick;
  e.duration = duration;
  e.kind = core::kKindChannel;
  e.data = 0x90u | uint32_t{note} << 8 | uint32_t{velocity} << 16;
  return e;
}

struct Case {
  const char* name;
  int32_t ticksPerQuarter, ticksPerMeasure, lastTick;
  std::vector<core::SongEvent> notes;
  std::vector<Item> items;
};

std::string Show(const Item& i) {
  return "{" + std::to_string(i.tick) + "," + std::to_string(i.pieceLength) + "," +
         std::to_string(i.note) + "," + std::to_string(i.symbol) + "," + std::to_string(i.tie) +
         "}";
}

std::string Show(const std::vector<Item>& items) {
  std::string s;
  for (const Item& i : items)
    s += Show(i) + " ";
  return s;
}

TEST(StaffLayout, LaysOutTheHandWorkedTable) {
  // Items are {tick, piece length, note, symbol, tie}.
  const std::vector<Case> cases = {
      {"quarter at a bar line, 120",
       120,
       480,
       600,
       {Note(480, 120, 60)},
       {{0, 480, R, 9, 0}, {480, 120, 60, 5, 0}}},
      {"quarter at a bar line, 7",
       7,
       28,
       35,
       {Note(28, 7, 60)},
       {{0, 28, R, 9, 0}, {28, 7, 60, 5, 0}}},
      {"quarter at a bar line, 96",
       96,
       384,
       480,
       {Note(384, 96, 60)},
       {{0, 384, R, 9, 0}, {384, 96, 60, 5, 0}}},
      {"quarter at a bar line, 100",
       100,
       400,
       500,
       {Note(400, 100, 60)},
       {{0, 400, R, 9, 0}, {400, 100, 60, 5, 0}}},
      {"quarter at a bar line, 480",
       480,
       1920,
       2400,
       {Note(1920, 480, 60)},
       {{0, 1920, R, 9, 0}, {1920, 480, 60, 5, 0}}},
      {"quarter, 60", 60, 240, 60, {Note(0, 60, 72)}, {{0, 60, 72, 5, 0}}},
      // 5 thirty-seconds of 15 ticks: row 4 made odd, row 5, a dotted eighth.
      {"five thirty-seconds", 120, 480, 75, {Note(0, 75, 60)}, {{0, 75, 60, 4, 0}}},
      // 360-600 crosses the bar line at 480: two tied quarters after a
      // dotted-half rest.
      {"across a bar line",
       120,
       480,
       600,
       {Note(360, 240, 64)},
       {{0, 360, R, 8, 0}, {360, 120, 64, 5, 1}, {480, 120, 64, 5, 0}}},
      {"gap of 10: no rest",
       120,
       480,
       240,
       {Note(0, 110, 60), Note(120, 120, 62)},
       {{0, 110, 60, 5, 0}, {120, 120, 62, 5, 0}}},
      // An 11-tick gap is a rest; 11 ticks round to a thirty-second, made a
      // sixteenth.
      {"gap of 11: a rest",
       120,
       480,
       240,
       {Note(0, 109, 60), Note(120, 120, 62)},
       {{0, 109, 60, 5, 0}, {109, 11, R, 1, 0}, {120, 120, 62, 5, 0}}},
      {"trailing rest",
       120,
       480,
       480,
       {Note(0, 120, 60)},
       {{0, 120, 60, 5, 0}, {120, 360, R, 8, 0}}},
      {"trailing gap of 10", 120, 480, 130, {Note(0, 120, 60)}, {{0, 120, 60, 5, 0}}},
      {"trailing gap of 11",
       120,
       480,
       131,
       {Note(0, 120, 60)},
       {{0, 120, 60, 5, 0}, {120, 11, R, 1, 0}}},
      {"a track without notes rests to the end",
       120,
       480,
       960,
       {},
       {{0, 480, R, 9, 0}, {480, 480, R, 9, 0}}},
      {"a silent note-on is no note", 120, 480, 0, {Note(0, 120, 60, 0)}, {}},
      // 12/8: a whole note, then the half that is left, tied within the piece.
      {"12/8 measure",
       120,
       720,
       720,
       {Note(0, 720, 60)},
       {{0, 720, 60, 9, 1}, {480, 720, 60, 7, 0}}},
      {"5/4 measure",
       120,
       600,
       600,
       {Note(0, 600, 60)},
       {{0, 600, 60, 9, 1}, {480, 600, 60, 5, 0}}},
      {"5/4 measure, 480",
       480,
       2400,
       2400,
       {Note(0, 2400, 60)},
       {{0, 2400, 60, 9, 1}, {1920, 2400, 60, 5, 0}}},
      {"5/4 across a bar line",
       120,
       600,
       660,
       {Note(540, 120, 67)},
       {{0, 540, R, 9, 0}, {480, 540, R, 3, 0}, {540, 60, 67, 3, 1}, {600, 60, 67, 3, 0}}},
      // Row 13 is a dotted quarter and a sixteenth: the sixteenth starts
      // after 12 thirty-seconds.
      {"second item after the first, 120",
       120,
       480,
       210,
       {Note(0, 210, 60)},
       {{0, 210, 60, 6, 1}, {180, 210, 60, 1, 0}}},
      // Row 27 at 100: a dotted half (300 ticks) and an eighth.
      {"second item after the first, 100",
       100,
       400,
       350,
       {Note(0, 350, 60)},
       {{0, 350, 60, 8, 1}, {300, 350, 60, 3, 0}}},
      // 12 ticks at 7 per quarter round to 14 thirty-seconds; the sixteenth
      // starts at 12 x 7 / 8 = 10.5 ticks, kept at 10.
      {"second item after the first, 7",
       7,
       28,
       12,
       {Note(0, 12, 60)},
       {{0, 12, 60, 6, 1}, {10, 12, 60, 1, 0}}},
      // A note across two bar lines: the middle piece is tied at its end.
      {"across two bar lines",
       120,
       480,
       1200,
       {Note(240, 960, 60)},
       {{0, 240, R, 7, 0}, {240, 240, 60, 7, 1}, {480, 480, 60, 9, 1}, {960, 240, 60, 7, 0}}},
      // Past the bar line only 4 ticks are left (under a third of a
      // thirty-second): nothing is drawn there, so nothing is tied.
      {"sliver past a bar line", 120, 480, 484, {Note(0, 484, 60)}, {{0, 480, 60, 9, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStaffLayout layout;
    layout.Build(c.notes, c.ticksPerQuarter, c.ticksPerMeasure, c.lastTick);
    const std::vector<Item> got(layout.begin(), layout.end());
    EXPECT_EQ(Show(got), Show(c.items));
    EXPECT_EQ(layout.CountedItems(), layout.FilledItems());
  }
}

TEST(StaffLayout, StartsWithTheDefaultsAndGuardsTheMeter) {
  CStaffLayout layout;
  EXPECT_EQ(layout.Count(), 0);
  EXPECT_EQ(layout.TicksPerQuarter(), 120);
  EXPECT_EQ(layout.TicksPerMeasure(), 480);
  EXPECT_EQ(layout.BeatsPerMeasure(), 4);
  // 3/4 at 96.
  layout.Build({Note(0, 96, 60)}, 96, 288, 96);
  EXPECT_EQ(layout.BeatsPerMeasure(), 3);
  // No ticks per quarter and no measure: a quarter of one tick in 4/4, no
  // division by zero.
  layout.Build({Note(0, 1, 60)}, 0, 0, 4);
  EXPECT_EQ(layout.TicksPerQuarter(), 1);
  EXPECT_EQ(layout.TicksPerMeasure(), 4);
  ASSERT_EQ(layout.Count(), 1);
  EXPECT_EQ(layout[0].symbol, editor::kStaffQuarter);
  // A rebuild replaces the items.
  layout.Build({}, 120, 480, 0);
  EXPECT_EQ(layout.Count(), 0);
}

TEST(StaffLayout, SplitTableRowsAddUpToTheirLength) {
  for (int row = 0; row < 32; ++row) {
    uint8_t symbols[3];
    const int n = editor::StaffSplitRow(row, symbols);
    ASSERT_GE(n, 1);
    int sum = 0;
    for (int i = 0; i < n; ++i)
      sum += editor::StaffSymbolThirtySeconds(symbols[i]);
    EXPECT_EQ(sum, row + 1) << "row " << row;
  }
  uint8_t symbols[3];
  EXPECT_EQ(editor::StaffSplitRow(32, symbols), 0);
  EXPECT_EQ(editor::StaffSplitRow(-1, symbols), 0);
  EXPECT_EQ(editor::StaffNoteGlyph(0), 114);
  EXPECT_EQ(editor::StaffNoteGlyph(9), 119);
  EXPECT_EQ(editor::StaffRestGlyph(5), 206);
  EXPECT_EQ(editor::StaffRestGlyph(9), 183);
  EXPECT_TRUE(editor::StaffSymbolDotted(6));
  EXPECT_FALSE(editor::StaffSymbolDotted(7));
}

TEST(StaffLayout, FindsTheItemsThatCanShow) {
  // Items: rest 0-480 (whole), note 480-600 (quarter), rest 600-960
  // (dotted half), note 960-1440 (whole).
  CStaffLayout layout;
  layout.Build({Note(480, 120, 60), Note(960, 480, 62)}, 120, 480, 1440);
  ASSERT_EQ(layout.Count(), 4);
  EXPECT_EQ(layout.ItemEnd(1), 600);
  EXPECT_EQ(layout.ItemEnd(2), 960);
  struct Case {
    int64_t start, end;
    int32_t first, last;
  };
  const Case cases[] = {
      {0, 100, 0, 1},     // the first item that begins after 100 is the quarter
      {500, 700, 0, 3},   // the quarter ends after 500: one before it
      {600, 700, 0, 3},   // the quarter ends at 600, at or after the start
      {601, 700, 1, 3},   // the dotted-half rest is the first to end after 601
      {1000, 5000, 2, 3}, // nothing begins after the end: the last item
      {5000, 6000, 3, 3}, // past every item
  };
  for (const Case& c : cases) {
    int32_t first = -1, last = -1;
    EXPECT_TRUE(layout.VisibleRange(c.start, c.end, first, last));
    EXPECT_EQ(first, c.first) << c.start << "-" << c.end;
    EXPECT_EQ(last, c.last) << c.start << "-" << c.end;
  }
  CStaffLayout empty;
  int32_t first = -1, last = -1;
  EXPECT_FALSE(empty.VisibleRange(0, 100, first, last));
}

TEST(StaffLayout, MetricsPlaceTheStepsAnEighthOfHApart) {
  // h = 27 - 7 = 20, S = 50; reference y = (200 - 20) / 2 - 10 = 80.
  const editor::StaffMetrics m = editor::StaffMetrics::Of(27, 7, 200);
  EXPECT_EQ(m.h, 20);
  EXPECT_EQ(m.S, 50);
  EXPECT_EQ(m.referenceY, 80);
  EXPECT_EQ(m.StepY(2), 80);  // the bottom line
  EXPECT_EQ(m.StepY(10), 60); // the top line, one h above
  EXPECT_EQ(m.StepY(6), 70);
  EXPECT_EQ(m.StepY(-1), 87); // 50 / 20 truncated to 2
  EXPECT_EQ(m.RestY(), 70);
  EXPECT_EQ(m.DenominatorY(), 75);
  EXPECT_EQ(m.NumeratorY(), 65);
  // h = 13: S = 32 (32.5 rounded down); reference y = 87 / 2 - 6 = 37.
  const editor::StaffMetrics odd = editor::StaffMetrics::Of(16, 3, 100);
  EXPECT_EQ(odd.S, 32);
  EXPECT_EQ(odd.referenceY, 37);
  EXPECT_EQ(odd.StepY(3), 36); // 37 - 96 / 20 + 3
}

TEST(StaffLayout, LedgerLinesBelowAndAboveTheStaff) {
  EXPECT_EQ(editor::StaffLedgerSteps(1), std::vector<int>{});
  EXPECT_EQ(editor::StaffLedgerSteps(11), std::vector<int>{});
  EXPECT_EQ(editor::StaffLedgerSteps(0), std::vector<int>{0});
  EXPECT_EQ(editor::StaffLedgerSteps(-1), std::vector<int>{0});
  EXPECT_EQ(editor::StaffLedgerSteps(-4), (std::vector<int>{0, -2, -4}));
  EXPECT_EQ(editor::StaffLedgerSteps(12), std::vector<int>{12});
  EXPECT_EQ(editor::StaffLedgerSteps(15), (std::vector<int>{12, 14}));
}

TEST(StaffLayout, LaysOutTheHeadLeftToRight) {
  using editor::StaffGlyph;
  // h = 20, S = 50, reference y 80: step s at 80 + (50 s) / -20 + 5.
  const editor::StaffMetrics m = editor::StaffMetrics::Of(27, 7, 200);
  std::array<int32_t, 256> widths{};
  widths['&'] = 20;
  widths['b'] = 7;
  widths['#'] = 8;
  for (int d = '0'; d <= '9'; ++d)
    widths[static_cast<size_t>(d)] = 10;
  // Three flats in 12/8: flats at 5..19, 19..26, 26..33; digits from 38.
  const editor::StaffHeader flats = editor::LayOutStaffHeader(m, widths, -3, 12, 3);
  EXPECT_EQ(flats.afterClef, 25);
  EXPECT_EQ(flats.afterKey, 46);
  EXPECT_EQ(flats.notesStart, 76); // 51 + two digit widths + 5
  const std::vector<StaffGlyph> expected = {
      {'&', 5, 80},  {'b', 25, 70}, {'b', 32, 63}, {'b', 39, 73},
      {'8', 51, 75}, {'1', 51, 65}, {'2', 61, 65},
  };
  EXPECT_EQ(flats.glyphs, expected);
  // Seven sharps in 4/4.
  const editor::StaffHeader sharps = editor::LayOutStaffHeader(m, widths, 7, 4, 2);
  ASSERT_EQ(sharps.glyphs.size(), 10u);
  EXPECT_EQ(sharps.glyphs[1], (StaffGlyph{'#', 25, 60})); // step 10
  EXPECT_EQ(sharps.glyphs[7], (StaffGlyph{'#', 73, 70})); // step 6: 80 - 15 + 5
  EXPECT_EQ(sharps.afterKey, 25 + 7 * 8);
  EXPECT_EQ(sharps.glyphs[8], (StaffGlyph{'4', 86, 75}));
  EXPECT_EQ(sharps.glyphs[9], (StaffGlyph{'4', 86, 65}));
  EXPECT_EQ(sharps.notesStart, 101);
  // A huge exponent is bounded (64, two digits); no key signature in C.
  const editor::StaffHeader odd = editor::LayOutStaffHeader(m, widths, 0, 3, 200);
  EXPECT_EQ(odd.afterKey, odd.afterClef);
  ASSERT_EQ(odd.glyphs.size(), 4u);
  EXPECT_EQ(odd.glyphs[1].code, '6');
  EXPECT_EQ(odd.glyphs[2].code, '4');
  EXPECT_EQ(odd.notesStart, 30 + 20 + 5);
}

TEST(StaffLayout, BothWalksAgreeOnEveryCorpusTrack) {
  const fs::path dir = VEXO_CORPUS_DIR "/midi";
  if (!fs::exists(dir))
    GTEST_SKIP() << "no corpus";
  int tracks = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".mid" && ext != ".kar")
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    core::CSongData song;
    if (song.LoadByExtension(entry.path().string()) <= 0)
      continue;
    for (int16_t t = 0; t < song.TrackCount(); ++t) {
      CStaffLayout layout;
      layout.Build(song.tracks[t].events, song.ticksPerQuarter, song.MeasureLenAt(0), song.endTick);
      ASSERT_EQ(layout.CountedItems(), layout.FilledItems()) << "track " << t;
      ASSERT_EQ(layout.Count(), layout.CountedItems());
      // Within a note (items tied on) or a rest, each item starts after the
      // one before has drawn its value, give or take the rounding to whole
      // sixteenths (two thirty-seconds). Notes that overlap in a track are
      // laid out one after another, so only these are in order.
      const int64_t slack = 2 * int64_t{song.ticksPerQuarter} / 8;
      const Item* before = nullptr;
      for (const Item& i : layout) {
        ASSERT_LT(i.symbol, editor::kStaffSymbols);
        if (i.note == R) {
          ASSERT_EQ(i.tie, 0);
        }
        const bool sameNote =
            before && before->note == i.note &&
            (i.note == R ? before->pieceLength == i.pieceLength : before->tie == 1);
        if (sameNote) {
          const int64_t drawnEnd =
              int64_t{before->tick} +
              int64_t{editor::StaffSymbolThirtySeconds(before->symbol)} * song.ticksPerQuarter / 8;
          ASSERT_GE(int64_t{i.tick} + slack, drawnEnd)
              << "track " << t << ": " << Show(*before) << " then " << Show(i);
          ASSERT_GE(i.tick, before->tick) << "track " << t;
        }
        before = &i;
      }
      ++tracks;
    }
  }
  EXPECT_GT(tracks, 0);
}

} // namespace
