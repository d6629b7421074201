/*
 * Reads, edits and writes the user's named song lists, and carries them through a catalogue
 * rebuild. Load reads the file through LoadBytes, which clears the store and refills lists_ in
 * directory order with ids 0, 1, 2 and so on. The editing calls change lists_ and set modified_,
 * and Save writes Encode's bytes through an atomic file only when modified_ is set. Before a
 * rebuild, MakePathLists records each song's path, title and code along with the highest song
 * number; after it, Renumber maps those records to the new numbers, drops them and saves. A file
 * that failed to load is renamed aside before the next write replaces it.
 */
#include "album/myalbum.h"

#include "album/albumdatabase.h"
#include "album/albumformats.h"
#include "album/songrecord.h"
#include "platform/sys/atomic_file.h"
#include "platform/sys/bytes.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace album {
namespace {

// Bytes from the header offset to the directory: the 60-byte name, the i16 count, the u32 total
// and 4 reserved bytes (60 + 2 + 4 + 4 = 70, so the directory starts at 25 + 70 = 95).
constexpr size_t kMyAlbumHeaderSize = 70;
// The largest list count the header's i16 field can hold; AddMyAlbum refuses to go beyond it.
constexpr int kMaxLists = 0x7FFF;

// Fills a fixed 60-byte field with at most 59 bytes of text and pads the rest with zeros, so the
// field always ends in a zero byte; a 5-byte name gets 55 zero bytes.
void PutName(sys::ByteWriter& w, std::string_view name) {
  std::string_view cut = CutText(name, kMyAlbumNameSize - 1);
  w.Bytes(cut.data(), cut.size());
  for (size_t i = cut.size(); i < kMyAlbumNameSize; ++i)
    w.U8(0);
}

} // namespace

std::string BareMyAlbumName(std::string_view name) {
  // Everything from the first zero byte on is dropped, so a padded fixed-size field read from the
  // file yields only its name.
  name = CutText(name.substr(0, name.find('\0')), kMyAlbumNameSize - 1);
  // Blanks and " (12)", the count a tree shows after the name, as often as
  // they end it: a bare name stays as it is.
  for (bool cut = true; cut;) {
    cut = false;
    while (!name.empty() && name.back() == ' ') {
      name.remove_suffix(1);
      cut = true;
    }
    if (name.size() >= 4 && name.back() == ')') {
      size_t open = name.rfind('(');
      // The label needs a blank before '(' and at least one digit, so "Rock (12) (3)" loses both
      // labels over two turns and becomes "Rock", while "(12)" alone and "x()" stay as they are.
      if (open != std::string_view::npos && open > 0 && open + 2 < name.size() &&
          name[open - 1] == ' ' &&
          std::all_of(name.begin() + static_cast<ptrdiff_t>(open) + 1, name.end() - 1,
                      [](char c) { return c >= '0' && c <= '9'; })) {
        name = name.substr(0, open);
        cut = true;
      }
    }
  }
  return std::string(name);
}

MyAlbumStore::MyAlbumStore(const AlbumDatabase* database, const std::string& folder,
                           std::string_view headerName)
    : db_(database), headerName_(CutText(headerName, kMyAlbumNameSize - 1)) {
  // An empty folder leaves path_ empty, and then Load and Save return 0 without touching any file;
  // a '/' is added only when folder does not end in one.
  if (!folder.empty())
    path_ = folder + (folder.back() == '/' ? "" : "/") + std::string(kMyAlbumFileName);
}

int MyAlbumStore::Load() {
  // A missing file returns before damaged_ is touched, so there is nothing to move aside.
  if (path_.empty() || access(path_.c_str(), F_OK) != 0)
    return 0;
  std::optional<std::vector<uint8_t>> bytes = ReadAlbumFileBytes(path_);
  int loaded = bytes ? LoadBytes(*bytes) : 0;
  // A file there that does not load whole is kept for whoever wants it back.
  damaged_ = loaded != 1;
  return loaded;
}

