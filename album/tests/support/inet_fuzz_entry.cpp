// The fuzzing step of the internet album modes: a server's index and rolls,
// and the songs it serves, taken from the input and run through the whole
// catalogue work in a scratch album folder.
//
// Input: one byte (the mode, 1 + b % 3), then pieces, each a u16 length and
// its bytes. The first piece is an index file; every later transfer (a roll,
// then a song) takes the next piece, and fails once they run out. After the
// songs, pieces left begin another round with the next index over the
// catalogue the first one left.
#include "album/tests/support/album_fuzz_entry.h"

#include "album/inetmode.h"
#include "album/songprobe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unistd.h>

namespace album::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A scratch root of the process, emptied before each input; in memory when
// the system has a memory file system, as the catalogue syncs what it writes.
class Scratch {
public:
  Scratch() {
    char shm[] = "/dev/shm/vexo-inet-fuzz-XXXXXX", tmp[] = "/tmp/vexo-inet-fuzz-XXXXXX";
    if (mkdtemp(shm))
      root_ = shm;
    else if (mkdtemp(tmp))
      root_ = tmp;
  }
  ~Scratch() {
    std::error_code ec;
    if (!root_.empty())
      fs::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }
  void Empty() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_, ec))
      fs::remove_all(e.path(), ec);
  }

private:
  std::string root_;
};

std::optional<Bytes> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PutBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Every file and folder under root, relative, with the bytes of the files.
std::map<std::string, std::optional<Bytes>> Tree(const std::string& root) {
  std::map<std::string, std::optional<Bytes>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_regular_file() ? FileBytes(it->path().string()) : std::nullopt;
  }
  return out;
}

bool Inside(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0 || path.size() == folder.size())
    return false;
  // No part may climb out of the folder.
  const std::string rest = "/" + path.substr(folder.size()) + "/";
  return rest.find("/../") == std::string::npos && rest.find("/./") == std::string::npos;
}

struct Pieces {
  std::vector<std::string_view> items;
  size_t next = 0;
  std::optional<std::string_view> Take() {
    if (next >= items.size())
      return std::nullopt;
    return items[next++];
  }
};

Pieces Split(const uint8_t* data, size_t size) {
  Pieces p;
  size_t at = 0;
  while (at + 2 <= size && p.items.size() < 64) {
    size_t length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    length = std::min(length, size - at);
    p.items.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  return p;
}

// The catalogue in memory is one that a mode album could hold.
std::string CheckCatalogue(const ModeCatalogue& cat) {
  std::set<uint32_t> numbers;
  uint32_t highest = 0;
  for (const SongIndexEntry& e : cat.entries) {
    if (!cat.RollByNumber(e.subAlbum))
      return "an entry of a roll the catalogue does not hold";
    if (e.number == 0 || !numbers.insert(e.number).second)
      return "a song number held twice or zero";
    highest = std::max(highest, e.number);
  }
  if (highest != cat.highest)
    return "the highest number is not the entries' highest";
  for (const ModeRoll& r : cat.rolls)
    if (!IsPlainFileName(r.fileName))
      return "a roll album outside the album folder";
  return {};
}

} // namespace

