/*
 * Launches a party game as a separate process and serves its WM_USER requests sent to the host's
 * remote window. Counts and targets are answered at once, song records go back by WM_COPYDATA, and
 * songs to play are queued. GameHost::Run spawns the game and loops over messages, playing queued
 * songs one at a time and posting their scores. The loop ends when the game closes, ends or fails
 * to start, or when Ctrl+C is pressed. RunGameSession first prepares the log, optional offline
 * rendering, a file microphone, the album, the player core and the scorer.
 */
#include "host/game_command.h"

#include "album/songrecord.h"
#include "host/album_session.h"
#include "host/display_command.h"
#include "host/interrupt.h"
#include "host/nyvanta_client.h"
#include "host/remote_window.h"
#include "host/song_render.h"
#include "host/tamblo_client.h"
#include "platform/media/clock.h"
#include "platform/media/mixer.h"
#include "platform/media/wavein.h"
#include "platform/sys/bytes.h"
#include "platform/sys/codepage.h"
#include "platform/sys/instance.h"
#include "platform/sys/library.h"
#include "platform/sys/paths.h"
#include "platform/sys/runtime.h"
#include "platform/sys/spawn.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <unistd.h>

namespace host {
namespace {

// The games' protocol: requests in wParam of WM_USER.
enum : uint32_t {
  kGameAllowQuery = 1036,
  kGameStart = 1025,
  kSongCountQuery = 1031,
  kSongRecordRequest = 1026,
  kSongRecordTarget = 1033,
  kSongRecordByNumber = 1030,
  kAllSongRecordsRequest = 1037,
  kPlayTarget = 2305,
  kPlaySongNumber = 1029,
  kGameRegister = 1028,
  kGameUnregister = 2306,
  kGameClose = 1035,
  // To the game.
  kPlayStopped = 258,
  kSingScore = 1537,
  kSongListComplete = 5120,
};
// Record copy kinds: the random kind answers SongRecordRequest, and the listed kind answers
// by-number and whole-list requests.
constexpr uintptr_t kRandomRecordKind = 0x10300;
constexpr uintptr_t kListedRecordKind = 0x10301;
// The same text serves as the single-instance claim and as the title of the presence window that
// GameGone and Run look for.
constexpr const char* kGameClaim = "VelmorithGame";
constexpr const char* kPresenceTitle = "VelmorithGame";
constexpr const char* kDisplayFrameClass = "VEXO3LYRIC";
// Upper bound in milliseconds for each send to the game or to the display, so no receiver can hold
// the host longer than this.
constexpr uint32_t kSendTimeoutMs = 5000;
// A game that has not asked for its permission by then did not start.
constexpr auto kStartWait = std::chrono::seconds(20);
// How long a game asked to close may take to go.
constexpr auto kCloseWait = std::chrono::seconds(5);
// The slice lengths make the loops re-check the interrupt and state flags at least this often,
// even when no message arrives.
constexpr uint32_t kSliceMs = 100;
constexpr uint32_t kRealTimeSliceMs = 250;
constexpr uint32_t kDisplayLinkWaitMs = 3000;
constexpr uint32_t kScorePeriodMs = 200;

// Prints the reason to stderr and returns exit code 1, so callers can return its result directly.
int Fail(const std::string& text) {
  std::fprintf(stderr, "vexo3: %s\n", text.c_str());
  return 1;
}

// The names serve only the exchange log; unknown codes are still logged, as 'unknown'.
const char* RequestName(uint32_t code) {
  switch (code) {
  case kGameAllowQuery: return "GameAllowQuery";
  case kGameStart: return "GameStart";
  case kSongCountQuery: return "SongCountQuery";
  case kSongRecordRequest: return "SongRecordRequest";
  case kSongRecordTarget: return "SongRecordTarget";
  case kSongRecordByNumber: return "SongRecordByNumber";
  case kAllSongRecordsRequest: return "AllSongRecordsRequest";
  case kPlayTarget: return "PlayTarget";
  case kPlaySongNumber: return "PlaySongNumber";
  case kGameRegister: return "GameRegister";
  case kGameUnregister: return "GameUnregister";
  case kGameClose: return "GameClose";
  default: return "unknown";
  }
}

// kGameClose appears here too because the host also posts it to the game when Ctrl+C asks it to
// close.
const char* ReplyName(uint32_t code) {
  switch (code) {
  case kPlayStopped: return "PlayStopped";
  case kSingScore: return "SingScore";
  case kSongListComplete: return "SongListComplete";
  case kGameClose: return "GameClose";
  default: return "unknown";
  }
}

// Accepts only a whole base-10 number within [low, high]. An empty text, '12a', an overflowing
// value, or 101 against a 0..100 range all give nullopt.
std::optional<long long> ParseInteger(std::string_view text, long long low, long long high) {
  const std::string s(text);
  if (s.empty())
    return std::nullopt;
  // errno is cleared first because strtoll sets it on overflow but never resets it.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high)
    return std::nullopt;
  return v;
}

// One line per message between the host and the game: direction, sent or
// posted, the request's name, message, wParam, lParam, the copy's kind and
// size, and for sends the answer.
class ExchangeLog {
public:
  // An empty path means no log and still succeeds; '-' writes to stdout, which is not closed
  // afterwards.
  bool Open(const std::string& path, std::string* error) {
    if (path.empty())
      return true;
    if (path == "-") {
      file_ = stdout;
      return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    if (!file_)
      *error = "cannot write " + path + ": " + std::strerror(errno);
    // Only a file opened here is closed by the destructor.
    owned_ = file_ != nullptr;
    return file_ != nullptr;
  }
  ~ExchangeLog() {
    if (owned_)
      std::fclose(file_);
  }
  void Line(const char* direction, const char* how, const char* name, const char* message,
            uintptr_t wParam, intptr_t lParam, uintptr_t kind, uint32_t size,
            std::optional<win::LResult> result = std::nullopt) {
    if (!file_)
      return;
    std::fprintf(file_, "%s %s %s %s wParam=%ju lParam=%jd dwData=0x%jx size=%u", direction, how,
                 name, message, static_cast<uintmax_t>(wParam), static_cast<intmax_t>(lParam),
                 static_cast<uintmax_t>(kind), size);
    if (result)
      std::fprintf(file_, " result=%jd", static_cast<intmax_t>(*result));
    std::fprintf(file_, "\n");
    // Each line is flushed so the log can be read while the session runs.
    std::fflush(file_);
  }

private:
  FILE* file_ = nullptr;
  bool owned_ = false;
};

class GameHost {
public:
  // With a seed, RandomRecord draws from the album's list using this generator, so runs repeat;
  // without a seed, the album picks.
  GameHost(const GameOptions& o, RemoteWindows& windows, const Tondo32Exports& album,
           const TambloExports& player, NyvantaClient* scorer, RenderSetup* render,
           media::WavMicrophone* mic, ExchangeLog& log)
      : o_(o), windows_(windows), a_(album), t_(player), scorer_(scorer), render_(render),
        mic_(mic), log_(log) {
    if (o.seed)
      random_.seed(*o.seed);
  }

