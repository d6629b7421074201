// Every export of the song-album library at once, bound by name as the host
// binds them, over a generated catalogue: each with an argument it takes and
// one it refuses, before any load, loaded, and after a free; a library that
// lacks one export is refused by name; the manager closed before the album
// it shows goes; the start's boxes.
#include "album/songrecord.h"
#include "host/album_client.h"
#include "host/remote_window.h"
#include "host/window_app.h"
#include "platform/sys/ini.h"
#include "platform/sys/paths.h"
#include "platform/sys/tests/scratch_folder.h"
#include "platform/sys/tests/support/command_run.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::AlbumClient;

// Song count the generated catalogue is asked for; the rows below expect half of it in each of the
// two folders.
constexpr int kSongs = 12;

// Copies 4 bytes at a byte offset with memcpy, so records the library returns need no alignment;
// the value is in host byte order.
int32_t I32(const void* at, size_t offset = 0) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(at) + offset, 4);
  return v;
}

class AlbumExports : public ::testing::Test {
public:
  // Runs once for the suite: the runtime folder and the application are statics so they outlive
  // every test.
  static void SetUpTestSuite() {
    static sys::test::ScratchFolder run;
    setenv("VEXO_RUNTIME_DIR", run.Path().c_str(), 1);
    // The manager's windows need the host's Qt application; it stays for
    // the process, as the host's does.
    static std::unique_ptr<QApplication> app = host::MakeApplication();
  }
  // Each test gets its own config folder and a catalogue of kSongs songs in two folders, listed as
  // Dir1 and Dir2 in the album's config.ini, before the client starts.
  void SetUp() override {
    config_ = dir_ / "album";
    fs::create_directories(config_);
    setenv("VEXO_CONFIG_DIR", config_.c_str(), 1);
    const std::string songs = dir_ / "songs";
    // The fixed seed makes the catalogue the same on every run; a nonzero exit stops the test
    // here.
    ASSERT_EQ(systest::RunCommand(std::string(VEXO_BIN_DIR) + "/make-test-catalogue --songs " +
                                  std::to_string(kSongs) + " --folders 2 --seed 5 " + songs +
                                  " > /dev/null")
                  .status,
              0);
    const std::string ini = config_ + "/config.ini";
    sys::IniWriteString(ini, "AlbManager", "Dir1", sys::ToStoredPath(songs + "/f0001").value());
    sys::IniWriteString(ini, "AlbManager", "Dir2", sys::ToStoredPath(songs + "/f0002").value());
    // The song list's editor: one that opens nothing.
    sys::IniWriteString(ini, "AlbManager", "WordEditor", "/bin/true");
    // Installed before the library starts, so any box or dialog it raises, even while starting,
    // goes to the scripts.
    boxes_ = std::make_shared<ui::ScriptedMessageBox>();
    scopedBoxes_.emplace(boxes_);
    dialogs_ = std::make_shared<ui::ScriptedDialogs>();
    scopedDialogs_.emplace(dialogs_);
    std::string error;
    client_ = AlbumClient::Start(VEXO_BIN_DIR, &error);
    ASSERT_TRUE(client_) << error;
    ASSERT_TRUE(windows_.Ok());
    // Records only the kind of each album manager notice; the sender's window is ignored.
    windows_.State().albumNotice = [this](uintptr_t kind, win::Hwnd) { notices_.push_back(kind); };
  }
  // The client goes first, so the library ends while the scripted backends are still in place;
  // their scopes are then reset in reverse order of installation.
  void TearDown() override {
    client_.reset();
    scopedDialogs_.reset();
    scopedBoxes_.reset();
    unsetenv("VEXO_CONFIG_DIR");
  }
  const host::Tondo32Exports& T() { return client_->Exports(); }
  // Builds the catalogue from the two folders and loads it.
  void Load() {
    ASSERT_EQ(T().LoadTondo32(windows_.Remote()), -1); // the first check builds it
    T().FreeTondo32();
    ASSERT_EQ(T().LoadTondo32(windows_.Remote()), 1);
    ASSERT_EQ(T().GetTotalNumOfSong(), kSongs);
  }
  static void Pump() {
    // Dispatches messages for 30 ms; the condition never holds, so it always runs the full time,
    // letting destroyed windows and posted notices be handled.
    win::RunMessageLoopUntil([] { return false; }, 30);
  }

  // Members are built in declaration order, so windows_ exists before SetUp runs, and the
  // library's notices have a window to reach.
  sys::test::ScratchFolder dir_;
  std::string config_;
  host::RemoteWindows windows_;
  std::shared_ptr<ui::ScriptedMessageBox> boxes_;
  std::optional<ui::ScopedMessageBoxBackend> scopedBoxes_;
  std::shared_ptr<ui::ScriptedDialogs> dialogs_;
  std::optional<ui::ScopedDialogBackend> scopedDialogs_;
  std::unique_ptr<AlbumClient> client_;
  std::vector<uintptr_t> notices_;
};

// One export: what it gives for an argument it takes (loaded: with the
// album there; otherwise with no album, where it must give 0 or null and
// change nothing), and for one it refuses. The loading exports bring the
// album back by themselves.
struct Row {
  // Matched against the library's own export table below, once each.
  const char* name;
  // True for exports that load the album themselves; they are left out of the passes without an
  // album.
  bool loads;
  // In the loaded pass each row must leave the album loaded and the reservation queue empty, which
  // the loop checks after the row.
  std::function<void(bool loaded)> valid;
  // Runs only in the loaded pass, after valid.
  std::function<void()> invalid;
};