std::string CheckInternetModeInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (scratch.Root().empty() || size < 1)
    return {};
  scratch.Empty();
  const int mode = 1 + data[0] % 3;
  const std::string album = scratch.Root() + "/Album/", download = scratch.Root() + "/Download/";
  fs::create_directories(album);
  Pieces pieces = Split(data + 1, size - 1);
  const std::string thunkPath = album + ModeThunkName(mode);

  std::string fault;
  ModeCatalogue cat(mode, album, download);
  for (int round = 0; round < 3 && fault.empty(); ++round) {
    std::optional<std::string_view> thunk = pieces.Take();
    if (!thunk)
      break;
    PutBytes(thunkPath, *thunk);
    std::vector<ModeCatalogue::ThunkRoll> rolls;
    std::vector<uint32_t> newSongs;
    const int read = cat.ReadThunk(thunkPath, "http://srv/vx", rolls, newSongs);
    if (read < -1 || read > 1)
      return "index: result out of range";
    if (read != 1 && !rolls.empty())
      return "index: rolls handed out for a refused index";
    for (const ModeCatalogue::ThunkRoll& r : rolls)
      if (!IsPlainFileName(r.fileName))
        return "index: a roll named outside the album folder";
    if (read != 1)
      continue;

    cat.newSongs = newSongs;
    cat.Merge(rolls);
    const auto before = Tree(album);
    const bool fetched = cat.FetchRolls([&](const std::string& url, const std::string& file) {
      if (fault.empty() &&
          (!Inside(file, album) || file.find('/', album.size()) != std::string::npos))
        fault = "fetch: a roll fetched outside the album folder";
      std::optional<std::string_view> bytes = pieces.Take();
      (void)url;
      return bytes && PutBytes(file, *bytes);
    });
    if (!fault.empty())
      return fault;
    if (!fetched) {
      // The chain stopped: the catalogue on disk is as it was.
      if (Tree(album) != before)
        return "fetch: a failed chain changed the album folder";
      cat.Read();
      continue;
    }
    if (!cat.Update(1700000000u + static_cast<uint32_t>(round)))
      continue;
    std::string c = CheckCatalogue(cat);
    if (!c.empty())
      return "update: " + c;
    ModeCatalogue again(mode, album, download);
    if (again.Read() != 1)
      return "update: the written mode album does not read";
    if (again.entries.size() != cat.entries.size() || again.rolls.size() != cat.rolls.size())
      return "update: the mode album read back differs";
    for (size_t i = 0; i < cat.entries.size(); ++i)
      if (again.entries[i].number != cat.entries[i].number ||
          again.entries[i].fileName != cat.entries[i].fileName)
        return "update: an entry read back differs";
    c = CheckCatalogue(again);
    if (!c.empty())
      return "read: " + c;

    // Songs of mode 2 fetched from the next pieces, then removed again.
    for (size_t i = 0; mode == 2 && i < std::min<size_t>(cat.entries.size(), 3); ++i) {
      const uint32_t number = cat.entries[i].number;
      std::optional<std::string> path = cat.SongPath(cat.entries[i]);
      const std::optional<Bytes> old = path ? FileBytes(*path) : std::nullopt;
      std::optional<std::string_view> served;
      const int got = cat.DownloadSong(number, "http://srv",
                                       [&](const std::string& url, const std::string& file) {
                                         (void)url;
                                         if (!Inside(file, download) && fault.empty())
                                           fault = "song: fetched outside the download folder";
                                         served = pieces.Take();
                                         return served && PutBytes(file, *served);
                                       });
      if (!fault.empty())
        return fault;
      if (got == 1) {
        SongProbe probe;
        if (!path || !served || FileBytes(*path) != Bytes(served->begin(), served->end()) ||
            ProbeSongFile(*path, probe) != 1)
          return "song: taken without a whole song at its place";
        const char type = cat.EntryByNumber(number)->type;
        if (type >= 'a' && type <= 'z')
          return "song: taken without an upper-case letter";
      } else if (got != 0) {
        return "song: result out of range";
      } else if (path && FileBytes(*path) != old) {
        return "song: a refused song changed the old copy";
      }
      std::error_code ec;
      for (const auto& f : fs::directory_iterator(
               path ? fs::path(*path).parent_path() : fs::path(download), ec))
        if (f.path().filename().string().rfind(".vexo-", 0) == 0)
          return "song: a partial file left behind";
      if (cat.RemoveDownloadedSong(number) == 1 && path && fs::exists(*path))
        return "song: removed but still there";
    }
  }
  if (!fault.empty())
    return fault;
  // Nothing lies outside the two folders, and the album folder is flat.
  for (const auto& [rel, bytes] : Tree(scratch.Root())) {
    if (rel != "Album" && rel != "Download" && rel.rfind("Album/", 0) != 0 &&
        rel.rfind("Download/", 0) != 0)
      return "a file outside the album and download folders: " + rel;
    if (rel.rfind("Album/", 0) == 0 && rel.find('/', 6) != std::string::npos)
      return "a folder made in the album folder: " + rel;
  }
  return {};
}

} // namespace album::testing
