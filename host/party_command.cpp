/*
 * Runs a karaoke party. Songs are reserved in the album library's queue from the command line, a
 * saved queue or typed lines, and the player core plays them one at a time from the queue's head
 * until the input ends with the queue empty, q is typed or an interrupt comes. The library's
 * reserve notice only sets a flag; QueueChanged then saves the queue to a file and sends its list
 * to the lyric display. Play runs the message loop in short slices and reads typed commands
 * between them. The queue's text form lets --resume take a party up again, and RunParty starts the
 * album session, the player core and the display or its logger before handing over to Party.
 */
#include "host/party_command.h"

#include "album/reserve.h"
#include "album/songrecord.h"
#include "host/album_client.h"
#include "host/album_session.h"
#include "host/display_command.h"
#include "host/display_log.h"
#include "host/interrupt.h"
#include "host/remote_window.h"
#include "host/tamblo_client.h"
#include "host/window_app.h"
#include "platform/sys/atomic_file.h"
#include "platform/sys/bytes.h"
#include "platform/sys/codepage.h"
#include "platform/sys/paths.h"
#include "platform/sys/runtime.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QApplication>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace host {
namespace {

constexpr const char* kDisplayFrameClass = "VEXO3LYRIC";
constexpr uintptr_t kReserveListCopy = 0x10600;
constexpr uintptr_t kNextSongCopy = 0x10601;
constexpr uint32_t kSendTimeoutMs = 3000;
constexpr uint32_t kDisplayLinkWaitMs = 3000;
constexpr uint32_t kSliceMs = 100;
// A reservation's head is its 4-byte number followed by its title field. ReserveListFromBlock
// requires this to equal the display list's entry size.
constexpr size_t kHeadBytes = 4 + album::kReservationTitleSize; // number and title
constexpr const char kQueueMagic[] = "vexo3 party queue";
constexpr const char kQueueFile[] = "party.queue";

constexpr const char kHelp[] =
    "type a song number and Enter to reserve it, /TEXT to find songs, x N to unreserve, s to "
    "skip, m for the album manager, q to quit\n";

int Fail(const std::string& text) {
  std::fprintf(stderr, "vexo3: %s\n", text.c_str());
  return 1;
}

int32_t I32At(const uint8_t* at) {
  sys::ByteReader in(at, 4);
  return static_cast<int32_t>(in.U32LE().value_or(0));
}

// Accepts only a whole base-10 number within int32 range. "12" gives 12, while "12a", "" and
// "3000000000" give nullopt; leading blanks and a sign are let through by strtoll.
std::optional<int32_t> ParseNumber(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const std::string s(text);
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
    return std::nullopt;
  return static_cast<int32_t>(v);
}

// The song taken from the queue's head, copied out of the library's record.
struct Taken {
  int32_t number = 0;
  std::string title; // code-page bytes
  std::string path;  // stored form
};

// Copies the fields of reservation 1, the queue's head: the number at offset 0, the title after it
// and the path after the entry head. Gives nullopt when there is no head.
std::optional<Taken> TakeHead(const Tondo32Exports& t) {
  const auto* r = static_cast<const uint8_t*>(t.GetReservedSong(1));
  if (!r)
    return std::nullopt;
  Taken song;
  song.number = I32At(r);
  song.title = album::FieldText(
      std::span<const char>(reinterpret_cast<const char*>(r + 4), album::kReservationTitleSize));
  song.path = album::FieldText(
      std::span<const char>(reinterpret_cast<const char*>(r + album::kReservationEntryHead),
                            album::kReservationPathSize));
  return song;
}

// Lines typed on standard input, read without waiting.
class Terminal {
public:
  // True when a whole line (or a last one cut by the end of the input) is
  // waiting. An input that has ended wakes no one: a party fed from a file
  // or /dev/null waits for its songs without spinning.
  bool Ready() {
    Fill();
    return buffer_.find('\n') != std::string::npos || (!open_ && !buffer_.empty());
  }
  // Gives the next line without its newline or a trailing carriage return. A last line that has no
  // newline comes out only once the input has closed.
  std::optional<std::string> Line() {
    Fill();
    const size_t end = buffer_.find('\n');
    if (end == std::string::npos) {
      if (open_ || buffer_.empty())
        return std::nullopt;
      std::string last = std::move(buffer_);
      buffer_.clear();
      return last;
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    return line;
  }
  bool Open() const { return open_; }

private:
  // Reads all input that is available now without blocking, since poll waits 0 ms. A read of 0
  // bytes or a failed read marks the input closed, except EINTR, which leaves the rest for the
  // next call.
  void Fill() {
    while (open_) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      // A hang-up or error also counts as readable, so that the read below can see the end.
      if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
        return;
      char chunk[4096];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR)
        return;
      if (n <= 0) {
        open_ = false;
        return;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  std::string buffer_;
  bool open_ = true;
};

class Party {
public:
  Party(const PartyOptions& o, RemoteWindows& windows, const Tondo32Exports& album,
        const TambloExports& player, bool displayStarted)
      : o_(o), windows_(windows), a_(album), t_(player), displayStarted_(displayStarted) {}

  int Run();

private:
  // Registered as the library's reserve notice with this Party as self. It only marks the queue to
  // be retold at the next QueueChanged.
  static void Notice(int32_t, int32_t, int32_t, void* self) {
    static_cast<Party*>(self)->changed_ = true;
  }
  win::Hwnd Display() const {
    // The display is looked up by class on each call, so a display started or closed later is
    // found. With display off, nothing is sent.
    return o_.display ? win::FindWindow(kDisplayFrameClass, std::nullopt) : 0;
  }
  void Send(uintptr_t kind, const std::vector<uint8_t>& record) {
    if (const win::Hwnd display = Display())
      win::SendCopyDataTimeout(display, 0, kind, record.data(),
                               static_cast<uint32_t>(record.size()), kSendTimeoutMs);
  }
  // When the queue changed since it was last told: the saved queue
  // replaced (the song playing first), then the display's list sent.
  void QueueChanged() {
    if (!changed_)
      return;
    changed_ = false;
    // The block is freed only after both copies are taken from it. A null block gives an empty
    // list and nothing to free.
    const void* block = a_.GetReservedSongBlock();
    const std::vector<uint8_t> record = ReserveListFromBlock(block);
    std::vector<QueuedSong> songs = SongsOfBlock(block);
    if (block)
      a_.FreeReservedSongBlock();
    // The playing song goes first in the saved queue, so a resumed party plays it again.
    if (playing_)
      songs.insert(songs.begin(), *playing_);
    if (songs != saved_)
      SaveQueue(songs);
    if (record != shown_) {
      Send(kReserveListCopy, record);
      shown_ = record;
    }
  }
  void SaveQueue(const std::vector<QueuedSong>& songs) {
    saved_ = songs;
    const std::string path = PartyQueuePath();
    bool saved = true;
    // An empty queue is saved by removing the file. A failure to remove or replace it is reported
    // once per party.
    if (songs.empty()) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      saved = !ec;
    } else {
      saved = sys::ReplaceFileAtomically(path, PartyQueueText(songs));
    }
    if (!saved && !saveFailTold_) {
      saveFailTold_ = true;
      std::fprintf(stderr, "vexo3: the queue cannot be saved in %s\n", path.c_str());
    }
    std::string line = "queue:";
    for (const QueuedSong& song : songs)
      line += " " + std::to_string(song.number);
    // Told at once: the line stands for a change already saved.
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  void AnnounceNext() {
    const auto* block = static_cast<const uint8_t*>(a_.GetReservedSongBlock());
    if (!block)
      return;
    // The block starts with its count, so the first entry's number is at offset 4 and its title at
    // offset 8.
    const int32_t number = I32At(block + 4);
    const std::string title = album::FieldText(std::span<const char>(
        reinterpret_cast<const char*>(block + 8), album::kReservationTitleSize));
    a_.FreeReservedSongBlock();
    Send(kNextSongCopy, NextSongRecord(number, sys::ToUtf8(title), sys::kDefaultCodePage));
    std::printf("next: %d %s\n", number, sys::ToUtf8(title).c_str());
  }
  void Reserve(int32_t number) {
    // Whether the song was added is judged by the reserved count. A count that did not grow is
    // told as no such song.
    const int before = a_.GetNumOfReservedSong();
    a_.AddSongReserve1(number);
    if (a_.GetNumOfReservedSong() == before)
      std::printf("no song %d\n", number);
    else
      std::printf("reserved %d (%d queued)\n", number, a_.GetNumOfReservedSong());
  }
  void Find(const std::string& text);
  void OpenManager();
  // The manager replaced the whole queue: the display is told the list
  // again, even when it reads the same.
  void ManagerNotice(uintptr_t kind) {
    if (kind != kReserveReplacedKind)
      return;
    std::printf("the album manager replaced the queue\n");
    changed_ = true;
    // Clearing shown_ makes QueueChanged send the list even when it equals the last one sent.
    shown_.clear();
  }
  // One typed line; false when it asks to quit.
  bool Command(const std::string& line);
  void Commands() {
    // Every waiting line is run before the queue is retold once. A q stops the reading of any
    // further lines.
    while (auto line = terminal_.Line()) {
      if (!Command(*line)) {
        quit_ = true;
        break;
      }
    }
    QueueChanged();
    std::fflush(stdout);
  }
  // Plays one song to its end, a skip or a quit; false when it cannot be
  // played.
  bool Play(const Taken& song);

  // A display started for the party links itself to the player core; the
  // party waits for it (within a bound) so that it sees the first queue.
  void AwaitDisplay() {
    if (!displayStarted_ || !t_.GetLyricWnd)
      return;
    // Waits until the core reports a lyric window, an interrupt comes or 3 s pass. The warning is
    // left out when the wait ended by an interrupt.
    if (!win::RunMessageLoopUntil([&] { return interrupted.load() || t_.GetLyricWnd() != 0; },
                                  kDisplayLinkWaitMs) &&
        !interrupted.load())
      std::fprintf(stderr, "vexo3: the lyric display did not link itself; playing without it\n");
  }
  void Resume();

  const PartyOptions& o_;
  RemoteWindows& windows_;
  const Tondo32Exports& a_;
  const TambloExports& t_;
  const bool displayStarted_;
  Terminal terminal_;
  std::optional<QueuedSong> playing_;
  std::vector<QueuedSong> saved_;      // the queue as last saved
  std::vector<uint8_t> shown_;         // the list the display last got
  bool changed_ = false;
  bool quit_ = false;
  bool skip_ = false;
  bool saveFailTold_ = false;
};

// Reads the whole saved file; a missing, unreadable or malformed file leaves the queue as it is.
// Numbered songs go through Reserve, so an unknown number is told. Numbers below 1 are added again
// from their saved title and path.
void Party::Resume() {
  std::ifstream in(PartyQueuePath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto songs = in ? ParsePartyQueue(text.str()) : std::nullopt;
  if (!songs) {
    std::printf("there is no saved queue to resume\n");
    return;
  }
  for (const QueuedSong& song : *songs) {
    if (song.number >= 1)
      Reserve(song.number);
    else
      a_.AddSongReserve(song.number, song.title.c_str(), song.path.c_str());
  }
  std::printf("resumed %zu songs\n", songs->size());
}

void Party::Find(const std::string& text) {
  // Each step refills one song record's buffer, and the query runs until a step returns 0. Only
  // steps returning 1 whose bytes parse as a record are listed.
  std::vector<uint8_t> bytes(album::kSongRecordSize);
  int found = 0;
  // The typed UTF-8 text is turned into the library's code page, and characters it cannot map are
  // lost.
  if (a_.OpenQueryByTitleSinger(sys::FromUtf8Lossy(text).c_str(), 0)) {
    for (int32_t step; (step = a_.GetQueryByTitleSinger(bytes.data())) != 0;) {
      album::SongRecord r;
      sys::ByteReader in(bytes.data(), bytes.size());
      if (step != 1 || !album::ReadSongRecord(in, r))
        continue;
      std::printf("%u\t%s\t%s\n", r.number, sys::ToUtf8(album::FieldText(r.title)).c_str(),
                  sys::ToUtf8(album::FieldText(r.singer)).c_str());
      ++found;
    }
    a_.CloseQueryByTitleSinger();
  }
  std::printf("%d found\n", found);
}

void Party::OpenManager() {
  // The manager needs the Qt application, which RunParty makes only where there is a screen.
  if (!QCoreApplication::instance()) {
    std::printf("no screen to show the album manager on (DISPLAY is not set)\n");
    return;
  }
  if (const win::Hwnd manager = a_.Tondo32Manager1(windows_.Remote()))
    std::printf("album manager open: window %u\n", manager);
  else if (a_.IsTondo32ManagerVisible())
    std::printf("the album manager is open already\n");
  else
    std::printf("the album manager cannot be opened\n");
}

bool Party::Command(const std::string& raw) {
  std::string line = raw;
  // Surrounding spaces and tabs are cut. An all-blank line becomes empty, because
  // find_first_not_of gives npos and the whole string is erased.
  line.erase(0, line.find_first_not_of(" \t"));
  line.erase(line.find_last_not_of(" \t") + 1);
  if (line.empty())
    return true;
  if (line == "q")
    return false;
  if (line == "s") {
    skip_ = true;
    return true;
  }
  if (line == "m") {
    OpenManager();
    return true;
  }
  if (line[0] == '/') {
    Find(line.substr(1));
    return true;
  }
  // x must be followed by a blank and more text, so "x 5" unreserves song 5. "x abc" falls through
  // to the number check and then to unknown command.
  if (line.size() > 2 && line[0] == 'x' && (line[1] == ' ' || line[1] == '\t')) {
    const std::string rest = line.substr(line.find_first_not_of(" \t", 1));
    if (const auto n = ParseNumber(rest)) {
      std::printf(a_.RemoveReservedSong(*n) ? "unreserved %d\n" : "%d is not reserved\n", *n);
      return true;
    }
  }
  if (const auto n = ParseNumber(line)) {
    Reserve(*n);
    return true;
  }
  std::printf("unknown command: %s\n%s", line.c_str(), kHelp);
  return true;
}

bool Party::Play(const Taken& song) {
  // A stored path that cannot be resolved is tried as it stands.
  const std::string path = sys::ResolveStoredPath(song.path).value_or(song.path);
  const std::string shown = sys::ToUtf8(song.title);
  if (!t_.LoadFile(path.c_str(), kKindByExtension)) {
    std::printf("song %d \"%s\": the player core cannot read %s\n", song.number, shown.c_str(),
                path.c_str());
    return false;
  }
  RemoteWindow& state = windows_.State();
  t_.TitleTransmit(windows_.Remote());
  // The flags are cleared before playing, so an end or stop left from an earlier song is not taken
  // for this one's.
  state.ended = state.stopped = false;
  skip_ = false;
  // An interrupt that came during loading stops the song before it starts, and the file is closed
  // either way.
  if (interrupted.load() || !t_.Play()) {
    t_.CloseFile();
    if (!interrupted.load())
      std::printf("song %d \"%s\" cannot be played\n", song.number, shown.c_str());
    return false;
  }
  std::printf("playing %d \"%s\"\n", song.number, shown.c_str());
  std::fflush(stdout);
  // Each slice lasts at most 100 ms, or until the song stops or ends or a line is waiting. Typed
  // commands then run, and the loop leaves when the core no longer reports playing.
  while (!interrupted.load() && !quit_ && !skip_) {
    win::RunMessageLoopUntil(
        [&] { return interrupted.load() || state.stopped || state.ended || terminal_.Ready(); },
        kSliceMs);
    Commands();
    if (state.stopped || state.ended || !t_.GetcMidiPlayFlag())
      break;
  }
  // Waits for the core's end notices, cut short by a skip, a quit or an interrupt.
  AwaitEndNotices(state, [&] { return skip_ || quit_ || interrupted.load(); });
  // All notes off and the devices closed, then the song goes.
  t_.Stop();
  TakeLeftNotices();
  t_.CloseFile();
  // A quit prints nothing here, because Run tells how the party ended.
  if (interrupted.load())
    std::printf("stopped\n");
  else if (skip_)
    std::printf("skipped %d\n", song.number);
  else if (!quit_)
    std::printf("ended %d\n", song.number);
  std::fflush(stdout);
  return true;
}

int Party::Run() {
  // The notices are set first, so that reservations made below can reach changed_.
  a_.SetReserveNotice(Notice, this);
  windows_.State().albumNotice = [this](uintptr_t kind, win::Hwnd) { ManagerNotice(kind); };
  t_.RegisterProgMsg(windows_.Remote());
  t_.RegisterStopMsg(windows_.Remote());
  InterruptGuard interrupt;
  AwaitDisplay();
  std::printf("%d songs; %s", a_.GetTotalNumOfSong(), kHelp);
  std::error_code ec;
  // Without --resume, an existing saved queue is only mentioned. It stays on disk until a
  // QueueChanged finds a different queue and replaces it.
  if (o_.resume)
    Resume();
  else if (std::filesystem::exists(PartyQueuePath(), ec))
    std::printf("a queue of an earlier party is saved ('vexo3 party --resume' takes it up); the "
                "first change here replaces it\n");
  for (int32_t n : o_.numbers)
    Reserve(n);
  QueueChanged();
  std::fflush(stdout);
  bool waiting = false;
  while (!interrupted.load() && !quit_) {
    std::optional<Taken> song = TakeHead(a_);
    // With the queue empty, the party ends only when the input has closed. Otherwise it waits for
    // a typed line, telling the empty queue once per wait.
    if (!song) {
      if (!terminal_.Open())
        break;
      if (!waiting)
        std::printf("the queue is empty: type a song number\n");
      std::fflush(stdout);
      waiting = true;
      win::RunMessageLoopUntil([&] { return interrupted.load() || terminal_.Ready(); }, kSliceMs);
      Commands();
      continue;
    }
    waiting = false;
    // playing_ keeps the head in the saved queue while it plays.
    playing_ = QueuedSong{song->number, song->title, song->path};
    QueueChanged();
    const bool played = Play(*song);
    // A song that ran out, was skipped or could not be played leaves the
    // queue; one stopped by Ctrl+C or "q" stays at its head.
    if (!interrupted.load() && !quit_) {
      playing_.reset();
      changed_ = true;
      QueueChanged();
      if (played)
        AnnounceNext();
    }
  }
  t_.UnregisterProgMsg(windows_.Remote());
  t_.UnregisterStopMsg(windows_.Remote());
  a_.SetReserveNotice(nullptr, nullptr);
  windows_.State().albumNotice = nullptr;
  const bool stopped = interrupted.load();
  if (playing_ || a_.GetNumOfReservedSong() > 0)
    std::printf("the queue is saved: 'vexo3 party --resume' takes it up again\n");
  std::printf(stopped ? "the party was stopped\n" : "the party is over\n");
  std::fflush(stdout);
  return stopped ? 130 : 0;
}

} // namespace

// Builds the display's fixed list of kReserveEntries slots, each holding an entry's head bytes,
// with slots past the queue's count left zero. The block holds a count, then entries made of an
// entry head followed by a path whose length is capped at the path field's size. With a count of
// 2, for example, the third slot onward stays zero, and entries beyond kReserveEntries are
// dropped.
std::vector<uint8_t> ReserveListFromBlock(const void* block) {
  std::vector<uint8_t> record(kReserveEntries * kReserveEntrySize, 0);
  static_assert(kHeadBytes == kReserveEntrySize);
  const auto* at = static_cast<const uint8_t*>(block);
  if (!at)
    return record;
  const int32_t count = I32At(at);
  at += 4;
  for (int32_t i = 0; i < count && static_cast<size_t>(i) < kReserveEntries; ++i) {
    std::memcpy(record.data() + static_cast<size_t>(i) * kReserveEntrySize, at, kHeadBytes);
    // The path's length after the head, bounded by the stored path's size.
    const uint32_t length =
        std::min<uint32_t>(static_cast<uint32_t>(I32At(at + kHeadBytes)), album::kReservationPathSize);
    at += album::kReservationEntryHead + length;
  }
  return record;
}

// Walks the same layout as ReserveListFromBlock but keeps every entry, each path cut to its capped
// stored length.
std::vector<QueuedSong> SongsOfBlock(const void* block) {
  std::vector<QueuedSong> songs;
  const auto* at = static_cast<const uint8_t*>(block);
  if (!at)
    return songs;
  const int32_t count = I32At(at);
  at += 4;
  for (int32_t i = 0; i < count; ++i) {
    QueuedSong song;
    song.number = I32At(at);
    song.title = album::FieldText(
        std::span<const char>(reinterpret_cast<const char*>(at + 4), album::kReservationTitleSize));
    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(I32At(at + kHeadBytes)),
                                               album::kReservationPathSize);
    song.path = album::FieldText(std::span<const char>(
        reinterpret_cast<const char*>(at + album::kReservationEntryHead), length));
    songs.push_back(std::move(song));
    at += album::kReservationEntryHead + length;
  }
  return songs;
}

namespace {

// Writes the bytes as lowercase hex, and an empty input as "-" so that a field is never blank in a
// queue line. "AB" gives "4142".
std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Reverses Hex: it accepts only pairs of lowercase hex digits. "-" gives an empty string, and an
// empty or odd-length text gives nullopt.
std::optional<std::string> Unhex(std::string_view text) {
  if (text == "-")
    return std::string();
  if (text.empty() || text.size() % 2 != 0)
    return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (char c : text.substr(i, 2)) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0)
        return std::nullopt;
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
  }
  return out;
}

} // namespace

