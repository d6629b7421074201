// The song list pane under a stand-in frame over a fake album: songs shown
// from their records only as rows are drawn (select all reads none), the
// report's columns and the no-title text; the styles switched keeping the
// selection; column sets whose dragged widths reach config.ini; a folder's
// sub-folders and files in order with kinds, the kind filter, sizes and
// dates; drives without A and B; taking songs, files and folders; paste
// refused into its source and duplicates dropped; delete asked, No and Yes;
// the keys.
#include "album/manager/song_list.h"
#include "platform/sys/drives.h"
#include "platform/sys/ini.h"
#include "platform/sys/tests/scratch_folder.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/tests/support/screen_session.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utime.h>

using namespace album;
using namespace uitest;
namespace fs = std::filesystem;

namespace {

// RecordAlbum serves song records from a map and counts every lookup, so a test can bound how many
// records the list reads; every other album call does nothing or returns an empty or false value.
class RecordAlbum : public ManagerAlbum {
public:
  // Keyed by song number; Add with a number already present replaces its record.
  std::map<int32_t, SongRecord> records;
  // Counts each SongRecordOf call, hits and misses alike and repeats included; a test sets it back
  // to zero to measure one step on its own.
  mutable int reads = 0;
  // Holds each distinct number asked for, unlike reads, which counts repeats.
  std::set<int32_t> read;

  // Lyricist, composer and excerpt are the same for every song, so the report's columns 2 to 4
  // have known text; type is the one-letter song type that the tests expect to turn into a row
  // kind and image.
  void Add(int32_t number, const char* title, const char* singer, char type) {
    SongRecord r;
    r.number = static_cast<uint32_t>(number);
    SetField(r.title, title);
    SetField(r.singer, singer);
    SetField(r.lyricist, "Lyr");
    SetField(r.composer, "Comp");
    SetField(r.excerpt, "La la");
    r.type = type;
    records[number] = r;
  }
  // A miss, such as song 99 in the first test, returns false and leaves out untouched, yet it
  // still adds to reads and read.
  bool SongRecordOf(int32_t number, SongRecord& out) override {
    ++reads;
    read.insert(number);
    auto it = records.find(number);
    if (it == records.end())
      return false;
    out = it->second;
    return true;
  }
  std::vector<ReservationRow> Reservations() override { return {}; }
  void ClearReservations() override {}
  void AddReservation(const ReservationRow&) override {}
  uint8_t SongType(int32_t) override { return 0; }
  std::string SongPath(int32_t) override { return {}; }
  std::optional<std::string> ProbeTitle(const std::string&) override { return std::nullopt; }
  bool RebuildFolders(const std::vector<ReservationRow>&, bool, bool) override { return false; }
  void Reload() override {}
  void SaveMyAlbum() override {}
  void RecordMyAlbumPaths() override {}
  void RenumberMyAlbum() override {}
};

class SongListTest : public ScreenTest {
protected:
  // The scripted message-box backend is installed before any window exists, so a box the view
  // raises is recorded instead of shown; the splitter is the view's parent, and the config path is
  // given before Create.
  void SetUp() override {
    ScreenTest::SetUp();
    // Shared by the fixture, which scripts answers and reads the boxes shown, and by the scoped
    // backend that routes the view's boxes to it.
    boxes = std::make_shared<ui::ScriptedMessageBox>();
    scopedBoxes.emplace(boxes);
    ASSERT_NE(
        Create(frame, kPlainClass, ui::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 10, 500, 400}),
        0u);
    ASSERT_NE(Create(splitter, kPlainClass, win::WS_CHILD | win::WS_VISIBLE, {0, 0, 500, 400},
                     frame.GetHwnd()),
              0u);
    view.SetConfig(Ini());
    ASSERT_TRUE(view.Create(splitter.GetHwnd()));
    ui::MoveWindow(view.GetHwnd(), 0, 0, 400, 300);
    view.SetAlbum(&album);
    CAlbumSongList::Hooks hooks;
    // Ids up to 6 give "type N", which is how drive types reach column 1 ("type 3" for drive C in
    // the drives test); any other id not named here gives "h" plus the id, so headings such as
    // "h50007" show which string a column asked for.
    hooks.string = [](uint32_t id) -> std::string {
      if (id == kStrNoTitle)
        return "(No title)";
      if (id == kStrDeleteQuestion)
        return "Remove from \"%s\"?";
      if (id == kStrPasteRefused)
        return "Not into its source";
      if (id <= 6)
        return "type " + std::to_string(id);
      return "h" + std::to_string(id);
    };
    // Appends rather than replaces, so several Enter presses add up; tests clear it between steps.
    hooks.take = [this](const std::vector<ReservationRow>& rows) {
      taken.insert(taken.end(), rows.begin(), rows.end());
    };
    hooks.openEntry = [this](const ListRow& row) { opened.push_back(row); };
    hooks.focusReserves = [this] { ++reservesFocused; };
    hooks.showSong = [this](int32_t number) { shown.push_back(number); };
    // Both hooks record their argument and return true, so the view goes on as if the album had
    // accepted the change.
    hooks.removeSongs = [this](const std::vector<int32_t>& n) {
      removed = n;
      return true;
    };
    hooks.appendSongs = [this](const std::vector<int32_t>& n) {
      appended = n;
      return true;
    };
    view.SetHooks(hooks);
  }
  // Destroys the view, then the splitter, then the frame, skipping any never created; the
  // message-box backend is dropped after the windows are gone.
  void TearDown() override {
    for (ui::Hwnd h : {view.GetHwnd(), splitter.GetHwnd(), frame.GetHwnd()})
      if (h)
        win::DestroyWindow(h);
    scopedBoxes.reset();
    ScreenTest::TearDown();
  }
  // The config file lives in the scratch folder, so each test starts from its own config.ini.
  std::string Ini() const { return dir / "config.ini"; }
  // The pump's condition is never true, so it runs for the whole limit of 20 and posted commands
  // reach the frame's log; the log is not cleared, so counts add up over a test, which is why
  // callers compare against a count taken earlier.
  size_t Posted(uint16_t command) {
    PumpUntil([] { return false; }, 20);
    size_t n = 0;
    for (const Logged& m : frame.Only({win::WM_COMMAND}))
      n += ui::LowWord(m.wParam) == command;
    return n;
  }
  // Sent straight to the list control and handled before SendMessage returns, whatever has the
  // focus.
  void Key(uint32_t key) { win::SendMessage(view.List().GetHwnd(), win::WM_KEYDOWN, key, 0); }
  // Reads the given column of each row up to view.Count(), straight from the control.
  std::vector<std::string> Texts(int column = 0) const {
    std::vector<std::string> out;
    for (int i = 0; i < view.Count(); ++i)
      out.push_back(view.List().ItemText(i, column));
    return out;
  }

