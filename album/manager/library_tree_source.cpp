/*
 * Answers the album tree's queries from the database the supplied function returns at each call,
 * and from that database's my-album store. Counts and song numbers are copied out of the
 * title-group lists, the count-headed number blocks and the raw singer table, so no pointer into
 * them is kept past the call. My-album lists are addressed by id: each change first finds the
 * list's current position by a linear search, then edits it through the store at that position.
 * Without a database or store, queries come back empty and changes fail.
 */
#include "album/manager/library_tree_source.h"

#include "album/albumdatabase.h"
#include "album/myalbum.h"
#include "album/songrecord.h"

#include <cstring>
#include <set>

namespace album {
namespace {

// A singer table entry is 36 bytes: a 4-byte position, then a 32-byte name field that need not end
// in NUL.
constexpr size_t kSingerEntry = 36, kSingerText = 32;

uint32_t U32(const uint8_t* at) {
  uint32_t v = 0;
  // memcpy reads the 4 bytes without assuming alignment; the value keeps the machine's byte order.
  std::memcpy(&v, at, 4);
  return v;
}

// A count-headed number block as a list of numbers.
std::vector<int32_t> Block(const uint32_t* block) {
  if (!block)
    return {};
  // block[0] holds the count and the numbers follow it: {3, 10, 11, 12} gives {10, 11, 12}; a null
  // block gives an empty list.
  return std::vector<int32_t>(block + 1, block + 1 + block[0]);
}

// Linear search over the store's positions; the first list with the id is returned, null when none
// has it.
const MyAlbumList* ListById(const MyAlbumStore& store, int32_t id) {
  for (int i = 0; i < store.Count(); ++i)
    if (const MyAlbumList* list = store.GetMyAlbum(i); list && list->id == id)
      return list;
  return nullptr;
}

// The position of the list with the id; -1 for none.
int PositionById(const MyAlbumStore& store, int32_t id) {
  for (int i = 0; i < store.Count(); ++i)
    if (const MyAlbumList* list = store.GetMyAlbum(i); list && list->id == id)
      return i;
  return -1;
}

} // namespace

MyAlbumStore* LibraryTreeSource::Store() const {
  AlbumDatabase* db = Db();
  return db ? db->MyAlbums() : nullptr;
}

std::string LibraryTreeSource::String(uint32_t id) {
  return strings_ ? strings_(id) : std::string();
}

int32_t LibraryTreeSource::TotalSongs() {
  AlbumDatabase* db = Db();
  return db ? static_cast<int32_t>(db->GetTotalNumOfSong()) : 0;
}

int LibraryTreeSource::Intl() {
  AlbumDatabase* db = Db();
  // Without a database Intl reports 1, so the first fourteen title groups are not shown.
  return !db || db->Intl() ? 1 : 0;
}

int32_t LibraryTreeSource::TitleListCount(int list) {
  AlbumDatabase* db = Db();
  const std::vector<uint32_t>* songs = db ? db->GetTitleGroupList(list) : nullptr;
  return songs ? static_cast<int32_t>(songs->size()) : 0;
}

std::optional<std::string> LibraryTreeSource::MyAlbumHeader() {
  const MyAlbumStore* store = Store();
  if (!store)
    return std::nullopt;
  return store->HeaderName();
}

std::vector<AlbumTreeSource::Named> LibraryTreeSource::MyAlbumLists() {
  std::vector<Named> out;
  if (const MyAlbumStore* store = Store())
    for (int i = 0; i < store->Count(); ++i)
      if (const MyAlbumList* list = store->GetMyAlbum(i))
        out.push_back({list->id, list->name, static_cast<int32_t>(list->songs.size())});
  return out;
}

std::vector<AlbumTreeSource::Named> LibraryTreeSource::Singers() {
  std::vector<Named> out;
  AlbumDatabase* db = Db();
  // The singer index must be prepared before the singer lists are read; if that fails there are no
  // singers.
  if (!db || !db->PrepareSingerIndex())
    return out;
  // Singers with a song not downloaded, then those with one downloaded:
  // together every singer of the filter's songs, each once.
  std::set<uint32_t> seen;
  for (int downloaded : {0, 1}) {
    const uint8_t* block = db->GetSingerList(downloaded);
    if (!block)
      continue;
    // Each block starts with a 4-byte entry count, and entry i starts at 4 + i * 36: entry 2
    // starts at byte 76.
    const uint32_t count = U32(block);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = block + 4 + i * kSingerEntry;
      const uint32_t position = U32(entry);
      // A position already taken from the first block is skipped, so each singer appears once, in
      // the order first met.
      if (!seen.insert(position).second)
        continue;
      const char* text = reinterpret_cast<const char*>(entry + 4);
      out.push_back(
          {static_cast<int32_t>(position), std::string(text, strnlen(text, kSingerText)), 0});
    }
  }
  // Counts come in a second pass, from the head of each singer's number block; a singer without a
  // block counts 0.
  for (Named& singer : out) {
    const uint32_t* songs = db->GetSingerSongNumbers(singer.key);
    singer.count = songs ? static_cast<int32_t>(songs[0]) : 0;
  }
  return out;
}

