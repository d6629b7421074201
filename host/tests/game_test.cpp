// `vexo3 game` against a scripted stand-in game over a catalogue of the
// test's own: the records it is given, the songs it asks for played and
// their scores sent back after the stop notice, the singing score over a
// sung WAV file, Ctrl+C closing the game, the exchange log; and the
// arguments the command refuses.
#include "album/tests/support/song_tree.h"
#include "host/game_command.h"
#include "platform/media/tests/support/wav_file.h"
#include "platform/res/bundle.h"
#include "platform/sys/tests/support/command_run.h"
#include "platform/sys/tests/support/spawned_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Folder of the built programs: both vexo3 and the resource bundles the game tests load are found
// here.
const std::string kBin = VEXO_BIN_DIR;
// Ends in a slash, so fixture file names are appended to it directly.
const std::string kFixtures = std::string(VEXO_TEST_SOURCE_DIR) + "/fixtures/sung/";

// Reads a whole text file into lines. A file that cannot be opened gives an empty vector, because
// getline fails at once on the closed stream; the tests that read game.log then fail on its size
// or on a missing line rather than here.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// Turns pairs of hex digits into bytes: "4142" gives "AB". A trailing odd digit is dropped, since
// a pair is read only while i + 1 is inside the string; a pair that is not hex makes std::stoi
// throw.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Reads the record's first four bytes as a little-endian 32-bit number. Starting from byte 3 and
// shifting left each time puts byte 0 lowest: bytes 01 02 00 00 give 0x0201, which is 513. The
// record must hold at least four bytes.
int32_t NumberAt(const std::string& record) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(record[i]);
  return static_cast<int32_t>(v);
}

// Reads a NUL-ended text from offset on, so a field padded with zeros yields just its text. The
// offset must lie within the record.
std::string TextAt(const std::string& record, size_t offset) {
  return std::string(record.c_str() + offset);
}

// Takes every line equal to line out of lines; how many there were.
size_t TakeLines(std::vector<std::string>& lines, const std::string& line) {
  // Erase-remove removes every equal line in one pass; the count is the drop in size, so 0 means
  // the line was absent and 2 means it was there twice.
  const size_t before = lines.size();
  lines.erase(std::remove(lines.begin(), lines.end(), line), lines.end());
  return before - lines.size();
}

// GameRecord is expected to copy exactly 541 bytes from the pointer, pad with 260 zeros to 801,
// and give all zeros for a null pointer.
TEST(GameRecords, TheAlbumsRecordIsFollowedByZerosUpTo801Bytes) {
  // Bytes follow i * 7 + 1 wrapped to a char; at i = 73 that is 512, which wraps to 0, so the
  // record holds a zero byte and the check proves the copy does not stop at the first NUL.
  std::string song(541, '\0');
  for (size_t i = 0; i < song.size(); ++i)
    song[i] = static_cast<char>(i * 7 + 1);
  const std::vector<uint8_t> record = host::GameRecord(song.data());
  ASSERT_EQ(record.size(), 801u);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 541), song);
  EXPECT_EQ(std::string(record.begin() + 541, record.end()), std::string(260, '\0'));
  EXPECT_EQ(host::GameRecord(nullptr), std::vector<uint8_t>(801, 0));
}

// Each case is an argument list and whether ParseGameArguments must accept it; a refused list must
// also leave an error text.
TEST(GameRecords, ArgumentsTheCommandCannotUseAreRefused) {
  const struct {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"durm12"}, true},
      {{"bolrixa", "--fast", "--no-display", "--seed", "5", "--log", "-"}, true},
      {{"durm12", "--scores", "0,100,55"}, true},
      {{}, false},
      {{"tetris"}, false},
      {{"durm12", "--scores", "101"}, false},
      {{"durm12", "--scores", "5,"}, false},
      {{"durm12", "--scores", "a"}, false},
      {{"durm12", "--scores"}, false},
      {{"durm12", "--seed", "-1"}, false},
      {{"durm12", "--mic"}, false},
      {{"durm12", "--log", ""}, false},
      {{"durm12", "--loud"}, false},
  };
  // The strings are copied so argv can hold non-const char pointers into them; the copy lives
  // until the end of the iteration, as long as argv is used.
  for (const auto& c : cases) {
    std::vector<std::string> copy = c.args;
    std::vector<char*> argv;
    for (std::string& a : copy)
      argv.push_back(a.data());
    std::string error;
    const auto o = host::ParseGameArguments(argv, &error);
    // The last argument, or "(none)", names the failing case in the message, together with
    // whatever error text came back.
    EXPECT_EQ(o.has_value(), c.ok) << (c.args.empty() ? "(none)" : c.args.back()) << " " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  // A full accepted list, checked field by field: the name given as "bolrixa" comes back as
  // "Bolrixa", the scores keep their order, and --fast sets the flag.
  std::vector<std::string> args = {"bolrixa", "--scores", "9,80", "--seed", "3", "--fast"};
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  std::string error;
  const auto o = host::ParseGameArguments(argv, &error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->program, "Bolrixa");
  EXPECT_EQ(o->scores, (std::vector<int32_t>{9, 80}));
  EXPECT_EQ(o->seed, 3u);
  EXPECT_TRUE(o->fast);
}