  sys::test::ScratchFolder dir;
  LogWindow frame, splitter;
  CAlbumSongList view;
  RecordAlbum album;
  std::shared_ptr<ui::ScriptedMessageBox> boxes;
  std::optional<ui::ScopedMessageBoxBackend> scopedBoxes;
  std::vector<ReservationRow> taken;
  std::vector<ListRow> opened;
  std::vector<int32_t> shown, removed, appended;
  int reservesFocused = 0;
};

// Song 2's empty title and song 99, which has no record, both show the no-title text; song 99 also
// gets an empty singer and image 16, as does type 'o'.
TEST_F(SongListTest, SongsShowTheirRecordsColumnsAndImages) {
  album.Add(1, "Moon", "Ann", 't');
  album.Add(2, "", "Bob", 'b');
  album.Add(3, "River", "Cy", 'w');
  album.Add(4, "Old", "Di", 'o');
  view.SetStyle(1);
  view.ShowSongs({1, 2, 3, 4, 99});
  EXPECT_EQ(view.Columns(), ColumnSet::Songs);
  ASSERT_EQ(view.List().ColumnCount(), 5);
  EXPECT_EQ(view.List().ColumnHeading(0), "h50007");
  EXPECT_EQ(view.List().ColumnHeading(4), "h50011");
  EXPECT_EQ(view.List().ColumnWidth(0), 155);
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"Moon", "(No title)", "River", "Old", "(No title)"}));
  EXPECT_EQ(Texts(1), (std::vector<std::string>{"Ann", "Bob", "Cy", "Di", ""}));
  EXPECT_EQ(view.List().ItemText(0, 2), "Lyr");
  EXPECT_EQ(view.List().ItemText(0, 3), "Comp");
  EXPECT_EQ(view.List().ItemText(0, 4), "La la");
  // The row's value is the song number: the row at index 2 holds song 3.
  EXPECT_EQ(view.List().ItemValue(2), 3u);
  const int images[] = {10, 11, 12, 16, 16};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(view.List().ItemImage(i), images[i]) << i;
}

