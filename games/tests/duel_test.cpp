// Bolrixa's board and turns without a window: judging, the winning lines,
// the turn's states, the animation's and badge's ticks and the song table.
#include "games/duel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace games {
namespace {

// CellRect gives 100-pixel squares (cell 0 spans 15 to 115), so adding 50 to the top-left corner
// lands inside the cell; for cell 5 that is (285, 175).
gdi::Point Centre(int k) {
  const gdi::Rect r = CellRect(k);
  return {r.left + 50, r.top + 50};
}

// Plays one turn for the current player on cell k up to the judgement.
std::optional<int32_t> Sing(DuelBoard& board, int k, int32_t score, int32_t cutLine = 0) {
  // The press must come first, because Choose returns -1 for a cell that was never pressed. That
  // -1 makes Sing return nullopt, which fails the caller's expected result.
  board.Press(Centre(k));
  if (board.Choose(Centre(k)) != k)
    return std::nullopt;
  // Judge answers only after SongChosen. While the list is open, when idle, or during the
  // animation, it returns nullopt, as the cancel test shows.
  board.SongChosen();
  return board.Judge(score, cutLine);
}

// Runs the result animation to its end and ends the turn.
int Finish(DuelBoard& board) {
  // The 100-tick cap stops a stuck animation from looping forever; 24 ticks end it. EndTurn
  // returns the winner, or 0 when there is none.
  for (int tick = 0; tick < 100 && !board.AnimationDone(); ++tick)
    board.AnimationTick();
  return board.EndTurn();
}

TEST(DuelBoard, CellsLieAtTheirPitchAndEdgesCount) {
  // Cells are 100 pixels wide at a 110-pixel pitch from 15. Cell 5 (row 1, column 2) starts at 15
  // + 2×110 = 235 across and 15 + 110 = 125 down. Both edges count: (115, 115) is in cell 0, (116,
  // 50) is in the gap, and (125, 50) is in cell 1.
  EXPECT_EQ(CellRect(0), (gdi::Rect{15, 15, 115, 115}));
  EXPECT_EQ(CellRect(5), (gdi::Rect{235, 125, 335, 225}));
  EXPECT_EQ(CellRect(8), (gdi::Rect{235, 235, 335, 335}));
  struct Case {
    gdi::Point p;
    int cell;
  } cases[] = {{{15, 15}, 0}, {{115, 115}, 0}, {{116, 50}, -1}, {{125, 50}, 1},
               {{14, 20}, -1}, {{335, 335}, 8}, {{336, 300}, -1}, {{200, 240}, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(CellAt(c.p), c.cell) << c.p.x << "," << c.p.y;
}

TEST(DuelBoard, WithoutCutLineAnyScoreAboveZeroTakesAFreeCell) {
  DuelBoard board;
  // With no cut line, 0 still fails: the score must be strictly above the bar. The failed turn
  // still passes play to player 2.
  EXPECT_EQ(Sing(board, 4, 0), kResultFailed);
  EXPECT_EQ(board.At(4).owner, 0);
  Finish(board);
  EXPECT_EQ(board.Player(), 2);
  EXPECT_EQ(Sing(board, 4, 1), kResultTaken);
  EXPECT_EQ(board.At(4).owner, 2);
  EXPECT_EQ(board.At(4).score, 1);
}

TEST(DuelBoard, AFreeCellNeedsMoreThanTheCutLine) {
  DuelBoard board;
  // A score equal to the cut line fails; 71 against 70 takes the cell.
  EXPECT_EQ(Sing(board, 0, 70, 70), kResultFailed);
  Finish(board);
  EXPECT_EQ(Sing(board, 0, 71, 70), kResultTaken);
}

TEST(DuelBoard, AnOwnedCellNeedsMoreThanItsScoreWhichIsThenStored) {
  DuelBoard board;
  ASSERT_EQ(Sing(board, 2, 80), kResultTaken);
  Finish(board);
  // On an owned cell the stored 80 is the bar and the cut line of 90 is ignored, so an equal 80
  // fails.
  EXPECT_EQ(Sing(board, 2, 80, 90), kResultFailed) << "the owner's score, cut line aside";
  EXPECT_EQ(board.At(2).owner, 1);
  Finish(board);
  // With no turn in progress, EndTurn changes nothing and returns 0, so player 1 keeps the move.
  Finish(board); // nothing to end: still player 1's turn
  EXPECT_EQ(board.Player(), 1);
  board.Press(Centre(0));
  ASSERT_EQ(board.Choose(Centre(0)), 0);
  // Cancelling keeps the turn, so player 1 still has to sing.
  board.CancelChoice();
  // Player 1 passes by a failed song on a free cell.
  ASSERT_EQ(Sing(board, 0, 0), kResultFailed);
  Finish(board);
  // 81 beats the stored 80: the cell changes owner, and 81 becomes the new bar.
  EXPECT_EQ(Sing(board, 2, 81), kResultTaken);
  EXPECT_EQ(board.At(2).owner, 2);
  EXPECT_EQ(board.At(2).score, 81);
}

TEST(DuelBoard, OwnCellsAndCellsNeverPressedCannotBeChosen) {
  DuelBoard board;
  // A refused choice leaves the board idle rather than opening the list.
  EXPECT_EQ(board.Choose(Centre(3)), -1) << "never pressed";
  EXPECT_FALSE(board.Busy());
  ASSERT_EQ(Sing(board, 3, 50), kResultTaken);
  Finish(board);
  ASSERT_EQ(Sing(board, 0, 0), kResultFailed);
  Finish(board);
  EXPECT_EQ(board.Player(), 1);
  board.Press(Centre(3));
  EXPECT_EQ(board.Choose(Centre(3)), -1) << "own cell";
  EXPECT_FALSE(board.Busy());
  // A press on one cell does not let another be chosen.
  board.Press(Centre(6));
  // Pressing one cell and choosing another is refused, so a choice needs a press and a release on
  // the same cell.
  EXPECT_EQ(board.Choose(Centre(7)), -1);
  EXPECT_EQ(board.Choose({5, 5}), -1) << "outside every cell";
}

TEST(DuelBoard, EveryLineWinsForEitherPlayer) {
  for (int32_t player : {1, 2}) {
    for (const auto& line : kBoardLines) {
      DuelBoard board;
      // The other player fails on a free cell off the line each turn.
      int spare = 0;
      // The spare is the lowest cell off the line; for the line {0, 1, 2} it is 3.
      while (spare == line[0] || spare == line[1] || spare == line[2])
        ++spare;
      int winner = 0;
      for (int i = 0, taken = 0; taken < 3; ++i) {
        // Three takes need at most six turns, even when player 2 waits for player 1's failures, so
        // 12 only catches a loop.
        ASSERT_LT(i, 12);
        const bool mine = board.Player() == player;
        ASSERT_EQ(Sing(board, mine ? line[taken] : spare, mine ? 90 : 0),
                  mine ? kResultTaken : kResultFailed);
        if (mine)
          ++taken;
        winner = Finish(board);
        // Before the third cell of the line is taken, no turn may report a winner.
        if (taken < 3) {
          ASSERT_EQ(winner, 0);
        }
      }
      EXPECT_EQ(winner, player) << line[0] << line[1] << line[2];
      EXPECT_EQ(board.Winner(), player);
    }
  }
}

TEST(DuelBoard, AFullBoardWithoutALinePlaysOn) {
  // 1 2 1 / 1 2 2 / 2 1 1: no line for anyone.
  const int32_t owners[] = {1, 2, 1, 1, 2, 2, 2, 1, 1};
  DuelBoard board;
  int p1 = 0, p2 = 0;
  const int order1[] = {0, 2, 3, 7, 8}, order2[] = {1, 4, 5, 6};
  for (int turn = 0; turn < 9; ++turn) {
    // Players alternate from player 1. Player 1 takes five cells and player 2 four, giving the
    // layout in owners. After the ninth turn, player 2 is to move.
    const int k = board.Player() == 1 ? order1[p1++] : order2[p2++];
    ASSERT_EQ(Sing(board, k, 60), kResultTaken);
    EXPECT_EQ(Finish(board), 0) << "turn " << turn;
  }
  for (int k = 0; k < kCellCount; ++k)
    EXPECT_EQ(board.At(k).owner, owners[k]);
  EXPECT_EQ(board.Player(), 2);
  // Play goes on: red retakes a blue cell.
  EXPECT_EQ(Sing(board, 0, 61), kResultTaken);
  EXPECT_EQ(Finish(board), 0);
  EXPECT_EQ(board.At(0).owner, 2);
}

TEST(DuelBoard, CancelKeepsThePlayerAndScoresOutsideTheSongAreIgnored) {
  DuelBoard board;
  board.Press(Centre(1));
  ASSERT_EQ(board.Choose(Centre(1)), 1);
  EXPECT_TRUE(board.Busy());
  EXPECT_EQ(board.Judge(99, 0), std::nullopt) << "score while the list is open";
  board.CancelChoice();
  EXPECT_FALSE(board.Busy());
  EXPECT_EQ(board.Player(), 1);
  EXPECT_EQ(board.At(1).owner, 0);
  EXPECT_EQ(board.Judge(99, 0), std::nullopt) << "score while not busy";
  ASSERT_EQ(Sing(board, 1, 99), kResultTaken);
  // Once judged, a second score during the animation is ignored and the stored 99 stays.
  EXPECT_EQ(board.Judge(5, 0), std::nullopt) << "score during the animation";
  EXPECT_EQ(board.At(1).score, 99);
}

TEST(DuelBoard, AnimationShowsAFrameEverySixthTickThenEnds) {
  DuelBoard board;
  ASSERT_EQ(Sing(board, 0, 10), kResultTaken);
  std::string shown;
  for (int tick = 1; tick <= 24; ++tick) {
    ASSERT_FALSE(board.AnimationDone()) << tick;
    if (auto f = board.AnimationTick())
      shown += std::to_string(tick) + ":" + std::to_string(*f) + " ";
  }
  // One frame comes every sixth tick: frames 0 to 3 at ticks 6, 12, 18 and 24. Then the animation
  // reports done and yields nothing more.
  EXPECT_EQ(shown, "6:0 12:1 18:2 24:3 ");
  EXPECT_TRUE(board.AnimationDone());
  EXPECT_EQ(board.AnimationTick(), std::nullopt);
  EXPECT_TRUE(board.Busy()) << "the turn ends only when ended";
  board.EndTurn();
  EXPECT_FALSE(board.Busy());
  EXPECT_EQ(board.Player(), 2);
}

TEST(DuelBoard, NewGameMidAnimationLeavesACleanBoard) {
  DuelBoard board;
  ASSERT_EQ(Sing(board, 0, 10), kResultTaken);
  board.AnimationTick();
  // NewGame mid-animation resets the state, result, frame, badge and every cell. A later EndTurn
  // then finds nothing to end.
  board.NewGame();
  EXPECT_FALSE(board.Busy());
  EXPECT_EQ(board.Player(), 1);
  EXPECT_EQ(board.Result(), 0);
  EXPECT_EQ(board.Frame(), 0);
  EXPECT_FALSE(board.BadgeShown());
  for (const Cell& c : board.Cells()) {
    EXPECT_EQ(c.owner, 0);
    EXPECT_EQ(c.score, 0);
    EXPECT_EQ(c.pressed, 0);
  }
  EXPECT_EQ(board.AnimationTick(), std::nullopt);
  EXPECT_EQ(board.EndTurn(), 0);
  EXPECT_EQ(board.Player(), 1);
}

TEST(DuelBoard, BadgeDigitsShowSpacesAndSignsAsZero) {
  struct Case {
    int32_t score;
    const char* digits;
  } cases[] = {{7, "007"}, {0, "000"}, {42, "042"}, {100, "100"}, {-5, "005"}, {-42, "042"},
               {1234, "123"}};
  for (const Case& c : cases)
    EXPECT_EQ(BadgeDigits(c.score), c.digits) << c.score;
}

TEST(DuelBoard, BadgeShowsOverOwnedCellsAndClearsOnTheEleventhTick) {
  DuelBoard board;
  // A badge needs an owned cell and an idle board, and it cannot be shown twice.
  EXPECT_FALSE(board.ShowBadge(0)) << "free cell";
  ASSERT_EQ(Sing(board, 0, 7), kResultTaken);
  EXPECT_FALSE(board.ShowBadge(0)) << "busy";
  Finish(board);
  ASSERT_TRUE(board.ShowBadge(0));
  EXPECT_FALSE(board.ShowBadge(0)) << "already shown";
  for (int tick = 1; tick <= 10; ++tick)
    EXPECT_FALSE(board.BadgeTick()) << tick;
  // The badge clears on the eleventh BadgeTick, not the tenth.
  EXPECT_TRUE(board.BadgeTick()) << "11 ticks of 50 ms";
  EXPECT_FALSE(board.BadgeShown());
  // Choosing a cell clears a shown badge; its timer cannot end the turn.
  ASSERT_TRUE(board.ShowBadge(0));
  board.Press(Centre(0));
  ASSERT_EQ(board.Choose(Centre(0)), 0);
  EXPECT_FALSE(board.BadgeShown());
  // After a choice, badge ticks report nothing and leave the turn in Listing.
  for (int tick = 0; tick < 20; ++tick)
    EXPECT_FALSE(board.BadgeTick());
  EXPECT_EQ(board.State(), DuelBoard::Turn::Listing);
}

TEST(SongTable, CountsOutsideTheRangeAllocateNothing) {
  SongTable table;
  for (int32_t count : {0, -1, kMaxSongCount + 1}) {
    // Rejected counts leave the table empty, so Add has no slot and returns nullopt.
    EXPECT_FALSE(table.Allocate(count)) << count;
    EXPECT_EQ(table.Size(), 0);
    EXPECT_EQ(table.Add(1, "x", 'a'), std::nullopt);
  }
  // A later Allocate replaces the earlier size: after 1 then kMaxSongCount, Size is kMaxSongCount.
  EXPECT_TRUE(table.Allocate(1));
  EXPECT_TRUE(table.Allocate(kMaxSongCount));
  EXPECT_EQ(table.Size(), kMaxSongCount);
}

TEST(SongTable, EntriesAreCutOnACharacterBoundaryAndEndInANul) {
  // Each character here is two bytes, so a cut must fall on an even byte after the leading "A".
  const std::string ga = "\xB0\xA1"; // one CP949 syllable
  std::string hangul20, hangul23, hangul24;
  for (int i = 0; i < 24; ++i) {
    if (i < 20)
      hangul20 += ga;
    if (i < 23)
      hangul23 += ga;
    hangul24 += ga;
  }
  struct Case {
    std::string title;
    char type;
    std::string text;
  } cases[] = {
      {"A" + hangul20, 'b', "A" + hangul20 + " [FONT"}, // 41 bytes with the tag
      {"A" + hangul20, 'B', "A" + hangul20 + " [FONT"},
      {"A" + hangul20, 'a', "A" + hangul20},
      {"A" + hangul23, 'b', "A" + hangul23},    // 47 bytes: the tag does not fit
      {hangul24, 'a', hangul23},                // 48 bytes: the last syllable goes whole
      {"Song", 'b', "Song [FONT]"},
  };
  for (const Case& c : cases) {
    SongTable table;
    ASSERT_TRUE(table.Allocate(1));
    auto text = table.Add(12, c.title, c.type);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.text) << c.title.size() << c.type;
    const SongEntry& e = table.Entry(0);
    EXPECT_EQ(std::string(e.text, ::strnlen(e.text, sizeof e.text)), c.text);
    // A length below the field size proves a NUL lies inside it.
    EXPECT_LT(::strnlen(e.text, sizeof e.text), sizeof e.text) << "ends in a NUL";
    EXPECT_EQ(e.number, 12);
  }
}

TEST(SongTable, SongZeroAndAFullTableAreIgnoredAndClearStartsAgain) {
  SongTable table;
  ASSERT_TRUE(table.Allocate(2));
  // Song number 0 is refused, and a third Add into two slots returns nullopt.
  EXPECT_EQ(table.Add(0, "zero", 'a'), std::nullopt);
  EXPECT_TRUE(table.Add(5, "five", 'a'));
  EXPECT_TRUE(table.Add(6, "six", 'a'));
  EXPECT_EQ(table.Add(7, "seven", 'a'), std::nullopt);
  EXPECT_EQ(table.Count(), 2);
  // A cancelled load leaves part of the table; the next one starts over.
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Entry(1).number, 0);
  EXPECT_EQ(*table.Add(8, "eight", 'a'), "eight");
  EXPECT_EQ(table.Entry(0).number, 8);
}

} // namespace
} // namespace games