class GameCommand : public testing::Test {
protected:
  void SetUp() override {
    // An empty path means the temporary folder could not be made, and every later path would be
    // wrong.
    ASSERT_FALSE(dir_.Path().empty());
    ASSERT_EQ(mkdir(Path("run").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("album").c_str(), 0700), 0);
  }
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
  std::vector<std::string> Env(const std::string& play = {}, bool stay = false) const {
    std::vector<std::string> env = {"VEXO_CONFIG_DIR=" + Path("album"),
                                    "VEXO_RUNTIME_DIR=" + Path("run"),
                                    "VEXO_SETTINGS_FILE=" + Path("settings.ini"),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "VEXO_GAME_PROGRAM=" VEXO_TESTS_DIR "/fake_game",
                                    "VEXO_FAKE_GAME_LOG=" + Path("game.log"),
                                    "VEXO_FAKE_GAME_PLAY=" + play};
    if (stay)
      env.push_back("VEXO_FAKE_GAME_STAY=1");
    return env;
  }
  // Runs one vexo3 command to its end with the default environment (an empty play list), each
  // variable written before the command and followed by a space. Error output is merged into out
  // so tests can search the host's messages.
  systest::CommandRun Host(const std::string& args) const {
    std::string env;
    for (const std::string& e : Env())
      env += e + " ";
    return systest::RunCommand(env + kBin + "/vexo3 " + args, systest::Stderr::WithOutput);
  }
  // Builds the catalogue; title -> number.
  std::map<std::string, int> Build(int songs, const std::string& extra = {}) {
    EXPECT_TRUE(album::testing::MakeSongFolder(Path("songs"), songs, "Song"));
    // The extra song is converted into the songs folder as extra.vx3 before the build, so the
    // album catalogues it next to the generated songs.
    if (!extra.empty()) {
      EXPECT_EQ(Host("convert " + extra + " " + Path("songs/extra.vx3") + " --kind 1020").status,
                0);
    }
    EXPECT_EQ(Host("album build " + Path("songs")).status, 0);
    std::map<std::string, int> numbers;
    // Each listed line is the number, a tab, the title, and possibly a further tab; the title runs
    // to that tab or to the line's end when there is none. "7\tSong 2" gives numbers["Song 2"] =
    // 7. Lines without a tab are skipped, and a repeated title keeps the last number.
    std::istringstream in(Host("album list").out);
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos)
        numbers[line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1)] =
            std::atoi(line.substr(0, tab).c_str());
    }
    return numbers;
  }
  // Starts vexo3 game with the given arguments and environment as a child whose output the test
  // reads line by line while it runs.
  std::optional<systest::SpawnedChild> Game(const std::vector<std::string>& args,
                                            const std::vector<std::string>& env) const {
    std::vector<std::string> all = {"game"};
    all.insert(all.end(), args.begin(), args.end());
    return systest::SpawnedChild::Start(kBin + "/vexo3", all, env);
  }
  // Reads output until a line begins with prefix, waiting up to 60 s for each line. Every line
  // read, the matching one included, goes into seen, so a test can call it again to carry on from
  // where it stopped. Gives false when no line comes, that is on timeout or once the child's
  // output ends.
  static bool ReadUntil(systest::SpawnedChild& child, const std::string& prefix,
                        std::vector<std::string>* seen = nullptr) {
    while (auto line = child.ReadLine(60000)) {
      if (seen)
        seen->push_back(*line);
      if (line->rfind(prefix, 0) == 0)
        return true;
    }
    return false;
  }
  // The host's log with the window handles replaced by names.
  static std::vector<std::string> Normalised(std::vector<std::string> lines) {
    // The first handles seen: the game's frame (lParam of SongCountQuery)
    // and the host's own window (wParam of the first copy).
    std::string frame, host;
    // Each regex captures the number standing for a handle; only a line's first match counts.
    const std::regex count("^in send SongCountQuery WM_USER wParam=1031 lParam=([0-9]+) ");
    const std::regex copy("^out send SongRecordCopy WM_COPYDATA wParam=([0-9]+) ");
    std::smatch m;
    // A first pass finds the handles, so lines logged before the defining line are renamed too.
    for (const std::string& line : lines) {
      if (frame.empty() && std::regex_search(line, m, count))
        frame = m[1];
      if (host.empty() && std::regex_search(line, m, copy))
        host = m[1];
    }
    // The \b keeps a handle from matching the start of a longer number: with a frame of 12,
    // lParam=123 is left alone.
    for (std::string& line : lines) {
      if (!frame.empty())
        line = std::regex_replace(line, std::regex("lParam=" + frame + "\\b"), "lParam=FRAME");
      if (!host.empty())
        line = std::regex_replace(line, std::regex("wParam=" + host + "\\b"), "wParam=HOST");
    }
    return lines;
  }

  // Removed along with the fixture, so each test starts from an empty folder.
  mediatest::TempDir dir_;
};

