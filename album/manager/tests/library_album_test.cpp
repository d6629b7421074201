// The album manager over a real catalogue: the reservation queue it replaces
// is the database's own (under a category filter, every row kept), the
// queue's notices reach the reservation list in view types 0 and 1 only,
// and a rebuild from two folders keeps the my-album lists' songs by path.
#include "album/albumdatabase.h"
#include "album/manager/library_album.h"
#include "album/manager/library_tree_source.h"
#include "album/manager/main_frame.h"
#include "album/myalbum.h"
#include "album/songrecord.h"
#include "album/tests/support/song_tree.h"
#include "platform/res/bundle.h"
#include "platform/sys/codepage.h"
#include "platform/sys/paths.h"
#include "platform/sys/tests/scratch_folder.h"
#include "platform/ui/modal/menu.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/tests/support/screen_session.h"
#include "platform/ui/window/drag_drop.h"
#include "platform/win/tests/support/child_process.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <tuple>

using namespace album;
using namespace uitest;

namespace {

std::string Stored(const std::string& path) {
  return sys::ToStoredPath(path).value_or(path);
}

class LibraryAlbumTest : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::string error;
    bundle = res::Bundle::Load("rTondo32", VEXO_BIN_DIR, &error);
    ASSERT_TRUE(bundle) << error;
    boxes = std::make_shared<ui::ScriptedMessageBox>();
    scopedBoxes.emplace(boxes);
    ASSERT_NE(Create(host, kPlainClass, 0, {0, 0, 10, 10}), 0u);
    std::filesystem::create_directories(dir / "album");
    // Category 2: "Pop 1" and "Pop 2"; category 3: "Pop 3".
    std::filesystem::create_directories(dir / "songs/pop");
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(album::testing::WriteSong(dir / ("songs/pop/song" + std::to_string(i) + ".vx3"),
                                            "Pop " + std::to_string(i), "S",
                                            static_cast<uint8_t>(i < 3 ? 2 : 3), ""));
    // Titles that sort before the first folder's, to renumber them.
    ASSERT_TRUE(album::testing::MakeSongFolder(dir / "songs/acid", 2, "Acid"));
    db.Open(dir / "album");
    db.AddSubAlbumFolder(Stored(dir / "songs/pop"), true);
    ASSERT_EQ(db.Rebuild(1), 1);
    db.Reservations().SetNotice([this](int kind, int32_t number, int position) {
      if (frame)
        frame->ReserveNotice(kind, number, position);
    });
  }
  void TearDown() override {
    db.Reservations().SetNotice(nullptr);
    if (frame && CMainFrame::Current() == frame)
      win::DestroyWindow(frame->GetHwnd());
    frame = nullptr;
    scopedBoxes.reset();
    ScreenTest::TearDown();
  }

  CMainFrame* Open(int16_t type, ui::Hwnd hostWindow = 0) {
    ManagerSetup setup;
    const res::Bundle b = *bundle;
    setup.resources = {b.Files(), [b](uint32_t id) { return b.String(id); }};
    setup.moduleFolder = dir / "album";
    setup.host = hostWindow ? hostWindow : host.GetHwnd();
    setup.requestedType = type;
    setup.album = &album;
    setup.treeSource = &treeSource;
    frame = CMainFrame::Create(setup);
    return frame;
  }
  // The reservation list's rows and the queue, as (number, text).
  using Shown = std::vector<std::pair<int32_t, std::string>>;
  Shown Rows() {
    Shown out;
    for (const ReservationRow& r : frame->Reserves().Rows())
      out.push_back({r.number, r.text});
    return out;
  }
  Shown Queue() {
    Shown out;
    for (const ReservationRow& r : album.Reservations())
      out.push_back({r.number, r.text});
    return out;
  }
  // A drag with the marker entering, moving over and dropped on the
  // window at the point; the effect of each step.
  std::vector<uint32_t> DragOnto(ui::Hwnd target, std::string_view marker, gdi::Point at,
                                 uint32_t keys = 0) {
    const ui::DragState drag{DragBytes(marker), at, keys,
                             ui::DROPEFFECT_COPY | ui::DROPEFFECT_MOVE};
    std::vector<uint32_t> effects;
    for (ui::DragEvent e : {ui::DragEvent::Enter, ui::DragEvent::Over, ui::DragEvent::Drop})
      effects.push_back(ui::DeliverDragEvent(target, e, drag));
    PumpUntil([] { return false; }, 30);
    return effects;
  }
  // The song number whose file is path (0 for none).
  uint32_t NumberOf(const std::string& path) {
    for (uint32_t n = 1; n <= 20; ++n) {
      SongRecord r;
      if (db.GetSongDataBySongNum(n, r) &&
          std::string(r.fileName.data(), strnlen(r.fileName.data(), r.fileName.size())) ==
              Stored(path))
        return n;
    }
    return 0;
  }

  sys::test::ScratchFolder dir;
  AlbumDatabase db;
  LibraryAlbum album{[this] { return &db; }};
  std::optional<res::Bundle> bundle;
  LibraryTreeSource treeSource{[this] { return &db; },
                               [this](uint32_t id) { return bundle->StringBytes(id); }};
  LogWindow host;
  std::shared_ptr<ui::ScriptedMessageBox> boxes;
  std::optional<ui::ScopedMessageBoxBackend> scopedBoxes;
  CMainFrame* frame = nullptr;
};