TEST_F(AlbumExports, EveryRowTakesAValidArgumentRefusesAnInvalidOneAndGivesNothingWithoutAlbum) {
  const host::Tondo32Exports& t = T();
  // One song record, shared by the rows; its first 4 bytes hold the song number that recordNumber
  // reads.
  std::vector<uint8_t> record(album::kSongRecordSize);
  auto recordNumber = [&] { return I32(record.data()); };
  // What a record a refused call must not write looks like: every byte 0xEE.
  std::vector<uint8_t> untouched(album::kSongRecordSize, 0xEE);
  // Runs call on a fresh 0xEE-filled record and expects 0 and no byte changed.
  auto keepsUntouched = [&](auto call) {
    std::vector<uint8_t> r(album::kSongRecordSize, 0xEE);
    EXPECT_EQ(call(r.data()), 0);
    EXPECT_EQ(r, untouched);
  };
  // Sized to the library's folder path buffer and shared by both GetSubAlbDataPath parts.
  char folder[host::kSubAlbDataPathSize];
  const std::string songList = dir_ / "Song.txt";
  // Title of song 3, set by the GetSongDataBySongNum row and used by the query row after it, so
  // the order of those rows matters.
  std::string firstTitle;

  // Each row's parts run in this order within a pass, so a row may rely on state an earlier row
  // left.
  const std::vector<Row> rows = {
      {"LoadTondo32", true,
       [&](bool) { EXPECT_EQ(t.LoadTondo32(windows_.Remote()), 1); },
       [&] { EXPECT_EQ(t.LoadTondo32(0xFFFFFF), 1) << "loaded: any window is taken as it is"; }},
      {"FreeTondo32", false,
       [&](bool loaded) {
         // Freeing empties the sub-albums; in the loaded pass the album is loaded again so later
         // rows still have it.
         t.FreeTondo32();
         EXPECT_EQ(t.GetNumOfSubAlb(), 0);
         if (loaded)
           ASSERT_EQ(t.LoadTondo32(windows_.Remote()), 1);
       },
       [&] {
         t.FreeTondo32();
         t.FreeTondo32(); // twice: nothing to free
         ASSERT_EQ(t.LoadTondo32(windows_.Remote()), 1);
       }},
      {"Tondo32Manager", true,
       [&](bool) {
         const uint32_t w = t.Tondo32Manager(windows_.Remote(), 0);
         ASSERT_NE(w, 0u);
         EXPECT_EQ(win::GetClassName(w).value_or(""), "VEXO3ALBUM");
         EXPECT_EQ(t.Tondo32Manager(windows_.Remote(), 1), 0u) << "one manager: raised instead";
         EXPECT_EQ(t.IsTondo32ManagerVisible(), w);
         // Destroyed directly, then pumped so the library handles the close before the next call.
         win::DestroyWindow(w);
         Pump();
       },
       [&] {
         // A view type outside 0 to 2 opens the folder view.
         const uint32_t w = t.Tondo32Manager(windows_.Remote(), 7);
         ASSERT_NE(w, 0u);
         win::DestroyWindow(w);
         Pump();
       }},
      {"Tondo32Manager1", true,
       [&](bool) {
         const uint32_t w = t.Tondo32Manager1(windows_.Remote());
         ASSERT_NE(w, 0u);
         EXPECT_EQ(t.Tondo32Manager1(windows_.Remote()), 0u);
         win::DestroyWindow(w);
         Pump();
       },
       [&] {
         // A minimised manager is restored, not opened again.
         const uint32_t w = t.Tondo32Manager1(0);
         ASSERT_NE(w, 0u);
         ui::ShowWindow(w, ui::SW_MINIMIZE);
         EXPECT_EQ(t.Tondo32Manager1(0), 0u);
         EXPECT_FALSE(ui::IsIconic(w));
         win::DestroyWindow(w);
         Pump();
       }},
      {"IsTondo32ManagerVisible", false,
       [&](bool) { EXPECT_EQ(t.IsTondo32ManagerVisible(), 0u); },
       [&] {
         const uint32_t w = t.Tondo32Manager1(windows_.Remote());
         win::DestroyWindow(w);
         EXPECT_EQ(t.IsTondo32ManagerVisible(), 0u) << "a closed manager is not visible";
       }},
      {"GetTotalNumOfSong", true, [&](bool) { EXPECT_EQ(t.GetTotalNumOfSong(), kSongs); },
       [&] {
         t.SetCurrAlbumContext(0x70000); // no seventh sub-album
         EXPECT_EQ(t.GetTotalNumOfSong(), 0);
         t.SetCurrAlbumContext(-1);
       }},
      {"GetMaxSongNum", true, [&](bool) { EXPECT_EQ(t.GetMaxSongNum(), kSongs); },
       [&] {
         t.SetCategoryFilter(0x7F); // no song of this category
         EXPECT_EQ(t.GetMaxSongNum(), 0);
         t.SetCategoryFilter(0);
       }},
      {"GetTotalSongList", true,
       [&](bool) {
         std::vector<int32_t> numbers(kSongs, -1);
         // The size argument is in bytes, so kSongs numbers need kSongs * 4; the set shows every
         // number is distinct.
         EXPECT_EQ(t.GetTotalSongList(numbers.data(), kSongs * 4), 1);
         EXPECT_EQ(std::set<int32_t>(numbers.begin(), numbers.end()).size(), size_t{kSongs});
       },
       [&] {
         std::vector<int32_t> numbers(kSongs, -1);
         // One byte short is refused and the buffer is left as it was.
         EXPECT_EQ(t.GetTotalSongList(numbers.data(), kSongs * 4 - 1), 0);
         EXPECT_EQ(numbers, std::vector<int32_t>(kSongs, -1));
         EXPECT_EQ(t.GetTotalSongList(nullptr, 400), 0);
         EXPECT_EQ(t.GetTotalSongList(numbers.data(), -4), 0);
       }},
      {"GetSongDataBySongNum", true,
       [&](bool) {
         ASSERT_EQ(t.GetSongDataBySongNum(3, record.data()), 1);
         EXPECT_EQ(recordNumber(), 3);
         // The title is read as a zero-ended string starting at byte 4 of the record.
         firstTitle = reinterpret_cast<const char*>(&record[4]);
         EXPECT_FALSE(firstTitle.empty());
       },
       [&] {
         // 0, -2 and one past the last song all lie outside 1 to kSongs.
         for (int32_t n : {0, -2, kSongs + 1})
           keepsUntouched([&](void* r) { return t.GetSongDataBySongNum(n, r); });
         EXPECT_EQ(t.GetSongDataBySongNum(3, nullptr), 0);
       }},
      {"GetRandomSong", true,
       [&](bool) {
         ASSERT_EQ(t.GetRandomSong(record.data()), 1);
         EXPECT_GE(recordNumber(), 1);
         EXPECT_LE(recordNumber(), kSongs);
       },
       [&] {
         EXPECT_EQ(t.GetRandomSong(nullptr), 0);
         t.SetCategoryFilter(0x7F);
         keepsUntouched([&](void* r) { return t.GetRandomSong(r); });
         t.SetCategoryFilter(0);
       }},
      {"OpenQueryByTitleSinger", true,
       [&](bool) {
         ASSERT_EQ(t.OpenQueryByTitleSinger(firstTitle.c_str(), 0), 1);
         // A step of 0 ends the walk and 1 gives a record; song 3 must be among the records
         // exactly once.
         int matched = 0;
         for (int32_t step; (step = t.GetQueryByTitleSinger(record.data())) != 0;)
           matched += step == 1 && recordNumber() == 3;
         EXPECT_EQ(matched, 1);
         t.CloseQueryByTitleSinger();
       },
       [&] {
         ASSERT_EQ(t.OpenQueryByTitleSinger(nullptr, 0), 1) << "no text: every title";
         t.CloseQueryByTitleSinger();
         // A title text no song has: the walk must give no record.
         ASSERT_EQ(t.OpenQueryByTitleSinger("\x7f\x7f no such title", 0), 1);
         for (int32_t step; (step = t.GetQueryByTitleSinger(record.data())) != 0;)
           EXPECT_NE(step, 1);
         t.CloseQueryByTitleSinger();
       }},
      {"GetQueryByTitleSinger", false,
       [&](bool loaded) {
         if (loaded)
           t.OpenQueryByTitleSinger("", 0);
         // Without an album the first step gives 0 at once; with one, the empty text matches every
         // title and the first step is nonzero.
         EXPECT_EQ(t.GetQueryByTitleSinger(record.data()) != 0, loaded);
         t.CloseQueryByTitleSinger();
       },
       [&] {
         t.OpenQueryByTitleSinger("", 0);
         EXPECT_EQ(t.GetQueryByTitleSinger(nullptr), 0);
         t.CloseQueryByTitleSinger();
       }},
      {"CloseQueryByTitleSinger", false,
       [&](bool) {
         t.CloseQueryByTitleSinger();
         EXPECT_EQ(t.GetQueryByTitleSinger(record.data()), 0) << "a closed query gives nothing";
       },
       [&] {
         t.CloseQueryByTitleSinger();
         t.CloseQueryByTitleSinger(); // nothing open
       }},
      {"OpenQueryBySequentially", true,
       [&](bool) {
         ASSERT_EQ(t.OpenQueryBySequentially(), 1);
         int32_t number = 0;
         char* title = nullptr;
         char* code = nullptr;
         int walked = 0;
         // 100 ends the walk and each other result is one song, so the walk counts every song
         // once.
         while (t.GetQueryBySequentially(&number, &title, &code) != 100) {
           EXPECT_NE(title, nullptr);
           EXPECT_NE(code, nullptr);
           ++walked;
         }
         EXPECT_EQ(walked, kSongs);
         t.CloseQueryBySequentially();
       },
       [&] {
         t.SetCurrAlbumContext(0x70000);
         int32_t number = 0;
         // The open may fail for a context with nothing in it; the step is tried only when it
         // succeeded.
         if (t.OpenQueryBySequentially())
           EXPECT_EQ(t.GetQueryBySequentially(&number, nullptr, nullptr), 100);
         t.CloseQueryBySequentially();
         t.SetCurrAlbumContext(-1);
       }},
      {"GetQueryBySequentially", false,
       [&](bool loaded) {
         if (loaded)
           t.OpenQueryBySequentially();
         int32_t number = -5;
         // number is written only when a song is given, so -5 left in place shows nothing was
         // stepped.
         EXPECT_EQ(t.GetQueryBySequentially(&number, nullptr, nullptr) != 100, loaded);
         EXPECT_EQ(number != -5, loaded);
         t.CloseQueryBySequentially();
       },
       [&] {
         t.OpenQueryBySequentially();
         // No place for the number, title or code: the step still walks.
         EXPECT_NE(t.GetQueryBySequentially(nullptr, nullptr, nullptr), 100);
         t.CloseQueryBySequentially();
       }},
      {"CloseQueryBySequentially", false,
       [&](bool) {
         t.CloseQueryBySequentially();
         int32_t number = 0;
         // A closed sequential query ends at once with 100.
         EXPECT_EQ(t.GetQueryBySequentially(&number, nullptr, nullptr), 100);
       },
       [&] { t.CloseQueryBySequentially(); }},
      {"GetReservedSong", false,
       [&](bool loaded) {
         t.AddSongReserve1(4);
         const void* r = t.GetReservedSong(1);
         EXPECT_EQ(r != nullptr, loaded);
         if (r)
           EXPECT_EQ(I32(r), 4);
         // Taking position 1 removes that reservation, so the count is back to 0; the refused
         // positions below leave it at 1.
         EXPECT_EQ(t.GetNumOfReservedSong(), 0);
       },
       [&] {
         t.AddSongReserve1(4);
         EXPECT_EQ(t.GetReservedSong(0), nullptr);
         EXPECT_EQ(t.GetReservedSong(2), nullptr);
         EXPECT_EQ(t.GetReservedSong(-1), nullptr);
         EXPECT_EQ(t.GetNumOfReservedSong(), 1);
         t.ClearReservedSong();
       }},
      {"GetReservedSongBlock", false,
       [&](bool loaded) {
         t.AddSongReserve1(5);
         t.AddSongReserve(-1, "A file", "/tmp/a.mid");
         // The block starts with its count and then the song numbers: 2 reservations, the first
         // song 5, and the file entry added with -1 counts too.
         const void* block = t.GetReservedSongBlock();
         EXPECT_EQ(block != nullptr, loaded);
         if (block) {
           EXPECT_EQ(I32(block), 2);
           EXPECT_EQ(I32(block, 4), 5);
         }
         // The block is freed before the queue is cleared.
         t.FreeReservedSongBlock();
         t.ClearReservedSong();
       },
       [&] { EXPECT_EQ(t.GetReservedSongBlock(), nullptr) << "an empty queue has no block"; }},
      {"FreeReservedSongBlock", false,
       [&](bool) {
         t.AddSongReserve1(5);
         t.GetReservedSongBlock();
         t.FreeReservedSongBlock();
         t.ClearReservedSong();
       },
       [&] {
         t.FreeReservedSongBlock(); // none made
         t.FreeReservedSongBlock();
       }},
      {"AddSongReserve", false,
       [&](bool loaded) {
         t.AddSongReserve(-2, "Title", "C:\\songs\\b.kar");
         EXPECT_EQ(t.GetNumOfReservedSong(), loaded ? 1 : 0);
         t.ClearReservedSong();
       },
       [&] {
         t.AddSongReserve(-3, nullptr, nullptr); // taken with empty texts
         EXPECT_EQ(t.GetNumOfReservedSong(), 1);
         t.ClearReservedSong();
       }},
      {"AddSongReserve1", false,
       [&](bool loaded) {
         t.AddSongReserve1(6);
         EXPECT_EQ(t.GetNumOfReservedSong(), loaded ? 1 : 0);
         t.ClearReservedSong();
       },
       [&] {
         // None of these is a song number from 1 to kSongs, so nothing is queued.
         for (int32_t n : {0, -1, kSongs + 1})
           t.AddSongReserve1(n);
         EXPECT_EQ(t.GetNumOfReservedSong(), 0);
       }},
      {"GetNumOfReservedSong", false,
       [&](bool loaded) {
         t.AddSongReserve1(1);
         t.AddSongReserve1(2);
         EXPECT_EQ(t.GetNumOfReservedSong(), loaded ? 2 : 0);
         t.ClearReservedSong();
       },
       [&] { EXPECT_EQ(t.GetNumOfReservedSong(), 0); }},
      {"RemoveReservedSong", false,
       [&](bool loaded) {
         t.AddSongReserve1(2);
         // Removal is by song number, not position: with one reservation queued, 2 removes it and
         // 9 removes nothing.
         EXPECT_EQ(t.RemoveReservedSong(2), loaded ? 1 : 0);
       },
       [&] {
         t.AddSongReserve1(2);
         EXPECT_EQ(t.RemoveReservedSong(9), 0);
         EXPECT_EQ(t.GetNumOfReservedSong(), 1);
         t.ClearReservedSong();
       }},
      {"RemoveReservedSong0", false,
       [&](bool loaded) {
         t.AddSongReserve1(2);
         t.AddSongReserve1(3);
         EXPECT_EQ(t.RemoveReservedSong0(), loaded ? 1 : 0);
         // Songs 2 and 3 were queued and the last one removed; taking position 1 then removes song
         // 2 too, leaving the queue empty for the invalid part and the loop's check.
         if (const void* r = t.GetReservedSong(1))
           EXPECT_EQ(I32(r), 2) << "the last one went";
       },
       [&] { EXPECT_EQ(t.RemoveReservedSong0(), 0) << "an empty queue"; }},
      {"ClearReservedSong", false,
       [&](bool) {
         t.AddSongReserve1(2);
         t.ClearReservedSong();
         EXPECT_EQ(t.GetNumOfReservedSong(), 0);
       },
       [&] { t.ClearReservedSong(); }},
      {"GetNumOfMyAlbum", false, [&](bool) { EXPECT_EQ(t.GetNumOfMyAlbum(), 0); },
       [&] { EXPECT_EQ(t.GetNumOfMyAlbum(), 0); }},
      {"GetNameOfMyAlbumHeader", false,
       [&](bool loaded) { EXPECT_EQ(t.GetNameOfMyAlbumHeader() != nullptr, loaded); },
       [&] { EXPECT_NE(t.GetNameOfMyAlbumHeader(), nullptr); }},
      {"GetNameOfMyAlbum", false, [&](bool) { EXPECT_EQ(t.GetNameOfMyAlbum(0), nullptr); },
       [&] {
         EXPECT_EQ(t.GetNameOfMyAlbum(-1), nullptr);
         EXPECT_EQ(t.GetNameOfMyAlbum(70000), nullptr);
       }},
      {"GetNumOfSongInMyAlbum", false,
       [&](bool loaded) {
         // Contexts here carry the sub-album in the upper 16 bits, so 0x10000 is sub-album 1,
         // which holds half the songs.
         EXPECT_EQ(t.GetNumOfSongInMyAlbum(0x10000), loaded ? kSongs / 2 : 0) << "sub-album 1";
       },
       [&] {
         EXPECT_EQ(t.GetNumOfSongInMyAlbum(0xFFFF), 0) << "no list 65535";
         EXPECT_EQ(t.GetNumOfSongInMyAlbum(0x90000), 0) << "no sub-album 9";
       }},
      {"MakeSongList", false,
       [&](bool loaded) {
         char path[512] = {};
         t.MakeSongList();
         // Gives -1 without an album; with one it gives 1 and leaves the written file's path in
         // the buffer.
         EXPECT_EQ(t.WriteSongList(0, 0, path, sizeof path), loaded ? 1 : -1);
         EXPECT_EQ(loaded && fs::exists(path), loaded);
       },
       [&] {
         char path[4] = {};
         EXPECT_EQ(t.WriteSongList(0, 0, path, sizeof path), 1);
         EXPECT_EQ(std::strlen(path), 3u) << "the path cut to the buffer";
       }},
      {"MakeSongListEx", false,
       [&](bool loaded) {
         char path[512] = {};
         t.MakeSongListEx();
         EXPECT_EQ(t.WriteSongList(1, 0, path, sizeof path), loaded ? 1 : -1);
       },
       [&] { EXPECT_EQ(t.WriteSongList(1, 0, nullptr, 0), 1); }},
      {"GetNumOfSubAlb", false,
       [&](bool loaded) { EXPECT_EQ(t.GetNumOfSubAlb(), loaded ? 2 : 0); },
       [&] { EXPECT_EQ(t.GetNumOfSubAlb(), 2); }},
      {"GetNumOfSubAlbum", false,
       [&](bool loaded) { EXPECT_EQ(t.GetNumOfSubAlbum(), loaded ? 2 : 0); },
       [&] { EXPECT_EQ(t.GetNumOfSubAlbum(), t.GetNumOfSubAlb()); }},
      {"GetSubAlbDataPath", false,
       [&](bool loaded) {
         // Cleared so a path left from an earlier pass cannot satisfy the comparison.
         std::memset(folder, 0, sizeof folder);
         EXPECT_EQ(t.GetSubAlbDataPath(2, folder), loaded ? 1 : 0);
         if (loaded)
           EXPECT_EQ(std::string(folder), sys::ToStoredPath(dir_ / "songs/f0002").value());
       },
       [&] {
         // Sub-albums are numbered from 1 to GetNumOfSubAlb, here 2, so 0, 3 and -1 are refused.
         for (int32_t i : {0, 3, -1})
           EXPECT_EQ(t.GetSubAlbDataPath(i, folder), 0);
         EXPECT_EQ(t.GetSubAlbDataPath(1, nullptr), 0);
       }},
      {"GetSubAlbumName", false,
       [&](bool loaded) { EXPECT_EQ(t.GetSubAlbumName(1) != nullptr, loaded); },
       [&] {
         EXPECT_EQ(t.GetSubAlbumName(0), nullptr);
         EXPECT_EQ(t.GetSubAlbumName(3), nullptr);
       }},
      {"GetSongListOfSubAlbum", false,
       [&](bool loaded) {
         const void* list = t.GetSongListOfSubAlbum(1);
         EXPECT_EQ(list != nullptr, loaded);
         if (list)
           EXPECT_EQ(I32(list), kSongs / 2);
       },
       [&] {
         EXPECT_EQ(t.GetSongListOfSubAlbum(3), nullptr);
         EXPECT_EQ(t.GetSongListOfSubAlbum(-3), nullptr);
       }},
      {"SetCurrAlbumContext", false,
       [&](bool loaded) {
         t.SetCurrAlbumContext(0x20000);
         // Without an album the context stays -1.
         EXPECT_EQ(t.GetCurrAlbumContext(), loaded ? 0x20000 : -1);
         t.SetCurrAlbumContext(-1);
       },
       [&] {
         t.SetCurrAlbumContext(5); // no my-album list 5: nothing in it
         EXPECT_EQ(t.GetTotalNumOfSong(), 0);
         t.SetCurrAlbumContext(-1);
       }},
      {"GetCurrAlbumContext", false, [&](bool) { EXPECT_EQ(t.GetCurrAlbumContext(), -1); },
       [&] { EXPECT_EQ(t.GetCurrAlbumContext(), -1); }},
      {"AutoAlbumUpdate", false,
       [&](bool loaded) {
         t.AddSongReserve1(1);
         t.AutoAlbumUpdate();
         EXPECT_EQ(t.GetNumOfReservedSong(), 0) << "the queue emptied";
         EXPECT_EQ(t.GetNumOfSubAlb(), loaded ? 2 : 0);
       },
       [&] {
         // A folder key naming no folder adds nothing at the check.
         const std::string ini = config_ + "/config.ini";
         sys::IniWriteString(ini, "AlbManager", "Dir3", sys::ToStoredPath(dir_ / "none").value());
         t.AutoAlbumUpdate();
         EXPECT_EQ(t.GetTotalNumOfSong(), kSongs);
         EXPECT_EQ(t.GetNumOfSubAlb(), 2);
         // Dir3 is emptied so later rows and updates see only the two song folders.
         sys::IniWriteString(ini, "AlbManager", "Dir3", "");
       }},
      {"GetAlbumListLUT", false, [&](bool) { EXPECT_EQ(t.GetAlbumListLUT(), 0u); },
       [&] { EXPECT_EQ(t.GetAlbumListLUT(), 0u); }},
      {"GetNewSongListBlock", false,
       [&](bool) { EXPECT_EQ(t.GetNewSongListBlock(), nullptr) << "no server index: no new songs"; },
       [&] { EXPECT_EQ(t.GetNewSongListBlock(), nullptr); }},
      {"SetAlbumModeTo", false,
       [&](bool loaded) {
         t.AddSongReserve1(1);
         t.SetAlbumModeTo(0); // the mode it is in: the queue stays
         EXPECT_EQ(t.GetNumOfReservedSong(), loaded ? 1 : 0);
         t.ClearReservedSong();
       },
       [&] {
         t.AddSongReserve1(1);
         // Out-of-range modes are ignored: the mode stays 0 and the queue is kept.
         for (int32_t m : {-1, 4, 99})
           t.SetAlbumModeTo(m);
         EXPECT_EQ(t.GetAlbumMode(), 0);
         EXPECT_EQ(t.GetNumOfReservedSong(), 1);
         t.ClearReservedSong();
       }},
      {"GetAlbumMode", false, [&](bool) { EXPECT_EQ(t.GetAlbumMode(), 0); },
       [&] { EXPECT_EQ(t.GetAlbumMode(), 0); }},
      {"IsAlbumModeINet", false, [&](bool) { EXPECT_EQ(t.IsAlbumModeINet(), 0); },
       [&] { EXPECT_EQ(t.IsAlbumModeINet(), 0); }},
      {"INetServerSettingDlg", false,
       [&](bool loaded) {
         // The scripted dialogs count their runs; a loaded library runs the server dialog once.
         const size_t before = dialogs_->Runs().size();
         t.INetServerSettingDlg(); // the script cancels it
         EXPECT_EQ(dialogs_->Runs().size(), before + (loaded ? 1 : 0));
       },
       [&] {
         dialogs_->Expect({ui::DialogStep::PressEscape()});
         t.INetServerSettingDlg();
         // A dialog left with Escape must not store a server in the config.
         EXPECT_FALSE(fs::exists(config_ + "/config.ini") &&
                      !sys::IniGetString(config_ + "/config.ini", "OnLine", "Server", "").empty());
       }},
      {"SetINetServerUrl", false,
       [&](bool) { t.SetINetServerUrl("http://127.0.0.1:1/vexo/"); },
       [&] { t.SetINetServerUrl(nullptr); }},
      {"INetDownLoadiThunk", false,
       [&](bool) {
         const size_t before = dialogs_->Runs().size();
         t.INetDownLoadiThunk(); // mode 0 has no index to fetch
         EXPECT_EQ(dialogs_->Runs().size(), before);
       },
       [&] { EXPECT_EQ(t.INetUpdate(), 0); }},
      {"DownLoadFile", false,
       [&](bool loaded) {
         // Nothing listens there: the dialog ends itself with Cancel.
         dialogs_->Expect({ui::DialogStep::WaitUntilEnded(10000)});
         const std::string file = dir_ / "fetched";
         EXPECT_EQ(t.DownLoadFile("http://127.0.0.1:1/x", file.c_str(), 0, 0), 0);
         EXPECT_FALSE(fs::exists(file));
         (void)loaded;
       },
       [&] {
         const size_t before = dialogs_->Runs().size();
         EXPECT_EQ(t.DownLoadFile(nullptr, "/tmp/x", 0, 0), 0);
         EXPECT_EQ(t.DownLoadFile("http://127.0.0.1:1/x", nullptr, 0, 0), 0);
         EXPECT_EQ(dialogs_->Runs().size(), before) << "no dialog for a null argument";
       }},
      {"MakeUpdatedSubAlbumList", false,
       [&](bool) { EXPECT_EQ(t.MakeUpdatedSubAlbumList((config_ + "/pThunk.alb").c_str()), nullptr); },
       [&] { EXPECT_EQ(t.MakeUpdatedSubAlbumList(nullptr), nullptr); }},
      {"UpdateMasterAlbum", false, [&](bool) { EXPECT_EQ(t.UpdateMasterAlbum(), 0); },
       [&] { EXPECT_EQ(t.UpdateMasterAlbum(), 0); }},
      {"DownLoadSongBySongNum", false, [&](bool) { EXPECT_EQ(t.DownLoadSongBySongNum(1), 0); },
       [&] { EXPECT_EQ(t.DownLoadSongBySongNum(-1), 0); }},
      {"RemoveDownloadedSongBySongNum", false,
       [&](bool) {
         EXPECT_EQ(t.RemoveDownloadedSongBySongNum(1), 0);
         EXPECT_TRUE(fs::exists(dir_ / "songs/f0001")) << "a local song is never removed";
       },
       [&] { EXPECT_EQ(t.RemoveDownloadedSongBySongNum(0), 0); }},
      {"GetSingerList", false,
       [&](bool loaded) {
         const void* all = t.GetSingerList(0);
         EXPECT_EQ(all != nullptr, loaded);
         // The singer list begins with its count of singers.
         if (all)
           EXPECT_GE(I32(all), 1);
       },
       [&] {
         t.SetCategoryFilter(0x7F); // no song shown: no singer
         const void* none = t.GetSingerList(0);
         ASSERT_NE(none, nullptr);
         EXPECT_EQ(I32(none), 0);
         t.SetCategoryFilter(0);
       }},
      {"GetSongsOfSinger", false,
       [&](bool loaded) { EXPECT_EQ(t.GetSongsOfSinger() != nullptr, loaded); },
       [&] {
         t.SetCategoryFilter(0x7F);
         t.GetSongsOfSinger();
         t.SetCategoryFilter(0);
       }},
      {"GetSongListOfSinger", false,
       [&](bool loaded) {
         const auto* singers = static_cast<const uint8_t*>(t.GetSingerList(0));
         if (!loaded) {
           EXPECT_EQ(t.GetSongListOfSinger(0, "x", 0), nullptr);
           return;
         }
         ASSERT_NE(singers, nullptr);
         // The first singer's fields as read here: a 32-bit value at byte 4 passed on, and a
         // 32-byte name at byte 8, of which c_str() gives the part before its first zero.
         const std::string name(reinterpret_cast<const char*>(singers + 8), 32);
         const void* songs = t.GetSongListOfSinger(I32(singers, 4), name.c_str(), 0);
         ASSERT_NE(songs, nullptr);
         EXPECT_GE(I32(songs), 1);
       },
       [&] {
         EXPECT_EQ(t.GetSongListOfSinger(0, nullptr, 0), nullptr);
         EXPECT_EQ(t.GetSongListOfSinger(0, "\x7f nobody", 0), nullptr);
         EXPECT_EQ(t.GetSongListOfSinger(-4, "\x7f nobody", 0), nullptr);
       }},
      {"SetCategoryFilter", false,
       [&](bool loaded) {
         EXPECT_EQ(t.SetCategoryFilter(3), loaded ? 1 : 0);
         EXPECT_EQ(t.GetCategoryFilter(), loaded ? 3 : 0);
         t.SetCategoryFilter(0);
       },
       [&] {
         EXPECT_EQ(t.SetCategoryFilter(0xFF), 1);
         EXPECT_EQ(t.GetCategoryFilter(), 0xFF);
         t.SetCategoryFilter(0);
       }},
      {"GetCategoryFilter", false, [&](bool) { EXPECT_EQ(t.GetCategoryFilter(), 0); },
       [&] { EXPECT_EQ(t.GetCategoryFilter(), 0); }},
  };

  // The table covers every export of the library's table once.
  std::multiset<std::string> named, exported;
  // Multisets, so a row listed twice or an export without a row makes the comparison fail.
  for (const Row& row : rows)
    named.insert(row.name);
// The macro adds one name per row of the library's table, which must hold 57 exports; adding one
// needs a new Row here.
#define VEXO_ROW_NAME(result, name, parameters) exported.insert(#name);
  TONDO32_API_ROWS(VEXO_ROW_NAME)
#undef VEXO_ROW_NAME
  ASSERT_EQ(exported.size(), 57u);
  ASSERT_EQ(named, exported);

  // Before any load: nothing there, nothing made. The loading exports are
  // tried last, each bringing the album.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("before a load: ") + row.name);
    // Loading rows are skipped because their valid part would load the album.
    if (!row.loads)
      row.valid(false);
  }
  Load();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("loaded: ") + row.name);
    // Both parts against one loaded album, which each row must leave loaded with no reservation.
    row.valid(true);
    row.invalid();
    ASSERT_EQ(T().GetNumOfSubAlb(), 2) << "the album is still loaded";
    EXPECT_EQ(T().GetNumOfReservedSong(), 0) << "no reservation left behind";
  }
  T().FreeTondo32();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("after a free: ") + row.name);
    if (!row.loads)
      row.valid(false);
  }
  // Each loading export brings the album back by itself.
  for (const Row& row : rows) {
    // LoadTondo32 is skipped, as its own loading is what Load() already checks.
    if (!row.loads || std::string(row.name) == "LoadTondo32")
      continue;
    SCOPED_TRACE(std::string("loads: ") + row.name);
    // Freed before each row, so two sub-albums afterwards can only come from that row's own load.
    T().FreeTondo32();
    row.valid(true);
    EXPECT_EQ(T().GetNumOfSubAlb(), 2);
  }
  // No box may appear in any pass; on failure the first box's text is shown.
  EXPECT_TRUE(boxes_->Shown().empty()) << boxes_->Shown().front().text;
}

