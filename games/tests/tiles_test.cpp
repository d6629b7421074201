// Durm12's game without a window: tiles and their judging, the end of a
// game and its total, the twelve records with duplicates and songs missing,
// the slide steps, a song number's digits, the bird and the top-5 places.
#include "games/tiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace games {
namespace {

// Tiles are 100 pixels square, so 50 pixels in from the top-left corner is the middle.
gdi::Point Centre(int i) {
  const gdi::Rect r = TileRect(i);
  return {r.left + 50, r.top + 50};
}

// Plays tile i up to its judgement.
std::optional<int32_t> Sing(TileBoard& board, int i, int32_t score, int32_t cutLine = 70) {
  board.Press(Centre(i), true);
  if (board.Release(Centre(i), true) != i)
    return std::nullopt;
  return board.Judge(score, cutLine);
}

// The number goes into the first four bytes in host byte order and the rest stays zero. Number()
// reads the number back from those bytes.
RecordSlot Record(int32_t number) {
  RecordSlot r{};
  std::memcpy(r.data(), &number, 4);
  return r;
}

// With origin (8, 110), pitch 107 and size 100, tile 7 is in column 3, row 1, so its left edge is
// 8 + 3 * 107 = 329 and its top is 110 + 107 = 217.
TEST(TileBoard, TilesLieAtTheirPitchAndEdgesCount) {
  EXPECT_EQ(TileRect(0), (gdi::Rect{8, 110, 108, 210}));
  EXPECT_EQ(TileRect(7), (gdi::Rect{329, 217, 429, 317}));
  EXPECT_EQ(TileRect(11), (gdi::Rect{329, 324, 429, 424}));
  // Both edges count as inside, so (108, 210) is still tile 0. x 109 falls in the gap before tile
  // 1, which starts at 115. (200, 400) is in column 1, row 2, which is tile 9.
  const struct {
    gdi::Point p;
    int tile;
  } cases[] = {{{8, 110}, 0},  {{108, 210}, 0},  {{109, 150}, -1}, {{115, 150}, 1},
               {{7, 150}, -1}, {{429, 424}, 11}, {{430, 424}, -1}, {{200, 400}, 9}};
  for (const auto& c : cases)
    EXPECT_EQ(TileAt(c.p), c.tile) << c.p.x << "," << c.p.y;
  // The board area takes x from 9 to 435 inclusive, and y above 110 up to 430.
  EXPECT_FALSE(OverBoard({8, 200}));
  EXPECT_TRUE(OverBoard({9, 111}));
  EXPECT_FALSE(OverBoard({9, 110}));
  EXPECT_TRUE(OverBoard({435, 430}));
  EXPECT_FALSE(OverBoard({436, 430}));
}

// A good tile needs a score strictly above the cut line: 70 against 70 is bad, while 71 is good.
// Judging clears both the selection and the wait.
TEST(TileBoard, AScoreEqualToTheCutLineIsBadOneMoreGood) {
  TileBoard board;
  EXPECT_EQ(Sing(board, 0, 70), kTileBad);
  EXPECT_EQ(Sing(board, 1, 71), kTileGood);
  EXPECT_EQ(board.At(0).score, 70);
  EXPECT_EQ(board.At(1).score, 71);
  EXPECT_EQ(board.Selected(), -1);
  EXPECT_FALSE(board.Waiting());
}

TEST(TileBoard, PressOnOneReleaseOnAnotherOrOnAPlayedTilePlaysNothing) {
  TileBoard board;
  // A release off the pressed tile starts nothing and leaves no wait.
  EXPECT_EQ(board.Press(Centre(2), true), 2);
  EXPECT_EQ(board.Release(Centre(3), true), -1);
  EXPECT_FALSE(board.Waiting());
  ASSERT_EQ(Sing(board, 4, 90), kTileGood);
  // A played tile cannot be selected; the old selection stays unplayable.
  EXPECT_EQ(board.Press(Centre(4), true), -1);
  // After a judgement nothing is selected, so a release on the played tile is refused as well.
  EXPECT_EQ(board.Release(Centre(4), true), -1);
  EXPECT_FALSE(board.Started() && board.Waiting());
  // Until the twelve songs are held nothing is chosen.
  TileBoard fresh;
  // With the songs not yet held, neither a press nor a release does anything, and no game starts.
  EXPECT_EQ(fresh.Press(Centre(0), false), -1);
  EXPECT_EQ(fresh.Release(Centre(0), false), -1);
  EXPECT_FALSE(fresh.Started());
}

// A score counts only between a release that starts a play and its judgement. A second score for
// the same play is refused, and the first score stays.
TEST(TileBoard, AScoreIsJudgedOnlyWhileOneIsAwaited) {
  TileBoard board;
  EXPECT_FALSE(board.Judge(99, 70));
  board.Press(Centre(5), true);
  EXPECT_FALSE(board.Judge(99, 70)) << "pressed, not yet played";
  ASSERT_EQ(board.Release(Centre(5), true), 5);
  // While waiting no other tile can be chosen.
  EXPECT_EQ(board.Press(Centre(6), true), -1);
  EXPECT_EQ(board.Judge(99, 70), kTileGood);
  EXPECT_FALSE(board.Judge(10, 70)) << "a second score for the same play";
  EXPECT_EQ(board.At(5).score, 99);
}

// Tile 0 is good at 90 and tiles 1 to 3 are bad. The third bad tile ends the game, and the total
// adds every score, bad ones included: 210.
TEST(TileBoard, TheThirdBadTileEndsTheGameAndTheTotalCountsBadOnes) {
  TileBoard board;
  Sing(board, 0, 90);
  Sing(board, 1, 30);
  Sing(board, 2, 40);
  EXPECT_FALSE(board.Over());
  Sing(board, 3, 50);
  EXPECT_EQ(board.BadTiles(), 3);
  EXPECT_TRUE(board.Over());
  EXPECT_FALSE(board.Complete());
  EXPECT_EQ(board.Total(), 90 + 30 + 40 + 50);
  // NewGame clears every score and state, so the total drops to 0.
  board.NewGame();
  EXPECT_EQ(board.Total(), 0);
  EXPECT_FALSE(board.Over());
}

// Two tiles at 50 are bad against the default 70, and ten at 100 are good. A full board ends the
// game even with two bad tiles, with a total of 2 * 50 + 10 * 100 = 1100.
TEST(TileBoard, AFullBoardEndsTheGameWithAWholeTotal) {
  TileBoard board;
  for (int i = 0; i < kTileCount; ++i)
    Sing(board, i, i < 2 ? 50 : 100);
  EXPECT_TRUE(board.Complete());
  EXPECT_TRUE(board.Over());
  EXPECT_EQ(board.Total(), 1100);
}

// A repeat of a held number is asked for again up to kMaxReRequests times and then counted, so
// slots 0 and 1 both hold 7. Counting resets the asks for the next slot.
TEST(SongSlots, DuplicatesAreAskedForFiveTimesTheSixthIsTaken) {
  SongSlots slots;
  slots.Clear();
  EXPECT_EQ(slots.Take(Record(7)), SongSlots::Taken::Counted);
  for (int i = 0; i < SongSlots::kMaxReRequests; ++i)
    EXPECT_EQ(slots.Take(Record(7)), SongSlots::Taken::AskAgain) << i;
  EXPECT_EQ(slots.Count(), 1);
  EXPECT_EQ(slots.Take(Record(7)), SongSlots::Taken::Counted);
  EXPECT_EQ(slots.Count(), 2);
  // The count of asks starts again for the next slot.
  EXPECT_EQ(slots.Take(Record(7)), SongSlots::Taken::AskAgain);
  EXPECT_EQ(slots.Take(Record(8)), SongSlots::Taken::Counted);
  EXPECT_EQ(slots.Number(2), 8);
  // Slots 3 to 11 get the numbers 9 to 17, so slot 11 holds 17. Once the slots are full, any
  // record is ignored.
  for (int32_t n = 9; slots.Count() < kTileCount; ++n)
    EXPECT_EQ(slots.Take(Record(n)), SongSlots::Taken::Counted);
  EXPECT_TRUE(slots.Full());
  EXPECT_EQ(slots.Take(Record(99)), SongSlots::Taken::Ignored);
  EXPECT_EQ(slots.Number(11), 17);
}

// With eleven songs held, a twelfth record numbered 0 or below has no song, a repeat of 1 is asked
// for again, and a new 12 is counted.
TEST(SongSlots, ARecordWithoutASongEndsTheGameTheTwelfthToo) {
  const struct {
    int32_t number;
    SongSlots::Taken taken;
  } cases[] = {{0, SongSlots::Taken::NoSong},
               {-3, SongSlots::Taken::NoSong},
               {1, SongSlots::Taken::AskAgain},
               {12, SongSlots::Taken::Counted}};
  for (const auto& c : cases) {
    SongSlots slots;
    slots.Clear();
    for (int32_t n = 1; n <= 11; ++n)
      ASSERT_EQ(slots.Take(Record(n)), SongSlots::Taken::Counted);
    EXPECT_EQ(slots.Take(Record(c.number)), c.taken) << c.number;
  }
  // A held slot without a song is caught when the next record comes.
  SongSlots slots;
  slots.Clear();
  // A first record of 0 is refused, and nothing is counted.
  ASSERT_EQ(slots.Take(Record(0)), SongSlots::Taken::NoSong);
  EXPECT_EQ(slots.Count(), 0);
}

// Step 1 shows a 2-pixel strip and step 50 shows the whole 100-pixel tile at the corner.
// Directions 2 and 3 place the strip at the far edge: x 213 = 115 + 100 - 2 and y 315 = 217 + 100
// - 2.
TEST(SlideAt, EachDirectionsFirstAndLastStep) {
  const gdi::Point at{115, 217};
  const struct {
    int direction, step;
    gdi::Rect source;
    gdi::Point to;
  } cases[] = {
      {0, 1, {98, 0, 100, 100}, {115, 217}}, {0, 50, {0, 0, 100, 100}, {115, 217}},
      {1, 1, {0, 98, 100, 100}, {115, 217}}, {1, 50, {0, 0, 100, 100}, {115, 217}},
      {2, 1, {0, 0, 2, 100}, {213, 217}},    {2, 50, {0, 0, 100, 100}, {115, 217}},
      {3, 1, {0, 0, 100, 2}, {115, 315}},    {3, 50, {0, 0, 100, 100}, {115, 217}},
  };
  for (const auto& c : cases) {
    const SlideStep s = SlideAt(c.direction, c.step, at);
    EXPECT_EQ(s.source, c.source) << c.direction << " " << c.step;
    EXPECT_EQ(s.at, c.to) << c.direction << " " << c.step;
  }
}

// Up to four digits fill 84 pixels from x 8 at 21 pixels each, padded with zeros. Five digits
// share the field at 16 pixels each, and a negative number shows as 0000.
TEST(NumberDigits, FourDigitsWithZerosMoreInAnEqualShare) {
  auto digits = [](int64_t n) {
    std::string text;
    for (const PlacedDigit& d : NumberDigits(n))
      text +=
          std::to_string(d.digit) + "@" + std::to_string(d.x) + "/" + std::to_string(d.width) + " ";
    return text;
  };
  EXPECT_EQ(digits(7), "0@8/21 0@29/21 0@50/21 7@71/21 ");
  EXPECT_EQ(digits(9999), "9@8/21 9@29/21 9@50/21 9@71/21 ");
  EXPECT_EQ(digits(12345), "1@8/16 2@24/16 3@40/16 4@56/16 5@72/16 ");
  EXPECT_EQ(digits(-5), "0@8/21 0@29/21 0@50/21 0@71/21 ");
  // INT32_MAX has ten digits, which get 84 / 10 = 8 pixels each. The last digit ends at 8 + 9 * 8
  // + 8 = 88, inside 92.
  for (const PlacedDigit& d : NumberDigits(2147483647)) {
    EXPECT_GE(d.digit, 0);
    EXPECT_LE(d.digit, 9);
    EXPECT_LE(d.x + d.width, 8 + 84);
  }
}

TEST(BirdStep, TheBirdFliesRightThenStartsAgain) {
  // The bird moves 3 pixels right with y held at 8, and from x 424 on it goes back to 12. A font
  // width is 424 divided by the text length, but never below 1.
  EXPECT_EQ(BirdStep({28, 13}), (gdi::Point{31, 8}));
  EXPECT_EQ(BirdStep({423, 8}), (gdi::Point{426, 8}));
  EXPECT_EQ(BirdStep({424, 8}), (gdi::Point{12, 8}));
  EXPECT_EQ(CondensedFontWidth(47), 9);
  EXPECT_EQ(CondensedFontWidth(0), 1);
  EXPECT_EQ(CondensedFontWidth(1000), 1);
}

// A place is the count of entries at or above the total. 1150 ties the first entry and goes
// second, 61 beats only 60 and takes index 4, and 60 gives 5, which is outside the table.
TEST(ScorePlaceOf, ATieRanksBelowAndTheFifthsTieStaysOut) {
  ScoreTable table;
  const int32_t scores[] = {1150, 300, 200, 100, 60};
  for (int i = 0; i < kScorePlaces; ++i)
    table[static_cast<size_t>(i)] = {scores[i], "P" + std::to_string(i + 1)};
  EXPECT_EQ(ScorePlaceOf(table, 1151), 0);
  EXPECT_EQ(ScorePlaceOf(table, 1150), 1);
  EXPECT_EQ(ScorePlaceOf(table, 250), 2);
  EXPECT_EQ(ScorePlaceOf(table, 60), 5);
  EXPECT_EQ(ScorePlaceOf(table, 61), 4);
  // Entering at place 1 moves P2 to P4 down by one and drops P5.
  EnterScore(table, 1, 1150, "Me");
  EXPECT_EQ(table[0].name, "P1");
  EXPECT_EQ(table[1].score, 1150);
  EXPECT_EQ(table[1].name, "Me");
  EXPECT_EQ(table[2].name, "P2");
  EXPECT_EQ(table[4].name, "P4") << "the fifth dropped out";
  ScoreTable same = table;
  // Place 5 is outside the table, so the table is unchanged.
  EnterScore(table, 5, 10, "Nobody");
  for (int i = 0; i < kScorePlaces; ++i)
    EXPECT_EQ(table[static_cast<size_t>(i)].name, same[static_cast<size_t>(i)].name);
  // An empty table: any total above 0 comes first.
  EXPECT_EQ(ScorePlaceOf(ScoreTable{}, 1), 0);
  // An empty table's scores are all 0, so a total of 0 ties all five entries and stays out of the
  // table.
  EXPECT_EQ(ScorePlaceOf(ScoreTable{}, 0), 5);
}

} // namespace
} // namespace games