TEST_F(LibraryAlbumTest, ReplaceUnderAFilterQueuesEveryRowOnce) {
  ASSERT_TRUE(Open(0));
  const int32_t pop1 = static_cast<int32_t>(NumberOf(dir / "songs/pop/song1.vx3"));
  const int32_t pop2 = static_cast<int32_t>(NumberOf(dir / "songs/pop/song2.vx3"));
  ASSERT_GT(pop1, 0);
  ASSERT_GT(pop2, 0);
  ASSERT_EQ(db.SetCategoryFilter(2), 1);
  const std::vector<ReservationRow> rows = {
      {pop2, "Pop 2", "", kKindText},       {-1, "/tmp/x1.vx3", "", kKindText},
      {-2, "/tmp/x2.vx3", "", kKindBinary}, {-3, "/tmp/x3.mid", "", 90104},
      {-4, "/tmp/x4.mp3", "", 90105},       {-5, "/tmp/x5.sw3", "", kKindWave},
      {pop1, "Pop 1", "", kKindText}};
  for (const ReservationRow& r : rows)
    frame->Reserves().AddRow(r);
  host.log.clear();
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kReplace, 0);
  db.SetCategoryFilter(0);
  const auto& queue = db.Reservations().Entries();
  ASSERT_EQ(queue.size(), rows.size());
  size_t i = 0;
  for (const ReservationQueue::Entry& e : queue) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e.number, rows[i].number);
    if (rows[i].number < 1)
      EXPECT_EQ(e.path, rows[i].text);
    else
      EXPECT_EQ(e.path,
                Stored(dir / ("songs/pop/song" + std::string(i == 0 ? "2" : "1") + ".vx3")));
    ++i;
  }
  EXPECT_EQ(host.Only({win::WM_COPYDATA}).size(), 1u);
  // The list keeps the rows it showed; the queue's notices were not applied.
  EXPECT_EQ(frame->Reserves().Rows().size(), rows.size());
}

TEST_F(LibraryAlbumTest, QueueChangesReachTheListInTypesZeroAndOne) {
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    db.Reservations().Clear();
    ASSERT_TRUE(Open(static_cast<int16_t>(type)));
    const int32_t pop3 = static_cast<int32_t>(NumberOf(dir / "songs/pop/song3.vx3"));
    db.Reservations().Add(pop3, "Pop 3", "p3");
    db.Reservations().Add(-1, "A file", "/tmp/a.vx3");
    db.Reservations().Add(pop3, "Pop 3", "p3");
    db.Reservations().Add(7, "Seven", "p7");
    std::vector<std::pair<int32_t, std::string>> shown;
    for (const ReservationRow& r : frame->Reserves().Rows())
      shown.push_back({r.number, r.text});
    if (type == 2) {
      EXPECT_TRUE(shown.empty());
    } else {
      EXPECT_EQ(shown, (std::vector<std::pair<int32_t, std::string>>{
                           {pop3, "Pop 3"}, {-1, "A file"}, {pop3, "Pop 3"}, {7, "Seven"}}));
      EXPECT_EQ(frame->Reserves().Rows()[0].kind, kKindText); // its record's type byte
    }
    // The first entry of the number goes, the first row included: the
    // list stays the queue.
    db.Reservations().Remove(pop3);
    db.Reservations().RemoveLast();
    if (type != 2) {
      ASSERT_EQ(frame->Reserves().Rows().size(), 2u);
      EXPECT_EQ(frame->Reserves().Rows()[0].number, -1);
      EXPECT_EQ(frame->Reserves().Rows()[1].number, pop3);
      db.Reservations().Take(1);
      ASSERT_EQ(frame->Reserves().Rows().size(), 1u);
      EXPECT_EQ(frame->Reserves().Rows()[0].number, pop3);
      db.Reservations().Clear();
      EXPECT_TRUE(frame->Reserves().Rows().empty());
    }
    win::DestroyWindow(frame->GetHwnd());
    frame = nullptr;
  }
}

TEST_F(LibraryAlbumTest, RebuildFromTwoFoldersKeepsListedSongsByPath) {
  MyAlbumStore* store = db.MyAlbums();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->AddMyAlbum("Mine"));
  const uint32_t before = NumberOf(dir / "songs/pop/song2.vx3");
  ASSERT_TRUE(store->AddSong(0, before));
  // A song gone from the folder moves the others' numbers.
  std::filesystem::remove(dir / "songs/pop/song1.vx3");
  ASSERT_TRUE(Open(2));
  frame->Reserves().AddRow({1, "acid", Stored(dir / "songs/acid"), kKindAll});
  frame->Reserves().AddRow({2, "pop", Stored(dir / "songs/pop"), kKindAll});
  host.log.clear();
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kRebuildSecond, 0);
  PumpUntil([&] { return frame->CurrentType() == 0; }, 2000);
  EXPECT_EQ(frame->CurrentType(), 0);
  const auto notices = host.Only({win::WM_COPYDATA});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].wParam, frame->GetHwnd());
  const uint32_t after = NumberOf(dir / "songs/pop/song2.vx3");
  ASSERT_GT(NumberOf(dir / "songs/acid/song1.vx3"), 0u);
  EXPECT_NE(after, before);
  ASSERT_EQ(store->GetNumOfSongInMyAlbum(0), 1u);
  EXPECT_EQ(store->GetSongNumInMyAlbum(0, 0), after);
}

