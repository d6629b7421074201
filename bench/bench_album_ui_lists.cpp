/*
 * Measures the open manager's song list while a counting album stands in for the caller's album,
 * so each figure can carry the number of song records the list read. MeasureSongList shows every
 * song number in the database, then times the first paint, Page Down steps, style switches and the
 * pane's select-all command. Each step waits through Painted until the list has nothing left to
 * paint. At the end the caller's album goes back into the list.
 */
#include "bench/bench_album_ui_lists.h"

#include "album/manager/library_album.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Elapsed milliseconds as a double, so sub-millisecond steps keep their fraction.
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The catalogue's records, counted as the song list reads them.
class CountingAlbum : public album::LibraryAlbum {
public:
  // The lambda captures db by reference, so this object must not outlive db.
  explicit CountingAlbum(album::AlbumDatabase& db) : LibraryAlbum([&db] { return &db; }) {}
  bool SongRecordOf(int32_t number, album::SongRecord& out) override {
    // Every call is counted, including ones that find no record.
    ++reads;
    return LibraryAlbum::SongRecordOf(number, out);
  }
  long reads = 0;
};

// Until the window has nothing left to paint.
void Painted(ui::Hwnd h) {
  // Spins the message loop until GetUpdateRect reports no pending region, with 10000 as its limit,
  // then lets Qt's own queued events run.
  win::RunMessageLoopUntil([&] { return !ui::GetUpdateRect(h); }, 10000);
  QCoreApplication::processEvents();
}

} // namespace

SongListFigures MeasureSongList(album::CMainFrame& frame, album::AlbumDatabase& db,
                                album::ManagerAlbum& album) {
  SongListFigures f;
  CountingAlbum counting(db);
  album::CAlbumSongList& songs = frame.Songs();
  songs.SetAlbum(&counting);
  const ui::Hwnd list = songs.List().GetHwnd();
  // Numbers start at 1: a database of 3 songs gives {1, 2, 3}.
  std::vector<int32_t> numbers(static_cast<size_t>(db.GetTotalNumOfSong()));
  for (size_t i = 0; i < numbers.size(); ++i)
    numbers[i] = static_cast<int32_t>(i) + 1;
  // The style is set and painted before the clock starts, so the first figure covers only
  // ShowSongs and its paint.
  songs.SetStyle(1);
  Painted(list);

  auto start = Clock::now();
  songs.ShowSongs(std::move(numbers));
  Painted(list);
  f.firstPaint = MsSince(start);
  // reads has counted since the counting album was built, so any read before ShowSongs is
  // included.
  f.firstPaintReads = counting.reads;
  f.rows = songs.Count();

  // Page by page through the first thousand rows.
  ui::SetFocus(list);
  // Row 0 is focused and selected so Page Down moves the focus down from the top.
  songs.List().SetItemState(0, ui::LVIS_FOCUSED | ui::LVIS_SELECTED, ui::LVIS_ALL);
  Painted(list);
  std::vector<double> pages;
  // The 200-page cap ends the loop if the focus never reaches row 1000, as in a shorter list.
  while (songs.List().FocusedItem() < 1000 && pages.size() < 200) {
    start = Clock::now();
    win::SendMessage(list, win::WM_KEYDOWN, ui::VK_NEXT, 0);
    Painted(list);
    pages.push_back(MsSince(start));
  }
  std::sort(pages.begin(), pages.end());
  if (!pages.empty()) {
    // Upper median: 8 sorted pages give index 4.
    f.medianPage = pages[pages.size() / 2];
    f.worstPage = pages.back();
  }

  // The last style is 1, the one set before the first paint.
  for (int style : {0, 3, 1}) {
    start = Clock::now();
    songs.SetStyle(style);
    Painted(list);
    f.worstStyle = std::max(f.worstStyle, MsSince(start));
  }

  // Ctrl+A: the frame sends the pane its select-all command.
  const long before = counting.reads;
  start = Clock::now();
  win::SendMessage(songs.GetHwnd(), win::WM_COMMAND, album::songcmd::kSelectAll, 0);
  Painted(list);
  f.selectAll = MsSince(start);
  f.selectAllReads = counting.reads - before;

  // The counting album is destroyed on return, so the list is reset and given back the caller's
  // album first.
  songs.Reset();
  songs.SetAlbum(&album);
  return f;
}

} // namespace bench
