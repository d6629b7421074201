// The list control under a parent that records its notices and answers its
// questions: items with sub-items, images and values; the four views
// switched with items, selection and focus kept; columns and a heading
// border dragged; states with their notices; the mouse (alone, Ctrl,
// Shift, a held multiple selection, drag, double click, right button) and
// keys; a virtual list of 100,000 rows asked only for the rows it shows;
// owner-drawn rows; cut items drawn dimmed.
#include "platform/ui/frame/drop_list.h"
#include "platform/ui/frame/list_ctrl.h"
#include "platform/ui/tests/support/screen_session.h"
#include "platform/ui/window/scroll_bar.h"

#include <set>
#include <string>
#include <vector>

using namespace ui;
using namespace uitest;

namespace {

// The control id given to Create. The parent handler checks WM_DRAWITEM and WM_NOTIFY against it.
constexpr uint32_t kListId = 5001;

ListItem Named(const std::string& text) {
  ListItem item;
  item.text = text;
  return item;
}

// A flat copy of one notice. item stays -1 for key and focus notices, which carry no item.
struct Notice {
  int32_t code = 0;
  int32_t item = -1;
  uint32_t oldState = 0, newState = 0;
  uint16_t key = 0;
  gdi::Point point{};
};

class ListCtrlTest : public ScreenTest {
protected:
  // The parent records every notice except LVN_GETDISPINFO, which it answers. It also records each
  // owner-drawn row as (item, state). Any other message gets std::nullopt.
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_NE(
        Create(parent, kPlainClass, WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {20, 20, 400, 300}), 0u);
    parent.handler = [this](Hwnd, uint32_t message, WParam wParam,
                            LParam lParam) -> std::optional<LResult> {
      if (message == WM_DRAWITEM) {
        const auto* d = reinterpret_cast<const DrawItem*>(lParam);
        EXPECT_EQ(wParam, kListId);
        EXPECT_EQ(d->ctlType, ODT_LISTVIEW);
        drawn.push_back({d->itemId, d->state});
        return 1;
      }
      if (message != WM_NOTIFY)
        return std::nullopt;
      EXPECT_EQ(wParam, kListId);
      const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
      EXPECT_EQ(header->from, list.GetHwnd());
      // The answers are derived from the row: item 77777, sub-item 1 gets "row 77777.1", image
      // 77777 % 3 = 2 and value 777770.
      if (header->code == LVN_GETDISPINFO) {
        auto* asked = reinterpret_cast<NotifyListDisplay*>(lParam);
        ++asks;
        askedRows.insert(asked->item);
        asked->text = "row " + std::to_string(asked->item) + "." + std::to_string(asked->subItem);
        asked->image = asked->item % 3;
        asked->value = static_cast<uint32_t>(asked->item) * 10;
        return 0;
      }
      Notice n;
      n.code = header->code;
      // Key notices are read as NotifyListKey and focus notices keep only their code. Every other
      // code is read as NotifyListView.
      if (header->code == LVN_KEYDOWN) {
        n.key = reinterpret_cast<const NotifyListKey*>(lParam)->key;
      } else if (header->code != NM_SETFOCUS && header->code != NM_KILLFOCUS) {
        const auto* r = reinterpret_cast<const NotifyListView*>(lParam);
        n.item = r->item;
        n.oldState = r->oldState;
        n.newState = r->newState;
        n.point = r->point;
      }
      notices.push_back(n);
      return 0;
    };
  }
  void TearDown() override {
    // The list is destroyed before its parent, and each only if it was created.
    if (list.GetHwnd())
      win::DestroyWindow(list.GetHwnd());
    if (parent.GetHwnd())
      win::DestroyWindow(parent.GetHwnd());
    ScreenTest::TearDown();
  }