TEST_F(LibraryAlbumTest, NoRebuildInAnInternetMode) {
  ASSERT_EQ(db.SetAlbumModeTo(2, false), 1);
  ASSERT_TRUE(Open(2));
  frame->Reserves().AddRow({2, "acid", Stored(dir / "songs/acid"), kKindAll});
  host.log.clear();
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kRebuildSecond, 0);
  EXPECT_TRUE(host.Only({win::WM_COPYDATA}).empty());
  EXPECT_EQ(frame->Reserves().Rows().size(), 1u);
  EXPECT_EQ(frame->CurrentType(), 2);
  ASSERT_EQ(db.SetAlbumModeTo(0, false), 1);
  EXPECT_EQ(NumberOf(dir / "songs/acid/song1.vx3"), 0u);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Hex(uint32_t h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

// Every change of view type, with and without rows in the reservation
// list, and the question's two answers when leaving the folder view with
// folders listed: the views' modes, the song list's resets and reloads,
// whether MySong.alb was written, the question, the rebuild, and the
// notices that a host window in another process got.
TEST_F(LibraryAlbumTest, ViewTypeChangesForEveryPairWithAHostInAnotherProcess) {
  auto child = wintest::ChildProcess::Start(wintest::HelperPath("album_notice_host"), {});
  ASSERT_TRUE(child);
  const std::optional<std::string> ready = child->ReadLineStartingWith("ready", 10000);
  ASSERT_TRUE(ready);
  const auto remote = static_cast<ui::Hwnd>(std::stoul(ready->substr(6), nullptr, 16));
  ASSERT_TRUE(win::IsWindow(remote));
  MyAlbumStore* store = db.MyAlbums();
  ASSERT_TRUE(store && store->AddMyAlbum("Mine"));
  ASSERT_EQ(store->Save(), 1);
  const std::string myAlbum = dir / "album/MySong.alb";
  const int32_t pop1 = static_cast<int32_t>(NumberOf(dir / "songs/pop/song1.vx3"));

  struct Case {
    int from, to;
    bool rows;
    int answer; // IDYES or IDNO when the question is asked, else 0
  };
  std::vector<Case> cases;
  for (int from = 0; from < 3; ++from)
    for (int to = 0; to < 3; ++to)
      for (bool rows : {false, true}) {
        if (from == 2 && to != 2 && rows) {
          cases.push_back({from, to, rows, ui::IDYES});
          cases.push_back({from, to, rows, ui::IDNO});
        } else {
          cases.push_back({from, to, rows, 0});
        }
      }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.from << " -> " << c.to << (c.rows ? " rows" : "") << " answer " << c.answer);
    db.Reservations().Clear();
    if (c.rows && c.from != 2)
      db.Reservations().Add(pop1, "Pop 1", "p1");
    ASSERT_TRUE(Open(static_cast<int16_t>(c.from), remote));
    if (c.rows && c.from == 2)
      frame->Reserves().AddRow({1, "acid", Stored(dir / "songs/acid"), kKindAll});
    // A change of the store not yet saved.
    ASSERT_TRUE(store->AddSong(0, static_cast<uint32_t>(pop1)));
    const std::string before = FileBytes(myAlbum);
    const size_t rowsBefore = frame->Reserves().Rows().size();
    if (c.answer)
      boxes->Answer(c.answer);
    const size_t asked = boxes->Shown().size();
    const int resets = frame->Songs().Resets(), reloads = frame->Songs().Reloads();
    const int refreshes = frame->Tree().Refreshes();
    frame->TypeCombo().Choose(c.to);
    PumpUntil([] { return false; }, 30);

    const bool changed = c.from != c.to;
    const bool asks = c.answer != 0;
    const bool rebuilds = c.answer == ui::IDYES;
    const int final = rebuilds ? 0 : c.to;
    EXPECT_EQ(frame->CurrentType(), final);
    EXPECT_EQ(frame->Tree().Mode(), final);
    EXPECT_EQ(frame->Songs().Mode(), final);
    EXPECT_EQ(frame->Reserves().Mode(), final);
    EXPECT_EQ(frame->Songs().Resets() > resets, changed);
    EXPECT_EQ(frame->Tree().Refreshes() > refreshes, changed);
    // Entering type 1 reloads the list; so does leaving it for the folders.
    const bool reloads1 = changed && (c.to == 1 || (c.from == 1 && c.to == 2));
    EXPECT_EQ(frame->Songs().Reloads() > reloads, reloads1);
    // Leaving the album view saves the store.
    const bool saves = c.from == 0 && changed;
    EXPECT_EQ(FileBytes(myAlbum) != before, saves || rebuilds);
    EXPECT_EQ(boxes->Shown().size() - asked, asks ? 1u : 0u);
    EXPECT_EQ(frame->Status().Text(1), rebuilds ? "The song albums are built." : " ");
    // The reservation list: kept between the song views, emptied for the
    // folders, the queue again on leaving them.
    const size_t rowsAfter = frame->Reserves().Rows().size();
    if (!changed || (c.from != 2 && c.to != 2))
      EXPECT_EQ(rowsAfter, rowsBefore);
    else
      EXPECT_EQ(rowsAfter, 0u);

    // The host's lines up to a mark of this test's own.
    const ui::Hwnd self = frame->GetHwnd();
    win::SendCopyData(remote, 0, 0x1, nullptr, 0);
    std::vector<std::string> notices;
    for (;;) {
      const std::optional<std::string> line = child->ReadLine(5000);
      ASSERT_TRUE(line);
      if (*line == "notice 1 from 00000000 size 0")
        break;
      notices.push_back(*line);
    }
    if (rebuilds)
      EXPECT_EQ(notices, std::vector<std::string>{"notice 10505 from " + Hex(self) + " size 0"});
    else
      EXPECT_TRUE(notices.empty());
    win::DestroyWindow(self);
    frame = nullptr;
    store->Save();
  }
  win::PostMessage(remote, win::WM_CLOSE);
  const std::optional<int> status = child->Wait(10000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

} // namespace