TEST_F(GameCommand, AnswersTheGameAndSendsEachScoreAfterTheStop) {
  std::map<std::string, int> n = Build(3);
  ASSERT_EQ(n.size(), 3u);
  const int s1 = n["Song 1"], s2 = n["Song 2"], s3 = n["Song 3"];
  auto game =
      Game({"durm12", "--fast", "--scores", "88,41", "--seed", "7", "--log", Path("host.log")},
           Env(std::to_string(s2) + "," + std::to_string(s3)));
  ASSERT_TRUE(game);
  std::vector<std::string> out;
  EXPECT_TRUE(ReadUntil(*game, "the game has closed", &out));
  EXPECT_EQ(game->Wait(), 0);
  auto has = [&](const std::string& text) {
    return std::find(out.begin(), out.end(), text) != out.end();
  };
  EXPECT_TRUE(has("song " + std::to_string(s2) + " scored 88"));
  EXPECT_TRUE(has("song " + std::to_string(s3) + " scored 41"));

  const std::vector<std::string> seen = Lines(Path("game.log"));
  // Fourteen lines at least: three opening lines, five record copies and the six closing lines.
  ASSERT_GE(seen.size(), 14u) << testing::PrintToString(seen) << testing::PrintToString(out);
  EXPECT_EQ(seen[0], "allow 1");
  EXPECT_EQ(seen[1], "count 3");
  EXPECT_EQ(seen[2], "play target 1");
  // Every record: the album's record of its song, then 260 zeros.
  std::vector<std::string> records;
  // Each copy line is "copy KIND SIZE HEX"; the rest of the line is split on spaces.
  for (const std::string& line : seen) {
    if (line.rfind("copy ", 0) != 0)
      continue;
    std::istringstream fields(line.substr(5));
    std::string kind, size, hex;
    fields >> kind >> size >> hex;
    const std::string bytes = Unhex(hex);
    ASSERT_EQ(size, "801");
    ASSERT_EQ(bytes.size(), 801u);
    // Only the first 541 bytes carry the album's record, as GameRecord pads it.
    EXPECT_EQ(bytes.substr(541), std::string(260, '\0'));
    // The song's number lies in bytes 0 to 3, its title from offset 4 and its file from offset
    // 285; the title must map back to the same number the album list gave.
    const int32_t number = NumberAt(bytes);
    const std::string title = TextAt(bytes, 4);
    EXPECT_EQ(n[title], number) << title;
    // The song's full path in its stored form.
    const std::string file = TextAt(bytes, 285);
    EXPECT_NE(file.find("\\songs\\song"), std::string::npos) << file;
    EXPECT_EQ(file.substr(file.size() - 4), ".vx3") << file;
    records.push_back(kind + " " + std::to_string(number));
  }
  // Five copies: one for the random song, one for s2 asked by number, and three for the whole
  // list.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].substr(0, 6), "10300 "); // a random song
  EXPECT_EQ(records[1], "10301 " + std::to_string(s2));
  // The three records of the whole list may come in any order, so both sides are sorted before
  // comparing.
  std::vector<std::string> all(records.begin() + 2, records.end());
  std::sort(all.begin(), all.end());
  std::vector<std::string> want = {"10301 " + std::to_string(s1), "10301 " + std::to_string(s2),
                                   "10301 " + std::to_string(s3)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(all, want);
  EXPECT_EQ(std::vector<std::string>(seen.end() - 6, seen.end()),
            (std::vector<std::string>{"list complete", "stopped", "score 88", "stopped", "score 41",
                                      "bye"}));

  // The exchange, line by line.
  std::vector<std::string> log = Normalised(Lines(Path("host.log")));
  // A send may overtake a post made before it: GameStart comes before the
  // records are asked for.
  const auto asked = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("in post SongRecordRequest", 0) == 0;
  });
  std::vector<std::string> head(log.begin(), asked);
  EXPECT_EQ(TakeLines(head, "in post GameStart WM_USER wParam=1025 lParam=0 dwData=0x0 size=0"),
            1u);
  EXPECT_EQ(TakeLines(log, "in post GameStart WM_USER wParam=1025 lParam=0 dwData=0x0 size=0"), 1u);
  const std::string rec = " dwData=0x0 size=0";
  std::vector<std::string> wantLog = {
      "in send GameAllowQuery WM_USER wParam=1036 lParam=0" + rec + " result=1",
      "in send SongCountQuery WM_USER wParam=1031 lParam=FRAME" + rec + " result=3",
      "in send PlayTarget WM_USER wParam=2305 lParam=FRAME" + rec + " result=1",
      "in post SongRecordRequest WM_USER wParam=1026 lParam=FRAME" + rec,
      "out send SongRecordCopy WM_COPYDATA wParam=HOST lParam=0 dwData=0x10300 size=801 result=0",
      "in send SongRecordTarget WM_USER wParam=1033 lParam=FRAME" + rec + " result=1",
      "in post SongRecordByNumber WM_USER wParam=1030 lParam=" + std::to_string(s2) + rec,
      "out send SongRecordCopy WM_COPYDATA wParam=HOST lParam=0 dwData=0x10301 size=801 result=0",
      "in post AllSongRecordsRequest WM_USER wParam=1037 lParam=FRAME" + rec,
  };
  for (int i = 0; i < 3; ++i)
    wantLog.push_back("out send SongRecordCopy WM_COPYDATA wParam=HOST lParam=0 dwData=0x10301 "
                      "size=801 result=0");
  wantLog.push_back("out post SongListComplete WM_USER wParam=5120 lParam=0" + rec);
  // Each played song is asked for, then the host posts the stop notice and only after it the
  // score.
  for (const auto& [song, score] : {std::pair{s2, 88}, std::pair{s3, 41}}) {
    wantLog.push_back("in post PlaySongNumber WM_USER wParam=1029 lParam=" + std::to_string(song) +
                      rec);
    wantLog.push_back("out post PlayStopped WM_USER wParam=258 lParam=0" + rec);
    wantLog.push_back("out post SingScore WM_USER wParam=1537 lParam=" + std::to_string(score) +
                      rec);
  }
  wantLog.push_back("in post GameUnregister WM_USER wParam=2306 lParam=FRAME" + rec);
  wantLog.push_back("in post GameClose WM_USER wParam=1035 lParam=0" + rec);
  // The game sends SongRecordTarget just after its request: the host may
  // answer that send while its own copy to the game waits for the game, so
  // the two may be logged either way round.
  const auto target = std::find(log.begin(), log.end(), wantLog[5]);
  // The bounds are checked before target - 1 and target + 1 are read. Only the order request,
  // target, copy is swapped, into request, copy, target as in wantLog; any other order is left for
  // the comparison to report.
  if (target != log.begin() && target != log.end() && target + 1 != log.end() &&
      *(target - 1) == wantLog[3] && *(target + 1) == wantLog[4])
    std::iter_swap(target, target + 1);
  EXPECT_EQ(log, wantLog);
}

