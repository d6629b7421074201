/*
 * Keeps one internet mode's catalogue in sync with its server and its folders. ReadThunk turns the
 * server's index into checked roll URLs and names, Merge matches them against the known rolls by
 * URL, FetchRolls downloads the packed rolls that changed, and Update unpacks them, rebuilds the
 * song entries and writes the mode album before deleting anything. Read reloads rolls and entries
 * from that mode album alone. In mode 2, DownloadSong and RemoveDownloadedSong fetch or delete one
 * song file, flip its type letter's case and set dirty for a later Write. The free helpers at the
 * top keep names that come from the server inside the album and download folders.
 */
#include "album/inetmode.h"

#include "album/albumtext.h"
#include "album/songprobe.h"
#include "platform/sys/atomic_file.h"
#include "platform/sys/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace album {

namespace {

// ReadThunk refuses a roll whose URL is longer than this, because Write later stores that URL as
// the record's folder.
constexpr size_t kMaxStoredFolder = 259; // a sub-album record's folder field
// Upper bound on the whole local path that SongDownloadPath builds.
constexpr size_t kMaxSongPath = 4096;

// stat follows links, so a link to a file counts as present; a directory or a failed stat counts
// as absent.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Used only in mode 2, for base locations and song file names; the copy is unscrambled in place.
std::string Unscrambled(std::string_view text) {
  std::string out(text);
  UnscrambleBytes({reinterpret_cast<uint8_t*>(out.data()), out.size()});
  return out;
}

// Appends the parts of text split at '\\' and '/' to path; false for a part
// that would leave the folder.
bool AppendParts(std::string& path, std::string_view text) {
  // The loop runs once more after a trailing separator, which yields an empty part that is
  // skipped. For example "a\\b/" appends "a/b", and empty text appends nothing and gives true.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\\/", start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view part = text.substr(start, end - start);
    // On refusal some parts may already be appended; each caller then drops the whole path.
    if (part == ".." || part.find(':') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      return false;
    // Empty parts (from "//") and "." add nothing.
    if (!part.empty() && part != ".") {
      // Folders end in '/', so the first part is joined without doubling it.
      if (!path.empty() && path.back() != '/')
        path += '/';
      path += part;
    }
    start = end + 1;
  }
  return true;
}

// ASCII only, with no locale; other bytes pass through unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

} // namespace

char ModeLetter(int mode) {
  switch (mode) {
  case 1: return 'i';
  case 2: return 'j';
  case 3: return 'p';
  default: return 0;
  }
}

std::string ModeAlbumName(int mode) {
  char c = ModeLetter(mode);
  return c ? std::string(1, c) + "Song.alb" : std::string();
}

std::string ModeThunkName(int mode) {
  char c = ModeLetter(mode);
  return c ? std::string(1, c) + "Thunk.alb" : std::string();
}

// In the pattern each '?' stands for one character; packed rolls differ only in their ".alz"
// ending.
std::string ModeRollPattern(int mode, bool packed) {
  char c = ModeLetter(mode);
  return c ? std::string(1, c) + (packed ? "Ro????.alz" : "Ro????.alb") : std::string();
}

// The string_view of length 4 keeps the NUL in the searched set; a bare literal would stop before
// it.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string_view LastUrlComponent(std::string_view url) {
  size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// Used for both names and URLs: "jRo0001.alb" becomes "jRo0001.alz". Empty text stays empty.
std::string PackedName(std::string_view text) {
  std::string out(text);
  if (!out.empty())
    out.back() = 'z';
  return out;
}

std::optional<std::string> SongDownloadPath(const std::string& downloadFolder,
                                            std::string_view baseLocation,
                                            std::string_view fileName) {
  std::string path = downloadFolder;
  size_t folderEnd = path.size();
  // The first character of the base location is dropped before splitting. For folder "/d/", base
  // "\\pop\\x" and file "a.vx3", this step gives "/d/pop/x", and the next gives "/d/pop/x/a.vx3".
  if (!baseLocation.empty() && !AppendParts(path, baseLocation.substr(1)))
    return std::nullopt;
  size_t before = path.size();
  // A file name that adds nothing (empty, ".", only separators) would make the path name a folder,
  // so it is refused.
  if (!AppendParts(path, fileName) || path.size() == before || path.size() == folderEnd ||
      path.size() > kMaxSongPath)
    return std::nullopt;
  return path;
}