namespace {

// Songs dragged from the song list onto the reservation list are queued;
// reservation rows dragged onto the song list leave the queue; songs
// dragged onto a favourite list in the tree are appended to it (moved with
// Shift from another list); a pane's own rows dropped on it and text that
// only reads like a marker change nothing. The rows stay the queue.
TEST_F(LibraryAlbumTest, DragsBetweenThePanesKeepTheQueueAndTheLists) {
  MyAlbumStore* store = db.MyAlbums();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->AddMyAlbum("Mine"));
  ASSERT_TRUE(store->AddMyAlbum("Other"));
  ASSERT_TRUE(Open(0));
  CAlbumTree& tree = frame->AlbumTree();
  // The title list of "P": the three "Pop" songs.
  const ui::TreeItem pList = tree.ItemOf({AlbumTreeKind::TitleList, 14 + ('P' - 'A')});
  ASSERT_NE(pList, 0u);
  tree.Tree().EnsureVisible(pList);
  ASSERT_TRUE(tree.Tree().Select(pList, ui::TVC_BYMOUSE));
  ASSERT_EQ(frame->Songs().Count(), 3);
  const std::vector<int32_t> pop = frame->Songs().Songs();

  // "@s" onto the reservation list: copied, taken, queued.
  frame->Songs().List().SelectAll();
  const ui::Hwnd reserves = frame->Reserves().List().GetHwnd();
  EXPECT_EQ(DragOnto(reserves, kSongsMarker, {5, 5}),
            (std::vector<uint32_t>{ui::DROPEFFECT_COPY, ui::DROPEFFECT_COPY, ui::DROPEFFECT_COPY}));
  ASSERT_TRUE(PumpUntil([&] { return album.Reservations().size() == 3; }, 2000));
  EXPECT_EQ(Rows(), Queue());
  EXPECT_EQ(Rows()[0].second, "Pop 1");

  // "@r" onto the reservation list itself: nothing.
  frame->Reserves().List().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  EXPECT_EQ(DragOnto(reserves, kReservesMarker, {5, 5}), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(Rows().size(), 3u);
  // "@r" onto the song list: the selected row leaves the queue.
  EXPECT_EQ(DragOnto(frame->Songs().List().GetHwnd(), kReservesMarker, {5, 5}).back(),
            ui::DROPEFFECT_MOVE);
  ASSERT_TRUE(PumpUntil([&] { return album.Reservations().size() == 2; }, 2000));
  EXPECT_EQ(Rows(), Queue());
  EXPECT_EQ(Rows(), (Shown{{pop[0], "Pop 1"}, {pop[2], "Pop 3"}}));

  // Text from elsewhere that reads "@s": the list does not take it.
  QMimeData text;
  text.setText("@s");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(ui::GetWidget(reserves), &enter);
  EXPECT_FALSE(enter.isAccepted());

  // "@s" onto the favourite list "Mine" under the mouse: copied there.
  const ui::TreeItem mine = tree.ItemOf({AlbumTreeKind::MyAlbum, 0});
  tree.Tree().EnsureVisible(mine);
  const std::optional<gdi::Rect> at = tree.Tree().ItemRect(mine);
  ASSERT_TRUE(at);
  const gdi::Point onMine{at->left + 20, at->top + 2};
  frame->Songs().List().SetItemState(-1, 0, ui::LVIS_SELECTED);
  frame->Songs().List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  frame->Songs().List().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  // Shift does not move songs out of a title list.
  EXPECT_EQ(DragOnto(tree.Tree().GetHwnd(), kSongsMarker, onMine, ui::MK_SHIFT).back(),
            ui::DROPEFFECT_COPY);
  EXPECT_EQ(tree.SongsOf(mine), (std::vector<int32_t>{pop[0], pop[1]}));
  ASSERT_FALSE(boxes->Shown().empty());
  EXPECT_EQ(boxes->Shown().back().text, bundle->String(kStrCopiedToList).value_or(""));
  EXPECT_EQ(frame->Songs().Songs(), pop);

  // From "Mine" with Shift onto "Other": moved.
  ASSERT_TRUE(tree.Tree().Select(mine, ui::TVC_BYMOUSE));
  ASSERT_EQ(frame->Songs().Songs(), (std::vector<int32_t>{pop[0], pop[1]}));
  frame->Songs().List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  const ui::TreeItem other = tree.ItemOf({AlbumTreeKind::MyAlbum, 1});
  const std::optional<gdi::Rect> otherAt = tree.Tree().ItemRect(other);
  ASSERT_TRUE(otherAt);
  EXPECT_EQ(DragOnto(tree.Tree().GetHwnd(), kSongsMarker, {otherAt->left + 20, otherAt->top + 2},
                     ui::MK_SHIFT)
                .back(),
            ui::DROPEFFECT_MOVE);
  EXPECT_EQ(tree.SongsOf(other), (std::vector<int32_t>{pop[0]}));
  EXPECT_EQ(tree.SongsOf(mine), (std::vector<int32_t>{pop[1]}));
  EXPECT_EQ(frame->Songs().Songs(), (std::vector<int32_t>{pop[1]}));
  EXPECT_EQ(boxes->Shown().back().text, bundle->String(kStrMovedToList).value_or(""));
  // Dropped on the list they come from: nothing changes.
  const size_t boxesBefore = boxes->Shown().size();
  frame->Songs().List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  const std::optional<gdi::Rect> mineAt = tree.Tree().ItemRect(mine);
  DragOnto(tree.Tree().GetHwnd(), kSongsMarker, {mineAt->left + 20, mineAt->top + 2});
  EXPECT_EQ(tree.SongsOf(mine), (std::vector<int32_t>{pop[1]}));
  EXPECT_EQ(boxes->Shown().size(), boxesBefore);
  EXPECT_EQ(tree.Tree().DropHighlight(), 0u);
  EXPECT_EQ(Rows(), Queue());
}

// In the folder view a folder dragged from the tree becomes a row to build
// from; in the album view the tree drags nothing.
TEST_F(LibraryAlbumTest, AFolderDraggedFromTheTreeIsARowToBuildFrom) {
  ASSERT_TRUE(Open(2));
  CAlbumTree& tree = frame->AlbumTree();
  const std::vector<ui::TreeItem> drives = tree.Tree().Children(tree.Tree().Root());
  ASSERT_FALSE(drives.empty());
  // The drag itself runs through a script: the drop arrives as the Qt glue
  // would hand it over.
  struct Script : ui::DragBackend {
    CMainFrame* frame;
    uint32_t Run(const ui::DragRequest& request) override {
      return ui::DeliverDragEvent(frame->Reserves().List().GetHwnd(), ui::DragEvent::Drop,
                                  {request.data, {4, 4}, 0, request.allowed});
    }
  };
  auto script = std::make_shared<Script>();
  script->frame = frame;
  auto old = ui::SetDragBackend(script);
  ui::TreeCtrl& t = tree.Tree();
  const std::optional<gdi::Rect> r = t.ItemRect(drives[0]);
  ASSERT_TRUE(r);
  // The button goes down on the drive's label and the mouse moves away.
  int32_t x = r->left;
  while (x < r->right && !(t.HitTest({x, r->top + 3}).flags & ui::TVHT_ONITEMLABEL))
    ++x;
  ASSERT_LT(x, r->right);
  win::SendMessage(t.GetHwnd(), win::WM_LBUTTONDOWN, ui::MK_LBUTTON,
                   ui::MakeLParam(x + 2, r->top + 3));
  win::SendMessage(t.GetHwnd(), win::WM_MOUSEMOVE, ui::MK_LBUTTON,
                   ui::MakeLParam(x + 22, r->top + 3));
  win::SendMessage(t.GetHwnd(), win::WM_LBUTTONUP, 0, ui::MakeLParam(x + 22, r->top + 3));
  PumpUntil([&] { return !frame->Reserves().Rows().empty(); }, 2000);
  ui::SetDragBackend(old);
  ASSERT_EQ(frame->Reserves().Rows().size(), 1u);
  EXPECT_EQ(frame->Reserves().Rows()[0].path, tree.FolderPath(drives[0]));
  EXPECT_EQ(frame->Reserves().Rows()[0].number, 0);
}

} // namespace