int MyAlbumStore::LoadBytes(std::span<const uint8_t> file) {
  // The store is emptied before any check, so after a failed load it holds only what was read up
  // to the failure, never the earlier lists.
  lists_.clear();
  modified_ = false;
  if (!HasMagic(file, kFavoriteMagic))
    return 0;
  sys::ByteReader in(file.data(), file.size());
  in.Skip(kMyAlbumHeaderAt);
  if (in.Remaining() < kMyAlbumHeaderSize)
    return 0;
  // The file's header name replaces the one given to the constructor.
  headerName_ =
      std::string(CutText(in.FixedString(kMyAlbumNameSize).value_or(""), kMyAlbumNameSize - 1));
  int16_t count = in.I16LE().value_or(-1);
  in.Skip(8); // total and reserved: what follows is what counts
  // A negative count fails the load before any list is read.
  if (count < 0)
    return 0;
  // The directory is bounded by the bytes there, then each list's numbers.
  size_t fit = std::min<size_t>(static_cast<size_t>(count), in.Remaining() / kMyAlbumListEntrySize);
  std::vector<int32_t> sizes;
  lists_.reserve(fit);
  for (size_t i = 0; i < fit; ++i) {
    MyAlbumList list;
    list.name = BareMyAlbumName(in.FixedString(kMyAlbumNameSize).value_or(""));
    // Ids are directory positions, so right after a load each list's id equals its position.
    list.id = static_cast<int32_t>(i);
    sizes.push_back(in.I32LE().value_or(-1));
    lists_.push_back(std::move(list));
  }
  // The numbers begin after the whole directory: a directory cut short
  // leaves its lists empty.
  bool whole = fit == static_cast<size_t>(count);
  for (size_t i = 0; whole && i < lists_.size(); ++i) {
    // A negative song count fails the whole load, unlike a count that is too large, which keeps
    // the numbers that fit.
    if (sizes[i] < 0)
      return 0;
    size_t n = std::min<size_t>(static_cast<size_t>(sizes[i]), in.Remaining() / 4);
    // Once a list comes up short, whole turns false and the loop stops, so every later list stays
    // empty. For example, sizes 3 and 2 with 16 bytes left give the first list 3 numbers and the
    // second 1, and the result is 0.
    whole = n == static_cast<size_t>(sizes[i]);
    lists_[i].songs.reserve(n);
    for (size_t k = 0; k < n; ++k)
      lists_[i].songs.push_back(in.U32LE().value_or(0));
  }
  return whole ? 1 : 0;
}

std::vector<uint8_t> MyAlbumStore::Encode() const {
  sys::ByteWriter w;
  w.Bytes(kFavoriteMagic.data(), kFavoriteMagic.size());
  PutName(w, headerName_);
  // The total written next is the sum of all song counts; LoadBytes skips it, so only the per-list
  // counts decide what is read back.
  w.I16LE(static_cast<int16_t>(lists_.size()));
  uint32_t total = 0;
  for (const MyAlbumList& l : lists_)
    total += static_cast<uint32_t>(l.songs.size());
  w.U32LE(total);
  w.U32LE(0);
  for (const MyAlbumList& l : lists_) {
    // Names are made bare again on write, so a label or trailing blank set directly on a list's
    // name never reaches the file.
    PutName(w, BareMyAlbumName(l.name));
    w.I32LE(static_cast<int32_t>(l.songs.size()));
  }
  for (const MyAlbumList& l : lists_) {
    // Title order from the catalogue's index, folded as the album folds;
    // numbers it does not know go last, in list order.
    std::vector<std::pair<std::string, uint32_t>> keyed;
    std::vector<uint32_t> unknown;
    for (uint32_t n : l.songs) {
      const SongIndexEntry* e = db_ ? db_->EntryByNumber(n) : nullptr;
      if (e)
        keyed.emplace_back(FoldAlbumText(e->title), n);
      else
        unknown.push_back(n);
    }
    // stable_sort keeps songs with equal folded titles in their list order. Only the file gets
    // this order; lists_ keeps its own order until the file is loaded again.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& k : keyed)
      w.U32LE(k.second);
    for (uint32_t n : unknown)
      w.U32LE(n);
  }
  return w.Take();
}

int MyAlbumStore::Save() {
  if (!modified_ || path_.empty())
    return 0;
  // The suffix is the time from std::time. If the rename fails, nothing is written and the store
  // stays modified and damaged.
  if (damaged_) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".damaged-%lld",
                  static_cast<long long>(std::time(nullptr)));
    std::string aside = path_ + suffix;
    // With no file left at path_, nothing is renamed, but damagedCopy_ still gets the name.
    if (access(path_.c_str(), F_OK) == 0 && std::rename(path_.c_str(), aside.c_str()) != 0)
      return 0;
    damagedCopy_ = aside;
    damaged_ = false;
  }
  std::optional<sys::AtomicFile> file = sys::AtomicFile::Create(path_);
  if (!file || !file->Write(Encode()) || !file->Commit())
    return 0;
  for (MyAlbumList& l : lists_)
    l.paths.clear();
  modified_ = false;
  return 1;
}

MyAlbumList* MyAlbumStore::AddMyAlbum(std::string_view name) {
  if (lists_.size() >= static_cast<size_t>(kMaxLists))
    return nullptr;
  // The new id is one past the highest id held, or 0 in an empty store; ids 0, 1 and 4 give 5.
  int32_t id = 0;
  for (const MyAlbumList& l : lists_)
    id = std::max(id, l.id + 1);
  MyAlbumList list;
  list.name = BareMyAlbumName(name);
  list.id = id;
  lists_.push_back(std::move(list));
  modified_ = true;
  // The pointer points into lists_, so the next add or remove may invalidate it.
  return &lists_.back();
}

