// The album manager's frame over a fake album: what it shows when it opens,
// the view-type changes from and to every type with and without folder
// rows, the command states and keys, the replaced queue and the folder
// rebuild with their notices, and the settings written when it closes.
#include "album/manager/main_frame.h"
#include "platform/res/bundle.h"
#include "platform/sys/ini.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/tests/support/screen_session.h"

#include <QImage>
#include <QKeyEvent>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdlib.h>

using namespace album;
using namespace uitest;

namespace {

// Stands in for the album behind the frame. It keeps the reservation queue, answers type bytes,
// paths and probed titles from its maps, and logs each action it is asked for as a string in
// `calls`, in call order, so that the cases can compare whole sequences or count one kind of call.
class FakeAlbum : public ManagerAlbum {
public:
  // What Reservations hands out; ClearReservations empties it and AddReservation appends, so after
  // a replace it holds exactly the rows the frame added.
  std::vector<ReservationRow> queue;
  // Song number to type byte; a number missing from the map reports 0.
  std::map<int32_t, uint8_t> types;
  std::map<std::string, std::string> titles; // readable song files
  // The strings are compared literally, so they must stay as written; for example RebuildFolders
  // with first false and second true logs "rebuild 01".
  std::vector<std::string> calls;
  // Returned by RebuildFolders; setting it false lets the failure path be checked.
  bool rebuildSucceeds = true;
  // The folder rows of the last rebuild, kept so their order and numbers can be checked
  // afterwards.
  std::vector<ReservationRow> rebuiltFolders;

  // Returned by value, so the frame cannot change the queue through what it reads.
  std::vector<ReservationRow> Reservations() override { return queue; }
  void ClearReservations() override {
    calls.push_back("clear");
    queue.clear();
  }
  void AddReservation(const ReservationRow& row) override { queue.push_back(row); }
  // Unknown numbers fall back to 0 rather than failing.
  uint8_t SongType(int32_t number) override {
    auto it = types.find(number);
    return it == types.end() ? 0 : it->second;
  }
  // Song 7 gives "/songs/7.sng", which is the path the replace case expects for its numbered row.
  std::string SongPath(int32_t number) override {
    return "/songs/" + std::to_string(number) + ".sng";
  }
  // Only paths placed in `titles` have a title; for any other path the result is empty, and the
  // replace case then expects the path itself as the row's text.
  std::optional<std::string> ProbeTitle(const std::string& path) override {
    auto it = titles.find(path);
    if (it == titles.end())
      return std::nullopt;
    return it->second;
  }
  // The two flags are logged as digits after "rebuild ", first then second.
  bool RebuildFolders(const std::vector<ReservationRow>& folders, bool first,
                      bool second) override {
    calls.push_back(std::string("rebuild ") + (first ? "1" : "0") + (second ? "1" : "0"));
    rebuiltFolders = folders;
    return rebuildSucceeds;
  }
  void Reload() override { calls.push_back("reload"); }
  void SaveMyAlbum() override { calls.push_back("save"); }
  void RecordMyAlbumPaths() override { calls.push_back("record"); }
  void RenumberMyAlbum() override { calls.push_back("renumber"); }
  void WriteSongList() override { calls.push_back("song list"); }
  void FetchIndex() override { calls.push_back("index"); }
  void ServerSettings() override { calls.push_back("server"); }
  // Counts exact matches only, so "rebuild 10" and "rebuild 01" are counted apart.
  size_t Count(const std::string& call) const {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
};

// Each case loads the resource bundle, routes every message box to a scripted one for the whole
// case, and makes a small host window whose log shows the WM_COPYDATA notices the frame sends. A
// frame still current at the end is destroyed here; one a case has already closed is left alone.
class ManagerTest : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::string error;
    bundle = res::Bundle::Load("rTondo32", VEXO_BIN_DIR, &error);
    ASSERT_TRUE(bundle) << error;
    // Answers for questions are queued on `boxes`; `scopedBoxes` keeps it installed until it is
    // reset in TearDown, before the screen session ends.
    boxes = std::make_shared<ui::ScriptedMessageBox>();
    scopedBoxes.emplace(boxes);
    // The host is the window the frame is told about; a zero handle means it could not be made.
    ASSERT_NE(Create(host, kPlainClass, 0, {0, 0, 10, 10}), 0u);
  }
  void TearDown() override {
    // Comparing with Current avoids destroying a frame that a case already closed or replaced.
    if (frame && CMainFrame::Current() == frame)
      win::DestroyWindow(frame->GetHwnd());
    scopedBoxes.reset();
    ScreenTest::TearDown();
  }

  // A second call while a frame is open is expected to bring the first forward and return the same
  // pointer, so `frame` can then be unchanged.
  CMainFrame* Open(int16_t type = 0) {
    ManagerSetup setup;
    const res::Bundle b = *bundle;
    // The bundle is copied into the lambda, so string lookups do not depend on the fixture's
    // optional.
    setup.resources = {b.Files(), [b](uint32_t id) { return b.String(id); }};
    setup.moduleFolder = folder.Path();
    setup.host = host.GetHwnd();
    setup.requestedType = type;
    setup.album = &album;
    frame = CMainFrame::Create(setup);
    return frame;
  }
  // The frame writes its settings into this file inside the temporary module folder.
  std::string Ini() const { return folder.Path() + "/config.ini"; }
  // One entry per notice logged on the host: 1 when it names the frame's window as sender, 0
  // otherwise. Most cases only use the size.
  std::vector<uintptr_t> Notices() const {
    std::vector<uintptr_t> kinds;
    for (const Logged& m : host.Only({win::WM_COPYDATA}))
      kinds.push_back(m.wParam == frame->GetHwnd() ? 1 : 0);
    return kinds;
  }
  // Chooses a view type in the combo as a person would and runs the loop.
  void Choose(int type) {
    // The predicate never holds, so the loop runs to its limit of 30 and the messages posted by
    // the change are handled before anything is checked.
    frame->TypeCombo().Choose(type);
    PumpUntil([] { return false; }, 30);
  }