  void Make(uint32_t view, ListCtrl::Options options = {}) {
    // The list fills a 320 x 200 area at the parent's client origin.
    ASSERT_TRUE(list.Create(parent.GetHwnd(), kListId, {0, 0, 320, 200}, view, options));
  }
  // Item i gets text "item i", sub-items "a" and "b", image i % 4 and value 100 + i. For example,
  // item 2 has image 2 and value 102. InsertItem must answer i.
  void Fill(int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(
          list.InsertItem(
              i, {"item " + std::to_string(i), {"a", "b"}, i % 4, static_cast<uint32_t>(100 + i)}),
          i);
  }
  // Focus notices are dropped so that the code sequences compare only the item notices.
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> out;
    for (const Notice& n : notices)
      if (n.code != NM_SETFOCUS && n.code != NM_KILLFOCUS)
        out.push_back(n.code);
    return out;
  }
  // The mouse at an item's middle, with the keys.
  LParam At(int item) const {
    // x is 30 pixels in from the item's left edge, which lands in the first column in report view.
    const gdi::Rect r = *list.ItemRect(item);
    return MakeLParam(r.left + 30, (r.top + r.bottom) / 2);
  }
  // The keys default to a held left button. Callers pass 0 for a button-up.
  void Press(uint32_t message, int item, WParam keys = MK_LBUTTON) {
    win::SendMessage(list.GetHwnd(), message, keys, At(item));
  }

  LogWindow parent;
  ListCtrl list;
  std::vector<Notice> notices;
  std::vector<std::pair<int32_t, uint32_t>> drawn;
  int asks = 0;
  std::set<int32_t> askedRows;
};

TEST_F(ListCtrlTest, ItemsHoldTextsSubItemsImagesAndValues) {
  Make(LVS_REPORT);
  Fill(3);
  EXPECT_EQ(list.Count(), 3);
  // An index past the end appends, answering 3. A negative index is refused with -1.
  EXPECT_EQ(list.InsertItem(99, Named("last")), 3);
  EXPECT_EQ(list.InsertItem(-1, Named("refused")), -1);
  EXPECT_EQ(list.ItemText(1), "item 1");
  EXPECT_EQ(list.ItemText(1, 2), "b");
  // Sub-item 0 is the item's own text, so 2 is "b". A sub-item beyond those stored reads as empty.
  EXPECT_EQ(list.ItemText(1, 5), "");
  EXPECT_EQ(list.ItemImage(2), 2);
  EXPECT_EQ(list.ItemValue(2), 102u);
  // Setting sub-item 4 of an item with none extends it, and sub-item 3 stays empty.
  EXPECT_TRUE(list.SetItemText(3, 4, "far"));
  EXPECT_EQ(list.ItemText(3, 4), "far");
  EXPECT_EQ(list.ItemText(3, 3), "");
  EXPECT_TRUE(list.SetItemValue(3, 7));
  EXPECT_EQ(list.FindValue(7), 3);
  // Item 1 holds 101, but a search starting at 2 does not wrap back to it.
  EXPECT_EQ(list.FindValue(101, 2), -1);
  EXPECT_FALSE(list.SetItemText(4, 0, "none"));
  // The focus follows its item through insertions and deletions.
  ASSERT_TRUE(list.SetItemState(2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_ALL));
  // Inserting at 0 shifts every item down, and the focus moves from 2 to 3 with its item.
  list.InsertItem(0, Named("first"));
  EXPECT_EQ(list.FocusedItem(), 3);
  EXPECT_TRUE(list.DeleteItem(1));
  EXPECT_EQ(list.FocusedItem(), 2);
  EXPECT_EQ(list.ItemText(2), "item 2");
  // Deleting the focused item removes its focus and selection with it.
  EXPECT_TRUE(list.DeleteItem(2));
  EXPECT_EQ(list.FocusedItem(), -1);
  EXPECT_EQ(list.SelectedCount(), 0);
  list.DeleteAllItems();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ListCtrlTest, ViewsSwitchKeepingItemsSelectionAndTheFocusInSight) {
  Make(LVS_LIST);
  Fill(200);
  // Item 150 of 200 is far outside the first page. After each switch, the view must scroll to keep
  // it within the client area.
  ASSERT_TRUE(list.SetItemState(150, LVIS_SELECTED | LVIS_FOCUSED, LVIS_ALL));
  ASSERT_TRUE(list.SetItemState(3, LVIS_SELECTED | LVIS_CUT, LVIS_ALL));
  for (uint32_t view : {LVS_ICON, LVS_SMALLICON, LVS_REPORT, LVS_LIST}) {
    SCOPED_TRACE(view);
    list.SetView(view);
    EXPECT_EQ(list.View(), view);
    EXPECT_EQ(list.Count(), 200);
    EXPECT_EQ(list.SelectedItems(), (std::vector<int>{3, 150}));
    EXPECT_EQ(list.ItemState(3, LVIS_CUT), LVIS_CUT);
    EXPECT_EQ(list.FocusedItem(), 150);
    // The bar moves: down the right edge, or along the bottom for the list.
    const gdi::Rect client = ScrollClientRect(list.GetHwnd());
    // The list view scrolls horizontally, and every other view scrolls vertically.
    EXPECT_EQ(ScrollBarsOf(list.GetHwnd()), view == LVS_LIST ? WS_HSCROLL : WS_VSCROLL);
    const gdi::Rect r = *list.ItemRect(150);
    EXPECT_GE(r.left, client.left);
    EXPECT_LE(r.right, client.right);
    // Report rows start below the headings, kHeaderHeight pixels down.
    EXPECT_GE(r.top, view == LVS_REPORT ? ListCtrl::kHeaderHeight : 0);
    EXPECT_LE(r.bottom, client.bottom);
    // Its middle hits it.
    EXPECT_EQ(list.HitTest({(r.left + r.right) / 2, (r.top + r.bottom) / 2}).item, 150);
  }
  // The list runs down in columns, the icons across in rows.
  list.SetView(LVS_LIST);
  // In list view, item 1 sits under item 0. In icon view it sits beside it.
  EXPECT_EQ(list.ItemRect(1)->left, list.ItemRect(0)->left);
  EXPECT_GT(list.ItemRect(1)->top, list.ItemRect(0)->top);
  list.SetView(LVS_ICON);
  EXPECT_EQ(list.ItemRect(1)->top, list.ItemRect(0)->top);
  EXPECT_GT(list.ItemRect(1)->left, list.ItemRect(0)->left);
  // Below the last item and over the headings nothing is hit.
  list.SetView(LVS_REPORT);
  // (5, 5) lies on the heading row, so no item is hit and the flags are LVHT_NOWHERE.
  EXPECT_EQ(list.HitTest({5, 5}).item, -1);
  EXPECT_EQ(list.HitTest({5, 5}).flags, LVHT_NOWHERE);
}