// 100000 rows cycle through numbers 1 to 100, but records may only be read for rows drawn: the
// bound allows a page plus two rows, five times over, e.g. at most 110 reads if 20 rows fit on a
// page.
TEST_F(SongListTest, AHundredThousandSongsAreReadOnlyAsTheyShow) {
  for (int32_t n = 1; n <= 100; ++n)
    album.Add(n, "Song", "S", 't');
  std::vector<int32_t> numbers(100000);
  for (size_t i = 0; i < numbers.size(); ++i)
    numbers[i] = static_cast<int32_t>(i % 100) + 1;
  view.SetStyle(1);
  view.ShowSongs(numbers);
  ASSERT_TRUE(Settle(view.List().GetHwnd()));
  EXPECT_EQ(view.Count(), 100000);
  EXPECT_GT(album.reads, 0);
  EXPECT_LE(album.reads, 5 * (view.List().CountPerPage() + 2));
  album.reads = 0;
  // With reads back at zero, selecting all 100000 rows must read no record at all.
  view.Command(songcmd::kSelectAll);
  EXPECT_EQ(view.SelectedCount(), 100000);
  EXPECT_EQ(album.reads, 0);
  // Nor does the status pane read one for a change of every row.
  EXPECT_TRUE(shown.empty());
}

TEST_F(SongListTest, StylesSwitchKeepingTheSelection) {
  album.Add(1, "A", "S", 't');
  album.Add(2, "B", "S", 't');
  view.ShowSongs({1, 2});
  view.List().SetItemState(1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_ALL);
  // Style 7 gives the list view as style 3 does; the selection and focus set on row 1 must survive
  // every switch.
  const std::pair<int, uint32_t> styles[] = {
      {0, ui::LVS_ICON}, {3, ui::LVS_LIST}, {1, ui::LVS_REPORT}, {7, ui::LVS_LIST}};
  for (const auto& [style, view_] : styles) {
    view.SetStyle(style);
    EXPECT_EQ(view.List().View(), view_) << style;
    EXPECT_EQ(view.List().SelectedItems(), (std::vector<int>{1}));
  }
}

TEST_F(SongListTest, ColumnWidthsOfEachSetReachConfigIni) {
  // Written before SetConfig runs again, so the view picks up 77 for the file set's column 2.
  sys::IniWriteString(Ini(), "FileColumn", "Column2", "77");
  view.SetConfig(Ini());
  view.SetStyle(1);
  view.ShowSongs({});
  // A border dragged: the song set's first column 40 pixels wider.
  const ui::Hwnd h = view.List().GetHwnd();
  // The song set's first column is 155 wide, so a press at x=155 grabs its right border; moving to
  // 195 makes it 40 pixels wider.
  win::SendMessage(h, win::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(155, 8));
  win::SendMessage(h, win::WM_MOUSEMOVE, ui::MK_LBUTTON, ui::MakeLParam(195, 8));
  win::SendMessage(h, win::WM_LBUTTONUP, 0, ui::MakeLParam(195, 8));
  EXPECT_EQ(view.List().ColumnWidth(0), 195);
  // Switching to the file set writes the song set just left.
  view.ShowFolder(dir.Path(), "C:\\", kKindAll);
  EXPECT_EQ(view.Columns(), ColumnSet::Files);
  EXPECT_EQ(view.List().ColumnWidth(2), 77);
  EXPECT_EQ(sys::IniGetInt(Ini(), "SongColumn", "Column0", 0), 195);
  view.List().SetColumnWidth(4, 33);
  view.ShowDrives({});
  EXPECT_EQ(view.Columns(), ColumnSet::Drives);
  EXPECT_EQ(view.List().ColumnCount(), 4);
  EXPECT_EQ(view.List().ColumnHeading(3), "h50020");
  // Closing writes all three.
  view.WriteColumnWidths();
  EXPECT_EQ(sys::IniGetInt(Ini(), "FileColumn", "Column4", 0), 33);
  EXPECT_EQ(sys::IniGetInt(Ini(), "FileColumn", "Column0", 0), 110);
  EXPECT_EQ(sys::IniGetInt(Ini(), "DriveColumn", "Column3", 0), 160);
  // A new view reads them back.
  CAlbumSongList again;
  again.SetConfig(Ini());
  // Indexed by set, then column: set 0 holds the song widths and set 1 the file widths.
  EXPECT_EQ(again.ColumnWidths()[0][0], 195);
  EXPECT_EQ(again.ColumnWidths()[1][4], 33);
}

