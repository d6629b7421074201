// The album tree's view of an album database: its totals, title-group
// lists, singers, sub-albums and my-album store. The database is asked for
// each time, so that one the library opens again is the one shown; nothing
// it hands out is kept past the call.
#pragma once

#include "album/manager/album_tree.h"

#include <functional>

namespace album {

class AlbumDatabase;
class MyAlbumStore;

class LibraryTreeSource : public AlbumTreeSource {
public:
  // strings gives the resource texts as code-page bytes.
  LibraryTreeSource(std::function<AlbumDatabase*()> database,
                    std::function<std::string(uint32_t)> strings)
      : database_(std::move(database)), strings_(std::move(strings)) {}

  std::string String(uint32_t id) override;
  int32_t TotalSongs() override;
  int Intl() override;
  int32_t TitleListCount(int list) override;
  std::optional<std::string> MyAlbumHeader() override;
  std::vector<Named> MyAlbumLists() override;
  std::vector<Named> Singers() override;
  std::vector<Named> SubAlbums() override;
  std::vector<int32_t> SongsOf(const AlbumTreeKey& key) override;
  std::optional<SongTexts> Song(int32_t number, bool withText) override;
  int32_t AddMyAlbum(std::string_view name) override;
  bool RemoveMyAlbum(int32_t id) override;
  bool RenameMyAlbum(int32_t id, std::string_view name) override;
  void SetMyAlbumHeader(std::string_view name) override;
  bool RenameSubAlbum(int32_t number, std::string_view oldName, std::string_view newName) override;
  void SaveMyAlbums() override;
  int32_t AppendMyAlbumSongs(int32_t id, const std::vector<int32_t>& numbers) override;
  bool RemoveMyAlbumSongs(int32_t id, const std::vector<int32_t>& numbers) override;

private:
  AlbumDatabase* Db() const { return database_ ? database_() : nullptr; }
  MyAlbumStore* Store() const;

  std::function<AlbumDatabase*()> database_;
  std::function<std::string(uint32_t)> strings_;
};

} // namespace album