int MyAlbumStore::RemoveMyAlbum(int32_t id) {
  // RemoveMyAlbum and RenameMyAlbum find a list by id, while the song calls and getters take
  // positions in lists_.
  auto it = std::find_if(lists_.begin(), lists_.end(), [&](const auto& l) { return l.id == id; });
  if (it == lists_.end())
    return 0;
  lists_.erase(it);
  modified_ = true;
  return 1;
}

void MyAlbumStore::SetHeaderName(std::string_view name) {
  const std::string cut(CutText(name, kMyAlbumNameSize - 1));
  // Setting the same cut name again does not mark the store modified.
  if (cut == headerName_)
    return;
  headerName_ = cut;
  modified_ = true;
}

int MyAlbumStore::RenameMyAlbum(int32_t id, std::string_view name) {
  if (lists_.empty())
    return 0;
  auto it = std::find_if(lists_.begin(), lists_.end(), [&](const auto& l) { return l.id == id; });
  if (it != lists_.end()) {
    it->name = BareMyAlbumName(name);
    modified_ = true;
  }
  return 1;
}

void MyAlbumStore::RemoveSong(int listPosition, size_t songPosition) {
  if (listPosition < 0 || listPosition >= Count())
    return;
  MyAlbumList& l = lists_[static_cast<size_t>(listPosition)];
  if (songPosition >= l.songs.size())
    return;
  l.songs.erase(l.songs.begin() + static_cast<ptrdiff_t>(songPosition));
  // Removing a song shifts the positions that PathNode::song refers to, so the list's path chain
  // is dropped.
  l.paths.clear();
  modified_ = true;
}

bool MyAlbumStore::AddSong(int listPosition, uint32_t number) {
  if (listPosition < 0 || listPosition >= Count())
    return false;
  // Numbers are not checked for duplicates; the same number may appear twice in a list.
  lists_[static_cast<size_t>(listPosition)].songs.push_back(number);
  modified_ = true;
  return true;
}

const MyAlbumList* MyAlbumStore::GetMyAlbum(int position) const {
  // Out-of-range positions give nullptr here, and through it nullptr or 0 from the getters below.
  return position >= 0 && position < Count() ? &lists_[static_cast<size_t>(position)] : nullptr;
}

const char* MyAlbumStore::GetNameOfMyAlbum(int position) const {
  const MyAlbumList* l = GetMyAlbum(position);
  return l ? l->name.c_str() : nullptr;
}

const std::vector<MyAlbumList::PathNode>* MyAlbumStore::GetPathList(int position) const {
  const MyAlbumList* l = GetMyAlbum(position);
  return l ? &l->paths : nullptr;
}

uint32_t MyAlbumStore::GetNumOfSongInMyAlbum(int position) const {
  const MyAlbumList* l = GetMyAlbum(position);
  return l ? static_cast<uint32_t>(l->songs.size()) : 0;
}

uint32_t MyAlbumStore::GetSongNumInMyAlbum(int position, int songPosition) const {
  const MyAlbumList* l = GetMyAlbum(position);
  if (!l || songPosition < 0 || static_cast<size_t>(songPosition) >= l->songs.size())
    return 0;
  return l->songs[static_cast<size_t>(songPosition)];
}

int MyAlbumStore::MakePathLists() {
  if (!db_)
    return 0;
  // Kept for Renumber, which passes it to FindRenamedSong for each song whose path is no longer
  // known.
  highestBefore_ = db_->HighestSongNumber();
  for (MyAlbumList& l : lists_) {
    l.paths.clear();
    for (size_t i = 0; i < l.songs.size(); ++i) {
      // Nodes keep the song's position in songs, so a number listed twice gets one node per
      // occurrence.
      std::optional<std::string> path = db_->SongPath(l.songs[i]);
      if (!path)
        continue;
      const SongIndexEntry* e = db_->EntryByNumber(l.songs[i]);
      l.paths.push_back({std::move(*path), i, e->title, e->songCode});
    }
  }
  return 1;
}

void MyAlbumStore::Renumber() {
  if (!db_)
    return;
  for (MyAlbumList& l : lists_) {
    std::vector<uint32_t> kept;
    kept.reserve(l.songs.size());
    for (const MyAlbumList::PathNode& p : l.paths) {
      // A path the rebuilt catalogue does not know gives 0. The song's folder is then searched by
      // title and code, passing highestBefore_ and kept, the numbers this list already has.
      uint32_t now = db_->FindSongByPath(p.path);
      if (now == 0) {
        std::string_view folder(p.path);
        // With no backslash, rfind gives npos and substr keeps the whole path.
        folder = folder.substr(0, folder.rfind('\\'));
        now = db_->FindRenamedSong(folder, p.title, p.songCode, highestBefore_, kept);
      }
      if (now >= 1)
        kept.push_back(now);
    }
    // The list becomes the numbers found, in path-chain order. Only a real difference marks the
    // store modified, so the Save below writes nothing when every number stayed the same.
    if (kept != l.songs) {
      l.songs = std::move(kept);
      modified_ = true;
    }
    l.paths.clear();
  }
  Save();
}

} // namespace album