TEST_F(SongListTest, AFolderListsSubFoldersFirstThenFilesInOrderWithKinds) {
  // The zone is fixed to UTC, so the time stamped below is formatted the same on any machine; it
  // is restored at the end.
  setenv("TZ", "UTC", 1);
  tzset();
  const fs::path folder = dir / "music";
  fs::create_directories(folder / "zeta");
  fs::create_directories(folder / "Alpha");
  const std::pair<const char*, size_t> files[] = {{"song.kar", 2048},
                                                  {"Ballad.mid", 1500},
                                                  {"cover.bmp", 10},
                                                  {"intro.wav", 0},
                                                  {"hit.vx3", 4096}};
  for (const auto& [name, size] : files) {
    // Each file gets the listed number of bytes, then the same modification time.
    std::ofstream(folder / name, std::ios::binary) << std::string(size, 'x');
    struct utimbuf t {
      1700000000, 1700000000
    }; // 2023-11-14 22:13 UTC
    utime((folder / name).c_str(), &t);
  }
  view.SetStyle(1);
  view.ShowFolder(folder.string(), "C:\\music\\", kKindAll);
  // Folders come before files, each in name order regardless of case: "Alpha" before "zeta",
  // "Ballad.mid" before "cover.bmp".
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha", "zeta", "Ballad.mid", "cover.bmp",
                                               "hit.vx3", "intro.wav", "song.kar"}));
  const std::vector<ListRow>& rows = view.Rows();
  EXPECT_EQ(rows[0].kind, kKindEntry);
  EXPECT_EQ(rows[0].path, "C:\\music\\Alpha\\");
  EXPECT_EQ(rows[2].kind, 90104);
  EXPECT_EQ(rows[3].kind, 90107);
  EXPECT_EQ(rows[4].kind, 90101);
  EXPECT_EQ(rows[5].kind, 90110);
  EXPECT_EQ(rows[6].kind, 90105);
  EXPECT_EQ(rows[6].path, "C:\\music\\song.kar");
  EXPECT_EQ(view.List().ItemImage(2), 13);
  EXPECT_EQ(view.List().ItemText(2, 1), "MID");
  // 1500 bytes show as "2KB" and an empty file as "0KB".
  EXPECT_EQ(view.List().ItemText(2, 2), "2KB");
  EXPECT_EQ(view.List().ItemText(5, 2), "0KB");
  EXPECT_EQ(view.List().ItemText(2, 3), "123-11-14 PM 10:13");
  // The kind filter keeps the folders.
  view.ShowFolder(folder.string(), "C:\\music\\", 90105);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha", "zeta", "song.kar"}));
  unsetenv("TZ");
  tzset();
}