// Writes one line per song after the magic line: "S 12" for a numbered song, and "F -3 TITLEHEX
// PATHHEX" for others, whose title and path are needed to add them again.
std::string PartyQueueText(const std::vector<QueuedSong>& songs) {
  std::string text = std::string(kQueueMagic) + "\n";
  for (const QueuedSong& song : songs) {
    if (song.number >= 1)
      text += "S " + std::to_string(song.number) + "\n";
    else
      text += "F " + std::to_string(song.number) + " " + Hex(song.title) + " " + Hex(song.path) +
              "\n";
  }
  return text;
}

std::optional<std::vector<QueuedSong>> ParsePartyQueue(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  if (!std::getline(in, line) || line != kQueueMagic)
    return std::nullopt;
  std::vector<QueuedSong> songs;
  // Every line whole, ended by its newline: a cut file is no queue.
  if (text.empty() || text.back() != '\n')
    return std::nullopt;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, number, title, path, rest;
    fields >> kind >> number;
    const auto n = ParseNumber(number);
    if (!n)
      return std::nullopt;
    QueuedSong song;
    song.number = *n;
    // An S line must have a number of at least 1 and nothing after it. Any other line must be a
    // complete F line with a number below 1.
    if (kind == "S" && *n >= 1 && !(fields >> rest)) {
      songs.push_back(song);
      continue;
    }
    if (kind != "F" || *n >= 1 || !(fields >> title >> path) || (fields >> rest))
      return std::nullopt;
    auto t = Unhex(title), p = Unhex(path);
    // The title and path must leave room in the library's fixed fields, so a length equal to the
    // field's size is refused.
    if (!t || !p || t->size() >= album::kReservationTitleSize ||
        p->size() >= album::kReservationPathSize)
      return std::nullopt;
    song.title = std::move(*t);
    song.path = std::move(*p);
    songs.push_back(std::move(song));
  }
  return songs;
}