  std::optional<res::Bundle> bundle;
  struct Folder {
    Folder() {
      // The array must be writable: mkdtemp replaces the X's in place to make a unique name.
      char pattern[] = "/tmp/album-manager-XXXXXX";
      path = mkdtemp(pattern);
    }
    // The error_code overload keeps a failed removal from throwing in a destructor.
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    const std::string& Path() const { return path; }
    std::string path;
  } folder;
  FakeAlbum album;
  LogWindow host;
  std::shared_ptr<ui::ScriptedMessageBox> boxes;
  // Only used in cases that install it with a ScopedDialogBackend.
  std::shared_ptr<ui::ScriptedDialogs> dialogs = std::make_shared<ui::ScriptedDialogs>();
  std::optional<ui::ScopedMessageBoxBackend> scopedBoxes;
  CMainFrame* frame = nullptr;
  std::vector<uintptr_t> copyKinds;
};

TEST_F(ManagerTest, OpensWithItsClassTitleCombosBarsAndTheQueue) {
  // Song 12 has type byte 'b', and the first queue row is later expected to show as kKindBinary.
  album.queue = {{12, "Song twelve", "", 0}, {-1, "/tmp/a.sng", "/tmp/a.sng", 0}};
  album.types[12] = 'b';
  ASSERT_TRUE(Open(5));
  const ui::Hwnd h = frame->GetHwnd();
  EXPECT_EQ(win::GetClassName(h).value_or(""), kManagerClass);
  EXPECT_EQ(win::GetWindowText(h).value_or(""), "Song Album Manager");
  EXPECT_TRUE(ui::IsWindowVisible(h));
  EXPECT_EQ(CMainFrame::Current(), frame);
  // A requested type of 5 opens in type 2.
  EXPECT_EQ(frame->CurrentType(), 2);
  // Three view types, seven song kinds with the first selected, 17-pixel combo items, and a
  // three-pane status bar whose blank second pane ends at x 140.
  EXPECT_EQ(frame->TypeCombo().Count(), 3);
  EXPECT_EQ(frame->KindComboBox().Count(), 7);
  EXPECT_EQ(frame->KindComboBox().CurSel(), 0);
  EXPECT_EQ(frame->TypeCombo().ItemHeight(), 17);
  EXPECT_EQ(frame->Status().PaneCount(), 3);
  EXPECT_EQ(frame->Status().Text(1), " ");
  EXPECT_EQ(frame->Status().PaneRect(1).right, 140);
  // The folder view lists no songs: its rows are the folders to build from.
  EXPECT_TRUE(frame->Reserves().Rows().empty());
  // The song list's caption names the folder the tree restored to; the
  // reservation pane counts its rows: here, folders.
  EXPECT_EQ(frame->CaptionText(0), " ");
  EXPECT_EQ(frame->CaptionText(1), "Folder: C:\\");
  EXPECT_EQ(frame->CaptionText(2), "No folders to build");
  // A second open brings the first forward.
  EXPECT_EQ(Open(0), frame);
  // The song view lists the queue, once at each showing.
  frame->TypeCombo().Choose(0);
  // The choice is handled through the message loop, so the case waits for the type to change.
  PumpUntil([&] { return frame->CurrentType() == 0; }, 1000);
  for (int showing = 0; showing < 2; ++showing) {
    ui::ShowWindow(frame->GetHwnd(), ui::SW_HIDE);
    ui::ShowWindow(frame->GetHwnd(), ui::SW_SHOW);
    // Still two rows at the second showing: a showing replaces the rows rather than adding to
    // them.
    ASSERT_EQ(frame->Reserves().Rows().size(), 2u);
    EXPECT_EQ(frame->Reserves().Rows()[0].kind, kKindBinary);
    EXPECT_EQ(frame->CaptionText(2), "Reservations: 2");
  }
  // The tool bar lies 6 pixels left of the frame and 6 wider.
  const ui::Hwnd bar = frame->GetToolBar()->GetHwnd();
  // The bar's client origin maps to x -6 in the frame's client area.
  EXPECT_EQ(ui::ScreenToClient(h, ui::ClientToScreen(bar, {0, 0})).x, -6);
  EXPECT_EQ(ui::GetClientRect(bar)->Width(), ui::GetClientRect(h)->Width() + 6);
  // With the frame destroyed, the next Open makes a fresh one.
  win::DestroyWindow(h);
  // With no type asked for, type 2 too.
  ASSERT_TRUE(Open(-1));
  EXPECT_EQ(frame->CurrentType(), 2);
}

