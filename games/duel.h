// Bolrixa's board and turns without a window: the nine cells, who plays,
// the chosen cell and its judgement, the eight winning lines, the result
// animation's and the score badge's tick counters, and the song table the
// song list is filled from.
#pragma once

#include "platform/gdi/types.h"
#include "platform/sys/codepage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace games {

inline constexpr int kCellCount = 9;
inline constexpr int32_t kCellSize = 100;
inline constexpr int32_t kCellPitch = 110;
inline constexpr int32_t kCellOrigin = 15;
inline constexpr int32_t kResultFailed = 3;
inline constexpr int32_t kResultTaken = 4;
inline constexpr int kResultFrames = 4;

// The three cells of each row, column and diagonal, in the order they are
// checked.
inline constexpr std::array<std::array<int, 3>, 8> kBoardLines{{
    {0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {6, 4, 2}}};

struct Cell {
  int32_t owner = 0; // 0 free, 1 blue, 2 red
  int32_t score = 0; // the score that took it
  gdi::Rect rect;
  int32_t pressed = 0; // the button went down on it in this game
};

// The rectangle of cell k (row k / 3, column k % 3).
gdi::Rect CellRect(int k);
// The cell containing p, edges included; -1 when none.
int CellAt(gdi::Point p);

// The digits a badge shows for a score: "%3ld" with a space, and anything
// else that is not a digit, as '0'; only the first three characters.
std::string BadgeDigits(int32_t score);

class DuelBoard {
public:
  enum class Turn {
    Choosing,  // not busy
    Listing,   // a cell chosen, the song list open
    Singing,   // a song chosen, its score awaited
    Animating, // judged, the result animation runs
  };

  DuelBoard();

  // Every cell free, score 0 and not pressed, player 1, nothing chosen,
  // counters, frame, result and badge reset.
  void NewGame();

  // Button down: marks the cell under p pressed while not busy. Returns it.
  int Press(gdi::Point p);
  // Button up: the cell under p becomes the chosen one when it was pressed
  // and is not the player's own, and the turn turns busy. -1 otherwise.
  int Choose(gdi::Point p);
  // The song list was cancelled: not busy, the same player.
  void CancelChoice();
  // A song was chosen in the list: its score is awaited.
  void SongChosen();
  // Judges a sung score against the cut line. nullopt (nothing changes)
  // unless a score is awaited; else the result, and the animation starts.
  std::optional<int32_t> Judge(int32_t score, int32_t cutLine);

  // One tick of the result animation: the frame to show now, or nullopt.
  // AnimationDone() is true once the last frame was shown.
  std::optional<int> AnimationTick();
  bool AnimationDone() const { return turn_ == Turn::Animating && animationDone_; }
  // Ends a judged turn: the other player plays, then the first player who
  // holds a whole line is the winner (0 when none). Not busy after.
  int EndTurn();
  // The first player holding a whole line, 0 when none.
  int LineWinner() const;

  // The badge for cell k may show now (mouse over an owned cell, nothing
  // running, not already shown for it). Marks it shown.
  bool ShowBadge(int k);
  // One tick of the badge timer: true when the badge is to be cleared now.
  bool BadgeTick();
  void ClearBadge();
  bool BadgeShown() const { return badgeShown_; }
  int BadgeCell() const { return badgeCell_; }

  const Cell& At(int k) const { return cells_[k]; }
  const std::array<Cell, kCellCount>& Cells() const { return cells_; }
  int32_t Player() const { return player_; }
  bool Busy() const { return turn_ != Turn::Choosing; }
  Turn State() const { return turn_; }
  bool AwaitingScore() const { return turn_ == Turn::Singing; }
  int Chosen() const { return chosen_; }
  int32_t Result() const { return result_; }
  int32_t Winner() const { return winner_; }
  int Frame() const { return frame_; }

private:
  std::array<Cell, kCellCount> cells_;
  int32_t player_ = 1;
  Turn turn_ = Turn::Choosing;
  int chosen_ = -1;
  int32_t result_ = 0;
  int32_t winner_ = 0;
  int animationSteps_ = 0;
  int frame_ = 0;
  bool animationDone_ = false;
  int badgeSteps_ = 0;
  int badgeCell_ = -1;
  bool badgeShown_ = false;
};

// One entry of the song table: a text of 48 bytes ending in a NUL, then the
// song number.
struct SongEntry {
  char text[48];
  int32_t number;
};
static_assert(sizeof(SongEntry) == 52);

inline constexpr int32_t kMaxSongCount = 1000000;
inline constexpr size_t kSongTextBytes = 47;

// The songs the host listed once, kept for every later opening of the list.
class SongTable {
public:
  // Makes room for count zeroed entries; false (nothing allocated) for a
  // count outside 1 to kMaxSongCount.
  bool Allocate(int32_t count);
  int32_t Size() const { return static_cast<int32_t>(entries_.size()); }
  // Zeroes every entry and starts counting from the first again.
  void Clear();
  // The text a record is listed by: the title, with " [FONT]" for a sound
  // bank of type 'b' or 'B', cut to 47 bytes on a character boundary.
  static std::string EntryText(std::string_view title, char type,
                               int codePage = sys::kDefaultCodePage);
  // Stores the next record; nullopt (nothing stored) for song 0 or a full
  // table, else the entry's text.
  std::optional<std::string> Add(int32_t number, std::string_view title, char type,
                                 int codePage = sys::kDefaultCodePage);
  int32_t Count() const { return count_; }
  const SongEntry& Entry(int32_t i) const { return entries_[static_cast<size_t>(i)]; }

private:
  std::vector<SongEntry> entries_;
  int32_t count_ = 0;
};

} // namespace games
