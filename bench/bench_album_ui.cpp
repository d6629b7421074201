// bench-album-ui: the album manager opened on a catalogue of 100,000 songs,
// from opening the catalogue to the window's first paint, three times; then
// the song list's figures and the tree's: the album filled (groups,
// singers, sub-albums) and the whole album searched by title and by text.
// The song tree and the catalogue are kept for later runs under
// build/bench-data. Prints its figures last as "name: value unit" lines.
#include "album/albumdatabase.h"
#include "album/manager/library_album.h"
#include "album/manager/library_tree_source.h"
#include "album/manager/main_frame.h"
#include "album/songrecord.h"
#include "album/testdata/catalogue_gen.h"
#include "bench/bench_album_ui_lists.h"
#include "platform/res/bundle.h"
#include "platform/sys/codepage.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
  const int songs = 100000, kFolders = 1000;
  const std::string work = std::string(VEXO_BIN_DIR) + "/../bench-data/album-ui-100000";
  fs::create_directories(work);
  std::vector<std::string> folders;
  if (!fs::exists(work + "/songs/complete")) {
    fs::remove_all(work + "/songs");
    folders = album::testdata::MakeTestCatalogue(work + "/songs", {songs, kFolders, 7});
    if (folders.empty()) {
      std::fprintf(stderr, "bench-album-ui: cannot write the song tree under %s\n", work.c_str());
      return 1;
    }
    std::ofstream(work + "/songs/complete") << "1\n";
  }
  const std::string albumDir = work + "/album/";
  if (!fs::exists(albumDir + "Song.alb")) {
    if (folders.empty())
      for (int f = 1; f <= kFolders; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "/f%04d", f);
        folders.push_back(work + "/songs" + name);
      }
    fs::create_directories(albumDir);
    album::AlbumDatabase db;
    db.Open(albumDir);
    for (const std::string& folder : folders)
      db.AddSubAlbumFolder(sys::ToStoredPath(folder).value_or(""), true);
    if (db.Rebuild(1) != 1) {
      std::fprintf(stderr, "bench-album-ui: the catalogue cannot be built in %s\n",
                   albumDir.c_str());
      return 1;
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::string error;
  auto bundle = res::Bundle::Load("rTondo32", VEXO_BIN_DIR, &error);
  if (!bundle) {
    std::fprintf(stderr, "bench-album-ui: %s\n", error.c_str());
    return 1;
  }
  std::vector<double> runs;
  std::vector<bench::SongListFigures> lists;
  struct TreeFigures {
    double fill = 0, titleSearch = 0, textSearch = 0;
    int singers = 0, titleFound = 0, textFound = 0;
  };
  std::vector<TreeFigures> trees;
  uint32_t total = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    album::AlbumDatabase db;
    db.Open(albumDir);
    total = static_cast<uint32_t>(db.GetTotalNumOfSong());
    // The frame over the open database, its queue and its my-album store.
    album::LibraryAlbum albumLink([&db] { return &db; });
    album::ManagerSetup setup;
    const res::Bundle& b = *bundle;
    setup.resources = {b.Files(), [&b](uint32_t id) { return b.String(id); }};
    setup.moduleFolder = albumDir;
    setup.requestedType = 0;
    setup.album = &albumLink;
    album::LibraryTreeSource treeSource([&db] { return &db; },
                                        [&b](uint32_t id) { return b.StringBytes(id); });
    setup.treeSource = &treeSource;
    album::CMainFrame* frame = album::CMainFrame::Create(setup);
    if (!frame) {
      std::fprintf(stderr, "bench-album-ui: the manager cannot be opened\n");
      return 1;
    }
    const ui::Hwnd h = frame->GetHwnd();
    // The first paint: nothing left to draw or to show.
    win::RunMessageLoopUntil([&] { return !ui::GetUpdateRect(h); }, 10000);
    QCoreApplication::processEvents();
    runs.push_back(MsSince(start));
    lists.push_back(bench::MeasureSongList(*frame, db, albumLink));
    // The tree: filled again, then searched over the whole album.
    album::CAlbumTree& tree = frame->AlbumTree();
    auto at = Clock::now();
    tree.FillAlbum();
    TreeFigures t;
    t.fill = MsSince(at);
    t.singers = static_cast<int>(tree.Tree().Children(tree.GroupItem(album::kTreeSingers)).size());
    // Searched for the start of the first song's title and a piece of its
    // text, so that the searches find something.
    album::SongRecord first;
    db.GetSongDataBySongNum(1, first);
    const std::string title = album::FieldText(first.title);
    const std::string text = album::FieldText(first.excerpt);
    const std::string titleKey(sys::CutBytes(title, 2));
    const std::string textKey(text.size() > 6 ? sys::CutBytes(std::string_view(text).substr(4), 4)
                                              : text);
    at = Clock::now();
    t.titleFound = tree.Search(0, titleKey, false);
    t.titleSearch = MsSince(at);
    at = Clock::now();
    t.textFound = tree.Search(2, textKey, false);
    t.textSearch = MsSince(at);
    trees.push_back(t);
    win::DestroyWindow(h);
    fs::remove(albumDir + "config.ini");
  }
  std::sort(runs.begin(), runs.end());
  std::printf("catalogue of %u songs\n", total);
  std::printf("open_to_first_paint_median: %.1f ms\n", runs[1]);
  std::printf("open_to_first_paint_worst: %.1f ms\n", runs[2]);
  // The song list's figures, median and worst of the three runs.
  const auto print = [&](const char* name, auto figure, const char* unit) {
    std::vector<double> v;
    for (const bench::SongListFigures& f : lists)
      v.push_back(static_cast<double>(figure(f)));
    std::sort(v.begin(), v.end());
    std::printf("%s_median: %.1f %s\n", name, v[1], unit);
    std::printf("%s_worst: %.1f %s\n", name, v[2], unit);
  };
  std::printf("song list of %d rows\n", lists[0].rows);
  print(
      "songs_first_paint", [](const auto& f) { return f.firstPaint; }, "ms");
  print(
      "songs_first_paint_reads", [](const auto& f) { return f.firstPaintReads; }, "records");
  print(
      "songs_page_frame_max", [](const auto& f) { return f.worstPage; }, "ms");
  print(
      "songs_page_frame_median", [](const auto& f) { return f.medianPage; }, "ms");
  print(
      "songs_style_switch_max", [](const auto& f) { return f.worstStyle; }, "ms");
  print(
      "songs_select_all", [](const auto& f) { return f.selectAll; }, "ms");
  print(
      "songs_select_all_reads", [](const auto& f) { return f.selectAllReads; }, "records");
  // The tree's figures, median and worst of the three runs.
  const auto printTree = [&](const char* name, double TreeFigures::*figure) {
    std::vector<double> v;
    for (const TreeFigures& t : trees)
      v.push_back(t.*figure);
    std::sort(v.begin(), v.end());
    std::printf("%s_median: %.1f ms\n", name, v[1]);
    std::printf("%s_worst: %.1f ms\n", name, v[2]);
  };
  std::printf("tree of %d singers; %d songs found by title, %d by text\n", trees[0].singers,
              trees[0].titleFound, trees[0].textFound);
  printTree("tree_album_fill", &TreeFigures::fill);
  printTree("tree_search_title_whole", &TreeFigures::titleSearch);
  printTree("tree_search_text_whole", &TreeFigures::textSearch);
  return 0;
}