// Counts two colours in the leftmost 24 columns of the combo: the teal mask colour must never
// appear, while more than 20 pixels of the image's blue show that the image was drawn.
TEST_F(ManagerTest, TheTypeComboShowsItsImageWithoutTeal) {
  ASSERT_TRUE(Open(0));
  const ui::Hwnd combo = frame->TypeCombo().GetHwnd();
  // The combo must have painted before its pixels are read.
  ASSERT_TRUE(Settle(combo));
  auto dc = ui::GetDc(combo);
  ASSERT_TRUE(dc);
  int teal = 0, book = 0;
  const gdi::Rect r = ui::GetClientRect(combo).value();
  for (int32_t y = 0; y < r.bottom; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      const gdi::Colour c = dc->GetPixel(x, y);
      teal += c == gdi::Rgb(0, 128, 128);
      book += c == gdi::Rgb(0, 0, 192);
    }
  EXPECT_EQ(teal, 0);
  EXPECT_GT(book, 20);
}

TEST_F(ManagerTest, SearchDialogHandsItsKindToTheTree) {
  ui::ScopedDialogBackend scoped(dialogs);
  ASSERT_TRUE(Open(0));
  struct Case {
    bool leaf;
    std::vector<ui::DialogStep> steps;
    bool searched;
    int kind;
    std::string text;
    bool narrow;
  };
  using Step = ui::DialogStep;
  const std::string longText(120, 'a');
  // Per the cases, radio 1100 gives kind 1, 1101 kind 0 and 1102 kind 2; 1001 is the text and 1005
  // the narrow box, which only takes effect while the current item is a leaf.
  const Case cases[] = {
      // Singer, narrow allowed and chosen.
      {true,
       {Step::TypeInto(1001, "Moon"), Step::ClickOn(1100), Step::ClickOn(1005),
        Step::ClickOn(ui::IDOK)},
       true,
       1,
       "Moon",
       true},
      // The check box refuses while the current item is no leaf.
      {false,
       {Step::TypeInto(1001, "Sun"), Step::ClickOn(1102), Step::ClickOn(1005),
        Step::ClickOn(ui::IDOK)},
       true,
       2,
       "Sun",
       false},
      // An empty text searches nothing.
      {true, {Step::TypeInto(1001, ""), Step::ClickOn(ui::IDOK)}, false, 0, "", false},
      // Cancelled.
      {true, {Step::TypeInto(1001, "Star"), Step::ClickOn(ui::IDCANCEL)}, false, 0, "", false},
      // A long text is cut at 100 bytes.
      {true,
       {Step::TypeInto(1001, longText), Step::ClickOn(1101), Step::ClickOn(ui::IDOK)},
       true,
       0,
       std::string(100, 'a'),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The first field marks the current item as a leaf and the third as lying in a my-album list.
    frame->Tree().SetCurrent({c.leaf, true, false});
    const size_t before = frame->Tree().Searches().size();
    dialogs->Expect(c.steps);
    win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kSearch, 0);
    // Without a search nothing can arrive, so a short wait is enough to show its absence.
    PumpUntil([&] { return frame->Tree().Searches().size() > before; }, c.searched ? 2000 : 50);
    ASSERT_EQ(frame->Tree().Searches().size(), before + (c.searched ? 1 : 0));
    if (!c.searched)
      continue;
    const ManagerView::Search& s = frame->Tree().Searches().back();
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.narrow, c.narrow);
  }
  // The dialog opened with the last settings: the singer radio set.
  const auto runs = dialogs->Runs();
  ASSERT_GE(runs.size(), 2u);
  // runs[1] is the second case, opened after the first; the text and singer radio carry over from
  // the first case, and the narrow box starts disabled because that case's current item is no
  // leaf.
  const ui::DialogState& opened = runs[1].states.front();
  for (const ui::ControlState& control : opened.controls) {
    if (control.id == 1100)
      EXPECT_EQ(control.check, ui::BST_CHECKED);
    if (control.id == 1101 || control.id == 1102)
      EXPECT_EQ(control.check, ui::BST_UNCHECKED);
    if (control.id == 1005)
      EXPECT_FALSE(control.enabled);
    if (control.id == 1001)
      EXPECT_EQ(control.text, "Moon");
  }
}

TEST_F(ManagerTest, KindCodesAndViewTypesOfComboSelections) {
  struct Case {
    int selection;
    int32_t kind;
  };
  // Selections 0 to 6 give 90100 plus the selection; 7 and -1 are out of range and fall back to
  // 90100.
  for (const Case& c : {Case{0, 90100}, Case{1, 90101}, Case{3, 90103}, Case{6, 90106},
                        Case{7, 90100}, Case{-1, 90100}})
    EXPECT_EQ(KindOfSelection(c.selection), c.kind) << c.selection;
  // 't' gives text and 'w' wave; any other byte, such as 'x', gives all kinds.
  EXPECT_EQ(KindOfTypeByte('t'), kKindText);
  EXPECT_EQ(KindOfTypeByte('w'), kKindWave);
  EXPECT_EQ(KindOfTypeByte('x'), kKindAll);
  ASSERT_TRUE(Open(0));
  frame->KindComboBox().SetCurSel(6);
  EXPECT_EQ(frame->KindCode(), 90106);
  // Five more strings make eight entries, so index 7 exists; an index beyond the three real types
  // is expected to read as type 1.
  frame->TypeCombo().AddString("extra");
  frame->TypeCombo().AddString("extra");
  frame->TypeCombo().AddString("extra");
  frame->TypeCombo().AddString("extra");
  frame->TypeCombo().AddString("extra");
  frame->TypeCombo().SetCurSel(7);
  EXPECT_EQ(frame->ViewType(), 1);
}