TEST_F(SongListTest, DrivesAreListedWithoutTheFloppyLetters) {
  std::vector<sys::DriveInfo> drives(4);
  drives[0].letter = 'A';
  drives[1].letter = 'B';
  // Drives A and B have nothing filled in beyond their letters, yet are dropped; C's label joins
  // its letter and volume name, and D, with an empty name, shows as "D:".
  drives[2] = {'C', sys::kDriveFixed, "System", "/", 40000ull << 20, 1500ull << 20};
  drives[3] = {'D', sys::kDriveCdRom, "", "/media/cd", 700000000ull, 0};
  view.SetStyle(1);
  view.ShowDrives(drives);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"C: System", "D:"}));
  EXPECT_EQ(Texts(1), (std::vector<std::string>{"type 3", "type 5"}));
  // Column 2 shows the sixth DriveInfo value and column 3 the fifth, each in GB with one decimal.
  EXPECT_EQ(view.List().ItemText(0, 2), "1.5GB");
  EXPECT_EQ(view.List().ItemText(0, 3), "40.0GB");
  EXPECT_EQ(view.Rows()[1].path, "D:\\");
  EXPECT_EQ(view.Rows()[1].kind, kKindEntry);
}

TEST_F(SongListTest, EnterTakesSongsFilesOrFoldersAndOpensEntries) {
  album.Add(1, "Moon", "Ann", 't');
  album.Add(2, "Sun", "Bob", 'B');
  album.Add(3, "Old", "Cy", 'o');
  view.SetMode(0);
  view.ShowSongs({1, 2, 3});
  view.List().SelectAll();
  // Song 3, of type 'o', is left out, so two rows are taken; Enter also posts kReplace to the
  // frame once.
  Key(ui::VK_RETURN);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].number, 1);
  EXPECT_EQ(taken[0].text, "Moon");
  EXPECT_EQ(taken[0].kind, kKindText);
  EXPECT_EQ(taken[1].kind, kKindBinary); // a downloaded song
  EXPECT_EQ(Posted(songcmd::kReplace), 1u);
  // An entry opens in the tree; its label's trailing blank is cut.
  view.ShowEntries({{32771, "Titles ", "", 0, {}}});
  EXPECT_EQ(view.List().ItemText(0), "Titles");
  view.List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  win::SendMessage(view.List().GetHwnd(), win::WM_LBUTTONDBLCLK, ui::MK_LBUTTON,
                   ui::MakeLParam(30, 5));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].value, 32771);
  // View type 1: song files of the five kinds become file rows.
  const fs::path folder = dir / "files";
  fs::create_directories(folder / "sub");
  // The five song-file kinds plus a .bmp, which Enter does not take.
  for (const char* name : {"a.vx3", "b.sb3", "c.sw3", "d.mid", "e.kar", "f.bmp"})
    std::ofstream(folder / name) << "x";
  taken.clear();
  view.SetMode(1);
  view.ShowFolder(folder.string(), "C:\\files\\", kKindAll);
  view.List().SelectAll();
  // Row 0 is the sub folder; the files that remain selected are taken in name order, each with its
  // own negative value.
  view.List().SetItemState(0, 0, ui::LVIS_SELECTED); // not the folder
  Key(ui::VK_RETURN);
  std::vector<int32_t> values;
  for (const ReservationRow& r : taken)
    values.push_back(r.number);
  EXPECT_EQ(values, (std::vector<int32_t>{-1, -2, -5, -3, -4}));
  EXPECT_EQ(taken[3].path, "C:\\files\\d.mid");
  // View type 2: folders for a rebuild.
  taken.clear();
  view.SetMode(2);
  // In view type 2 the file rows still selected from the step before give nothing; only the folder
  // row counts, and its path ends in a backslash.
  EXPECT_EQ(view.SelectedForReservation().size(), 0u);
  view.List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  const std::vector<ReservationRow> folders = view.SelectedForReservation();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].path, "C:\\files\\sub\\");
}