namespace {

// The item of the menu with the id.
const ui::MenuItem* Item(const ui::MenuRequest& shown, uint32_t id) {
  return shown.menu.Find(id);
}

// The song list's and the tree's pop-up menus in the album view: items
// enabled by the list-command states, the favourite-list items named after
// the tree's items, the choice carried out; none in the other views.
TEST_F(LibraryAlbumTest, PopUpMenusOfTheSongListAndTheTree) {
  MyAlbumStore* store = db.MyAlbums();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->AddMyAlbum("R&B"));
  auto menus = std::make_shared<ui::ScriptedPopupMenu>();
  auto old = ui::SetPopupMenuBackend(menus);
  ASSERT_TRUE(Open(0));
  CAlbumTree& tree = frame->AlbumTree();
  const ui::TreeItem pList = tree.ItemOf({AlbumTreeKind::TitleList, 14 + ('P' - 'A')});
  tree.Tree().EnsureVisible(pList);
  ASSERT_TRUE(tree.Tree().Select(pList, ui::TVC_BYMOUSE));
  const ui::Hwnd list = frame->Songs().List().GetHwnd();
  const auto rightClick = [](ui::Hwnd h) {
    win::SendMessage(h, win::WM_RBUTTONDOWN, 0, ui::MakeLParam(5, 5));
    win::SendMessage(h, win::WM_RBUTTONUP, 0, ui::MakeLParam(5, 5));
  };

  // Nothing selected: only select all and the new list. (The button going
  // down over a row would select it.)
  frame->Songs().List().SetItemState(-1, 0, ui::LVIS_SELECTED);
  win::SendMessage(list, win::WM_RBUTTONUP, 0, ui::MakeLParam(5, 5));
  ASSERT_EQ(menus->Shown().size(), 1u);
  const ui::MenuRequest first = menus->Shown()[0];
  EXPECT_EQ(first.owner, frame->Songs().GetHwnd());
  struct State {
    uint32_t id;
    bool empty, selected;
  };
  const State states[] = {{songcmd::kCut, false, true},        {songcmd::kCopy, false, true},
                          {songcmd::kPaste, false, false},     {songcmd::kCopyToList, false, true},
                          {songcmd::kMoveToList, false, true}, {songcmd::kDelete, false, false},
                          {songcmd::kSelectAll, true, true},   {kCmdNewList, true, true},
                          {kCmdDeleteList, false, false}};
  for (const State& st : states) {
    SCOPED_TRACE(st.id);
    ASSERT_TRUE(Item(first, st.id));
    EXPECT_EQ(Item(first, st.id)->enabled, st.empty);
  }
  EXPECT_EQ(Item(first, kCmdNewList)->text,
            "&New list under \"" +
                sys::ToUtf8(tree.Tree().Data(tree.GroupItem(kTreeMyAlbumRoot))->text) + "\"");