std::string SongDownloadUrl(std::string_view server, std::string_view baseLocation,
                            std::string_view fileName) {
  std::string url = std::string(server) + std::string(baseLocation) + "/" + std::string(fileName);
  std::replace(url.begin(), url.end(), '\\', '/');
  return url;
}

std::optional<std::string> NormaliseServerUrl(std::string_view text) {
  constexpr size_t kMaxServerUrl = 260;
  size_t scheme = text.find("://");
  std::string url;
  if (scheme != std::string_view::npos && text.find(':') == scheme) {
    std::string_view name = text.substr(0, scheme);
    bool https = name.size() == 5 && std::equal(name.begin(), name.end(), "https",
                                                [](char a, char b) { return (a | 0x20) == b; });
    url = (https ? "https://" : "http://") + std::string(text.substr(scheme + 3));
  } else {
    url = "http://" + std::string(text);
  }
  // The limit applies after the prefix is added.
  if (url.size() > kMaxServerUrl)
    return std::nullopt;
  return url;
}

std::string ServerUrlWithoutSlash(std::string_view url) {
  if (!url.empty() && url.back() == '/')
    url.remove_suffix(1);
  return std::string(url);
}

ModeCatalogue::ModeCatalogue(int mode, std::string albumFolder, std::string downloadFolder)
    : mode_(mode), albumFolder_(std::move(albumFolder)),
      downloadFolder_(std::move(downloadFolder)) {}

int ModeCatalogue::ReadThunk(const std::string& thunkPath, std::string_view serverUrl,
                             std::vector<ThunkRoll>& out, std::vector<uint32_t>& newSongs) {
  out.clear();
  newSongs.clear();
  std::optional<std::vector<uint8_t>> bytes = ReadAlbumFileBytes(thunkPath);
  // Only an unreadable file sets thunkMissing; a readable but damaged thunk returns 0 with it
  // false.
  thunkMissing = !bytes;
  ThunkFile thunk;
  if (!bytes || ReadThunkFile(*bytes, thunk) != kAlbumRead)
    return 0;
  // Collected apart from out, so a refusal (-1) leaves out and newSongs empty.
  std::vector<ThunkRoll> rolls;
  for (const RollEntry& r : thunk.rolls) {
    std::string url(serverUrl);
    if (url.empty() || url.back() != '/')
      url += '/';
    url += r.name;
    // The roll lands in the album folder under its own name: the name must
    // be a plain file name of the mode's rolls (so that no catalogue,
    // setting or other mode's roll there is replaced), else the whole thunk
    // is refused.
    std::string name(LastUrlComponent(url));
    if (!IsPlainFileName(r.name) || name != r.name || url.size() > kMaxStoredFolder ||
        !sys::MatchesDosPattern(name, ModeRollPattern(mode_, false)))
      return -1;
    rolls.push_back({std::move(url), std::move(name), r.stamp});
  }
  out = std::move(rolls);
  newSongs = std::move(thunk.newSongs);
  return 1;
}