TEST_F(SongListTest, PasteIsRefusedIntoItsSourceAndDropsDuplicates) {
  album.Add(1, "A", "S", 't');
  album.Add(2, "B", "S", 't');
  album.Add(3, "C", "S", 't');
  // Both flags true: Edit below offers cut and paste for this list.
  view.SetContext({"list:1", "Mine", true, true});
  view.ShowSongs({1, 2});
  view.List().SelectAll();
  EXPECT_TRUE(view.Edit().cut);
  // Cut holds the songs as a move, clears the selection and marks both rows with LVIS_CUT.
  view.Command(songcmd::kCut);
  EXPECT_EQ(view.HeldSongs().numbers, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(view.HeldSongs().move);
  EXPECT_EQ(view.List().SelectedCount(), 0);
  EXPECT_EQ(view.List().ItemState(0, ui::LVIS_CUT), ui::LVIS_CUT);
  EXPECT_TRUE(view.Edit().paste);
  // The context is still the source list, so the refusal box is shown and nothing reaches
  // appendSongs.
  view.Command(songcmd::kPaste);
  ASSERT_EQ(boxes->Shown().size(), 1u);
  EXPECT_EQ(boxes->Shown()[0].text, "Not into its source");
  EXPECT_TRUE(appended.empty());
  // Into another list holding song 2: only 1 is added.
  view.SetContext({"list:2", "Yours", true, true});
  view.ShowSongs({2, 3});
  // Song 2 is already in this list, so only song 1 is passed to appendSongs and added at the end;
  // no box is shown, and the held songs then hold song 1 only.
  view.Command(songcmd::kPaste);
  EXPECT_EQ(boxes->Shown().size(), 1u);
  EXPECT_EQ(appended, (std::vector<int32_t>{1}));
  EXPECT_EQ(view.Songs(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(view.HeldSongs().numbers, (std::vector<int32_t>{1}));
  // No paste over a list that is no favourite one.
  appended.clear();
  // With the last flag false, Edit offers no paste and the paste command adds nothing.
  view.SetContext({"title:3", "Titles", true, false});
  EXPECT_FALSE(view.Edit().paste);
  view.Command(songcmd::kPaste);
  EXPECT_TRUE(appended.empty());
}

TEST_F(SongListTest, DeleteAsksAndRemovesOnlyFromAFavouriteList) {
  album.Add(1, "A", "S", 't');
  album.Add(2, "B", "S", 't');
  view.SetContext({"list:1", "Mine", true, true});
  view.ShowSongs({1, 2});
  view.List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  // The first answer is No: the question names the list and asks Yes or No, and the songs stay as
  // they were.
  boxes->Answer(ui::IDNO);
  Key(ui::VK_DELETE);
  ASSERT_EQ(boxes->Shown().size(), 1u);
  EXPECT_EQ(boxes->Shown()[0].text, "Remove from \"Mine\"?");
  EXPECT_EQ(boxes->Shown()[0].flags & ui::MB_YESNO, ui::MB_YESNO);
  EXPECT_EQ(view.Songs(), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(removed.empty());
  // Yes passes the selected song to removeSongs and drops its row from the view.
  boxes->Answer(ui::IDYES);
  Key(ui::VK_DELETE);
  EXPECT_EQ(removed, (std::vector<int32_t>{1}));
  EXPECT_EQ(view.Songs(), (std::vector<int32_t>{2}));
  // Other leaves: nothing asked, nothing removed.
  view.SetContext({"singer:1", "Ann", true, false});
  view.List().SelectAll();
  EXPECT_FALSE(view.Edit().remove);
  Key(ui::VK_DELETE);
  EXPECT_EQ(boxes->Shown().size(), 2u);
  EXPECT_EQ(view.Songs(), (std::vector<int32_t>{2}));
}

TEST_F(SongListTest, KeysGoUpTabToTheReservationsAndOnToTheFrame) {
  album.Add(1, "A", "S", 't');
  view.ShowSongs({1});
  // Backspace posts kUpLevel to the frame; Tab calls the focusReserves hook instead of moving the
  // focus itself.
  Key(ui::VK_BACK);
  EXPECT_EQ(Posted(songcmd::kUpLevel), 1u);
  Key(ui::VK_TAB);
  EXPECT_EQ(reservesFocused, 1);
  // Other keys go on to the frame as WM_KEYDOWN, carrying the list's control id.
  Key(ui::VK_F1 + 3);
  const std::vector<Logged> keys = frame.Only({win::WM_KEYDOWN});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], (Logged{win::WM_KEYDOWN, ui::VK_F1 + 3, CAlbumSongList::kControlId}));
  // A selection shows the song in the status pane.
  view.List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  EXPECT_EQ(shown, (std::vector<int32_t>{1}));
}

} // namespace
