// The song album as a host sees it: the library Tondo32 loaded by name from
// a folder, its start, and the exports this host calls, bound by name.
#pragma once

#include "album/api/tondo32.h"
#include "platform/sys/library.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {

// Every export of the library's table, bound by its name; a library that
// lacks one is refused.
struct Tondo32Exports {
#define VEXO_TONDO32_FIELD(result, name, parameters) result(*name) parameters = nullptr;
  TONDO32_HOST_ROWS(VEXO_TONDO32_FIELD)
  TONDO32_API_ROWS(VEXO_TONDO32_FIELD)
#undef VEXO_TONDO32_FIELD
};

// The buffer GetSubAlbDataPath fills.
constexpr size_t kSubAlbDataPathSize = 260;

class AlbumClient {
public:
  // Loads Tondo32 from folder, binds its exports and starts it; nullptr, with
  // the reason in *error, when any of it fails.
  static std::unique_ptr<AlbumClient> Start(const std::string& folder, std::string* error);
  // Frees the album (written when changed) and ends the library.
  ~AlbumClient();
  AlbumClient(const AlbumClient&) = delete;
  AlbumClient& operator=(const AlbumClient&) = delete;

  const Tondo32Exports& Exports() const { return exports_; }

private:
  explicit AlbumClient(sys::Library library) : library_(std::move(library)) {}

  sys::Library library_;
  Tondo32Exports exports_;
  bool attached_ = false;
};

} // namespace host