  int Run(const std::string& program);

private:
  win::LResult Request(uint32_t code, win::LParam lParam);
  // The album's record of a song number (zeros when there is none).
  std::vector<uint8_t> RecordOf(int32_t number) const {
    std::vector<uint8_t> record(album::kSongRecordSize, 0);
    // Numbers below 1 are never passed to the album. They, like numbers the album lacks, give an
    // all-zero game record.
    if (number < 1 || !a_.GetSongDataBySongNum(number, record.data()))
      return GameRecord(nullptr);
    return GameRecord(record.data());
  }
  std::vector<uint8_t> RandomRecord() {
    if (!o_.seed) {
      std::vector<uint8_t> record(album::kSongRecordSize, 0);
      return a_.GetRandomSong(record.data()) ? GameRecord(record.data()) : GameRecord(nullptr);
    }
    const std::vector<int32_t> numbers = AllNumbers();
    if (numbers.empty())
      return GameRecord(nullptr);
    // For the numbers {5, 9, 12}, the draw picks an index from 0 to 2, and RecordOf fetches that
    // song.
    std::uniform_int_distribution<size_t> pick(0, numbers.size() - 1);
    return RecordOf(numbers[pick(random_)]);
  }
  // The numbers of the songs the album shows now, in its order.
  std::vector<int32_t> AllNumbers() const {
    // A negative count becomes 0. There is one int32 slot per song, so 10 songs give a capacity of
    // 40 bytes below.
    std::vector<int32_t> numbers(static_cast<size_t>(std::max(a_.GetTotalNumOfSong(), 0)));
    // The list's capacity is given in bytes; 1 when it was filled.
    if (numbers.empty() ||
        a_.GetTotalSongList(numbers.data(), static_cast<int32_t>(numbers.size() * 4)) != 1)
      numbers.clear();
    return numbers;
  }
  void SendRecord(win::Hwnd to, uintptr_t kind, const std::vector<uint8_t>& record) {
    // Blocks for up to kSendTimeoutMs and names the remote window as the sender; a timeout or
    // failure is logged as -1.
    const std::optional<win::LResult> result = win::SendCopyDataTimeout(
        to, windows_.Remote(), kind, record.data(), static_cast<uint32_t>(record.size()),
        kSendTimeoutMs);
    log_.Line("out", "send", "SongRecordCopy", "WM_COPYDATA", windows_.Remote(), 0, kind,
              static_cast<uint32_t>(record.size()), result.value_or(-1));
  }
  void Post(win::Hwnd to, uint32_t code, win::LParam lParam) {
    // Posts do not wait, so their log line carries no result.
    win::PostMessage(to, win::WM_USER, code, lParam);
    log_.Line("out", "post", ReplyName(code), "WM_USER", code, lParam, 0, 0);
  }
  // Plays a song the game asked for and gives it the score.
  void PlayAndScore(int32_t number);
  // The score of a song played; nullopt when the singing score gave none.
  std::optional<int32_t> PlaySong(int32_t number, const std::string& path, const std::string& title);
  int32_t OtherScore() {
    // The --scores values are used in turn and repeat: with 80,90 the songs get 80, 90, 80 and so
    // on.
    if (!o_.scores.empty())
      return o_.scores[nextScore_++ % o_.scores.size()];
    // The notice about the fallback score is printed only once per session.
    if (!fallbackTold_) {
      fallbackTold_ = true;
      std::printf("no sung score and no --scores: every song scores %d\n", kFallbackScore);
    }
    return kFallbackScore;
  }
  // The game's claim is free again once it was taken: the game has ended.
  bool GameGone() const {
    // A game that was never allowed, or whose presence window still exists, is never counted as
    // gone.
    if (!allowed_ || win::FindWindow(std::nullopt, kPresenceTitle) != 0)
      return false;
    return sys::InstanceGuard::TryAcquire(kGameClaim).has_value();
  }