  // A song selected, copied to the list through the menu.
  frame->Songs().List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  menus->Choose(songcmd::kCopyToList);
  rightClick(list);
  ASSERT_EQ(menus->Shown().size(), 2u);
  for (const State& st : states) {
    SCOPED_TRACE(st.id);
    EXPECT_EQ(Item(menus->Shown()[1], st.id)->enabled, st.selected);
  }
  const ui::TreeItem rnb = tree.ItemOf({AlbumTreeKind::MyAlbum, 0});
  ASSERT_TRUE(PumpUntil([&] { return !tree.SongsOf(rnb).empty(); }, 2000));
  EXPECT_EQ(tree.SongsOf(rnb), std::vector<int32_t>{frame->Songs().Songs()[0]});
  EXPECT_EQ(boxes->Shown().back().text, bundle->String(kStrCopiedToList).value_or(""));

  // The tree's menu over the list "R&B": its name, the delete carried out.
  tree.Tree().Select(rnb, ui::TVC_BYMOUSE);
  menus->Choose(kCmdDeleteList);
  rightClick(tree.Tree().GetHwnd());
  ASSERT_EQ(menus->Shown().size(), 3u);
  const ui::MenuRequest treeMenu = menus->Shown()[2];
  EXPECT_EQ(treeMenu.owner, tree.GetHwnd());
  EXPECT_TRUE(Item(treeMenu, kCmdDeleteList)->enabled);
  EXPECT_EQ(Item(treeMenu, kCmdDeleteList)->text, "&Delete the list \"R&&B\"");
  ASSERT_TRUE(PumpUntil([&] { return tree.ItemOf({AlbumTreeKind::MyAlbum, 0}) == 0; }, 2000));
  EXPECT_EQ(store->Count(), 0);

  // No menu outside the album view.
  frame->TypeCombo().Choose(1);
  ASSERT_TRUE(PumpUntil([&] { return frame->CurrentType() == 1; }, 2000));
  rightClick(list);
  rightClick(tree.Tree().GetHwnd());
  EXPECT_EQ(menus->Shown().size(), 3u);
  ui::SetPopupMenuBackend(old);
}

} // namespace

namespace {

// Pictures of the manager over a real catalogue: the tree in album and
// folder mode with its images, the song list in each style, the
// reservation list with rows; no mask colour shows anywhere.
TEST_F(LibraryAlbumTest, PicturesOfTheTreeTheListsInEachStyleAndTheReservations) {
  MyAlbumStore* store = db.MyAlbums();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->AddMyAlbum("Mine"));
  ASSERT_TRUE(Open(0));
  ui::MoveWindow(frame->GetHwnd(), 0, 0, 900, 500);
  const int32_t pop1 = static_cast<int32_t>(NumberOf(dir / "songs/pop/song1.vx3"));
  db.Reservations().Add(pop1, "Pop 1", "p1");
  db.Reservations().Add(-1, "A file", "/tmp/a.vx3");
  CAlbumTree& tree = frame->AlbumTree();
  const ui::TreeItem pList = tree.ItemOf({AlbumTreeKind::TitleList, 14 + ('P' - 'A')});
  tree.Tree().Expand(tree.GroupItem(kTreeMyAlbumRoot), ui::TVE_EXPAND);
  tree.Tree().EnsureVisible(pList);
  ASSERT_TRUE(tree.Tree().Select(pList, ui::TVC_BYMOUSE));
  frame->Songs().List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  const std::filesystem::path out = std::filesystem::path(VEXO_TESTS_DIR) / "artefacts";
  std::filesystem::create_directories(out);
  const auto picture = [&](const std::string& name) {
    for (ui::Hwnd h : {frame->GetHwnd(), tree.Tree().GetHwnd(), frame->Songs().List().GetHwnd(),
                       frame->Reserves().List().GetHwnd()})
      EXPECT_TRUE(Settle(h));
    const QImage image = ui::GetWidget(frame->GetHwnd())->grab().toImage();
    EXPECT_TRUE(image.save(QString::fromStdString((out / (name + ".png")).string())));
    int teal = 0, coloured = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        teal += (p & 0xFFFFFF) == 0x008080;
        coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
      }
    EXPECT_EQ(teal, 0) << name;
    // The images show: some pixels are neither grey nor white.
    EXPECT_GT(coloured, 200) << name;
  };
  const struct {
    uint16_t command;
    const char* name;
  } styles[] = {{cmd::kIcons, "album-manager-songs-icons"},
                {cmd::kList, "album-manager-songs-list"},
                {cmd::kReport, "album-manager-songs-report"}};
  for (const auto& style : styles) {
    win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, style.command, 0);
    picture(style.name);
  }
  frame->TypeCombo().Choose(1);
  ASSERT_TRUE(PumpUntil([&] { return frame->CurrentType() == 1; }, 2000));
  picture("album-manager-folders");
}

} // namespace