TEST_F(ManagerTest, ViewTypeChangesForEveryPair) {
  struct Case {
    int from, to;
    bool folderRows;
    int answer; // the question's answer, 0 when none is asked
    bool saves, asks, rebuilds;
  };
  // Only leaving type 0 saves. Leaving type 2 with folder rows asks once: Yes rebuilds with
  // "rebuild 10" and ends in type 0 whatever was chosen, No goes to the chosen type. Leaving type
  // 2 without folder rows asks nothing.
  const Case cases[] = {
      {0, 1, false, 0, true, false, false},       {0, 2, false, 0, true, false, false},
      {1, 0, false, 0, false, false, false},      {1, 2, false, 0, false, false, false},
      {2, 0, false, 0, false, false, false},      {2, 1, false, 0, false, false, false},
      {2, 0, true, ui::IDYES, false, true, true}, {2, 0, true, ui::IDNO, false, true, false},
      {2, 1, true, ui::IDYES, false, true, true}, {2, 1, true, ui::IDNO, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from << " -> " << c.to << " rows " << c.folderRows << " answer " << c.answer);
    ASSERT_TRUE(Open(static_cast<int16_t>(c.from)));
    ASSERT_EQ(frame->CurrentType(), c.from);
    // Folder rows go straight into the reservation pane, as type 2 lists folders there.
    if (c.folderRows) {
      frame->Reserves().AddRow({1, "Pop", "/music/pop", kKindAll});
      frame->Reserves().AddRow({2, "Rock", "/music/rock", kKindAll});
    }
    // Queued for the one question this change may ask.
    if (c.answer)
      boxes->Answer(c.answer);
    // Cleared so only this change's calls and notices are checked.
    album.calls.clear();
    host.log.clear();
    const size_t shown = boxes->Shown().size();
    const int resets = frame->Songs().Resets();
    Choose(c.to);
    // A rebuild overrides the choice: 2 to 1 answered Yes ends in 0.
    const int final = c.rebuilds ? 0 : c.to;
    EXPECT_EQ(frame->CurrentType(), final);
    EXPECT_EQ(frame->Tree().Mode(), final);
    EXPECT_EQ(frame->Songs().Mode(), final);
    // The song list is reset at every change, whichever pair it is.
    EXPECT_GT(frame->Songs().Resets(), resets);
    const bool saved =
        std::find(album.calls.begin(), album.calls.end(), "save") != album.calls.end();
    EXPECT_EQ(saved, c.saves);
    EXPECT_EQ(boxes->Shown().size() - shown, c.asks ? 1u : 0u);
    const bool rebuilt =
        std::find(album.calls.begin(), album.calls.end(), "rebuild 10") != album.calls.end();
    EXPECT_EQ(rebuilt, c.rebuilds);
    // A rebuild sends exactly one notice, from the frame; no other change sends any.
    EXPECT_EQ(Notices().size(), c.rebuilds ? 1u : 0u);
    if (c.rebuilds)
      EXPECT_EQ(host.Only({win::WM_COPYDATA})[0].wParam, frame->GetHwnd());
    // Leaving type 2 the pane lists the queue, never the folders.
    if (c.from == 2)
      EXPECT_TRUE(frame->Reserves().Rows().empty());
    // Each case opens its own frame at its starting type; destroying it must leave no current
    // frame.
    win::DestroyWindow(frame->GetHwnd());
    EXPECT_EQ(CMainFrame::Current(), nullptr);
  }
}

