// Durm12's game without a window: the twelve tiles with their states and
// scores, the tile chosen and the score awaited for it, the end of a game
// (the third bad tile or a full board) and its total; the twelve song
// records with their duplicates asked for again; the slide of a picture
// into a tile, the digits of a song number, the bird's flight, and a total's
// place in the top-5 table.
#pragma once

#include "games/game_settings.h"
#include "games/song_record_view.h"
#include "platform/gdi/types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace games {

inline constexpr int kTileCount = 12;
inline constexpr int32_t kTileSize = 100;
inline constexpr int32_t kTilePitch = 107;
inline constexpr gdi::Point kTileOrigin{8, 110};
inline constexpr int32_t kTileGood = 1;
inline constexpr int32_t kTileBad = -1;
// A game ends at this many bad tiles.
inline constexpr int kBadTilesToLose = 3;

struct Tile {
  gdi::Rect rect;
  int32_t state = 0; // 0 not played, 1 good, -1 bad
  int32_t score = 0;
};

// Tile i: column i mod 4, row i div 4.
gdi::Rect TileRect(int i);
// The first tile containing p, edges included; -1 when none.
int TileAt(gdi::Point p);
// The mouse is over the board: 9 <= x <= 435 and 110 < y <= 430.
bool OverBoard(gdi::Point p);

class TileBoard {
public:
  TileBoard();

  // Every tile unplayed with score 0; nothing selected, nothing awaited.
  void NewGame();
  // Button down: an unplayed tile under p becomes the selected one, unless
  // a score is awaited or the songs are not all held (ready false).
  // Returns the selected tile, -1 when none.
  int Press(gdi::Point p, bool ready);
  // Button up: the selected tile is played when p lies in it and it is
  // unplayed; the game has started and its score is awaited. Returns the
  // tile, -1 when nothing is played.
  int Release(gdi::Point p, bool ready);
  // A sung score: judged only while one is awaited, for the tile played.
  // The tile turns good when the cut line is below the score, else bad.
  // Returns the tile's new state, nullopt when the score was not awaited.
  std::optional<int32_t> Judge(int32_t score, int32_t cutLine);
  // The score is no longer awaited (the host went away); nothing selected.
  void StopWaiting();

  int BadTiles() const;
  bool Complete() const; // no unplayed tile left
  bool Over() const { return BadTiles() >= kBadTilesToLose || Complete(); }
  // The sum of all twelve tiles' scores, bad ones included.
  int32_t Total() const;

  const Tile& At(int i) const { return tiles_[static_cast<size_t>(i)]; }
  int Selected() const { return selected_; }
  bool Waiting() const { return waiting_; }
  bool Started() const { return started_; }

private:
  std::array<Tile, kTileCount> tiles_;
  int selected_ = -1;
  bool waiting_ = false;
  bool started_ = false;
};

// The twelve songs of a game, taken as the host sends them.
class SongSlots {
public:
  static constexpr int kMaxReRequests = 5;
  enum class Taken {
    Ignored,  // twelve are held already
    Counted,  // held in the next slot
    AskAgain, // a duplicate: to be asked for again, the next overwrites it
    NoSong,   // a held record (this one included) has no song: the game ends
  };

  // Empty slots, nothing held.
  void Clear();
  Taken Take(const RecordSlot& record);
  int Count() const { return count_; }
  bool Full() const { return count_ == kTileCount; }
  const RecordSlot& Slot(int i) const { return slots_[static_cast<size_t>(i)]; }
  int32_t Number(int i) const;

private:
  std::array<RecordSlot, kTileCount> slots_{};
  int count_ = 0;
  int reRequests_ = 0;
};

// One step of a picture sliding into a tile: the part of the picture
// (source rectangle) and where its top-left corner goes in the window.
struct SlideStep {
  gdi::Rect source;
  gdi::Point at;
};
inline constexpr int kSlideSteps = 50;
inline constexpr int kSlideDirections = 4;
// Step k (1 to 50, the counter at 2k) in direction 0 (from the left edge),
// 1 (from the top), 2 (from the right) or 3 (from the bottom) of a 100 x
// 100 picture into the tile at corner.
SlideStep SlideAt(int direction, int step, gdi::Point corner);

// A song number's digits on a tile: below 10,000 four digits with leading
// zeros, each 21 wide from x 8; more digits each take an equal share of the
// 84-pixel field. Numbers below 0 show as 0.
struct PlacedDigit {
  int digit; // 0 to 9
  int32_t x;
  int32_t width;
};
std::vector<PlacedDigit> NumberDigits(int64_t number);

// The bird's next position: 3 to the right on row 8 while x is below 424,
// then back to x 12.
gdi::Point BirdStep(gdi::Point bird);

// The width a caption font is set to so that text of length code-page bytes
// fits about 424 pixels: 424 / length (at least 1).
int32_t CondensedFontWidth(size_t length);

// A total's place in a sorted table: the number of places, from the top,
// whose score is not lower (a tie ranks below). 5 and more: not entered.
int ScorePlaceOf(const ScoreTable& table, int32_t total);
// Moves the places from place down by one (the fifth drops out) and puts
// the total and name there; nothing for a place of 5 or more.
void EnterScore(ScoreTable& table, int place, int32_t total, const std::string& name);

} // namespace games
