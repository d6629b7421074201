/*
 * Loads Tondo32 from a folder, binds each export row of its table by name into a Tondo32Exports,
 * and attaches it. The destructor detaches only a library that was attached, then releases it
 * without unloading.
 */
#include "host/album_client.h"

#include "host/library_client.h"

#include <array>
#include <vector>

namespace host {
namespace {

std::vector<Binding> Bindings(Tondo32Exports& t) {
// Host rows are looked up under the prefix Tondo32_ and API rows under TONDO32_; each pair joins
// that name to the field of t that the same row declares.
#define VEXO_TONDO32_OWN(result, name, parameters) {"Tondo32_" #name, Slot(t.name)},
#define VEXO_TONDO32_API(result, name, parameters) {"TONDO32_" #name, Slot(t.name)},
  return {TONDO32_HOST_ROWS(VEXO_TONDO32_OWN) TONDO32_API_ROWS(VEXO_TONDO32_API)};
#undef VEXO_TONDO32_OWN
#undef VEXO_TONDO32_API
}

} // namespace

std::unique_ptr<AlbumClient> AlbumClient::Start(const std::string& folder, std::string* error) {
  std::string why;
  auto library = sys::Library::Load(folder, "Tondo32", &why);
  if (!library) {
    *error = "the song album cannot be loaded: " + why;
    return nullptr;
  }
  std::unique_ptr<AlbumClient> client(new AlbumClient(std::move(*library)));
  // On failure the client is destroyed here with attached_ still false, so its destructor skips
  // Detach.
  if (!BindAndAttach(client->library_, Bindings(client->exports_), client->exports_, "song album",
                     error))
    return nullptr;
  client->attached_ = true;
  return client;
}

AlbumClient::~AlbumClient() {
  if (attached_)
    exports_.Detach();
  // Kept loaded until the process ends: the window classes and widgets the
  // library's dialogs made stay reachable.
  library_.Release();
}

} // namespace host
