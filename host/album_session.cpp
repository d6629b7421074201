/*
 * Finds the catalogue folder and starts an album session. The session needs the host's windows
 * first, sends the library's status texts to standard error as UTF-8, and starts Tondo32 from the
 * given folder or the programs'.
 */
#include "host/album_session.h"

#include "platform/sys/codepage.h"
#include "platform/sys/paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

std::string AlbumFolder() {
  const char* dir = std::getenv("VEXO_CONFIG_DIR");
  // An empty VEXO_CONFIG_DIR counts as unset; a missing final slash is added, so an empty folder
  // becomes "/".
  std::string folder = dir && *dir ? dir : sys::ProgramFolder();
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

bool AlbumSession::Start(const std::string& folder) {
  if (!windows_.Ok()) {
    std::fprintf(stderr, "vexo3: the host's windows cannot be made\n");
    return false;
  }
  windows_.State().albumStatus = [](std::string_view text) {
    std::fprintf(stderr, "%s\n", sys::ToUtf8(text).c_str());
  };
  std::string error;
  client_ = AlbumClient::Start(folder.empty() ? sys::ProgramFolder() : folder, &error);
  if (!client_) {
    std::fprintf(stderr, "vexo3: %s\n", error.c_str());
    return false;
  }
  return true;
}

} // namespace host