TEST_F(ListCtrlTest, ColumnsAreInsertedDeletedAndTheirBordersDragged) {
  Make(LVS_REPORT);
  EXPECT_EQ(list.InsertColumn(0, {"Title", 155}), 0);
  // Index 5 is past the end of one column, so the column is appended at 1. The next insert at 1
  // pushes "Singer" to 2.
  EXPECT_EQ(list.InsertColumn(5, {"Singer", 55}), 1);
  EXPECT_EQ(list.InsertColumn(1, {"Mid", 40}), 1);
  EXPECT_EQ(list.ColumnCount(), 3);
  EXPECT_EQ(list.ColumnHeading(1), "Mid");
  EXPECT_TRUE(list.DeleteColumn(1));
  // After the delete only two columns remain, so index 2 is refused.
  EXPECT_FALSE(list.DeleteColumn(2));
  EXPECT_EQ(list.ColumnHeading(1), "Singer");
  EXPECT_TRUE(list.SetColumnWidth(1, 70));
  EXPECT_EQ(list.ColumnWidth(1), 70);
  EXPECT_FALSE(list.SetColumnWidth(2, 70));
  // The border between the two headings dragged 30 pixels right.
  const Hwnd h = list.GetHwnd();
  win::SendMessage(h, win::WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(155, 8));
  win::SendMessage(h, win::WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(170, 8));
  // The drag continues below the headings. Column 0's width becomes 155 + 30 = 185, and column 1
  // keeps its 70.
  win::SendMessage(h, win::WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(185, 30));
  win::SendMessage(h, win::WM_LBUTTONUP, 0, MakeLParam(185, 30));
  EXPECT_EQ(list.ColumnWidth(0), 185);
  EXPECT_EQ(list.ColumnWidth(1), 70);
  // A click on a heading away from its border changes nothing.
  win::SendMessage(h, win::WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(60, 8));
  // x=60 is inside "Title", away from any border, so the press starts no resize.
  win::SendMessage(h, win::WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(90, 8));
  win::SendMessage(h, win::WM_LBUTTONUP, 0, MakeLParam(90, 8));
  EXPECT_EQ(list.ColumnWidth(0), 185);
  // Sub-items are hit in their columns.
  Fill(2);
  // Column 1 now spans x 185 to 255, so x=200 just below the headings hits row 0, sub-item 1.
  EXPECT_EQ(list.HitTest({200, ListCtrl::kHeaderHeight + 3}).subItem, 1);
  EXPECT_EQ(list.HitTest({200, ListCtrl::kHeaderHeight + 3}).item, 0);
}

