/*
 * Places the tiles in rows of four by index and finds which tile, if any, a point lies on.
 * TileBoard keeps each tile's rectangle, score and state, plus one selection and a wait flag. The
 * calls must come in order: Press selects an unplayed tile, Release on that same tile starts its
 * play and sets the wait, and then Judge or StopWaiting ends the wait, with Judge storing the
 * score and whether it was good or bad. SongSlots fills up to kTileCount record slots in order and
 * asks again, a limited number of times, when a number repeats. The remaining functions are
 * stateless helpers for the slide animation, digit placement, the bird, a font width and the
 * top-five table.
 */
#include "games/tiles.h"

#include <algorithm>

namespace games {

// Column is i % 4 and row is i / 4. With the origin (8, 110) and the pitch 107 that the tests
// expect, tile 7 (column 3, row 1) starts at (329, 217).
gdi::Rect TileRect(int i) {
  const int32_t left = kTileOrigin.x + (i % 4) * kTilePitch;
  const int32_t top = kTileOrigin.y + (i / 4) * kTilePitch;
  return {left, top, left + kTileSize, top + kTileSize};
}

int TileAt(gdi::Point p) {
  for (int i = 0; i < kTileCount; ++i) {
    const gdi::Rect r = TileRect(i);
    // Both the right and the bottom edge count as inside, and the first tile that matches wins. A
    // point in the gap between tiles matches none, so the result is -1.
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
      return i;
  }
  return -1;
}

bool OverBoard(gdi::Point p) {
  // The left bound is inclusive and the top bound is exclusive: y 110 is off the board, and y 111
  // is on it.
  return p.x >= 9 && p.x <= 435 && p.y > 110 && p.y <= 430;
}

// ---------------------------------------------------------------- the tiles

TileBoard::TileBoard() {
  // A new board is the same as one after NewGame: every tile unplayed, nothing selected and no
  // wait.
  NewGame();
}

void TileBoard::NewGame() {
  for (int i = 0; i < kTileCount; ++i)
    tiles_[static_cast<size_t>(i)] = Tile{TileRect(i), 0, 0};
  selected_ = -1;
  waiting_ = false;
  started_ = false;
}

// Refused while a play awaits its score or while the caller is not ready. A press on a gap or on a
// played tile returns -1 and keeps any earlier selection.
int TileBoard::Press(gdi::Point p, bool ready) {
  if (waiting_ || !ready)
    return -1;
  const int i = TileAt(p);
  if (i >= 0 && At(i).state == 0)
    selected_ = i;
  return i >= 0 && At(i).state == 0 ? i : -1;
}

int TileBoard::Release(gdi::Point p, bool ready) {
  if (waiting_ || !ready || selected_ < 0)
    return -1;
  // The release must land inside the selected tile's own rectangle, edges included, and that tile
  // must still be unplayed. Releasing on a different tile starts nothing.
  const Tile& t = At(selected_);
  if (t.state != 0 || p.x < t.rect.left || p.x > t.rect.right || p.y < t.rect.top ||
      p.y > t.rect.bottom)
    return -1;
  // started_ stays true until NewGame. waiting_ blocks further presses and releases until the tile
  // is judged.
  started_ = true;
  waiting_ = true;
  return selected_;
}

std::optional<int32_t> TileBoard::Judge(int32_t score, int32_t cutLine) {
  if (!waiting_ || selected_ < 0)
    return std::nullopt;
  Tile& t = tiles_[static_cast<size_t>(selected_)];
  t.score = score;
  // The score must be strictly above the cut line. A score equal to the cut line, such as 70
  // against 70, is bad.
  t.state = cutLine < score ? kTileGood : kTileBad;
  // Clearing both fields means a second Judge for the same play returns nullopt.
  waiting_ = false;
  selected_ = -1;
  return t.state;
}

// Ends the wait without a score, so the tile keeps state 0 and can be played again.
void TileBoard::StopWaiting() {
  waiting_ = false;
  selected_ = -1;
}

int TileBoard::BadTiles() const {
  return static_cast<int>(std::count_if(tiles_.begin(), tiles_.end(),
                                        [](const Tile& t) { return t.state == kTileBad; }));
}

bool TileBoard::Complete() const {
  return std::none_of(tiles_.begin(), tiles_.end(), [](const Tile& t) { return t.state == 0; });
}

// Every tile's score is added, bad tiles included, and unplayed tiles add 0.
int32_t TileBoard::Total() const {
  int32_t total = 0;
  for (const Tile& t : tiles_)
    total += t.score;
  return total;
}

// ---------------------------------------------------------------- the songs

void SongSlots::Clear() {
  for (RecordSlot& s : slots_)
    s.fill(0);
  count_ = 0;
  reRequests_ = 0;
}

int32_t SongSlots::Number(int i) const {
  return SongRecordView(Slot(i)).Number();
}

// Takes one record into the slot at count_. It returns Counted only after passing every check. On
// AskAgain or NoSong, count_ does not move, so the next record overwrites that slot.
SongSlots::Taken SongSlots::Take(const RecordSlot& record) {
  if (count_ >= kTileCount)
    return Taken::Ignored;
  const int n = count_;
  // The record is stored first so that Number(n) can read its number from the slot.
  slots_[static_cast<size_t>(n)] = record;
  const int32_t number = Number(n);
  for (int i = 0; i < n; ++i) {
    // Any earlier slot whose number is below 1 ends the take with NoSong.
    if (Number(i) < 1)
      return Taken::NoSong;
    // A repeat is asked for again at most kMaxReRequests times in a row. The offer after that is
    // counted even though it is a duplicate, and counting resets the asks for the next slot.
    if (Number(i) == number && reRequests_ < kMaxReRequests) {
      ++reRequests_;
      return Taken::AskAgain;
    }
  }
  // The record just taken counts too: a twelfth without a song is caught.
  if (number < 1)
    return Taken::NoSong;
  reRequests_ = 0;
  ++count_;
  return Taken::Counted;
}

// ---------------------------------------------------------------- drawing

SlideStep SlideAt(int direction, int step, gdi::Point corner) {
  // Any step is clamped into 1 to kSlideSteps, and each step adds two pixels: step 1 shows a
  // 2-pixel strip. The tests expect step 50 to show the whole tile. direction & 3 maps any integer
  // onto the four cases.
  const int32_t k = std::clamp(step, 1, kSlideSteps) * 2;
  const int32_t s = kTileSize;
  switch (direction & 3) {
  case 0: // the rightmost k columns at the left edge
    return {{s - k, 0, s, s}, corner};
  case 1: // the lowest k rows at the top edge
    return {{0, s - k, s, s}, corner};
  case 2: // the leftmost k columns at the right edge
    return {{0, 0, k, s}, {corner.x + s - k, corner.y}};
  default: // the top k rows at the bottom edge
    return {{0, 0, s, k}, {corner.x, corner.y + s - k}};
  }
}

std::vector<PlacedDigit> NumberDigits(int64_t number) {
  // A negative number shows as 0, and fewer than four digits are padded with leading zeros: 7
  // becomes "0007".
  std::string text = std::to_string(std::max<int64_t>(number, 0));
  if (text.size() < 4)
    text.insert(0, 4 - text.size(), '0');
  constexpr int32_t kField = 84, kLeft = 8;
  const auto n = static_cast<int32_t>(text.size());
  // Four digits share the 84-pixel field at 21 pixels each. Longer numbers split the field evenly,
  // so five digits get 16 each and ten digits get 8 each.
  const int32_t width = n == 4 ? 21 : kField / n;
  std::vector<PlacedDigit> digits;
  for (int32_t k = 0; k < n; ++k)
    digits.push_back({text[static_cast<size_t>(k)] - '0', kLeft + k * width, width});
  return digits;
}

gdi::Point BirdStep(gdi::Point bird) {
  // The bird moves 3 pixels right with y held at 8, and it returns to x 12 once x reaches 424. For
  // example, (28, 13) becomes (31, 8).
  return bird.x < 424 ? gdi::Point{bird.x + 3, 8} : gdi::Point{12, 8};
}

int32_t CondensedFontWidth(size_t length) {
  // The width is 424 divided by the length, but never below 1: 47 gives 9, 1000 gives 0, which is
  // raised to 1. A length of 0 returns 1 before any division takes place.
  return length == 0 ? 1 : std::max<int32_t>(1, static_cast<int32_t>(424 / length));
}

// ---------------------------------------------------------------- top five

int ScorePlaceOf(const ScoreTable& table, int32_t total) {
  // The place is the number of entries at or above the total, so a tie ranks below the held score.
  // The result can reach kScorePlaces, which lies outside the table.
  int place = 0;
  for (const ScorePlace& p : table)
    if (p.score >= total)
      ++place;
  return place;
}

void EnterScore(ScoreTable& table, int place, int32_t total, const std::string& name) {
  // A place outside 0 to kScorePlaces - 1 enters nothing, so ScorePlaceOf's out-of-table result
  // has no effect here.
  if (place < 0 || place >= kScorePlaces)
    return;
  // Entries from the bottom upwards shift down by one, which drops the last entry and frees the
  // given place.
  for (int i = kScorePlaces - 1; i > place; --i)
    table[static_cast<size_t>(i)] = table[static_cast<size_t>(i - 1)];
  table[static_cast<size_t>(place)] = ScorePlace{total, name};
}

} // namespace games