std::vector<AlbumTreeSource::Named> LibraryTreeSource::SubAlbums() {
  std::vector<Named> out;
  AlbumDatabase* db = Db();
  if (!db)
    return out;
  // Sub-albums are numbered from 1 to GetNumOfSubAlb inclusive; a missing name becomes empty.
  for (int i = 1; i <= db->GetNumOfSubAlb(); ++i) {
    const char* name = db->GetSubAlbumName(i);
    const uint32_t* songs = db->GetSongListOfSubAlbum(i);
    out.push_back({i, name ? name : "", songs ? static_cast<int32_t>(songs[0]) : 0});
  }
  return out;
}

std::vector<int32_t> LibraryTreeSource::SongsOf(const AlbumTreeKey& key) {
  AlbumDatabase* db = Db();
  if (!db)
    return {};
  switch (key.kind) {
  case AlbumTreeKind::TitleList:
    if (const std::vector<uint32_t>* songs = db->GetTitleGroupList(key.key))
      return std::vector<int32_t>(songs->begin(), songs->end());
    return {};
  case AlbumTreeKind::MyAlbum:
    if (const MyAlbumStore* store = Store())
      if (const MyAlbumList* list = ListById(*store, key.key))
        return std::vector<int32_t>(list->songs.begin(), list->songs.end());
    return {};
  case AlbumTreeKind::Singer:
    return Block(db->GetSingerSongNumbers(key.key));
  case AlbumTreeKind::SubAlbum:
    return Block(db->GetSongListOfSubAlbum(key.key));
  default:
    return {};
  }
}

std::optional<AlbumTreeSource::SongTexts> LibraryTreeSource::Song(int32_t number, bool withText) {
  AlbumDatabase* db = Db();
  const SongIndexEntry* entry =
      db && number > 0 ? db->EntryByNumber(static_cast<uint32_t>(number)) : nullptr;
  if (!entry)
    return std::nullopt;
  SongTexts texts{entry->title, entry->singer, {}};
  if (withText) {
    SongRecord record;
    // When text is asked for, a failed record lookup drops the whole song, not just the excerpt.
    if (db->GetSongDataBySongNum(static_cast<uint32_t>(number), record) != 1)
      return std::nullopt;
    texts.text = FieldText(record.excerpt);
  }
  return texts;
}

int32_t LibraryTreeSource::AddMyAlbum(std::string_view name) {
  MyAlbumStore* store = Store();
  MyAlbumList* list = store ? store->AddMyAlbum(name) : nullptr;
  // -1 when there is no store or the store gives back no list.
  return list ? list->id : -1;
}

bool LibraryTreeSource::RemoveMyAlbum(int32_t id) {
  MyAlbumStore* store = Store();
  return store && store->RemoveMyAlbum(id) == 1;
}

bool LibraryTreeSource::RenameMyAlbum(int32_t id, std::string_view name) {
  MyAlbumStore* store = Store();
  // The id is checked first, so the store's rename is never called with an unknown id.
  if (!store || !ListById(*store, id))
    return false;
  return store->RenameMyAlbum(id, name) == 1;
}

void LibraryTreeSource::SetMyAlbumHeader(std::string_view name) {
  if (MyAlbumStore* store = Store())
    store->SetHeaderName(name);
}

bool LibraryTreeSource::RenameSubAlbum(int32_t number, std::string_view oldName,
                                       std::string_view newName) {
  AlbumDatabase* db = Db();
  return db && db->RenameSubAlbumAt(number, oldName, newName) == 1;
}

int32_t LibraryTreeSource::AppendMyAlbumSongs(int32_t id, const std::vector<int32_t>& numbers) {
  MyAlbumStore* store = Store();
  const int at = store ? PositionById(*store, id) : -1;
  if (at < 0)
    return -1;
  const std::vector<uint32_t>& held = store->GetMyAlbum(at)->songs;
  // present starts with the list's songs, and each number is inserted as it is tried, which also
  // drops repeats within numbers. A number counts only when AddSong accepts it, and numbers at or
  // below 0 are skipped. Example: for a list {4, 9} and numbers {9, 5, 5, -1}, only 5 is appended
  // and 1 is returned.
  std::set<uint32_t> present(held.begin(), held.end());
  int32_t added = 0;
  for (int32_t n : numbers)
    if (n > 0 && present.insert(static_cast<uint32_t>(n)).second &&
        store->AddSong(at, static_cast<uint32_t>(n)))
      ++added;
  return added;
}

bool LibraryTreeSource::RemoveMyAlbumSongs(int32_t id, const std::vector<int32_t>& numbers) {
  MyAlbumStore* store = Store();
  const int at = store ? PositionById(*store, id) : -1;
  if (at < 0)
    return false;
  const std::set<int32_t> gone(numbers.begin(), numbers.end());
  const std::vector<uint32_t>& songs = store->GetMyAlbum(at)->songs;
  // Walking from the end checks each position once, even when a removal closes the gap it leaves.
  for (size_t i = songs.size(); i-- > 0;)
    if (gone.count(static_cast<int32_t>(songs[i])))
      store->RemoveSong(at, i);
  // True whenever the list exists, also when none of the numbers was in it.
  return true;
}

void LibraryTreeSource::SaveMyAlbums() {
  if (MyAlbumStore* store = Store())
    store->Save();
}

} // namespace album