TEST_F(AlbumExports, ALibraryLackingAnExportIsRefusedNamingIt) {
  std::string error;
  EXPECT_EQ(AlbumClient::Start(VEXO_LACKING_TONDO32_DIR, &error), nullptr);
  // The error names the missing export by its exported name.
  EXPECT_EQ(error, "the song album lacks TONDO32_IsTondo32ManagerVisible");
}

TEST_F(AlbumExports, AnOpenManagerClosesBeforeItsAlbumGoes) {
  const std::string ini = config_ + "/config.ini";
  // A failed load leaves a database; the manager opens on it, and the next
  // load, which begins from a fresh database, closes it first.
  ASSERT_EQ(T().LoadTondo32(windows_.Remote()), -1);
  uint32_t w = T().Tondo32Manager(windows_.Remote(), 0);
  ASSERT_NE(w, 0u);
  ASSERT_EQ(T().LoadTondo32(windows_.Remote()), 1);
  // The reload destroyed the manager and wrote its settings, cx among them, to config.ini.
  EXPECT_FALSE(win::IsWindow(w));
  EXPECT_EQ(T().IsTondo32ManagerVisible(), 0u);
  EXPECT_GT(sys::IniGetInt(ini, "AlbManager", "cx", 0), 0) << "its settings written";

  // Freed.
  sys::IniDeleteKey(ini, "AlbManager", "cx");
  // cx was deleted just before, so a positive value afterwards shows this close wrote it again.
  w = T().Tondo32Manager(windows_.Remote(), 1);
  ASSERT_NE(w, 0u);
  T().FreeTondo32();
  EXPECT_FALSE(win::IsWindow(w));
  EXPECT_GT(sys::IniGetInt(ini, "AlbManager", "cx", 0), 0);
  EXPECT_EQ(T().GetNumOfReservedSong(), 0);

  // The library's end.
  sys::IniDeleteKey(ini, "AlbManager", "cx");
  w = T().Tondo32Manager(windows_.Remote(), 2);
  ASSERT_NE(w, 0u);
  // Ending the client ends the library, which must close the manager too.
  client_.reset();
  EXPECT_FALSE(win::IsWindow(w));
  EXPECT_GT(sys::IniGetInt(ini, "AlbManager", "cx", 0), 0);
  // Lets messages left for the destroyed window be handled before TearDown.
  Pump();
}