TEST_F(ManagerTest, CommandStatesFollowTheViewType) {
  struct Case {
    uint16_t id;
    bool enabled[3];
    bool button;      // on the tool bar as well as in the menu
    const char* call; // what the album is asked for when it runs, if anything
  };
  // Per type 0, 1 and 2: taking is off in type 2, the second rebuild only works in type 2, search
  // and the plain list only in type 0.
  const Case cases[] = {{cmd::kTake, {true, true, false}, true, nullptr},
                        {cmd::kRebuildSecond, {false, false, true}, true, nullptr},
                        {cmd::kSearch, {true, false, false}, false, nullptr},
                        {cmd::kPlainList, {true, false, false}, false, "song list"},
                        {cmd::kIndex, {true, true, true}, false, "index"},
                        {cmd::kServer, {true, true, true}, false, "server"},
                        {cmd::kUpLevel, {true, true, true}, true, nullptr},
                        {cmd::kClose, {true, true, true}, true, nullptr}};
  for (int type = 0; type < 3; ++type) {
    ASSERT_TRUE(Open(static_cast<int16_t>(type)));
    // Taking needs a selection in the song list.
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->RouteCommandState(cmd::kTake).enabled);
    frame->Songs().ShowSongs({1, 2});
    frame->Songs().List().SelectAll();
    // The bar's states come from the idle pass once the queue is empty.
    PumpUntil([&] { return frame->GetToolBar()->StateOf(cmd::kTake)->enabled == (type != 2); },
              1000);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << type << " command " << c.id);
      EXPECT_EQ(frame->RouteCommandState(c.id).enabled, c.enabled[type]);
      if (c.button) {
        ASSERT_TRUE(frame->GetToolBar()->StateOf(c.id));
        EXPECT_EQ(frame->GetToolBar()->StateOf(c.id)->enabled, c.enabled[type]);
      }
      // Commands without a button must still be reachable through the current menu.
      if (!c.button)
        EXPECT_TRUE(frame->Menu().Current().Find(c.id)) << "a menu item";
      if (c.call) {
        // Run where enabled, and nowhere else even when sent.
        const size_t before = album.Count(c.call);
        // Sent directly even where disabled; the album must then not be asked.
        win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, c.id, 0);
        EXPECT_EQ(album.Count(c.call) - before, c.enabled[type] ? 1u : 0u);
      }
    }
    // The kind combo is only disabled in type 0.
    EXPECT_EQ(frame->KindComboBox().Enabled(), type != 0);
    // Cut, copy and paste: the song list had the focus last, and its own
    // state allows each: cut and copy a selection in album mode, paste
    // songs held over a favourite list.
    struct Edit {
      uint32_t focus;
      bool albumMode, favourite, selection, held;
      bool cut, copy, paste;
    };
    // The last row gives the reservation list the focus: none of the three is allowed there, even
    // with every song-list condition met.
    for (const Edit& e :
         {Edit{kSongListControlId, true, false, true, false, true, true, false},
          Edit{kSongListControlId, true, true, true, true, true, true, true},
          Edit{kSongListControlId, true, true, false, true, false, false, true},
          Edit{kSongListControlId, false, false, true, false, false, false, false},
          Edit{kReserveListControlId, true, true, true, true, false, false, false}}) {
      CAlbumSongList& songs = frame->Songs();
      // The third and fourth fields are album mode and whether the list is a favourite, as the
      // later call with e.albumMode shows.
      songs.SetContext({"list:1", "One", true, e.favourite});
      songs.ShowSongs({1, 2});
      // The -1 item clears the selected state on every row, so only the case's own choice selects
      // anything.
      songs.List().SetItemState(-1, 0, ui::LVIS_SELECTED);
      // Songs are held by copying them from another favourite list, then the context returns to
      // list 1.
      if (e.held) {
        songs.SetContext({"list:2", "Two", true, true});
        songs.List().SelectAll();
        songs.Command(cmd::kCopy);
        songs.SetContext({"list:1", "One", true, e.favourite});
      }
      songs.SetContext({"list:1", "One", e.albumMode, e.favourite});
      if (e.selection)
        songs.List().SelectAll();
      frame->SetLastFocus(e.focus);
      EXPECT_EQ(frame->RouteCommandState(cmd::kCut).enabled, e.cut);
      EXPECT_EQ(frame->RouteCommandState(cmd::kCopy).enabled, e.copy);
      EXPECT_EQ(frame->RouteCommandState(cmd::kPaste).enabled, e.paste);
      const size_t before = frame->Songs().Commands().size();
      // A copy sent to the frame reaches the song list only when its state allows copying.
      win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kCopy, 0);
      PumpUntil([] { return false; }, 20);
      EXPECT_EQ(frame->Songs().Commands().size() - before, e.copy ? 1u : 0u);
    }
    const ui::MenuItem* close = frame->Menu().Current().Find(cmd::kCloseMenu);
    ASSERT_TRUE(close);
    // In type 2 the close item tells that the listed folders are not built.
    EXPECT_EQ(close->text, type == 2 ? "&Close without building" : "&Close");
    win::DestroyWindow(frame->GetHwnd());
  }
}

TEST_F(ManagerTest, KeysPostTheirCommands) {
  ASSERT_TRUE(Open(0));
  struct Case {
    uint32_t key;
    uint16_t command;
  };
  // F2 to F9 map to these commands in order; F1 and F10 map to 0.
  const Case cases[] = {{ui::VK_F1 + 1, cmd::kType0}, {ui::VK_F1 + 2, cmd::kType1},
                        {ui::VK_F1 + 3, cmd::kType2}, {ui::VK_F1 + 4, cmd::kIcons},
                        {ui::VK_F1 + 5, cmd::kList},  {ui::VK_F1 + 6, cmd::kReport},
                        {ui::VK_F1 + 7, cmd::kIndex}, {ui::VK_F1 + 8, cmd::kServer}};
  for (const Case& c : cases)
    EXPECT_EQ(CommandOfKey(c.key), c.command) << c.key;
  EXPECT_EQ(CommandOfKey(ui::VK_F1), 0);
  EXPECT_EQ(CommandOfKey(ui::VK_F10), 0);
  // F5 to F7 set the song list's style, F3 the type.
  win::SendMessage(frame->GetHwnd(), win::WM_KEYDOWN, ui::VK_F1 + 4, 0);
  PumpUntil([&] { return frame->Songs().Style() == kStyleIcons; }, 1000);
  EXPECT_EQ(frame->Songs().Style(), kStyleIcons);
  EXPECT_TRUE(frame->GetToolBar()->StateOf(cmd::kIcons)->checked);
  EXPECT_FALSE(frame->GetToolBar()->StateOf(cmd::kReport)->checked);
  // F3 sent to the song list with its control id is expected to change the type as if pressed on
  // the frame.
  win::SendMessage(frame->Songs().GetHwnd(), win::WM_KEYDOWN, ui::VK_F1 + 2, kSongListControlId);
  PumpUntil([&] { return frame->CurrentType() == 1; }, 1000);
  EXPECT_EQ(frame->CurrentType(), 1);
  // F8 and F9, from the frame or forwarded by a list, reach the album once
  // each.
  struct Asked {
    uint32_t key;
    ui::Hwnd to;
    ui::LParam from;
    const char* call;
  };
  for (const Asked& a :
       {Asked{ui::VK_F1 + 7, frame->GetHwnd(), 0, "index"},
        Asked{ui::VK_F1 + 8, frame->Reserves().GetHwnd(), kReserveListControlId, "server"}}) {
    SCOPED_TRACE(a.call);
    const size_t before = album.Count(a.call);
    win::SendMessage(a.to, win::WM_KEYDOWN, a.key, a.from);
    EXPECT_TRUE(PumpUntil([&] { return album.Count(a.call) > before; }, 1000));
    // Running the loop longer after the first call shows the key is not handled twice.
    PumpUntil([] { return false; }, 30);
    EXPECT_EQ(album.Count(a.call), before + 1);
  }
}

