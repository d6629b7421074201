// "game": the host's side of a party game. The host's windows and the song
// album are opened, the game program is started on its own, and the host
// answers what it asks: its permission, the number of songs, song records
// (a random one, one by number, all of them), and songs to play, each
// played by the player core, scored by the singing score (or by a list of
// scores given on the command line) and the score sent back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

struct GameOptions {
  std::string program;          // "Durm12" or "Bolrixa"
  std::string mic;              // a WAV file sung into the microphone
  std::vector<int32_t> scores;  // used in turn when the singing score cannot score
  std::optional<uint64_t> seed; // the random songs' picks from this seed
  bool fast = false;            // songs rendered on virtual time, faster than real time
  bool display = true;          // start the lyric display (real-time play only)
  std::string log;              // every exchange with the game; "-" standard output
};

// The score a song gets when neither the singing score nor a list gives one.
constexpr int32_t kFallbackScore = 75;
// The record sent to a game: the album's song record and 260 zero bytes.
constexpr uint32_t kGameRecordSize = 801;

// nullopt (with a message in *error) for arguments it cannot use.
std::optional<GameOptions> ParseGameArguments(std::span<char*> args, std::string* error);

// The 801 bytes a game gets for a song record of the album (541 bytes);
// a null record gives all zeros (song number 0: no song).
std::vector<uint8_t> GameRecord(const void* songRecord);

// Runs the game to its end; 0 when the game closed, 130 when interrupted,
// 1 when it could not start.
int RunGameSession(const GameOptions& options);

int GameCommand(std::span<char*> args);

} // namespace host
