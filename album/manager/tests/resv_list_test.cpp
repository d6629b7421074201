// The reservation list pane under a stand-in frame: kinds and images of
// rows, the queue's notices by position (the first row included), removal
// by Delete and double click with the selection after it, the first row
// kept only while it is the current song, the captions of each view type,
// keys for the frame and the tree, rows drawn by the pane.
#include "album/manager/resv_list.h"
#include "album/reserve.h"
#include "platform/ui/tests/support/screen_session.h"

#include <string>
#include <vector>

using namespace album;
using namespace uitest;

namespace {

class CurrentAlbum : public ManagerAlbum {
public:
  int32_t current = 0;
  std::vector<ReservationRow> Reservations() override { return {}; }
  void ClearReservations() override {}
  void AddReservation(const ReservationRow&) override {}
  uint8_t SongType(int32_t) override { return 't'; }
  std::string SongPath(int32_t number) override { return "/songs/" + std::to_string(number); }
  std::optional<std::string> ProbeTitle(const std::string&) override { return std::nullopt; }
  bool RebuildFolders(const std::vector<ReservationRow>&, bool, bool) override { return false; }
  void Reload() override {}
  void SaveMyAlbum() override {}
  void RecordMyAlbumPaths() override {}
  void RenumberMyAlbum() override {}
  int32_t CurrentNumber() override { return current; }
};

class ResvListTest : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_NE(
        Create(frame, kPlainClass, ui::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {10, 10, 400, 300}),
        0u);
    ASSERT_NE(Create(splitter, kPlainClass, win::WS_CHILD | win::WS_VISIBLE, {0, 0, 400, 300},
                     frame.GetHwnd()),
              0u);
    ASSERT_TRUE(view.Create(splitter.GetHwnd()));
    ui::MoveWindow(view.GetHwnd(), 0, 0, 300, 200);
    view.SetAlbum(&album);
    CAlbumResvList::Hooks hooks;
    hooks.string = [](uint32_t id) -> std::string {
      switch (id) {
      case kResvCaption:
        return "Reserved %d";
      case kResvCaptionNone:
        return "None reserved";
      case kResvFolderCaption:
        return "Folders %d";
      case kResvFolderNone:
        return "No folders";
      default:
        return "";
      }
    };
    hooks.caption = [this](const std::string& text) { captions.push_back(text); };
    hooks.focusTree = [this] { ++treeFocused; };
    hooks.rebuildButton = [this](bool on) { rebuild.push_back(on); };
    view.SetHooks(hooks);
  }
  void TearDown() override {
    if (view.GetHwnd())
      win::DestroyWindow(view.GetHwnd());
    if (splitter.GetHwnd())
      win::DestroyWindow(splitter.GetHwnd());
    if (frame.GetHwnd())
      win::DestroyWindow(frame.GetHwnd());
    ScreenTest::TearDown();
  }

  void Rows(std::initializer_list<int32_t> numbers) {
    view.ClearRows();
    for (int32_t n : numbers)
      view.AddRow({n, "song " + std::to_string(n), "", kKindText});
  }
  std::vector<int32_t> Numbers() {
    const ui::ListCtrl* list = &view.List();
    std::vector<int32_t> out;
    for (const ReservationRow& r : view.Rows())
      out.push_back(r.number);
    // The control holds the same rows.
    EXPECT_EQ(view.Rows().size(), static_cast<size_t>(list->Count()));
    return out;
  }
  size_t Replaces() {
    PumpUntil([] { return false; }, 20);
    size_t n = 0;
    for (const Logged& m : frame.Only({win::WM_COMMAND}))
      n += ui::LowWord(m.wParam) == 2003;
    return n;
  }
  void Key(uint32_t key) { win::SendMessage(view.List().GetHwnd(), win::WM_KEYDOWN, key, 0); }

  LogWindow frame, splitter;
  CAlbumResvList view;
  CurrentAlbum album;
  std::vector<std::string> captions;
  std::vector<bool> rebuild;
  int treeFocused = 0;
};

