// The album manager as the song-album library opens it: the manager exports
// of album/api/tondo32.h over the library's database, bundle and module
// folder, and its closing when the database goes.
#pragma once

#include "album/api/tondo32.h"

#include <cstdint>

namespace res {
class Bundle;
}

namespace album {

class AlbumDatabase;

// The library's open database and resource bundle (nullptr before they are
// there); defined by the library itself.
AlbumDatabase* Tondo32Database();
const res::Bundle* Tondo32Bundle();

// Tells an open manager that the catalogue was checked, switched or
// rebuilt, so that its tree shows it as it is now.
void Tondo32CatalogueChanged();

// Closes an open manager (its settings written) before the database it
// shows goes; nothing when none is open.
void CloseTondo32Manager();

} // namespace album