TEST_F(ManagerTest, ControlKeysInTheListsActOnALeaf) {
  ASSERT_TRUE(Open(0));
  struct Case {
    int key;
    int view; // 1 song list, 2 reservation list
    bool leaf, inMyAlbum;
    uint16_t songs, reserves; // the command each list gets, 0 for none
  };
  // Each control key needs a leaf; Ctrl+C in the reservation list is expected to reach the song
  // list, and Ctrl+V only pastes when the current item lies in a my album.
  const Case cases[] = {
      {Qt::Key_A, 1, true, false, cmd::kSelectAll, 0},
      {Qt::Key_A, 2, true, false, 0, cmd::kSelectAll},
      {Qt::Key_A, 1, false, false, 0, 0},
      {Qt::Key_C, 2, true, false, cmd::kCopy, 0},
      {Qt::Key_X, 1, true, false, cmd::kCut, 0},
      {Qt::Key_X, 1, false, false, 0, 0},
      {Qt::Key_V, 1, true, false, 0, 0},
      {Qt::Key_V, 1, true, true, cmd::kPaste, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << char(c.key) << " in " << c.view << " leaf " << c.leaf);
    // The selection being the current item stops nothing.
    frame->Tree().SetCurrent({c.leaf, true, c.inMyAlbum});
    const size_t songs = frame->Songs().Commands().size();
    const size_t reserves = frame->Reserves().Commands().size();
    const ui::Hwnd target =
        c.view == 1 ? frame->Songs().GetHwnd() : frame->Reserves().List().GetHwnd();
    // sendEvent delivers each event at once, press then release, to the list's widget.
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier, QString());
    QCoreApplication::sendEvent(ui::GetWidget(target), &press);
    QKeyEvent release(QEvent::KeyRelease, c.key, Qt::ControlModifier, QString());
    QCoreApplication::sendEvent(ui::GetWidget(target), &release);
    PumpUntil([] { return false; }, 30);
    // The last command the list recorded, or 0 when none was added since `before`.
    const auto got = [](const auto& v, size_t before) -> uint16_t {
      return v.Commands().size() > before ? v.Commands().back() : 0;
    };
    EXPECT_EQ(got(frame->Songs(), songs), c.songs);
    EXPECT_EQ(got(frame->Reserves(), reserves), c.reserves);
  }
}

TEST_F(ManagerTest, SongInformationGoesToTheThirdStatusPane) {
  ASSERT_TRUE(Open(0));
  frame->ShowSongInfo(42, "Ann", "", "Bo", "/songs/42.sng");
  // An empty lyricist shows as "(unknown)"; fields are parted by two spaces, then the number and
  // path follow.
  EXPECT_EQ(frame->Status().Text(2),
            "Singer: Ann  Lyricist: (unknown)  Composer: Bo  42  /songs/42.sng");
}

TEST_F(ManagerTest, ReplaceBuildsTheQueueFromTheRowsAndTellsTheHostOnce) {
  album.titles["/tmp/a.sng"] = "Probed A";
  album.titles["/tmp/e.sw3"] = "Probed E";
  ASSERT_TRUE(Open(1));
  frame->KindComboBox().SetCurSel(2);
  const std::vector<ReservationRow> rows = {
      {7, "Seven", "", kKindText},         {-1, "/tmp/a.sng", "", kKindText},
      {-2, "/tmp/b.sng", "", kKindBinary}, {-3, "/tmp/c.mid", "", 90104},
      {-4, "/tmp/d.mp3", "", 90105},       {-5, "/tmp/e.sw3", "", kKindWave}};
  for (const ReservationRow& r : rows)
    frame->Reserves().AddRow(r);
  host.log.clear();
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kReplace, 0);
  ASSERT_EQ(album.queue.size(), rows.size());
  // A numbered row keeps its text and gets the album's path for its number; a file row gets its
  // probed title where the fake knows one and its path as text otherwise, and keeps its own path.
  const char* texts[] = {"Seven", "Probed A", "/tmp/b.sng", "/tmp/c.mid", "/tmp/d.mp3", "Probed E"};
  const char* paths[] = {"/songs/7.sng", "/tmp/a.sng", "/tmp/b.sng",
                         "/tmp/c.mid",   "/tmp/d.mp3", "/tmp/e.sw3"};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(album.queue[i].number, rows[i].number);
    EXPECT_EQ(album.queue[i].text, texts[i]);
    EXPECT_EQ(album.queue[i].path, paths[i]);
  }
  // The whole replace sends a single notice, from the frame.
  const auto notices = host.Only({win::WM_COPYDATA});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].wParam, frame->GetHwnd());
}