  const GameOptions& o_;
  RemoteWindows& windows_;
  const Tondo32Exports& a_;
  const TambloExports& t_;
  NyvantaClient* scorer_;
  RenderSetup* render_;
  media::WavMicrophone* mic_;
  ExchangeLog& log_;
  std::mt19937_64 random_;
  // The window named by SongRecordTarget, which receives the by-number copies; 0 until the game
  // sets it.
  win::Hwnd recordTarget_ = 0;
  // The window named by PlayTarget; PlayAndScore posts there only once it is set.
  win::Hwnd playTarget_ = 0;
  // Songs asked for by PlaySongNumber, played in order by Run outside the message handler.
  std::deque<int32_t> toPlay_;
  size_t nextScore_ = 0;
  bool fallbackTold_ = false;
  // Set by GameAllowQuery; GameGone, the start wait and the close wait all depend on it.
  bool allowed_ = false;
  // Set by GameClose, and ends Run's loop at its next check.
  bool closed_ = false;
};

win::LResult GameHost::Request(uint32_t code, win::LParam lParam) {
  // A send from the game's process is answered while its sender waits.
  const bool sent = win::CurrentMessageReceiveTimeMs() != 0;
  std::optional<win::LResult> answer;
  auto answered = [&](win::LResult result) {
    answer = result;
    return result;
  };
  win::LResult result = 0;
  // First pass: answers that need no work are fixed before logging, so the log line carries the
  // answer the sender gets.
  switch (code) {
  case kGameAllowQuery:
    allowed_ = true;
    result = answered(1);
    break;
  case kSongCountQuery:
    result = answered(std::max(a_.GetTotalNumOfSong(), 0));
    break;
  case kSongRecordTarget:
    recordTarget_ = static_cast<win::Hwnd>(lParam);
    result = answered(1);
    break;
  case kPlayTarget:
    playTarget_ = static_cast<win::Hwnd>(lParam);
    result = answered(1);
    break;
  default:
    // A sent request without an answer of its own gets 0; a posted request has no answer to log.
    if (sent)
      answer = 0;
    break;
  }
  log_.Line("in", sent ? "send" : "post", RequestName(code), "WM_USER", code, lParam, 0, 0,
            answer);
  // Second pass: work that sends or posts to the game runs after the incoming line is logged, so
  // the log shows the request before its replies.
  switch (code) {
  case kSongRecordRequest:
    // A random record goes to the window in lParam, while by-number records go to the window that
    // SongRecordTarget named earlier.
    SendRecord(static_cast<win::Hwnd>(lParam), kRandomRecordKind, RandomRecord());
    break;
  case kSongRecordByNumber:
    SendRecord(recordTarget_, kListedRecordKind, RecordOf(static_cast<int32_t>(lParam)));
    break;
  case kAllSongRecordsRequest: {
    const auto to = static_cast<win::Hwnd>(lParam);
    // Each listed song is copied one at a time, then SongListComplete is posted to mark the end of
    // the list.
    for (int32_t number : AllNumbers())
      SendRecord(to, kListedRecordKind, RecordOf(number));
    Post(to, kSongListComplete, 0);
    break;
  }
  case kPlaySongNumber:
    // The song is only queued here. Run plays it after this handler has returned, so a send from
    // the game is not held for the whole song.
    toPlay_.push_back(static_cast<int32_t>(lParam));
    break;
  case kGameClose:
    closed_ = true;
    break;
  default:
    break;
  }
  return result;
}

std::optional<int32_t> GameHost::PlaySong(int32_t number, const std::string& path,
                                          const std::string& title) {
  if (!t_.LoadFile(path.c_str(), kKindByExtension)) {
    std::printf("song %d \"%s\": the player core cannot read %s\n", number, title.c_str(),
                path.c_str());
    return std::nullopt;
  }
  RemoteWindow& state = windows_.State();
  t_.TitleTransmit(windows_.Remote());
  // Cleared before Play, so end or stop notices left over from the previous song cannot end this
  // one at once.
  state.ended = state.stopped = false;
  TimerClockSetup timers;
  // The timer clock runs only when rendering offline with a scorer; below, it is moved to the
  // elapsed time after each rendered block.
  if (render_ && scorer_)
    timers.Begin();
  const uint32_t startMs = media::NowMs();
  // The file microphone starts counting from the same moment as the song.
  if (mic_)
    mic_->SetStart(startMs);
  // An interrupt before the start also closes the file, but prints nothing.
  if (interrupted.load() || !t_.Play()) {
    t_.CloseFile();
    if (!interrupted.load())
      std::printf("song %d \"%s\" cannot be played\n", number, title.c_str());
    return std::nullopt;
  }
  std::printf("playing %d \"%s\"\n", number, title.c_str());
  std::fflush(stdout);
  bool scoring = false;
  uint32_t bridge = 0;
  if (scorer_) {
    scorer_->ClearRuns();
    scorer_->Exports().EnableScoring(1);
    // Scoring counts as started only when StartScoring returns non-zero; otherwise the song still
    // plays, unscored.
    scoring = scorer_->Exports().StartScoring() != 0;
    if (!scoring)
      std::printf("the song is not scored: %s\n", scorer_->LastError().c_str());
    else if (render_)
      // The render loop stops at each of the controller's ticks.
      bridge = media::Time().SetPeriodicEvent(kScorePeriodMs, 1, [] {});
  }
  if (render_) {
    // Offline path: each Step renders a block. After it, the timers move to the milliseconds
    // elapsed since startMs, and pending messages run.
    while (!interrupted.load() && t_.GetcMidiPlayFlag() && render_->Step()) {
      timers.MoveTo(media::NowMs() - startMs);
      win::ProcessPendingMessages();
    }
    if (bridge)
      media::Time().KillEvent(bridge);
    // A block captured before the end is analysed once it has come in.
    while (!interrupted.load() && scoring && scorer_->Counters().recording && render_->Step()) {
    }
  } else {
    // Real-time path: waits in 250 ms slices until a stop or end notice, an interrupt, or the core
    // reporting that it no longer plays.
    while (!interrupted.load()) {
      win::RunMessageLoopUntil([&] { return interrupted.load() || state.stopped || state.ended; },
                               kRealTimeSliceMs);
      if (state.stopped || state.ended || !t_.GetcMidiPlayFlag())
        break;
    }
    AwaitEndNotices(state, [] { return interrupted.load(); });
  }
  std::optional<int32_t> score;
  if (scoring) {
    // Messages are drained before and after TerminateScoring, so the scorer's notices are handled
    // before the report is read.
    win::ProcessPendingMessages();
    scorer_->Exports().TerminateScoring();
    win::ProcessPendingMessages();
    score = scorer_->Report().score;
  }
  // Stop, the leftover notices and CloseFile follow scoring, so each song leaves the core idle for
  // the next.
  t_.Stop();
  TakeLeftNotices();
  t_.CloseFile();
  // An interrupted song reports no score, and PlayAndScore then sends nothing for it.
  return interrupted.load() ? std::nullopt : score;
}

void GameHost::PlayAndScore(int32_t number) {
  std::vector<uint8_t> record(album::kSongRecordSize, 0);
  std::optional<int32_t> score;
  // A number the album does not hold is reported and then scored by OtherScore, like an unscored
  // song.
  if (number < 1 || !a_.GetSongDataBySongNum(number, record.data())) {
    std::printf("the game asked for song %d, which the album does not hold\n", number);
  } else {
    album::SongRecord r;
    sys::ByteReader in(record.data(), record.size());
    album::ReadSongRecord(in, r);
    const std::string stored = album::FieldText(r.fileName);
    // The stored file name is resolved where possible and otherwise used as stored; the title is
    // converted to UTF-8 for printing.
    const std::string path = sys::ResolveStoredPath(stored).value_or(stored);
    score = PlaySong(number, path, sys::ToUtf8(album::FieldText(r.title)));
  }
  if (interrupted.load())
    return;
  // A singing score is clamped to 0..100, so 104 becomes 100; without a singing score, the
  // --scores list or the fallback applies.
  const int32_t sung = score ? std::clamp(*score, 0, 100) : OtherScore();
  std::printf("song %d scored %d\n", number, sung);
  std::fflush(stdout);
  if (playTarget_) {
    // PlayStopped is posted before SingScore, both to the window that PlayTarget named.
    Post(playTarget_, kPlayStopped, 0);
    Post(playTarget_, kSingScore, sung);
  }
  // A running lyric display also gets the score, by a send bounded by kSendTimeoutMs.
  if (const win::Hwnd display = win::FindWindow(kDisplayFrameClass, std::nullopt))
    win::SendMessageTimeout(display, win::WM_USER, kSingScore, sung, kSendTimeoutMs);
}

int GameHost::Run(const std::string& program) {
  // The handler captures this, so it is cleared again before Run returns.
  windows_.State().request = [this](uint32_t code, win::LParam lParam) {
    return Request(code, lParam);
  };
  // Registers the remote window so the player's progress and stop messages reach it while the game
  // runs.
  t_.RegisterProgMsg(windows_.Remote());
  t_.RegisterStopMsg(windows_.Remote());
  InterruptGuard interrupt;
  int result = 0;
  std::string error;
  if (!sys::SpawnDetached({program}, &error)) {
    result = Fail("the game cannot be started: " + error);
  } else {
    std::printf("%s started (%d songs); Ctrl+C ends the game\n", o_.program.c_str(),
                a_.GetTotalNumOfSong());
    std::fflush(stdout);
    const auto began = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> askedToClose;
    while (true) {
      win::RunMessageLoopUntil(
          [&] {
            // Wakes on close or on a queued song. After Ctrl+C it wakes once to ask the game to
            // close; from then on, only a close or the slice ends the wait.
            return closed_ || (interrupted.load() ? !askedToClose : !toPlay_.empty());
          },
          kSliceMs);
      // A game that has gone may have said goodbye just before.
      const bool gone = GameGone();
      if (gone)
        win::ProcessPendingMessages();
      // A close request is checked before the other ends, so a game that said goodbye is reported
      // as closed.
      if (closed_) {
        std::printf("the game has closed\n");
        break;
      }
      // On the first pass after Ctrl+C, GameClose is posted once to the presence window, if one
      // exists.
      if (interrupted.load() && !askedToClose) {
        askedToClose = std::chrono::steady_clock::now();
        const win::Hwnd presence = win::FindWindow(std::nullopt, kPresenceTitle);
        if (presence)
          Post(presence, kGameClose, 0);
      }
      // A game that never got permission is not waited for; otherwise it has kCloseWait, 5
      // seconds, to go.
      if (askedToClose && (!allowed_ || std::chrono::steady_clock::now() - *askedToClose > kCloseWait)) {
        std::printf("the game did not close; the host ends\n");
        break;
      }
      if (gone) {
        std::printf("the game has ended\n");
        break;
      }
      // A game that has not sent GameAllowQuery within 20 seconds of launch counts as not started,
      // giving exit code 1.
      if (!allowed_ && std::chrono::steady_clock::now() - began > kStartWait) {
        result = Fail("the game did not start");
        break;
      }
      // Only one song is played per turn, so the close and interrupt checks run between songs.
      if (!toPlay_.empty() && !interrupted.load()) {
        const int32_t number = toPlay_.front();
        toPlay_.pop_front();
        PlayAndScore(number);
      }
    }
    // 130 is the shell's code for an end by SIGINT (128 + 2); it is used unless an earlier failure
    // set a code of its own.
    if (interrupted.load() && result == 0)
      result = 130;
  }
  std::fflush(stdout);
  // Unregistering and clearing the handler stop later messages from reaching this host once Run
  // has returned.
  t_.UnregisterProgMsg(windows_.Remote());
  t_.UnregisterStopMsg(windows_.Remote());
  windows_.State().request = nullptr;
  return result;
}

// The program of the game: beside this one, or the one the tests name.
std::string GameProgram(const std::string& name) {
  // A non-empty VEXO_GAME_PROGRAM overrides the program folder; an empty one is ignored.
  const char* other = std::getenv("VEXO_GAME_PROGRAM");
  if (other && *other)
    return other;
  return sys::ProgramFolder() + "/" + name;
}

} // namespace

// The game record is kGameRecordSize bytes: the album record's kSongRecordSize bytes are copied to
// the front, and the rest stays zero. A nullptr gives all zeros.
std::vector<uint8_t> GameRecord(const void* songRecord) {
  std::vector<uint8_t> record(kGameRecordSize, 0);
  if (songRecord)
    std::memcpy(record.data(), songRecord, album::kSongRecordSize);
  return record;
}

std::optional<GameOptions> ParseGameArguments(std::span<char*> args, std::string* error) {
  GameOptions o;
  if (args.empty()) {
    *error = "which game? durm12 or bolrixa";
    return std::nullopt;
  }
  // The game name must come first; it selects the file name of the program to launch.
  const std::string_view game = args[0];
  if (game == "durm12")
    o.program = "Durm12";
  else if (game == "bolrixa")
    o.program = "Bolrixa";
  else {
    *error = "there is no game '" + std::string(game) + "' (durm12 or bolrixa)";
    return std::nullopt;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Takes the next argument and moves i past it; returns nullptr when there is none.
    auto value = [&]() -> const char* { return i + 1 < args.size() ? args[++i] : nullptr; };
    if (a == "--fast") {
      o.fast = true;
    } else if (a == "--no-display") {
      o.display = false;
    } else if (a == "--mic" || a == "--log") {
      const char* v = value();
      if (!v || !*v) {
        *error = a == "--mic" ? "--mic needs a WAV file" : "--log needs a file name (- for the output)";
        return std::nullopt;
      }
      (a == "--mic" ? o.mic : o.log) = v;
    } else if (a == "--seed") {
      const char* v = value();
      const auto n = v ? ParseInteger(v, 0, LLONG_MAX) : std::nullopt;
      if (!n) {
        *error = "--seed takes a number of 0 or more";
        return std::nullopt;
      }
      o.seed = static_cast<uint64_t>(*n);
    } else if (a == "--scores") {
      const char* v = value();
      // A missing value leaves the list empty, which then fails below.
      std::string_view list = v ? v : "";
      o.scores.clear();
      while (!list.empty()) {
        // Splits the list at commas, so '80,90' gives [80, 90]. An empty piece, as in '80,,90',
        // fails ParseInteger and clears the list.
        const size_t comma = list.find(',');
        const auto n = ParseInteger(list.substr(0, comma), 0, 100);
        if (!n) {
          o.scores.clear();
          break;
        }
        o.scores.push_back(static_cast<int32_t>(*n));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        // A trailing comma, as in '80,', also clears the list, so it is rejected.
        if (comma != std::string_view::npos && list.empty())
          o.scores.clear();
      }
      if (o.scores.empty()) {
        *error = "--scores takes scores from 0 to 100 separated by commas";
        return std::nullopt;
      }
    } else {
      *error = "unknown option '" + std::string(a) + "'";
      return std::nullopt;
    }
  }
  return o;
}

int RunGameSession(const GameOptions& o) {
  const std::string program = GameProgram(o.program);
  // The game program must exist and be executable before any other setup.
  if (access(program.c_str(), X_OK) != 0)
    return Fail("the game " + program + " is missing; build the project (scripts/build)");
  // Refuses to start when the claim cannot be taken, that is, while another game holds it.
  if (!sys::InstanceGuard::TryAcquire(kGameClaim))
    return Fail("another party game is running");
  std::string error;
  ExchangeLog log;
  if (!log.Open(o.log, &error))
    return Fail(error);
  // The session's rendering is made first, so that it is given back after
  // the player core has ended.
  RenderSetup render;
  // The process id keeps two sessions from sharing one render file.
  const std::string renderWav = sys::RuntimeDir() + "/game-" + std::to_string(getpid()) + ".wav";
  // Removes the render WAV on every return path. The path is empty when not rendering, and the
  // error_code overload keeps the removal from throwing.
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } renderFile{o.fast ? renderWav : std::string()};
  if (o.fast && !render.Begin(renderWav, &error))
    return Fail(error);
  std::shared_ptr<media::WavMicrophone> mic;
  if (!o.mic.empty()) {
    mic = media::WavMicrophone::FromFile(o.mic, &error);
    if (!mic)
      return Fail(o.mic + ": " + error);
    // The WAV file becomes the only sound input and the mixers are emptied, so the input count
    // checked below is not zero.
    media::WaveIn().UseDevices({mic});
    media::Mixers().UseDevices({});
  }