TEST(ResvListKinds, RowValuesAndKindsGiveTheirImages) {
  struct Case {
    int32_t number;
    int32_t kind; // the song's
    int32_t rowKind;
    int image;
  };
  const Case cases[] = {
      {5, kKindText, 90101, 10}, {5, kKindBinary, 90102, 11}, {5, kKindWave, 90103, 12},
      {5, kKindAll, 90100, 16},  {-1, 0, 90101, 10},          {-2, 0, 90102, 11},
      {-5, 0, 90103, 12},        {-3, 0, 90104, 13},          {-4, 0, 90105, 14},
      {-9, 0, -9, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const int32_t kind = KindOfRow({c.number, "", "", c.kind});
    EXPECT_EQ(kind, c.rowKind);
    EXPECT_EQ(ImageOfKind(kind), c.image);
  }
  EXPECT_EQ(ImageOfKind(90106), 15);
  EXPECT_EQ(ImageOfKind(90108), 17);
  EXPECT_EQ(ImageOfKind(90110), 18);
  EXPECT_EQ(ImageOfKind(90111), 16);
}

TEST_F(ResvListTest, NoticesKeepTheRowsEqualToTheQueue) {
  struct Step {
    int kind;
    int32_t number;
    int position;
    std::vector<int32_t> rows;
  };
  Rows({7, 8, 9, 7, 10});
  const ReservationRow file{-3, "Intro", "/music/intro.mid", kKindAll};
  const Step steps[] = {
      // A number only the first row holds: that row goes.
      {kReserveRemoved, 9, 3, {7, 8, 7, 10}},
      {kReserveRemoved, 7, 1, {8, 7, 10}},
      // Taken at position 2.
      {kReserveTaken, 7, 2, {8, 10}},
      {kReserveAdded, -3, 3, {8, 10, -3}},
      {kReserveRemovedLast, -3, 3, {8, 10}},
      // Without a position, or a stale one: the first row of the number.
      {kReserveRemoved, 10, 0, {8}},
      {kReserveRemoved, 8, 5, {}},
      {kReserveRemoved, 8, 0, {}},
      {kReserveAdded, -3, 1, {-3}},
      {kReserveCleared, 0, 0, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "kind " << s.kind << " number " << s.number);
    view.ApplyReserveNotice(s.kind, s.number, s.position, file);
    EXPECT_EQ(Numbers(), s.rows);
  }
  // A file row keeps the entry's text and path, and its kind's image.
  view.ApplyReserveNotice(kReserveAdded, -3, 1, file);
  ASSERT_EQ(view.Rows().size(), 1u);
  EXPECT_EQ(view.Rows()[0].text, "Intro");
  EXPECT_EQ(view.Rows()[0].path, "/music/intro.mid");
  EXPECT_EQ(view.List().ItemImage(0), 13);
  EXPECT_EQ(static_cast<int32_t>(view.List().ItemValue(0)), -3);
}

TEST_F(ResvListTest, KindZeroTakesTheRowAtItsPosition) {
  Rows({1, 2, 3, 4});
  view.ApplyReserveNotice(kReserveTaken, 3, 3, {});
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 4}));
}

TEST_F(ResvListTest, RemovingTheLastTwoOfFiveSelectsTheNewLast) {
  Rows({1, 2, 3, 4, 5});
  view.List().SetItemState(3, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  view.List().SetItemState(4, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  const size_t before = Replaces();
  Key(ui::VK_DELETE);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(view.List().SelectedItems(), (std::vector<int>{2}));
  EXPECT_EQ(view.List().FocusedItem(), 2);
  EXPECT_EQ(Replaces(), before + 1);
  EXPECT_EQ(captions.back(), "Reserved 3");
  // Rows in the middle: the row now at the first index is selected.
  view.List().SetItemState(-1, 0, ui::LVIS_SELECTED);
  view.List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  view.List().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  view.RemoveSelected();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{3}));
  EXPECT_EQ(view.List().SelectedItems(), (std::vector<int>{0}));
  // No selection, nothing removed, nothing asked of the frame.
  view.List().SetItemState(-1, 0, ui::LVIS_SELECTED);
  const size_t now = Replaces();
  Key(ui::VK_DELETE);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{3}));
  EXPECT_EQ(Replaces(), now);
}