TEST_F(AlbumExports, TheManagerOpensNothingInAlbumModeOne) {
  Load();
  T().SetAlbumModeTo(1);
  ASSERT_EQ(T().GetAlbumMode(), 1);
  EXPECT_EQ(T().Tondo32Manager(windows_.Remote(), 0), 0u);
  EXPECT_EQ(T().Tondo32Manager1(windows_.Remote()), 0u);
  EXPECT_EQ(T().IsTondo32ManagerVisible(), 0u);
  const std::vector<ui::MessageBoxRequest> shown = boxes_->Shown();
  // Two boxes, one for each refused open.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text,
            "The album manager cannot be opened while the song server's \"i\" catalogue is in use.");
  EXPECT_EQ(shown[0].caption, "Song Album");
  EXPECT_EQ(shown[0].flags, ui::MB_OK | ui::MB_ICONINFORMATION);
  // Back in mode 0 the manager opens again.
  T().SetAlbumModeTo(0);
  const uint32_t w = T().Tondo32Manager1(windows_.Remote());
  EXPECT_NE(w, 0u);
  win::DestroyWindow(w);
}

// The manager's own commands reach the library: the song list written as
// text (in the album view only), the server dialog from F9, and F8's index,
// which the local album has none of.
TEST_F(AlbumExports, TheManagersSongListServerAndIndexCommandsReachTheLibrary) {
  Load();
  char path[512] = {};
  // Written once to learn the file's path, then removed so each view type shows whether its
  // command writes it again.
  ASSERT_EQ(T().WriteSongList(0, 0, path, sizeof path), 1);
  ASSERT_TRUE(fs::remove(path));
  for (int16_t type : {2, 1, 0}) {
    SCOPED_TRACE(type);
    const uint32_t w = T().Tondo32Manager(windows_.Remote(), type);
    ASSERT_NE(w, 0u);
    // Only the album view, type 0, writes the list; types 2 and 1 are tried first, while the file
    // is still absent.
    win::SendMessage(w, win::WM_COMMAND, 32815, 0);
    EXPECT_EQ(fs::exists(path), type == 0);

    const size_t before = dialogs_->Runs().size(); // each dialog cancelled
    // The F9 key: the loop dispatches for up to 4000 ms until the script has run the server
    // dialog.
    win::SendMessage(w, win::WM_KEYDOWN, ui::VK_F1 + 8, 0);
    EXPECT_TRUE(
        win::RunMessageLoopUntil([&] { return dialogs_->Runs().size() > before; }, 4000));
    // The F8 key: the local album has no index, so no dialog runs and the song count is unchanged.
    win::SendMessage(w, win::WM_KEYDOWN, ui::VK_F1 + 7, 0);
    Pump();
    EXPECT_EQ(dialogs_->Runs().size(), before + 1);
    EXPECT_EQ(T().GetTotalNumOfSong(), kSongs);
    win::DestroyWindow(w);
    Pump();
  }
}