TEST_F(ManagerTest, RebuildNeedsFolderRowsAndEndsInTypeZero) {
  ASSERT_TRUE(Open(2));
  host.log.clear();
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kRebuildSecond, 0);
  // With no folder rows nothing is rebuilt, the status reports the albums built and no notice is
  // sent.
  EXPECT_EQ(std::count(album.calls.begin(), album.calls.end(), "rebuild 01"), 0);
  EXPECT_EQ(frame->Status().Text(1), "The song albums are built.");
  EXPECT_TRUE(host.Only({win::WM_COPYDATA}).empty());

  frame->Reserves().AddRow({3, "Pop", "/music/pop", kKindAll});
  frame->Reserves().AddRow({4, "Rock", "/music/rock", kKindAll});
  album.calls.clear();
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kRebuildSecond, 0);
  // The second rebuild passes flags 0 and 1, between recording the my-album paths and reloading
  // then renumbering.
  EXPECT_EQ(album.calls, (std::vector<std::string>{"record", "rebuild 01", "reload", "renumber"}));
  ASSERT_EQ(album.rebuiltFolders.size(), 2u);
  EXPECT_EQ(album.rebuiltFolders[1].path, "/music/rock");
  EXPECT_EQ(album.rebuiltFolders[1].number, 4);
  EXPECT_EQ(host.Only({win::WM_COPYDATA}).size(), 1u);
  PumpUntil([&] { return frame->CurrentType() == 0; }, 1000);
  EXPECT_EQ(frame->CurrentType(), 0);

  // A failed rebuild keeps the rows and the type.
  Choose(2);
  frame->Reserves().AddRow({3, "Pop", "/music/pop", kKindAll});
  album.rebuildSucceeds = false;
  host.log.clear();
  // The first rebuild command fails here; the rows and type 2 stay and nothing is announced.
  win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kRebuildFirst, 0);
  EXPECT_EQ(frame->Reserves().Rows().size(), 1u);
  EXPECT_EQ(frame->CurrentType(), 2);
  EXPECT_TRUE(host.Only({win::WM_COPYDATA}).empty());
}

TEST_F(ManagerTest, PlacementAndPanesAreReadAndWrittenBack) {
  const gdi::Rect screen = ui::ScreenRect();
  {
    ASSERT_TRUE(Open(0));
    const gdi::Rect r = ui::GetWindowRect(frame->GetHwnd()).value();
    // Default size is two thirds of the screen's width by half its height, placed at a quarter and
    // a half of those; a 1920 by 1080 screen gives 1280 by 540 at 320, 270.
    const int32_t cx = screen.Width() / 3 * 2, cy = screen.Height() / 2;
    EXPECT_EQ(r.Width(), cx);
    EXPECT_EQ(r.Height(), cy);
    EXPECT_EQ(r.left, cx / 4);
    EXPECT_EQ(r.top, cy / 2);
    EXPECT_EQ(frame->Panes().ColumnWidth(0), 140);
    EXPECT_EQ(frame->Songs().Style(), kStyleList); // LastViewType 3 by default
    // Maximized after the move, yet 700 by 500 at 20, 30 is what is expected to be written back.
    ui::MoveWindow(frame->GetHwnd(), 20, 30, 700, 500);
    ui::ShowWindow(frame->GetHwnd(), ui::SW_MAXIMIZE);
    win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kIcons, 0);
    frame->SetCurrentFolder("/music/pop", 3);
    // Closing goes through the loop, so the case waits until no frame is current.
    win::SendMessage(frame->GetHwnd(), win::WM_COMMAND, cmd::kClose, 0);
    PumpUntil([] { return CMainFrame::Current() == nullptr; }, 2000);
    ASSERT_EQ(CMainFrame::Current(), nullptr);
    frame = nullptr;
  }
  EXPECT_EQ(sys::IniGetInt(Ini(), "AlbManager", "cx", 0), 700);
  EXPECT_EQ(sys::IniGetInt(Ini(), "AlbManager", "cy", 0), 500);
  EXPECT_EQ(sys::IniGetInt(Ini(), "AlbManager", "x", 0), 20);
  EXPECT_EQ(sys::IniGetInt(Ini(), "AlbManager", "y", 0), 30);
  EXPECT_EQ(sys::IniGetInt(Ini(), "AlbViewOne", "cx", 0), 140);
  EXPECT_EQ(sys::IniGetInt(Ini(), "AlbViewTwo", "LastViewType", -1), 0);
  EXPECT_EQ(sys::IniGetString(Ini(), "AlbViewOne", "CurrDir", ""), "/music/pop");
  EXPECT_EQ(sys::IniGetInt(Ini(), "AlbViewOne", "CurrFolder", 0), 3);

  struct Case {
    const char* last;
    int style;
  };
  // LastViewType 0 gives large icons, 3 a list and 7 details.
  for (const Case& c : {Case{"0", kStyleIcons}, Case{"3", kStyleList}, Case{"7", kStyleReport}}) {
    sys::IniWriteString(Ini(), "AlbViewTwo", "LastViewType", c.last);
    sys::IniWriteString(Ini(), "AlbViewOne", "cx", "200");
    ASSERT_TRUE(Open(0));
    EXPECT_EQ(frame->Songs().Style(), c.style) << c.last;
    EXPECT_EQ(frame->Panes().ColumnWidth(0), 200);
    // The width saved by the first frame is read back.
    EXPECT_EQ(ui::GetWindowRect(frame->GetHwnd())->Width(), 700);
    // No folder set: the last one written stays.
    frame->SetCurrentFolder("", 0);
    win::DestroyWindow(frame->GetHwnd());
    frame = nullptr;
    EXPECT_EQ(sys::IniGetString(Ini(), "AlbViewOne", "CurrDir", ""), "/music/pop");
    EXPECT_EQ(sys::IniGetInt(Ini(), "AlbViewOne", "CurrFolder", 0), 3);
  }
  // The loop still runs after the manager closed.
  bool delivered = false;
  // Records WM_USER on the host; returning nothing leaves its default handling.
  host.handler = [&](Hwnd, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m == win::WM_USER)
      delivered = true;
    return std::nullopt;
  };
  win::PostMessage(host.GetHwnd(), win::WM_USER);
  EXPECT_TRUE(PumpUntil([&] { return delivered; }, 2000));
}