std::vector<uint16_t> ModeCatalogue::Merge(const std::vector<ThunkRoll>& thunkRolls) {
  // Every roll starts marked; only those the thunk names again are unmarked, so an empty thunk
  // marks them all.
  for (ModeRoll& r : rolls)
    r.toDelete = true;
  // Computed once; new rolls take the numbers after it, so rolls 1 and 3 lead to new rolls 4 and
  // 5.
  uint16_t highestNumber = 0;
  for (const ModeRoll& r : rolls)
    highestNumber = std::max(highestNumber, r.number);
  std::vector<uint16_t> updated;
  for (const ThunkRoll& t : thunkRolls) {
    auto known = std::find_if(rolls.begin(), rolls.end(), [&](const ModeRoll& r) {
      return AlbumTextEqual(r.url, t.url);
    });
    if (known != rolls.end()) {
      known->toDelete = false;
      known->thunkStamp = t.stamp;
      // A roll whose album was never read has stamp 0, so it is fetched unless the thunk's stamp
      // is also 0.
      known->downloadNeeded = t.stamp != known->stamp;
      if (known->downloadNeeded)
        updated.push_back(known->number);
      continue;
    }
    // Stops numbering before it would wrap to 0; further new rolls are left out.
    if (highestNumber == UINT16_MAX)
      continue;
    ModeRoll added;
    // The number is taken before the clash test, so a dropped clash still uses it up.
    added.number = ++highestNumber;
    added.url = t.url;
    added.fileName = t.fileName;
    added.thunkStamp = t.stamp;
    added.downloadNeeded = true;
    // Two rolls of one name would share a file: the later one is dropped.
    bool clash = std::any_of(rolls.begin(), rolls.end(), [&](const ModeRoll& r) {
      return !r.toDelete && AlbumTextEqual(r.fileName, added.fileName);
    });
    if (clash)
      continue;
    updated.push_back(added.number);
    rolls.push_back(std::move(added));
  }
  return updated;
}

bool ModeCatalogue::FetchRolls(const RollFetcher& fetch) {
  std::vector<std::string> fetched;
  for (const ModeRoll& r : rolls) {
    if (r.toDelete || !r.downloadNeeded)
      continue;
    // Recorded before fetching, so a partial file left by the failing fetch is removed with the
    // others.
    fetched.push_back(albumFolder_ + PackedName(r.fileName));
    // A missing fetcher fails at the first roll that needs fetching; with no such roll the chain
    // returns true.
    if (!fetch || !fetch(PackedName(r.url), fetched.back())) {
      // What this chain fetched goes, whatever the rolls are named.
      for (const std::string& packed : fetched)
        ::unlink(packed.c_str());
      // Also removes packed files of the mode that this chain did not write.
      DeleteMatchingFiles(albumFolder_, ModeRollPattern(mode_, true));
      return false;
    }
  }
  return true;
}

int ModeCatalogue::UnpackRolls() {
  int unpacked = 0;
  for (const ModeRoll& r : rolls) {
    if (r.toDelete)
      continue;
    std::string packed = albumFolder_ + PackedName(r.fileName);
    std::optional<std::vector<uint8_t>> bytes = ReadAlbumFileBytes(packed);
    std::vector<uint8_t> album;
    // A roll not fetched this time has no packed file and is simply not counted.
    if (bytes && UnpackRoll(*bytes, album) == kAlbumRead &&
        sys::ReplaceFileAtomically(RollPath(r), album))
      ++unpacked;
  }
  return unpacked;
}