// Songs the game asks for one after another, played in real time, are
// each played whole: the end notices of a song that ran out are never
// taken for the next one's, which would stop it as it starts.
TEST_F(GameCommand, SongsAskedOneAfterAnotherAreEachPlayedWhole) {
  // Four songs, asked for in number order and played without --fast, so each runs in real time.
  std::map<std::string, int> n = Build(4);
  std::string play;
  std::vector<std::string> want;
  for (int i = 1; i <= 4; ++i) {
    want.push_back(std::to_string(n["Song " + std::to_string(i)]));
    play += (play.empty() ? "" : ",") + want.back();
  }
  std::vector<std::string> env = Env(play);
  // The synthesiser's output goes to a file in the test folder.
  env.push_back("VEXO_SYNTH_WAV=" + Path("synth.wav"));
  auto game = Game({"durm12", "--scores", "60"}, env);
  ASSERT_TRUE(game);
  // The time from each song's start to its score, as the lines come.
  std::vector<std::string> scored;
  std::vector<double> plays;
  std::chrono::steady_clock::time_point started{};
  bool closed = false;
  while (auto line = game->ReadLine(60000)) {
    const auto now = std::chrono::steady_clock::now();
    // A "playing " line marks the start of the song that follows; each "song N scored S" line
    // takes N from offset 5 up to the next space and times the play from that start.
    if (line->rfind("playing ", 0) == 0) {
      started = now;
    } else if (line->rfind("song ", 0) == 0 && line->find(" scored ") != std::string::npos) {
      scored.push_back(line->substr(5, line->find(' ', 5) - 5));
      plays.push_back(std::chrono::duration<double, std::milli>(now - started).count());
    } else if (*line == "the game has closed") {
      closed = true;
      break;
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(game->Wait(), 0);
  EXPECT_EQ(scored, want);
  ASSERT_EQ(plays.size(), 4u);
  // A song stopped by a stale end notice would score right after its start, well under the 500 ms
  // each play must last.
  for (double ms : plays)
    EXPECT_GT(ms, 500.0) << "a song stopped as it started";
}

TEST_F(GameCommand, CtrlCClosesTheGameThroughItsPresenceWindow) {
  Build(2);
  auto game = Game({"bolrixa", "--fast", "--log", "-"}, Env({}, true));
  ASSERT_TRUE(game);
  std::vector<std::string> out;
  // Waiting for the list to be complete means the game is set up before Ctrl+C arrives.
  ASSERT_TRUE(ReadUntil(*game, "out post SongListComplete", &out));
  game->Kill(SIGINT);
  EXPECT_TRUE(ReadUntil(*game, "the game has closed", &out));
  // 130 is the usual exit status for an end by SIGINT, 128 plus the signal's number 2.
  EXPECT_EQ(game->Wait(), 130);
  // Each exchange line is cut down to its direction, kind, message name and message, dropping
  // handles that change between runs.
  std::vector<std::string> exchanges;
  for (const std::string& line : out)
    if (line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0)
      exchanges.push_back(line.substr(0, line.find(" wParam")));
  ASSERT_GE(exchanges.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(exchanges.end() - 3, exchanges.end()),
      (std::vector<std::string>{"out post GameClose WM_USER", "in post GameUnregister WM_USER",
                                "in post GameClose WM_USER"}));
  const std::vector<std::string> seen = Lines(Path("game.log"));
  EXPECT_NE(std::find(seen.begin(), seen.end(), "close to presence"), seen.end());
}

TEST_F(GameCommand, TheSongIsScoredFromTheSungFileAsTheScoreCommandScoresIt) {
  // Without the SoundFont the take cannot be rendered, so the test is skipped rather than failed.
  if (access("/usr/share/sounds/sf2/FluidR3_GM.sf2", R_OK) != 0)
    GTEST_SKIP() << "the General MIDI SoundFont is not installed";
  const std::string take = Path("take.wav");
  ASSERT_EQ(Host("play " + kFixtures + "take-in-tune.mid --wav " + take).status, 0);
  const auto scored = Host("score " + take + " " + kFixtures + "score-song.kar");
  ASSERT_EQ(scored.status, 0) << scored.out;
  // The expected score is the number after "score: ", 7 characters long, in the score command's
  // output.
  const size_t at = scored.out.find("score: ");
  ASSERT_NE(at, std::string::npos) << scored.out;
  const int want = std::atoi(scored.out.c_str() + at + 7);
  // One generated song plus the converted one, so the catalogue holds two titles.
  std::map<std::string, int> n = Build(1, kFixtures + "score-song.kar");
  ASSERT_EQ(n.size(), 2u);
  int song = 0;
  for (const auto& [title, number] : n)
    if (title != "Song 1")
      song = number;
  // --scores 3 is also given: the score the test expects is the one scored from the take, not 3.
  auto game = Game({"durm12", "--fast", "--mic", take, "--scores", "3"}, Env(std::to_string(song)));
  ASSERT_TRUE(game);
  std::vector<std::string> out;
  EXPECT_TRUE(ReadUntil(*game, "the game has closed", &out));
  EXPECT_EQ(game->Wait(), 0);
  // The host must print that score and the game must have been sent it.
  EXPECT_NE(std::find(out.begin(), out.end(),
                      "song " + std::to_string(song) + " scored " + std::to_string(want)),
            out.end());
  const std::vector<std::string> seen = Lines(Path("game.log"));
  EXPECT_NE(std::find(seen.begin(), seen.end(), "score " + std::to_string(want)), seen.end());
}

TEST_F(GameCommand, TheRealGameOpensAfterThePermissionAndClosesOnCtrlC) {
  // Durm12 needs twelve songs.
  Build(12);
  std::vector<std::string> env = Env();
  env.erase(
      std::remove_if(env.begin(), env.end(),
                     [](const std::string& e) { return e.rfind("VEXO_GAME_PROGRAM=", 0) == 0; }),
      env.end());
  // The message box log is never written if no box was shown, which the last check relies on.
  env.push_back("VEXO_MESSAGEBOX_LOG=" + Path("boxes.log"));
  auto game = Game({"durm12", "--fast", "--log", "-"}, env);
  ASSERT_TRUE(game);
  std::vector<std::string> out;
  // The new document asks for the song count once the frame stands.
  ASSERT_TRUE(ReadUntil(*game, "in send SongCountQuery", &out));
  game->Kill(SIGINT);
  EXPECT_TRUE(ReadUntil(*game, "the game has closed", &out));
  EXPECT_EQ(game->Wait(), 130);
  std::vector<std::string> exchanges;
  // Lines are cut before " WM_", leaving direction, kind and message name.
  for (const std::string& line : out)
    if (line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0)
      exchanges.push_back(line.substr(0, line.find(" WM_")));
  // A send may overtake a post made before it.
  EXPECT_EQ(TakeLines(exchanges, "in post GameStart"), 1u);
  // The songs asked for, each copied when the host answered before Ctrl+C.
  const size_t asked = TakeLines(exchanges, "in post SongRecordRequest");
  EXPECT_LE(TakeLines(exchanges, "out send SongRecordCopy"), asked);
  EXPECT_EQ(exchanges, (std::vector<std::string>{"in send GameAllowQuery", "in send SongCountQuery",
                                                 "out post GameClose", "in post GameUnregister",
                                                 "in post GameClose"}));
  EXPECT_FALSE(std::ifstream(Path("boxes.log")).good()) << "no message box";
}

// Bolrixa itself, played to a win through the host: the test clicks the
// board and presses OK in the song list as a person would, and the host's
// log of the whole game is the list below.
TEST_F(GameCommand, BolrixaPlayedToAWinLogsEveryExchangeInOrder) {
  // Three songs, so the song list has three items.
  std::map<std::string, int> n = Build(3);
  ASSERT_EQ(n.size(), 3u);
  std::vector<std::string> env = Env();
  env.erase(
      std::remove_if(env.begin(), env.end(),
                     [](const std::string& e) { return e.rfind("VEXO_GAME_PROGRAM=", 0) == 0; }),
      env.end());
  // No at the win: the game closes.
  env.push_back("VEXO_MESSAGEBOX_LOG=" + Path("boxes.log"));
  env.push_back("VEXO_MESSAGEBOX_ANSWER=7");
  // The song list waits for the OK the test posts.
  env.push_back("VEXO_DIALOGS_WAIT=1");
  // Blue takes cell 0 with 50; red fails on it with the same 50; blue takes
  // the centre; red takes cell 0 with one point more; blue takes it back;
  // red fails on a free cell with 0; blue completes the diagonal 0, 4, 8.
  const int cells[] = {0, 0, 4, 0, 0, 8, 8};
  // The same scores as the --scores argument, in turn order; they are matched against the host's
  // output below.
  const int scores[] = {50, 50, 60, 51, 52, 0, 70};
  auto game = Game({"bolrixa", "--fast", "--scores", "50,50,60,51,52,0,70", "--log", "-"}, env);
  ASSERT_TRUE(game);
  std::vector<std::string> out;
  ASSERT_TRUE(ReadUntil(*game, "in send SongCountQuery", &out));
  // Takes the number after "lParam=" up to the next space from a log line.
  auto handleIn = [](const std::string& line) {
    const size_t at = line.find("lParam=");
    return line.substr(at + 7, line.find(' ', at) - at - 7);
  };
  // The last line read is the SongCountQuery, whose lParam is the game's frame.
  const std::string frame = handleIn(out.back());
  // The helper programs reach the game's windows through the same runtime folder as the host.
  const std::string runEnv = "VEXO_RUNTIME_DIR=" + Path("run") + " ";
  for (int turn = 0; turn < 7; ++turn) {
    SCOPED_TRACE(turn);
    // A click counts once the last turn's animation has ended: until the
    // song list opens, click again.
    std::string dialog;
    for (int tries = 0; dialog.empty() && tries < 10; ++tries) {
      const int k = cells[turn];
      // Cell k lies in column k % 3 and row k / 3, on 110-pixel steps from 15 plus 50 into the
      // cell: cell 0 gives 65 65, cell 4 gives 175 175, cell 8 gives 285 285.
      const std::string at =
          std::to_string(15 + k % 3 * 110 + 50) + " " + std::to_string(15 + k / 3 * 110 + 50);
      ASSERT_EQ(systest::RunCommand(runEnv + VEXO_TESTS_DIR "/post_click " + frame +
                                    " VexoDuelBoard " + at)
                    .status,
                0);
      // A click that opens the song list shows up as SongRecordTarget, whose lParam is the list's
      // window; after 3 s without it the click is sent again, at most ten times.
      while (auto line = game->ReadLine(3000)) {
        out.push_back(*line);
        if (line->rfind("in send SongRecordTarget", 0) == 0) {
          dialog = handleIn(*line);
          break;
        }
      }
    }
    ASSERT_FALSE(dialog.empty());
    // The list's first record must be asked for and copied before the OK; the posted command is
    // that OK, and GameRegister ends the turn.
    ASSERT_TRUE(ReadUntil(*game, "in post SongRecordByNumber", &out));
    ASSERT_TRUE(ReadUntil(*game, "out send SongRecordCopy", &out));
    ASSERT_EQ(systest::RunCommand(runEnv + VEXO_TESTS_DIR "/post_command " + dialog + " 1").status,
              0);
    ASSERT_TRUE(ReadUntil(*game, "in post GameRegister", &out));
  }
  ASSERT_TRUE(ReadUntil(*game, "the game has closed", &out));
  EXPECT_EQ(game->Wait(), 0);

  // The first item of the list is played each time.
  const int song = std::min({n["Song 1"], n["Song 2"], n["Song 3"]});
  // The seven scores must appear in turn order; a score out of sequence stops the count short of
  // 7.
  int scored = 0;
  for (const std::string& line : out)
    if (scored < 7 &&
        line == "song " + std::to_string(song) + " scored " + std::to_string(scores[scored]))
      ++scored;
  EXPECT_EQ(scored, 7);

  std::vector<std::string> log;
  // Each turn's song list may be a new window, so every list handle seen is collected and renamed
  // DIALOG.
  std::set<std::string> dialogs;
  for (const std::string& line : out) {
    if (line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0)
      log.push_back(line);
    if (line.rfind("in send SongRecordTarget", 0) == 0)
      dialogs.insert(handleIn(line));
  }
  log = Normalised(log);
  for (std::string& line : log) {
    for (const std::string& d : dialogs)
      line = std::regex_replace(line, std::regex("lParam=" + d + "\\b"), "lParam=DIALOG");
    // The song number is replaced only where a space follows it, so a longer number sharing its
    // digits is left as it is.
    line = std::regex_replace(line, std::regex("lParam=" + std::to_string(song) + " "),
                              "lParam=SONG ");
  }
  EXPECT_EQ(TakeLines(log, "in post GameStart WM_USER wParam=1025 lParam=0 dwData=0x0 size=0"), 1u);
  const std::string rec = " dwData=0x0 size=0";
  const std::string copy =
      "out send SongRecordCopy WM_COPYDATA wParam=HOST lParam=0 dwData=0x10301 size=801 result=0";
  std::vector<std::string> want = {
      "in send GameAllowQuery WM_USER wParam=1036 lParam=0" + rec + " result=1",
      "in send SongCountQuery WM_USER wParam=1031 lParam=FRAME" + rec + " result=3",
      // The first song list loads the whole list.
      "in send SongRecordTarget WM_USER wParam=1033 lParam=DIALOG" + rec + " result=1",
      "in send SongCountQuery WM_USER wParam=1031 lParam=DIALOG" + rec + " result=3",
      "in post AllSongRecordsRequest WM_USER wParam=1037 lParam=DIALOG" + rec,
      copy,
      copy,
      copy,
      "out post SongListComplete WM_USER wParam=5120 lParam=0" + rec,
  };
  for (int turn = 0; turn < 7; ++turn) {
    // The first item's record, then OK.
    for (const std::string& line :
         {"in send SongRecordTarget WM_USER wParam=1033 lParam=DIALOG" + rec + " result=1",
          "in post SongRecordByNumber WM_USER wParam=1030 lParam=SONG" + rec, copy,
          "in send PlayTarget WM_USER wParam=2305 lParam=FRAME" + rec + " result=1",
          "in post PlaySongNumber WM_USER wParam=1029 lParam=SONG" + rec,
          "out post PlayStopped WM_USER wParam=258 lParam=0" + rec,
          "out post SingScore WM_USER wParam=1537 lParam=" + std::to_string(scores[turn]) + rec,
          "in post GameRegister WM_USER wParam=1028 lParam=FRAME" + rec})
      want.push_back(line);
  }
  want.push_back("in post GameUnregister WM_USER wParam=2306 lParam=FRAME" + rec);
  want.push_back("in post GameClose WM_USER wParam=1035 lParam=0" + rec);
  EXPECT_EQ(log, want);

  // Blue's win was asked about once.
  auto bundle = res::Bundle::Load("rZunpar", kBin);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(Lines(Path("boxes.log")),
            (std::vector<std::string>{bundle->String(61206).value_or("?") + "\t52\t" +
                                      bundle->String(61208).value_or("?")}));
}

// Durm12 itself, played to its end through the host: three tiles clicked
// as a person would, each sung below the cut line, so the third bad tile
// ends the game; the top-5 table is left without registering and No ends
// the game. The host's log of the whole game is the list below.
TEST_F(GameCommand, Durm12PlayedToItsEndLogsEveryExchangeInOrder) {
  Build(12);
  std::vector<std::string> env = Env();
  env.erase(
      std::remove_if(env.begin(), env.end(),
                     [](const std::string& e) { return e.rfind("VEXO_GAME_PROGRAM=", 0) == 0; }),
      env.end());
  env.push_back("VEXO_MESSAGEBOX_LOG=" + Path("boxes.log"));
  env.push_back("VEXO_MESSAGEBOX_ANSWER=7");
  const int scores[] = {10, 20, 30};
  // --seed is fixed and the three scores are given in tile order; they are matched against the log
  // below.
  auto game = Game({"durm12", "--fast", "--seed", "1", "--scores", "10,20,30", "--log", "-"}, env);
  ASSERT_TRUE(game);
  std::vector<std::string> out;
  ASSERT_TRUE(ReadUntil(*game, "in send SongCountQuery", &out));
  const size_t at = out.back().find("lParam=");
  const std::string frame = out.back().substr(at + 7, out.back().find(' ', at) - at - 7);
  const std::string runEnv = "VEXO_RUNTIME_DIR=" + Path("run") + " ";
  // Tiles 0 to 2 in the first row: x is 8 + tile * 107 + 50 and y is 160, so tile 0 is clicked at
  // 58 160 and tile 2 at 272 160.
  for (int tile = 0; tile < 3; ++tile) {
    SCOPED_TRACE(tile);
    // No tile is taken before the twelve songs are held: click again until
    // the song is played.
    bool played = false;
    for (int tries = 0; !played && tries < 10; ++tries) {
      const std::string centre =
          std::to_string(8 + tile * 107 + 50) + " " + std::to_string(110 + 50);
      ASSERT_EQ(systest::RunCommand(runEnv + VEXO_TESTS_DIR "/post_click " + frame +
                                    " VexoChallengeBoard " + centre)
                    .status,
                0);
      // A click counts when PlaySongNumber follows within 4 s; otherwise the tile is clicked
      // again, at most ten times.
      while (auto line = game->ReadLine(4000)) {
        out.push_back(*line);
        if (line->rfind("in post PlaySongNumber", 0) == 0) {
          played = true;
          break;
        }
      }
    }
    ASSERT_TRUE(played);
    ASSERT_TRUE(ReadUntil(*game, "in post GameRegister", &out));
  }
  ASSERT_TRUE(ReadUntil(*game, "the game has closed", &out));
  EXPECT_EQ(game->Wait(), 0);

  std::vector<std::string> log;
  for (const std::string& line : out)
    if (line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0)
      log.push_back(line);
  log = Normalised(log);
  // Three different songs are played.
  std::set<std::string> songs;
  // Each played song's number is collected and replaced by SONG, so three different numbers must
  // have been seen.
  for (std::string& line : log) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("^in post PlaySongNumber .* lParam=([0-9]+) "))) {
      songs.insert(m[1]);
      line = std::regex_replace(line, std::regex("lParam=[0-9]+ "), "lParam=SONG ");
    }
  }
  EXPECT_EQ(songs.size(), 3u);
  const std::string rec = " dwData=0x0 size=0";
  EXPECT_EQ(TakeLines(log, "in post GameStart WM_USER wParam=1025 lParam=0" + rec), 1u);
  // The twelve songs, asked for and copied one by one (a duplicate is asked
  // for again) before any is played.
  const std::string ask = "in post SongRecordRequest WM_USER wParam=1026 lParam=FRAME" + rec;
  const std::string copy =
      "out send SongRecordCopy WM_COPYDATA wParam=HOST lParam=0 dwData=0x10300 size=801 result=0";
  std::vector<std::string> want = {
      "in send GameAllowQuery WM_USER wParam=1036 lParam=0" + rec + " result=1",
      "in send SongCountQuery WM_USER wParam=1031 lParam=FRAME" + rec + " result=12"};
  size_t asked = 0;
  // The requests and copies run on from index 2, just after the two opening queries; only requests
  // are counted, so a duplicate asked for again raises the count above twelve.
  for (size_t i = 2; i < log.size() && (log[i] == ask || log[i] == copy); ++i)
    asked += log[i] == ask;
  EXPECT_GE(asked, 12u);
  // The expected log makes each request be followed directly by its copy, without two requests in
  // a row.
  for (size_t i = 0; i < asked; ++i) {
    want.push_back(ask);
    want.push_back(copy);
  }
  for (int tile = 0; tile < 3; ++tile)
    for (const std::string& line :
         {"in send PlayTarget WM_USER wParam=2305 lParam=FRAME" + rec + " result=1",
          "in post PlaySongNumber WM_USER wParam=1029 lParam=SONG" + rec,
          "out post PlayStopped WM_USER wParam=258 lParam=0" + rec,
          "out post SingScore WM_USER wParam=1537 lParam=" + std::to_string(scores[tile]) + rec,
          "in post GameRegister WM_USER wParam=1028 lParam=FRAME" + rec})
      want.push_back(line);
  want.push_back("in post GameUnregister WM_USER wParam=2306 lParam=FRAME" + rec);
  want.push_back("in post GameClose WM_USER wParam=1035 lParam=0" + rec);
  EXPECT_EQ(log, want);

  // The table left without registering asks first; then No to another game.
  auto bundle = res::Bundle::Load("rDurm12", kBin);
  ASSERT_TRUE(bundle);
  const std::string caption = bundle->String(61213).value_or("?");
  EXPECT_EQ(Lines(Path("boxes.log")),
            (std::vector<std::string>{caption + "\t52\t" + bundle->String(61233).value_or("?"),
                                      caption + "\t36\t" + bundle->String(61232).value_or("?")}));
}

TEST_F(GameCommand, WithoutSongsItSaysHowToMakeTheAlbum) {
  const systest::CommandRun run = Host("game durm12 --fast");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("vexo3 album build FOLDER"), std::string::npos) << run.out;
  EXPECT_FALSE(std::ifstream(Path("game.log")).good());
}

} // namespace