namespace {

// Enter on an entry of the title index opens that group in the tree, each
// by its key though the groups share their item value; the caption follows.
TEST_F(LibraryAlbumTest, EnterOnAnEntryOpensThatGroupInTheTree) {
  ASSERT_TRUE(Open(0));
  CAlbumTree& tree = frame->AlbumTree();
  const ui::TreeItem titles = tree.GroupItem(kTreeTitleIndex);
  ASSERT_TRUE(tree.Tree().Select(titles, ui::TVC_BYMOUSE));
  CAlbumSongList& songs = frame->Songs();
  ASSERT_GT(songs.Count(), 20);
  for (const char letter : {'P', 'A', 'Z'}) {
    SCOPED_TRACE(letter);
    ASSERT_TRUE(tree.Tree().Select(titles, ui::TVC_BYMOUSE));
    const ui::TreeItem group = tree.ItemOf({AlbumTreeKind::TitleList, 14 + (letter - 'A')});
    const std::vector<ui::TreeItem> children = tree.Tree().Children(titles);
    const int row =
        static_cast<int>(std::find(children.begin(), children.end(), group) - children.begin());
    songs.List().SetItemState(-1, 0, ui::LVIS_SELECTED);
    songs.List().SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                              ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    win::SendMessage(songs.List().GetHwnd(), win::WM_KEYDOWN, ui::VK_RETURN, 0);
    EXPECT_EQ(tree.Current(), group);
    EXPECT_EQ(frame->CaptionText(1).back(), letter == 'P' ? ')' : letter);
  }
  EXPECT_EQ(songs.Songs(), tree.SongsOf(tree.Current()));
}

} // namespace

namespace {

// One step after another in view types 0 and 1, the reservation list
// compared with the queue after each (number and text; a file row's path
// too): the exports adding, taking, removing and clearing, a double click,
// Delete, "@s" and "@r" drops, Enter, the refresh and the replace, a
// switch of view type, the catalogue read again and a rebuild.
TEST_F(LibraryAlbumTest, TheReservationListStaysTheQueueThroughEveryStep) {
  using Full = std::vector<std::tuple<int32_t, std::string, std::string>>;
  const auto full = [](const std::vector<ReservationRow>& rows) {
    Full out;
    for (const ReservationRow& r : rows)
      out.emplace_back(r.number, r.text, r.number < 1 ? r.path : std::string());
    return out;
  };
  // A song file outside the catalogue, its title in its header.
  const std::string loose = dir / "loose.vx3";
  ASSERT_TRUE(album::testing::WriteSong(loose, "Loose song", "L", 2, ""));
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    db.Reservations().Clear();
    ASSERT_TRUE(Open(static_cast<int16_t>(type)));
    CAlbumTree& tree = frame->AlbumTree();
    CAlbumSongList& songs = frame->Songs();
    CAlbumResvList& reserves = frame->Reserves();
    const int32_t pop1 = static_cast<int32_t>(NumberOf(dir / "songs/pop/song1.vx3"));
    const int32_t pop2 = static_cast<int32_t>(NumberOf(dir / "songs/pop/song2.vx3"));
    const int32_t pop3 = static_cast<int32_t>(NumberOf(dir / "songs/pop/song3.vx3"));
    // What the song list shows: the "P" songs, or the pop folder's files.
    const auto showPop = [&] {
      if (frame->CurrentType() == 0) {
        const ui::TreeItem p = tree.ItemOf({AlbumTreeKind::TitleList, 14 + ('P' - 'A')});
        tree.Tree().EnsureVisible(p);
        tree.Tree().Select(p, ui::TVC_BYMOUSE);
      } else {
        tree.RestoreFolder(Stored(dir / "songs/pop") + "\\");
      }
    };
    const auto selectRow = [](ui::ListCtrl& list, int row) {
      list.SetItemState(-1, 0, ui::LVIS_SELECTED);
      list.SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                        ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    };
    struct Step {
      const char* name;
      std::function<void()> run;
      size_t rows; // how many the queue holds after it
    };
    const std::vector<Step> steps = {
        {"exports add",
         [&] {
           db.Reservations().Add(pop1, "Pop 1", "p1");
           db.Reservations().Add(-1, "Loose", loose);
           db.Reservations().Add(pop2, "Pop 2", "p2");
           db.Reservations().Add(pop3, "Pop 3", "p3");
         },
         4},
        {"export takes the first", [&] { db.Reservations().Take(1); }, 3},
        {"export removes a number", [&] { db.Reservations().Remove(pop3); }, 2},
        {"double click", [&] { reserves.RemoveOnDoubleClick(1); }, 1},
        {"drop of songs",
         [&] {
           showPop();
           songs.List().SelectAll();
           DragOnto(reserves.List().GetHwnd(), kSongsMarker, {4, 4});
         },
         4},
        {"Delete",
         [&] {
           selectRow(reserves.List(), 0);
           win::SendMessage(reserves.List().GetHwnd(), win::WM_KEYDOWN, ui::VK_DELETE, 0);
         },
         3},
        {"drop of rows",
         [&] {
           selectRow(reserves.List(), 2);
           DragOnto(songs.List().GetHwnd(), kReservesMarker, {4, 4});
         },
         2},
        {"Enter",
         [&] {
           selectRow(songs.List(), 0);
           win::SendMessage(songs.List().GetHwnd(), win::WM_KEYDOWN, ui::VK_RETURN, 0);
         },
         3},
        {"refresh",
         [&] {
           selectRow(songs.List(), 1);
           win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kTake, 0);
         },
         4},
        {"replace", [&] { win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kReplace, 0); },
         4},
        {"view type switched",
         [&] {
           frame->TypeCombo().Choose(1 - type);
           PumpUntil([&] { return frame->CurrentType() == 1 - type; }, 2000);
           frame->TypeCombo().Choose(type);
           PumpUntil([&] { return frame->CurrentType() == type; }, 2000);
         },
         4},
        // Reading the catalogue again frees the queue.
        {"catalogue read again",
         [&] {
           db.Reload();
           frame->CatalogueChanged();
         },
         0},
        {"export adds a file", [&] { db.Reservations().Add(-1, "Loose", loose); }, 1},
        {"rebuild",
         [&] {
           frame->TypeCombo().Choose(2);
           PumpUntil([&] { return frame->CurrentType() == 2; }, 2000);
           reserves.AddRow({0, Stored(dir / "songs/acid"), Stored(dir / "songs/acid"), kKindAll});
           win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kRebuildSecond, 0);
           PumpUntil([&] { return frame->CurrentType() == 0; }, 4000);
           frame->TypeCombo().Choose(type);
           PumpUntil([&] { return frame->CurrentType() == type; }, 2000);
         },
         0},
        {"exports clear", [&] { db.Reservations().Clear(); }, 0},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.run();
      PumpUntil([&] { return full(reserves.Rows()) == full(album.Reservations()); }, 2000);
      EXPECT_EQ(full(reserves.Rows()), full(album.Reservations()));
      EXPECT_EQ(album.Reservations().size(), step.rows);
    }
    win::DestroyWindow(frame->GetHwnd());
    frame = nullptr;
  }
}

} // namespace