TEST_F(ManagerTest, PicturesOfEachViewTypeWithTipsPerButton) {
  ASSERT_TRUE(Open(0));
  // Each type's picture is saved here as a PNG.
  const std::filesystem::path out = std::filesystem::path(VEXO_TESTS_DIR) / "artefacts";
  std::filesystem::create_directories(out);
  for (int type = 0; type < 3; ++type) {
    Choose(type);
    frame->SetCaptionText(0, "Albums");
    frame->UpdateCommandStates();
    for (ui::Hwnd h : {frame->GetHwnd(), frame->GetToolBar()->GetHwnd(),
                       frame->TypeCombo().GetHwnd(), frame->Status().GetHwnd()})
      ASSERT_TRUE(Settle(h));
    QImage image = ui::GetWidget(frame->GetHwnd())->grab().toImage();
    EXPECT_TRUE(image.save(QString::fromStdString(
        (out / ("album-manager-" + std::to_string(type) + ".png")).string())));
    // No mask colour shows anywhere: the combo's and the buttons' teal is gone.
    int teal = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        teal += (image.pixel(x, y) & 0xFFFFFF) == 0x008080;
    EXPECT_EQ(teal, 0) << "type " << type;
    EXPECT_EQ(frame->TypeCombo().Text(frame->TypeCombo().CurSel()),
              std::vector<std::string>({"Album", "Song kinds", "Folders"})[type]);
    // Every button's tip, asked each time: the reserve button's follows
    // the type; the combos' stay.
    const char* take[] = {"Reserve the selected songs", "Reserve the selected songs of this kind",
                          "Take the listed folders"};
    struct Case {
      uintptr_t id;
      const char* text;
    };
    for (const Case& c :
         {Case{cmd::kTake, take[type]}, Case{cmd::kUpLevel, "Up one level"},
          Case{cmd::kClose, "Close the album manager"},
          Case{cmd::kRebuildSecond, "Build the albums of the listed folders"},
          Case{cmd::kIcons, "Large icons"}, Case{cmd::kList, "List"}, Case{cmd::kReport, "Details"},
          Case{130, "View type"}, Case{6013, "Song kind"}}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " tip " << c.id);
      // Sent to the frame as the tool tip control would ask, naming a command or control id; the
      // frame fills in the text.
      ui::ToolTipText tip;
      tip.header = {frame->GetToolTips()->GetHwnd(), c.id, ui::TTN_NEEDTEXT};
      win::SendMessage(frame->GetHwnd(), ui::WM_NOTIFY, 0, reinterpret_cast<LParam>(&tip));
      EXPECT_EQ(tip.text, c.text);
    }
    EXPECT_TRUE(frame->GetToolTips()->Active());
  }
}

// A box that looks at the frame's tips while it is up.
class TipWatchingBox : public ui::MessageBoxBackend {
public:
  // Run while the box is up, so the frame's state at that moment can be inspected.
  std::function<void()> onShow;
  int Show(const ui::MessageBoxRequest&) override {
    if (onShow)
      onShow();
    // Always No, so a change away from type 2 with folder rows goes to the chosen type without
    // rebuilding.
    return ui::IDNO;
  }
};

TEST_F(ManagerTest, TipsAreOffWhileTheViewsSwitch) {
  auto watching = std::make_shared<TipWatchingBox>();
  ui::ScopedMessageBoxBackend scoped(watching);
  ASSERT_TRUE(Open(2));
  frame->Reserves().AddRow({1, "Pop", "/music/pop", kKindAll});
  bool shown = false, activeMeanwhile = true;
  // The sentinel shows whether the handler ran at all.
  std::string tipMeanwhile = "unasked";
  watching->onShow = [&] {
    shown = true;
    activeMeanwhile = frame->GetToolTips()->Active();
    ui::ToolTipText tip;
    tip.header = {frame->GetToolTips()->GetHwnd(), cmd::kUpLevel, ui::TTN_NEEDTEXT};
    win::SendMessage(frame->GetHwnd(), ui::WM_NOTIFY, 0, reinterpret_cast<LParam>(&tip));
    tipMeanwhile = tip.text;
  };
  // Leaving type 2 with a folder row asks the question, which runs onShow.
  Choose(0);
  ASSERT_TRUE(shown);
  // While the box is up the tips are off and the frame gives an empty tip text; afterwards they
  // are on again.
  EXPECT_FALSE(activeMeanwhile);
  EXPECT_EQ(tipMeanwhile, "");
  EXPECT_TRUE(frame->GetToolTips()->Active());
  EXPECT_EQ(frame->CurrentType(), 0);
}

} // namespace