std::string PartyQueuePath() {
  return AlbumFolder() + kQueueFile;
}

std::optional<PartyOptions> ParsePartyArguments(std::span<char*> args, std::string* error) {
  PartyOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--no-display") {
      o.display = false;
    } else if (a == "--resume") {
      o.resume = true;
    } else if (a == "--display-log") {
      // An empty next argument is refused just like a missing one.
      if (i + 1 >= args.size() || !*args[i + 1]) {
        *error = "--display-log needs a file name";
        return std::nullopt;
      }
      o.displayLog = args[++i];
    } else if (a == "--device") {
      const auto n = i + 1 < args.size() ? ParseNumber(args[++i]) : std::nullopt;
      // The device number must be 0 to 32767.
      if (!n || *n < 0 || *n > INT16_MAX) {
        *error = "--device takes a device number (see 'vexo3 devices')";
        return std::nullopt;
      }
      o.device = *n;
    } else if (const auto n = ParseNumber(a)) {
      o.numbers.push_back(*n);
    } else {
      *error = a.size() > 1 && a[0] == '-' ? "unknown option '" + std::string(a) + "'"
                                           : "'" + std::string(a) + "' is not a song number";
      return std::nullopt;
    }
  }
  return o;
}

int RunParty(const PartyOptions& o) {
  // The album manager's Qt application, where there is a screen for it:
  // made before the album library starts, whose windows would otherwise
  // never reach the screen, and still there when the library's end closes
  // an open manager.
  std::unique_ptr<QApplication> app;
  if (HasScreen())
    app = MakeApplication();
  AlbumSession session;
  const std::string folder = o.folder.empty() ? sys::ProgramFolder() : o.folder;
  if (!session.Start(folder))
    return 1;
  RemoteWindows& windows = session.Windows();
  const Tondo32Exports& a = session.T();
  // A failed album load is fatal only when there is no sub-album either.
  if (session.Load() != 1 && a.GetNumOfSubAlb() == 0)
    return Fail("no song catalogue (make one with 'vexo3 album build DIR')");
  std::string error;
  auto player = TambloClient::Start(folder, &error);
  if (!player || !player->Init(windows.Frame(), windows.Remote(), &error))
    return Fail(error);
  const TambloExports& t = player->Exports();
  if (o.device >= 0) {
    auto info = DescribeDevice(t, o.device);
    if (!info)
      return Fail("there is no MIDI output device " + std::to_string(o.device) +
                  " (see 'vexo3 devices')");
    t.SetDefaultMidiOutDevice(info->name.c_str(), info->productId);
  }
  // The tests' stand-in takes the display's window class, so that the party
  // finds it as it finds the display.
  std::unique_ptr<DisplayLogger> logger;
  bool displayStarted = false;
  if (!o.displayLog.empty()) {
    logger = DisplayLogger::Start(o.displayLog, &error, kDisplayFrameClass);
    if (!logger)
      return Fail(error);
    displayStarted = true;
  } else if (o.display) {
    displayStarted = StartDisplayIfNotRunning(&error);
    if (!displayStarted)
      std::fprintf(stderr, "vexo3: the party goes on without the lyric display: %s\n",
                   error.c_str());
  }
  PartyOptions options = o;
  // A display logger counts as a display, so the party sends to it.
  options.display = o.display || logger;
  Party party(options, windows, a, t, displayStarted);
  const int result = party.Run();
  if (logger)
    logger->Finish([] { win::RunMessageLoopUntil([] { return false; }, 5); });
  // The player core is released before the session and the Qt application, which go when the
  // function returns.
  player.reset();
  return result;
}

int PartyCommand(std::span<char*> args) {
  std::string error;
  auto options = ParsePartyArguments(args, &error);
  if (!options) {
    std::fprintf(stderr, "vexo3: %s\nusage: vexo3 party [NUMBER...] [--resume] [--no-display] [--device N]\n",
                 error.c_str());
    return 2;
  }
  return RunParty(*options);
}

} // namespace host