bool ModeCatalogue::Update(uint32_t now) {
  // Its count is not needed here; rolls that failed to unpack keep their previous album.
  UnpackRolls();
  std::vector<ModeRoll> kept;
  std::vector<std::string> dropped;
  entries.clear();
  highest = 0;
  // A song number already taken by an earlier roll in list order is skipped, as is number 0.
  std::unordered_set<uint32_t> numbers;
  for (ModeRoll& r : rolls) {
    if (r.toDelete) {
      dropped.push_back(RollPath(r));
      continue;
    }
    std::optional<std::vector<uint8_t>> bytes = ReadAlbumFileBytes(RollPath(r));
    InternetAlbum album;
    if (bytes && ReadInternetAlbum(*bytes, album) == kAlbumRead) {
      r.stamp = album.stamp;
      r.baseLocation = mode_ == 2 ? Unscrambled(album.baseLocation) : album.baseLocation;
      for (size_t i = 0; i < album.records.size(); ++i) {
        const SongRecord& rec = album.records[i];
        if (rec.number == 0 || !numbers.insert(rec.number).second)
          continue;
        SongIndexEntry e;
        e.number = rec.number;
        e.subAlbum = r.number;
        e.titleGroup = -1;
        // The record's index in its roll, counting skipped records too.
        e.position = static_cast<uint32_t>(i);
        e.type = rec.type;
        e.title = FieldText(rec.title);
        std::string name = FieldText(rec.fileName);
        // FieldText is applied again after unscrambling.
        e.fileName = mode_ == 2 ? FieldText(Unscrambled(name)) : name;
        e.singer = FieldText(rec.singer);
        e.songCode = rec.songCode;
        highest = std::max(highest, e.number);
        entries.push_back(std::move(e));
      }
    } else {
      r.stamp = 0; // fetched again at the next update
    }
    // Kept even when unreadable, so its sub-album record stays in the mode album.
    kept.push_back(r);
  }
  rolls = std::move(kept);
  for (ModeRoll& r : rolls)
    r.downloadNeeded = false;
  // Deletion waits for a successful write; on failure the dropped and packed files stay on disk.
  if (!Write(now))
    return false;
  for (const std::string& path : dropped) {
    // A dropped roll whose file name a kept roll also uses keeps its file.
    bool stillUsed = std::any_of(rolls.begin(), rolls.end(),
                                 [&](const ModeRoll& r) { return RollPath(r) == path; });
    if (!stillUsed)
      ::unlink(path.c_str());
  }
  for (const ModeRoll& r : rolls)
    ::unlink((albumFolder_ + PackedName(r.fileName)).c_str());
  DeleteMatchingFiles(albumFolder_, ModeRollPattern(mode_, true));
  return true;
}

bool ModeCatalogue::FollowPresence(SongIndexEntry& e, bool lowerWhenAbsent) const {
  std::optional<std::string> path = SongPath(e);
  // A refused path counts as absent.
  bool present = path && IsRegularFile(*path);
  char before = e.type;
  if (present)
    e.type = Upper(e.type);
  else if (lowerWhenAbsent)
    e.type = Lower(e.type);
  return e.type != before;
}

bool ModeCatalogue::Write(uint32_t now) {
  ModeAlbum album;
  album.writtenAt = now;
  std::unordered_map<uint16_t, uint32_t> counts;
  for (SongIndexEntry& e : entries) {
    if (mode_ == 2)
      FollowPresence(e, false);
    ++counts[e.subAlbum];
  }
  for (const ModeRoll& r : rolls) {
    SubAlbumRecord s;
    s.number = r.number;
    s.albumPath = r.fileName;
    s.folder = r.url;
    // operator[] gives 0 for a roll with no entries.
    s.songCount = counts[r.number];
    album.subAlbums.push_back(std::move(s));
  }
  album.entries = entries;
  album.newSongs = newSongs;
  if (!WriteModeAlbum(ModeAlbumPath(), album))
    return false;
  // On failure writtenAt and dirty keep their old values.
  writtenAt = now;
  dirty = false;
  return true;
}

int ModeCatalogue::Read() {
  // Cleared first, so a missing or damaged mode album leaves an empty catalogue and 0.
  rolls.clear();
  entries.clear();
  newSongs.clear();
  highest = 0;
  dirty = false;
  std::optional<std::vector<uint8_t>> bytes = ReadAlbumFileBytes(ModeAlbumPath());
  ModeAlbum album;
  if (!bytes || ReadModeAlbum(*bytes, album) != kAlbumRead)
    return 0;
  writtenAt = album.writtenAt;
  std::unordered_set<uint16_t> known;
  for (const SubAlbumRecord& s : album.subAlbums) {
    // A record naming a non-plain or foreign file, or repeating a number, is skipped and its file
    // left alone.
    if (!IsPlainFileName(s.albumPath) ||
        !sys::MatchesDosPattern(s.albumPath, ModeRollPattern(mode_, false)) ||
        !known.insert(s.number).second)
      continue; // a roll that is no roll of the mode is not touched
    ModeRoll r;
    r.number = s.number;
    r.url = s.folder;
    r.fileName = s.albumPath;
    std::optional<std::vector<uint8_t>> rollBytes = ReadAlbumFileBytes(RollPath(r));
    InternetAlbum header;
    // The stamp comes from the roll album on disk; a roll without a readable album keeps 0 and is
    // fetched at the next Merge.
    if (rollBytes && ReadInternetAlbum(*rollBytes, header) == kAlbumRead) {
      r.stamp = header.stamp;
      r.baseLocation = mode_ == 2 ? Unscrambled(header.baseLocation) : header.baseLocation;
    }
    rolls.push_back(std::move(r));
  }
  for (SongIndexEntry& e : album.entries) {
    // Entries of skipped sub-albums are dropped, and highest is taken only from the rest.
    if (!known.count(e.subAlbum))
      continue;
    if (mode_ == 2 && FollowPresence(e, true))
      dirty = true;
    highest = std::max(highest, e.number);
    entries.push_back(std::move(e));
  }
  newSongs = std::move(album.newSongs);
  return 1;
}