// The start's steps: the window class it registers, and the box it shows
// when that class is taken already (the start goes on).
TEST(AlbumAttach, TheManagerClassIsRegisteredAndAFailureIsReported) {
  auto boxes = std::make_shared<ui::ScriptedMessageBox>();
  ui::ScopedMessageBoxBackend scoped(boxes);
  // Taken before the library starts (a process that started it already has
  // the library's own).
  if (!ui::RegisterScreenClass(
          {"VEXO3ALBUM", 0, [] { return std::make_unique<ui::ScreenWindow>(); }, nullptr, {}}))
    GTEST_SKIP() << "the class was registered earlier in this process";
  std::string error;
  auto client = AlbumClient::Start(VEXO_BIN_DIR, &error);
  ASSERT_TRUE(client) << error;
  const std::vector<ui::MessageBoxRequest> shown = boxes->Shown();
  ASSERT_EQ(shown.size(), 1u);
  // The start goes on despite the failed registration: a client is made and exactly one box is
  // shown, its text as the library writes it.
  EXPECT_EQ(shown[0].text, "Rigister of Tondo32 classes are failed!");
  EXPECT_EQ(shown[0].caption, "Error");
}

// Without its bundle beside it the library refuses its start, after the box.
TEST(AlbumAttach, AMissingBundleIsToldAndTheStartRefused) {
  auto boxes = std::make_shared<ui::ScriptedMessageBox>();
  ui::ScopedMessageBoxBackend scoped(boxes);
  sys::test::ScratchFolder alone;
  // Only the library is copied into the empty folder, with no bundle beside it.
  fs::copy_file(std::string(VEXO_BIN_DIR) + "/libTondo32.so", alone / "libTondo32.so");
  std::string error;
  EXPECT_EQ(AlbumClient::Start(alone.Path(), &error), nullptr);
  // The error adds the box's text to the refusal's fixed prefix.
  EXPECT_EQ(error, "the song album refused to start: rTondo32.dll is not found!");
  const std::vector<ui::MessageBoxRequest> shown = boxes->Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "rTondo32.dll is not found!");
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_EQ(shown[0].flags, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

} // namespace