TEST_F(ListCtrlTest, StatesAreToldOneItemAtATimeOrAllAtOnce) {
  Make(LVS_LIST);
  Fill(5);
  ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, LVN_ITEMCHANGED);
  EXPECT_EQ(notices[0].item, 1);
  EXPECT_EQ(notices[0].newState, LVIS_SELECTED | LVIS_FOCUSED);
  // The focus moves: the old holder is told it lost it.
  notices.clear();
  // Moving the focus sends two notices. First item 1 loses the focus but keeps its selection, then
  // item 3 gains it.
  ASSERT_TRUE(list.SetItemState(3, LVIS_FOCUSED, LVIS_FOCUSED));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].item, 1);
  EXPECT_EQ(notices[0].newState, LVIS_SELECTED);
  EXPECT_EQ(notices[1].item, 3);
  EXPECT_EQ(list.FocusedItem(), 3);
  EXPECT_EQ(list.ItemState(1, LVIS_FOCUSED), 0u);
  // Select all: one notice for every item; the focus stays.
  notices.clear();
  // SelectAll sends one notice with item -1 instead of one per item.
  list.SelectAll();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].item, -1);
  EXPECT_EQ(list.SelectedCount(), 5);
  EXPECT_EQ(list.FocusedItem(), 3);
  // NextSelected starts after the index given, so from 3 it finds 4. After the last item, 4, it
  // finds -1.
  EXPECT_EQ(list.NextSelected(), 0);
  EXPECT_EQ(list.NextSelected(3), 4);
  EXPECT_EQ(list.NextSelected(4), -1);
  // Nothing changed, nothing told.
  notices.clear();
  // Every item is already selected, so the call sends no notice.
  list.SelectAll();
  EXPECT_TRUE(notices.empty());
  // Item -1 applies the change to every item. State 0 under this mask clears both selection and
  // focus.
  ASSERT_TRUE(list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(list.SelectedCount(), 0);
  EXPECT_EQ(list.FocusedItem(), -1);
  // Item 5 does not exist among 0 to 4, so the call fails.
  EXPECT_FALSE(list.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED));
}

TEST_F(ListCtrlTest, TheMouseSelectsAloneWithCtrlAndShiftAndKeepsASelectionForADrag) {
  Make(LVS_REPORT);
  list.InsertColumn(0, {"Title", 200});
  Fill(10);
  // A plain click selects item 2 alone, focuses it, and ends with NM_CLICK.
  Press(win::WM_LBUTTONDOWN, 2);
  Press(win::WM_LBUTTONUP, 2, 0);
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{2}));
  EXPECT_EQ(list.FocusedItem(), 2);
  EXPECT_EQ(Codes().back(), NM_CLICK);
  // Shift selects the range from the focused item 2 to 5.
  Press(win::WM_LBUTTONDOWN, 5, MK_LBUTTON | MK_SHIFT);
  Press(win::WM_LBUTTONUP, 5, 0);
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{2, 3, 4, 5}));
  // Ctrl toggles item 3 alone, leaving 2, 4 and 5 selected.
  Press(win::WM_LBUTTONDOWN, 3, MK_LBUTTON | MK_CONTROL);
  Press(win::WM_LBUTTONUP, 3, 0);
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{2, 4, 5}));
  // A press on the selection keeps it while the mouse drags.
  notices.clear();
  // A plain press on an item that is already selected keeps the selection. Whether it is cut down
  // is decided on the button-up.
  Press(win::WM_LBUTTONDOWN, 4);
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{2, 4, 5}));
  const gdi::Point from = PointOfLParam(At(4));
  // A 2 x 1 pixel move is too small to start a drag. The two notices came from the focus moving to
  // item 4.
  win::SendMessage(list.GetHwnd(), win::WM_MOUSEMOVE, MK_LBUTTON,
                   MakeLParam(from.x + 2, from.y + 1));
  EXPECT_EQ(Codes(), (std::vector<int32_t>{LVN_ITEMCHANGED, LVN_ITEMCHANGED})); // focus moved
  // A 10-pixel move starts the drag. The notice gives the pressed item and the press point, not
  // the current mouse position.
  win::SendMessage(list.GetHwnd(), win::WM_MOUSEMOVE, MK_LBUTTON,
                   MakeLParam(from.x + 10, from.y + 1));
  ASSERT_EQ(Codes().back(), LVN_BEGINDRAG);
  EXPECT_EQ(notices.back().item, 4);
  EXPECT_EQ(notices.back().point, from);
  // A button-up after a drag keeps the whole selection.
  Press(win::WM_LBUTTONUP, 4, 0);
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{2, 4, 5}));
  // Without a drag the button coming up selects the item alone.
  Press(win::WM_LBUTTONDOWN, 5);
  // Item 5 is selected, so the press keeps all three until the button comes up.
  EXPECT_EQ(list.SelectedCount(), 3);
  Press(win::WM_LBUTTONUP, 5, 0);
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{5}));
  // A click below the items clears the selection.
  win::SendMessage(list.GetHwnd(), win::WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(30, 190));
  // In report view, the ten rows end above y=190. The press there clears the selection at once.
  EXPECT_EQ(list.SelectedCount(), 0);
}