namespace {

// The open tree is filled again whenever the catalogue changes under it (a
// switch of album mode, the catalogue read again, a rebuild): its root
// counts the songs there are now and its lists read the new catalogue.
TEST_F(LibraryAlbumTest, TheOpenTreeFollowsTheCatalogueThroughModeSwitchesAndRebuilds) {
  ASSERT_TRUE(Open(0));
  CAlbumTree& tree = frame->AlbumTree();
  const auto rootLabel = [&] { return tree.Tree().Data(tree.Tree().Root())->text; };
  const auto total = [&] { return static_cast<int32_t>(db.GetTotalNumOfSong()); };
  const ui::TreeItem pBefore = tree.ItemOf({AlbumTreeKind::TitleList, 14 + ('P' - 'A')});
  tree.Tree().Select(pBefore, ui::TVC_BYMOUSE);
  EXPECT_EQ(rootLabel(), AlbumTreeLabel(AlbumTreeName(rootLabel()), total()));
  const int32_t local = total();

  // An internet mode's album, then the local one again.
  ASSERT_EQ(db.SetAlbumModeTo(2, false), 1);
  frame->CatalogueChanged();
  EXPECT_EQ(rootLabel(), AlbumTreeLabel(AlbumTreeName(rootLabel()), total()));
  EXPECT_EQ(frame->Songs().Songs(), tree.SongsOf(tree.Current()));
  ASSERT_EQ(db.SetAlbumModeTo(0, false), 1);
  frame->CatalogueChanged();
  EXPECT_EQ(total(), local);
  EXPECT_EQ(rootLabel(), AlbumTreeLabel(AlbumTreeName(rootLabel()), local));

  // Read again: the same counts, the items made anew.
  db.Reload();
  frame->CatalogueChanged();
  EXPECT_EQ(rootLabel(), AlbumTreeLabel(AlbumTreeName(rootLabel()), local));
  const ui::TreeItem p = tree.ItemOf({AlbumTreeKind::TitleList, 14 + ('P' - 'A')});
  ASSERT_NE(p, 0u);
  EXPECT_EQ(tree.SongsOf(p).size(), 3u);

  // A rebuild from the "Acid" folder: the tree shows its two songs.
  frame->TypeCombo().Choose(2);
  ASSERT_TRUE(PumpUntil([&] { return frame->CurrentType() == 2; }, 2000));
  frame->Reserves().AddRow({0, Stored(dir / "songs/acid"), Stored(dir / "songs/acid"), kKindAll});
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kRebuildFirst, 0);
  ASSERT_TRUE(PumpUntil([&] { return frame->CurrentType() == 0; }, 4000));
  EXPECT_EQ(rootLabel(), AlbumTreeLabel(AlbumTreeName(rootLabel()), total()));
  const ui::TreeItem a = tree.ItemOf({AlbumTreeKind::TitleList, 14 + ('A' - 'A')});
  ASSERT_NE(a, 0u);
  EXPECT_EQ(tree.SongsOf(a).size(), 2u);
  EXPECT_EQ(tree.Tree().Data(a)->text, AlbumTreeLabel(AlbumTreeName(tree.Tree().Data(a)->text), 2));
}

} // namespace

namespace {

// A new favourite list is shown at once; named in its editor, the pane's
// caption takes the new name.
TEST_F(LibraryAlbumTest, ANewListRenamedInItsEditorNamesThePane) {
  ASSERT_TRUE(Open(0));
  CAlbumTree& tree = frame->AlbumTree();
  const ui::TreeItem made = tree.NewList();
  ASSERT_NE(made, 0u);
  ASSERT_EQ(tree.Tree().EditingItem(), made);
  ASSERT_TRUE(PumpUntil([&] { return tree.Current() == made; }, 2000));
  tree.Tree().SetEditText("Dance");
  ASSERT_TRUE(tree.Tree().EndEditLabel(false));
  EXPECT_TRUE(PumpUntil([&] { return frame->CaptionText(1) == "Album: Dance"; }, 2000))
      << frame->CaptionText(1);
}

} // namespace
