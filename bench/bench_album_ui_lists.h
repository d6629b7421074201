// bench-album-ui's song list figures: 100,000 songs shown in the open
// manager's song list, painted, paged through, restyled and selected.
#pragma once

#include "album/albumdatabase.h"
#include "album/manager/main_frame.h"

#include <vector>

namespace bench {

struct SongListFigures {
  double firstPaint = 0;    // the songs shown until the first rows are painted, ms
  double worstPage = 0;     // the slowest Page Down with its paint, ms
  double medianPage = 0;    // the median one, ms
  double worstStyle = 0;    // the slowest style switch with its paint, ms
  double selectAll = 0;     // Ctrl+A with its paint, ms
  long firstPaintReads = 0; // records read for the first paint
  long selectAllReads = 0;  // records read by Ctrl+A
  int rows = 0;
};

// Runs over the open frame whose song list reads db's records.
SongListFigures MeasureSongList(album::CMainFrame& frame, album::AlbumDatabase& db,
                                album::ManagerAlbum& album);

} // namespace bench
