/*
 * Implements the nine-cell board's geometry and hit testing, the score badge's digits, the turn
 * machine and the song table. A turn runs Press and Choose (Choosing to Listing), SongChosen
 * (Singing), Judge (Animating), AnimationTick until AnimationDone, then EndTurn. CancelChoice goes
 * back from Listing or Singing. Each step checks the current Turn and otherwise changes nothing.
 * ShowBadge refuses while busy, and Choose clears a showing badge. SongTable fills fixed 52-byte
 * entries in order after Allocate.
 */
#include "games/duel.h"

#include <cstdio>
#include <cstring>

namespace games {

gdi::Rect CellRect(int k) {
  // Example: k = 5 is row 1, column 2, so left = 15 + 2·110 = 235 and top = 15 + 110 = 125, giving
  // {235, 125, 335, 225}.
  const int32_t left = kCellOrigin + (k % 3) * kCellPitch;
  const int32_t top = kCellOrigin + (k / 3) * kCellPitch;
  return {left, top, left + kCellSize, top + kCellSize};
}

int CellAt(gdi::Point p) {
  for (int k = 0; k < kCellCount; ++k) {
    const gdi::Rect r = CellRect(k);
    // Edges count as inside. Points in the 10-pixel gaps between cells give -1.
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
      return k;
  }
  return -1;
}

std::string BadgeDigits(int32_t score) {
  char text[16];
  // Examples: 7 prints "  7" and becomes "007". 1234 prints "1234" and is cut to "123". -5 prints
  // " -5" and becomes "005".
  std::snprintf(text, sizeof text, "%3ld", static_cast<long>(score));
  std::string digits(text, 3);
  for (char& c : digits)
    if (c < '0' || c > '9')
      c = '0';
  return digits;
}

DuelBoard::DuelBoard() {
  NewGame();
}

void DuelBoard::NewGame() {
  for (int k = 0; k < kCellCount; ++k)
    cells_[k] = Cell{0, 0, CellRect(k), 0};
  player_ = 1;
  turn_ = Turn::Choosing;
  chosen_ = -1;
  result_ = winner_ = 0;
  animationSteps_ = frame_ = 0;
  animationDone_ = false;
  ClearBadge();
}

int DuelBoard::Press(gdi::Point p) {
  if (Busy())
    return -1;
  const int k = CellAt(p);
  if (k >= 0)
    cells_[k].pressed = 1;
  return k;
}

int DuelBoard::Choose(gdi::Point p) {
  if (Busy())
    return -1;
  const int k = CellAt(p);
  // Only NewGame resets pressed, so any cell pressed earlier in the game qualifies. The other
  // player's cells may be chosen.
  if (k < 0 || !cells_[k].pressed || cells_[k].owner == player_)
    return -1;
  // A badge still showing goes with the choice, so its timer cannot touch
  // the turn.
  ClearBadge();
  chosen_ = k;
  turn_ = Turn::Listing;
  return k;
}

void DuelBoard::CancelChoice() {
  if (turn_ == Turn::Listing || turn_ == Turn::Singing) {
    turn_ = Turn::Choosing;
    chosen_ = -1;
  }
}

void DuelBoard::SongChosen() {
  if (turn_ == Turn::Listing)
    turn_ = Turn::Singing;
}

std::optional<int32_t> DuelBoard::Judge(int32_t score, int32_t cutLine) {
  if (turn_ != Turn::Singing || chosen_ < 0)
    return std::nullopt;
  Cell& cell = cells_[chosen_];
  // Equal scores fail. Example: with cutLine 60, a score of 60 fails on a free cell and 61 takes
  // it.
  const bool taken = cell.owner == 0 ? cutLine < score : cell.score < score;
  if (taken) {
    cell.score = score;
    cell.owner = player_;
  }
  result_ = taken ? kResultTaken : kResultFailed;
  turn_ = Turn::Animating;
  animationSteps_ = frame_ = 0;
  animationDone_ = false;
  return result_;
}

std::optional<int> DuelBoard::AnimationTick() {
  if (turn_ != Turn::Animating || animationDone_)
    return std::nullopt;
  // Five ticks only count, and the sixth returns a frame. So each of the four frames takes six
  // ticks, 24 in all.
  if (animationSteps_ <= 4) {
    ++animationSteps_;
    return std::nullopt;
  }
  animationSteps_ = 0;
  const int shown = frame_;
  frame_ = (frame_ + 1) % kResultFrames;
  animationDone_ = frame_ == 0;
  return shown;
}

int DuelBoard::EndTurn() {
  if (turn_ != Turn::Animating)
    return 0;
  // The player switches first. LineWinner checks player 1 before player 2, so player 1 wins if
  // both hold a line.
  player_ = player_ == 1 ? 2 : 1;
  winner_ = LineWinner();
  turn_ = Turn::Choosing;
  animationDone_ = false;
  return winner_;
}

int DuelBoard::LineWinner() const {
  for (int32_t player : {1, 2})
    for (const auto& line : kBoardLines)
      if (cells_[line[0]].owner == player && cells_[line[1]].owner == player &&
          cells_[line[2]].owner == player)
        return player;
  return 0;
}

bool DuelBoard::ShowBadge(int k) {
  if (Busy() || k < 0 || k >= kCellCount || cells_[k].owner == 0 ||
      badgeShown_)
    return false;
  badgeShown_ = true;
  badgeCell_ = k;
  badgeSteps_ = 0;
  return true;
}

bool DuelBoard::BadgeTick() {
  if (!badgeShown_)
    return false;
  // The badge clears on the eleventh tick after ShowBadge.
  if (badgeSteps_ < 10) {
    ++badgeSteps_;
    return false;
  }
  ClearBadge();
  return true;
}

void DuelBoard::ClearBadge() {
  badgeShown_ = false;
  badgeCell_ = -1;
  badgeSteps_ = 0;
}

bool SongTable::Allocate(int32_t count) {
  entries_.clear();
  count_ = 0;
  // After a rejected count, Size is 0, so Add refuses every record.
  if (count < 1 || count > kMaxSongCount)
    return false;
  entries_.assign(static_cast<size_t>(count), SongEntry{});
  return true;
}

void SongTable::Clear() {
  std::fill(entries_.begin(), entries_.end(), SongEntry{});
  count_ = 0;
}

std::string SongTable::EntryText(std::string_view title, char type, int codePage) {
  std::string text(title);
  if (type == 'b' || type == 'B')
    text += " [FONT]";
  text.resize(sys::CutLength(text, kSongTextBytes, codePage));
  return text;
}

std::optional<std::string> SongTable::Add(int32_t number, std::string_view title, char type,
                                          int codePage) {
  if (number == 0 || count_ >= Size())
    return std::nullopt;
  std::string text = EntryText(title, type, codePage);
  SongEntry& entry = entries_[static_cast<size_t>(count_)];
  // Zeroing first leaves byte 48 as the NUL, because the text is at most 47 bytes.
  std::memset(entry.text, 0, sizeof entry.text);
  std::memcpy(entry.text, text.data(), text.size());
  entry.number = number;
  ++count_;
  return text;
}

} // namespace games