int ModeCatalogue::DownloadSong(uint32_t number, std::string_view serverUrl,
                                const SongFetcher& fetch) {
  // Only mode 2 and a non-zero number; the entry, its roll and a path that stays in the folder
  // must all exist.
  SongIndexEntry* e = mode_ == 2 && number ? EntryByNumber(number) : nullptr;
  const ModeRoll* roll = e ? RollByNumber(e->subAlbum) : nullptr;
  std::optional<std::string> path = roll ? SongPath(*e) : std::nullopt;
  if (!path || !fetch)
    return 0;
  // Given the song's folder with its trailing '/', taken up to the last '/' of the path.
  if (!EnsureFolderPath(downloadFolder_, path->substr(0, path->rfind('/') + 1)))
    return 0;
  // Fetched beside the song first: an old copy goes only for a real song.
  // The partial file's name is short, as the song's may be as long as a
  // name can be.
  std::string part = path->substr(0, path->rfind('/') + 1) + ".vexo-" +
                     std::to_string(::getpid()) + ".part";
  SongProbe probe;
  // Writing to a file in the song's own folder and then renaming keeps the old copy until the new
  // one probes as a song; rename replaces it in one step. For "/d/pop/a.vx3" and pid 4242 the file
  // is "/d/pop/.vexo-4242.part".
  if (!fetch(SongDownloadUrl(serverUrl, roll->baseLocation, e->fileName), part) ||
      ProbeSongFile(part, probe) != 1 || ::rename(part.c_str(), path->c_str()) != 0) {
    ::unlink(part.c_str());
    return 0;
  }
  e->type = Upper(e->type);
  dirty = true;
  return 1;
}

int ModeCatalogue::RemoveDownloadedSong(uint32_t number) {
  SongIndexEntry* e = mode_ == 2 ? EntryByNumber(number) : nullptr;
  std::optional<std::string> path = e ? SongPath(*e) : std::nullopt;
  if (!path)
    return 0;
  int result = 0;
  // Only an upper-case letter allows the unlink; a lower-case entry with a file present returns 0
  // and keeps its file.
  if (e->type == Upper(e->type) && IsRegularFile(*path))
    result = ::unlink(path->c_str()) == 0 ? 1 : 0;
  // The letter falls only once no file is there; dirty is set either way.
  if (!IsRegularFile(*path))
    e->type = Lower(e->type);
  dirty = true;
  return result;
}

std::optional<std::string> ModeCatalogue::SongPath(const SongIndexEntry& e) const {
  const ModeRoll* r = RollByNumber(e.subAlbum);
  if (!r)
    return std::nullopt;
  return SongDownloadPath(downloadFolder_, r->baseLocation, e.fileName);
}

const ModeRoll* ModeCatalogue::RollByNumber(uint16_t number) const {
  // Linear search; the first roll with the number wins.
  for (const ModeRoll& r : rolls)
    if (r.number == number)
      return &r;
  return nullptr;
}

// The pointer is into entries and is invalidated when Read or Update rebuilds the list.
SongIndexEntry* ModeCatalogue::EntryByNumber(uint32_t number) {
  for (SongIndexEntry& e : entries)
    if (e.number == number)
      return &e;
  return nullptr;
}

} // namespace album