  AlbumSession session;
  if (!session.Start())
    return 1;
  RemoteWindows& windows = session.Windows();
  const Tondo32Exports& a = session.T();
  // Load runs before the song count is read, since the count needs a filled album.
  session.Load();
  if (a.GetTotalNumOfSong() <= 0)
    return Fail("the album holds no songs; make it with 'vexo3 album build FOLDER'");

  const std::string folder = sys::ProgramFolder();
  auto player = TambloClient::Start(folder, &error);
  if (!player)
    return Fail(error);
  // The singing score listens to a sound input device; without one the
  // scores come from the command line.
  std::string why = "there is no sound input device (--mic FILE.wav gives one)";
  std::unique_ptr<NyvantaClient> scorer;
  // The scorer is started only when an input device exists; why keeps the reason whenever there is
  // no scorer.
  if (media::WaveIn().Count() > 0)
    scorer = NyvantaClient::Start(folder, &why);
  // The player is initialised with the scorer's module, and the scorer afterwards with the
  // player's.
  if (!player->Init(windows.Frame(), windows.Remote(), &error, scorer ? scorer->Module() : nullptr))
    return Fail(error);
  // A scorer that fails to initialise is dropped, and the game goes on with command-line or
  // fallback scores.
  if (scorer && !scorer->Init(player->Module(), windows.Frame(), &why))
    scorer.reset();
  if (!scorer)
    std::printf("songs are not sung into the singing score: %s\n", why.c_str());
  const TambloExports& t = player->Exports();
  if (o.fast) {
    // Fast mode plays through the built-in synthesizer, which is found and set as the default MIDI
    // output.
    const int synth = FindSynth(t);
    auto info = synth >= 0 ? DescribeDevice(t, synth) : std::nullopt;
    if (!info)
      return Fail("the built-in synthesizer is not available");
    t.SetDefaultMidiOutDevice(info->name.c_str(), info->productId);
  } else if (o.display) {
    // A display that cannot start only produces a warning. When it does start and the core exports
    // GetLyricWnd, the host waits up to 3 seconds for the lyric window link.
    if (!StartDisplayIfNotRunning(&error))
      std::fprintf(stderr, "vexo3: playing without the lyric display: %s\n", error.c_str());
    else if (t.GetLyricWnd)
      win::RunMessageLoopUntil([&] { return t.GetLyricWnd() != 0; }, kDisplayLinkWaitMs);
  }

  // Rendering is handed over only in fast mode, which selects PlaySong's offline loop.
  GameHost host(o, windows, a, t, scorer.get(), o.fast ? &render : nullptr, mic.get(), log);
  const int result = host.Run(program);
  // The scorer goes before the player it was initialised with.
  scorer.reset();
  player.reset();
  return result;
}

int GameCommand(std::span<char*> args) {
  std::string error;
  auto options = ParseGameArguments(args, &error);
  if (!options) {
    std::fprintf(stderr,
                 "vexo3: %s\nusage: vexo3 game durm12|bolrixa [--mic FILE.wav] [--scores "
                 "S,S,...] [--seed N] [--fast] [--no-display] [--log FILE|-]\n",
                 error.c_str());
    return 2;
  }
  return RunGameSession(*options);
}

} // namespace host