TEST_F(ListCtrlTest, DoubleClicksAndTheRightButtonTellTheItemAndPoint) {
  Make(LVS_LIST);
  Fill(4);
  Press(win::WM_LBUTTONDOWN, 1);
  Press(win::WM_LBUTTONUP, 1, 0);
  notices.clear();
  // A double click sends only NM_DBLCLK, with the item and the point.
  Press(win::WM_LBUTTONDBLCLK, 1);
  ASSERT_EQ(Codes(), (std::vector<int32_t>{NM_DBLCLK}));
  EXPECT_EQ(notices.back().item, 1);
  EXPECT_EQ(notices.back().point, PointOfLParam(At(1)));
  // The right button selects an unselected item, and tells where it came up.
  notices.clear();
  // The right button selects item 3 alone because it was not selected. NM_RCLICK gives the point
  // where the button came up.
  Press(win::WM_RBUTTONDOWN, 3, MK_RBUTTON);
  Press(win::WM_RBUTTONUP, 3, 0);
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{3}));
  ASSERT_EQ(Codes().back(), NM_RCLICK);
  EXPECT_EQ(notices.back().item, 3);
  EXPECT_EQ(notices.back().point, PointOfLParam(At(3)));
}

TEST_F(ListCtrlTest, KeysAreToldAndMoveTheFocusKeepingItInSight) {
  Make(LVS_REPORT);
  Fill(100);
  // LVN_KEYDOWN is sent before the key acts. With no focused item, the first down arrow focuses
  // item 0 instead of moving to 1.
  win::SendMessage(list.GetHwnd(), win::WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_GE(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, LVN_KEYDOWN);
  EXPECT_EQ(notices[0].key, VK_DOWN);
  EXPECT_EQ(list.FocusedItem(), 0);
  win::SendMessage(list.GetHwnd(), win::WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list.FocusedItem(), 1);
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{1}));
  // End focuses item 99 and scrolls so its row fits. The vertical bar's position then equals
  // ScrollLine.
  win::SendMessage(list.GetHwnd(), win::WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(list.FocusedItem(), 99);
  const gdi::Rect r = *list.ItemRect(99);
  EXPECT_LE(r.bottom, ScrollClientRect(list.GetHwnd()).bottom);
  EXPECT_GT(list.TopIndex(), 0);
  EXPECT_EQ(GetScrollPos(list.GetHwnd(), SB_VERT), list.ScrollLine());
  // Page Up moves up by one page less one row. With 10 rows per page, for example, 99 goes to 90.
  win::SendMessage(list.GetHwnd(), win::WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(list.FocusedItem(), 99 - (list.CountPerPage() - 1));
  win::SendMessage(list.GetHwnd(), win::WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(list.TopIndex(), 0);
  // A key the list does not move by is only told.
  notices.clear();
  // Delete moves nothing, so only LVN_KEYDOWN is sent. Item 0, selected by Home, stays selected.
  win::SendMessage(list.GetHwnd(), win::WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Codes(), (std::vector<int32_t>{LVN_KEYDOWN}));
  EXPECT_EQ(list.SelectedItems(), (std::vector<int>{0}));
}

TEST_F(ListCtrlTest, AVirtualListAsksOnlyForTheRowsItShows) {
  // The options {false, true} make this list virtual: it refuses inserts and text, and it asks the
  // parent for every text.
  Make(LVS_REPORT, {false, true});
  list.InsertColumn(0, {"Title", 150});
  list.InsertColumn(1, {"Singer", 100});
  list.SetItemCount(100000);
  EXPECT_EQ(list.Count(), 100000);
  EXPECT_EQ(list.InsertItem(0, Named("x")), -1);
  EXPECT_FALSE(list.SetItemText(0, 0, "x"));
  ASSERT_TRUE(Settle(list.GetHwnd()));
  // One page of rows, two columns each.
  EXPECT_GT(asks, 0);
  // Painting asks only for the rows on screen, at most a page plus two. The largest row asked
  // equals the count less one, so the rows are 0 upwards without gaps.
  EXPECT_LE(askedRows.size(), static_cast<size_t>(list.CountPerPage() + 2));
  EXPECT_EQ(*askedRows.rbegin(), static_cast<int32_t>(askedRows.size()) - 1);
  // Selecting all asks nothing.
  asks = 0;
  // Selecting 100,000 rows keeps only states and asks the parent nothing.
  list.SelectAll();
  EXPECT_EQ(list.SelectedCount(), 100000);
  EXPECT_EQ(asks, 0);
  EXPECT_EQ(list.ItemText(77777, 1), "row 77777.1");
  EXPECT_EQ(list.ItemValue(77777), 777770u);
  // The end shows the last rows only.
  askedRows.clear();
  // Only rows from the last page are asked for, with 99999 the last of them.
  list.EnsureVisible(99999);
  ASSERT_TRUE(Settle(list.GetHwnd()));
  ASSERT_FALSE(askedRows.empty());
  EXPECT_GE(*askedRows.begin(), 99999 - list.CountPerPage() - 1);
  EXPECT_EQ(*askedRows.rbegin(), 99999);
  // Fewer rows keep the states of those left.
  list.SetItemCount(10);
  // Shrinking to 10 rows keeps their selection and moves the top back to 0.
  EXPECT_EQ(list.SelectedCount(), 10);
  EXPECT_EQ(list.TopIndex(), 0);
}

TEST_F(ListCtrlTest, OwnerDrawnRowsAreDrawnByTheParent) {
  // The options {true, false} make each row drawn by the parent through WM_DRAWITEM.
  Make(LVS_LIST, {true, false});
  Fill(3);
  list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_ALL);
  ASSERT_TRUE(Settle(list.GetHwnd()));
  ASSERT_GE(drawn.size(), 3u);
  // Earlier paints may also be logged, so only the last three calls, which cover rows 0 to 2, are
  // checked.
  const std::vector<std::pair<int32_t, uint32_t>> last(drawn.end() - 3, drawn.end());
  EXPECT_EQ(last, (std::vector<std::pair<int32_t, uint32_t>>{
                      {0, 0u}, {1, ODS_SELECTED | ODS_FOCUS}, {2, 0u}}));
}

TEST_F(ListCtrlTest, CutItemsShowTheirImagesDimmed) {
  Make(LVS_SMALLICON);
  // A 32 x 16 all-red strip with side 16 gives two 16 x 16 images.
  auto strip = gdi::Surface::Create(32, 16, gdi::Rgb(255, 0, 0));
  ASSERT_NE(strip, nullptr);
  list.SetSmallImages({strip, 16});
  Fill(2);
  list.SetItemState(1, LVIS_CUT, LVIS_CUT);
  // Item 0 shows image 0, item 1 image 1, both red in the strip.
  list.SetItemImage(0, 0);
  // The checks below read 8 pixels into each item, which falls inside its 16-pixel image.
  list.SetItemImage(1, 1);
  ASSERT_TRUE(Settle(list.GetHwnd()));
  auto surface = SurfaceOf(list.GetHwnd());
  ASSERT_NE(surface, nullptr);
  const gdi::Rect plain = *list.ItemRect(0), cut = *list.ItemRect(1);
  EXPECT_EQ(surface->Pixel(plain.left + 8, plain.top + 8), gdi::Rgb(255, 0, 0));
  // The cut image is blended halfway toward 255 on each channel: 255 stays 255, and 0 becomes (0 +
  // 255) / 2 = 127.
  EXPECT_EQ(surface->Pixel(cut.left + 8, cut.top + 8), gdi::Rgb(255, 127, 127));
}

} // namespace