TEST_F(ResvListTest, TheFirstRowResistsADoubleClickOnlyWhileItIsTheCurrentSong) {
  struct Case {
    int mode;
    int32_t current; // the current song's number
    int row;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {0, 0, 0, {2, 3}},    // nothing taken yet
      {0, 1, 0, {1, 2, 3}}, // row 1 is being sung
      {1, 1, 0, {1, 2, 3}}, //
      {0, 9, 0, {2, 3}},    // another song was taken before
      {0, 1, 1, {1, 3}},    // other rows always go
      {2, 1, 0, {2, 3}},    // folders have no current song
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " current " << c.current);
    view.SetMode(c.mode);
    album.current = c.current;
    Rows({1, 2, 3});
    win::SendMessage(view.List().GetHwnd(), win::WM_LBUTTONDBLCLK, ui::MK_LBUTTON, [&] {
      const gdi::Rect r = *view.List().ItemRect(c.row);
      return ui::MakeLParam(r.left + 30, r.top + 3);
    }());
    EXPECT_EQ(Numbers(), c.after);
    if (c.after.size() == 2u)
      EXPECT_EQ(view.List().SelectedItems(), (std::vector<int>{c.row}));
  }
}

TEST_F(ResvListTest, CaptionsCountTheRowsInEachViewType) {
  view.SetMode(0);
  view.ClearRows();
  EXPECT_EQ(captions.back(), "None reserved");
  view.AddRow({4, "Four", "", kKindText});
  EXPECT_EQ(captions.back(), "Reserved 1");
  view.SetMode(1);
  EXPECT_EQ(captions.back(), "Reserved 1");
  view.SetMode(2);
  EXPECT_EQ(captions.back(), "Folders 1");
  view.List().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  view.RemoveSelected();
  EXPECT_EQ(captions.back(), "No folders");
  // The last folder row gone, the rebuild button goes off; a new one, on.
  ASSERT_FALSE(rebuild.empty());
  EXPECT_FALSE(rebuild.back());
  view.AddRow({0, "/music", "/music", 90099});
  EXPECT_TRUE(rebuild.back());
}

TEST_F(ResvListTest, KeysGoToTheFrameAndTabToTheTree) {
  Rows({1});
  Key(ui::VK_TAB);
  EXPECT_EQ(treeFocused, 1);
  Key('A');
  Key(ui::VK_F1 + 1);
  const std::vector<Logged> keys = frame.Only({win::WM_KEYDOWN});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (Logged{win::WM_KEYDOWN, 'A', CAlbumResvList::kControlId}));
  EXPECT_EQ(keys[1].wParam, ui::VK_F1 + 1);
  // Select all from the frame.
  Rows({1, 2, 3});
  win::SendMessage(view.GetHwnd(), win::WM_COMMAND, 32825, 0);
  EXPECT_EQ(view.List().SelectedCount(), 3);
}

TEST_F(ResvListTest, RowsAreDrawnWithTheirNumbersAndTheSelection) {
  Rows({12, 13});
  view.List().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  ASSERT_TRUE(Settle(view.List().GetHwnd()));
  auto surface = SurfaceOf(view.List().GetHwnd());
  ASSERT_NE(surface, nullptr);
  // The selected row's label lies on the highlight; the other row's on white.
  const gdi::Rect plain = *view.List().ItemRect(0), selected = *view.List().ItemRect(1);
  bool highlight = false, dark = false;
  for (int32_t x = selected.left; x < selected.left + 80; ++x)
    highlight |= surface->Pixel(x, selected.top + 2) == gdi::Rgb(0, 120, 215);
  for (int32_t x = plain.left; x < plain.left + 80; ++x)
    for (int32_t y = plain.top; y < plain.bottom; ++y)
      dark |= surface->Pixel(x, y) == gdi::Rgb(0, 0, 0);
  EXPECT_TRUE(highlight);
  EXPECT_TRUE(dark);
}

} // namespace
