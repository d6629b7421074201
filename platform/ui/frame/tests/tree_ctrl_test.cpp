// The tree control under a parent that records its notices: insertion
// orders, deletion with the selection moving on, walking, expansion asked
// of the parent (and refused, or filled by it), selection with its cause
// from code, keys and the mouse, hit tests, label editing with its veto,
// byte limit and a kept editor, focus and drag notices.
#include "platform/ui/frame/tree_ctrl.h"
#include "platform/ui/tests/support/screen_session.h"
#include "platform/win/timer.h"

#include <string>
#include <vector>

using namespace ui;
using namespace uitest;

namespace {

// Builds a tree control as the child of a logging window and checks it through the wrapper's
// methods and the notices it sends. SetUp gives the parent a handler that unpacks each WM_NOTIFY
// into a Notice, stores it in notices and returns whatever the test's answer function gives, which
// is how tests refuse selection, expansion or label edits and fill items on demand. Tests then act
// through wrapper calls or raw messages and compare the tree's state with the recorded notices.
// kTreeId is the control's id, checked against wParam and the header of every notice.
constexpr uint32_t kTreeId = 5000;

// One recorded notice: only the fields its code carries are filled, the rest stay zero or empty,
// and text stays empty for a label end that carries no text, which is how a cancelled edit shows.
struct Notice {
  int32_t code = 0;
  uint32_t action = 0;
  TreeItem oldItem = 0, newItem = 0;
  uint16_t key = 0;
  std::optional<std::string> text;
  gdi::Point point{};
};

class TreeCtrlTest : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The parent exists and has its handler before the tree is created under it, so any notice
    // sent while the tree is created already reaches the handler.
    ASSERT_NE(
        Create(parent, kPlainClass, WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, {20, 20, 300, 300}), 0u);
    parent.handler = [this](Hwnd, uint32_t message, WParam wParam,
                            LParam lParam) -> std::optional<LResult> {
      if (message != WM_NOTIFY)
        return std::nullopt;
      EXPECT_EQ(wParam, kTreeId);
      const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
      EXPECT_EQ(header->from, tree.GetHwnd());
      EXPECT_EQ(header->id, kTreeId);
      Notice n;
      n.code = header->code;
      switch (header->code) {
      case TVN_SELCHANGING:
      case TVN_SELCHANGED:
      case TVN_ITEMEXPANDING:
      case TVN_ITEMEXPANDED:
      case TVN_BEGINDRAG:
      case NM_RCLICK: {
        const auto* r = reinterpret_cast<const NotifyTreeView*>(lParam);
        n.action = r->action;
        n.oldItem = r->oldItem.item;
        n.newItem = r->newItem.item;
        n.point = r->point;
        break;
      }
      case TVN_KEYDOWN:
        n.key = reinterpret_cast<const NotifyTreeKey*>(lParam)->key;
        break;
      case TVN_BEGINLABELEDIT:
      case TVN_ENDLABELEDIT: {
        auto* r = reinterpret_cast<NotifyTreeLabel*>(lParam);
        n.newItem = r->item.item;
        n.text = r->text;
        break;
      }
      default:
        break;
      }
      notices.push_back(n);
      // The answer runs before the keep-editing check, so a label-editing answer can set
      // keepEditing for the very notice it is answering; with no answer set, each notice returns
      // 0.
      const LResult result = answer ? answer(n) : 0;
      if (header->code == TVN_ENDLABELEDIT && keepEditing)
        reinterpret_cast<NotifyTreeLabel*>(lParam)->keepEditing = true;
      return result;
    };
    ASSERT_TRUE(tree.Create(parent.GetHwnd(), kTreeId, {0, 0, 200, 200}));
  }
  // The tree is destroyed before its parent, each only if it still has a window.
  void TearDown() override {
    if (tree.GetHwnd())
      win::DestroyWindow(tree.GetHwnd());
    if (parent.GetHwnd())
      win::DestroyWindow(parent.GetHwnd());
    ScreenTest::TearDown();
  }

  // Every added item gets image 1 and selected image 2, which the insertion and drawing tests rely
  // on.
  TreeItem Add(TreeItem under, const std::string& text, TreeInsert where = TreeInsert::Last,
               uint32_t value = 0) {
    return tree.Insert(under, where, {text, 1, 2, value});
  }
  std::vector<std::string> Texts(TreeItem under) const {
    std::vector<std::string> out;
    for (TreeItem c : tree.Children(under))
      out.push_back(tree.Data(c)->text);
    return out;
  }
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> out;
    for (const Notice& n : notices)
      out.push_back(n.code);
    return out;
  }

  LogWindow parent;
  TreeCtrl tree;
  std::vector<Notice> notices;
  std::function<LResult(const Notice&)> answer;
  bool keepEditing = false;
};

TEST_F(TreeCtrlTest, InsertsFirstLastAndSortedWithValuesAndImages) {
  const TreeItem root = Add(TVI_ROOT, "root", TreeInsert::Last, 6004);
  struct Case {
    const char* text;
    TreeInsert where;
  };
  const Case cases[] = {{"m", TreeInsert::Last},  {"abc", TreeInsert::Sort},
                        {"z", TreeInsert::Last},  {"ABC", TreeInsert::Sort},
                        {"a", TreeInsert::First}, {"b", TreeInsert::Sort}};
  // Traced: m; abc sorts before m; z goes last; ABC, equal to abc once folded, lands before abc so
  // both stay; a goes first; b sorts in ahead of m. Seven items with the root.
  for (const Case& c : cases)
    ASSERT_NE(Add(root, c.text, c.where), 0u) << c.text;
  // Sorted ones go after the first sibling that sorts after them: with
  // letters folded "ABC" and "abc" are equal and both stay.
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"a", "ABC", "abc", "b", "m", "z"}));
  EXPECT_EQ(tree.Data(root)->value, 6004u);
  EXPECT_EQ(tree.Data(root)->image, 1);
  EXPECT_EQ(tree.Data(root)->selectedImage, 2);
  EXPECT_EQ(tree.Count(), 7u);
  // Under a parent the tree does not hold, Insert returns 0.
  EXPECT_EQ(tree.Insert(9999, TreeInsert::Last, {"x"}), 0u);
  EXPECT_TRUE(tree.SetImages(root, 7, 8));
  EXPECT_TRUE(tree.SetValue(root, 42));
  EXPECT_EQ(tree.Data(root)->image, 7);
  EXPECT_EQ(tree.Data(root)->value, 42u);
}

TEST_F(TreeCtrlTest, WalksRootParentChildAndSiblings) {
  const TreeItem a = Add(TVI_ROOT, "a");
  const TreeItem b = Add(TVI_ROOT, "b");
  const TreeItem a1 = Add(a, "a1");
  const TreeItem a2 = Add(a, "a2");
  // Root is the first top-level item; a top-level item's parent reads back as TVI_ROOT, and a
  // missing neighbour or child as 0.
  EXPECT_EQ(tree.Root(), a);
  EXPECT_EQ(tree.NextSibling(a), b);
  EXPECT_EQ(tree.PrevSibling(b), a);
  EXPECT_EQ(tree.NextSibling(b), 0u);
  EXPECT_EQ(tree.PrevSibling(a), 0u);
  EXPECT_EQ(tree.Child(a), a1);
  EXPECT_EQ(tree.NextSibling(a1), a2);
  EXPECT_EQ(tree.Parent(a2), a);
  EXPECT_EQ(tree.Parent(a), TVI_ROOT);
  EXPECT_TRUE(tree.HasChildren(a));
  EXPECT_FALSE(tree.HasChildren(b));
  EXPECT_EQ(tree.Child(b), 0u);
  // Only top-level items show while a is closed; making a2 visible opens a, bringing a1 and a2 in
  // between.
  EXPECT_EQ(tree.VisibleItems(), (std::vector<TreeItem>{a, b}));
  tree.EnsureVisible(a2);
  EXPECT_EQ(tree.VisibleItems(), (std::vector<TreeItem>{a, a1, a2, b}));
}

TEST_F(TreeCtrlTest, DeletingABranchMovesTheSelectionToANeighbour) {
  const TreeItem a = Add(TVI_ROOT, "a");
  const TreeItem a1 = Add(a, "a1");
  const TreeItem a11 = Add(a1, "a11");
  const TreeItem a2 = Add(a, "a2");
  ASSERT_TRUE(tree.Select(a11));
  notices.clear();
  // The selection lies inside the deleted branch: the next sibling takes it.
  EXPECT_TRUE(tree.Delete(a1));
  // Deleting a1 took a11 with it, leaving a and a2. Only the second notice is checked below: its
  // old item is 0 because the old selection no longer exists.
  EXPECT_FALSE(tree.Exists(a11));
  EXPECT_EQ(tree.Count(), 2u);
  EXPECT_EQ(tree.Selection(), a2);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].code, TVN_SELCHANGED);
  EXPECT_EQ(notices[1].oldItem, 0u);
  EXPECT_EQ(notices[1].newItem, a2);
  // The last child gone, its parent takes the selection and is not open.
  EXPECT_TRUE(tree.Delete(a2));
  EXPECT_EQ(tree.Selection(), a);
  EXPECT_FALSE(tree.Expanded(a));
  // A handle already deleted gives false.
  EXPECT_FALSE(tree.Delete(a2));
  tree.DeleteAll();
  EXPECT_EQ(tree.Count(), 0u);
  EXPECT_EQ(tree.Selection(), 0u);
  EXPECT_EQ(tree.Root(), 0u);
}

TEST_F(TreeCtrlTest, ExpansionAsksTheParentWhichMayRefuseOrFill) {
  const TreeItem drive = Add(TVI_ROOT, "drive");
  // The placeholder gives drive a child, without which Expand refuses, as the leaf case below
  // shows.
  const TreeItem placeholder = Add(drive, "*");
  // The parent fills the item on its first expansion, replacing the
  // placeholder.
  answer = [&](const Notice& n) -> LResult {
    if (n.code == TVN_ITEMEXPANDING && n.action == TVE_EXPAND && tree.Exists(placeholder)) {
      tree.Delete(placeholder);
      Add(drive, "folder", TreeInsert::Sort);
    }
    return 0;
  };
  EXPECT_TRUE(tree.Expand(drive, TVE_EXPAND));
  EXPECT_TRUE(tree.Expanded(drive));
  EXPECT_EQ(Texts(drive), (std::vector<std::string>{"folder"}));
  // The filling happens inside TVN_ITEMEXPANDING, before the branch opens, and no other notice is
  // sent between the two.
  EXPECT_EQ(Codes(), (std::vector<int32_t>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_EQ(notices[0].newItem, drive);
  notices.clear();
  // On an open item a toggle collapses, and the notice names the action taken, TVE_COLLAPSE, not
  // TVE_TOGGLE.
  EXPECT_TRUE(tree.Expand(drive, TVE_TOGGLE));
  EXPECT_FALSE(tree.Expanded(drive));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].action, TVE_COLLAPSE);
  // Refused: nothing changes.
  answer = [](const Notice& n) -> LResult { return n.code == TVN_ITEMEXPANDING ? 1 : 0; };
  // A nonzero answer to TVN_ITEMEXPANDING stops the expansion, so Expand returns false and the
  // item stays closed.
  EXPECT_FALSE(tree.Expand(drive, TVE_EXPAND));
  EXPECT_FALSE(tree.Expanded(drive));
  // An item without children does not open.
  answer = nullptr;
  const TreeItem leaf = Add(TVI_ROOT, "leaf");
  EXPECT_FALSE(tree.Expand(leaf, TVE_EXPAND));
  EXPECT_FALSE(tree.Expanded(leaf));
}

TEST_F(TreeCtrlTest, SelectionTellsItsCauseAndMayBeRefused) {
  const TreeItem a = Add(TVI_ROOT, "a");
  const TreeItem b = Add(TVI_ROOT, "b");
  const TreeItem c = Add(TVI_ROOT, "c");
  struct Case {
    const char* what;
    std::function<void()> act;
    TreeItem expected;
    uint32_t cause;
  };
  // The cases run in order, each starting from the selection the last one left: a, then b, c, b,
  // and the click at 40,5 back on a.
  const Case cases[] = {
      {"code", [&] { tree.Select(a); }, a, TVC_UNKNOWN},
      {"down", [&] { win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_DOWN, 0); }, b,
       TVC_BYKEYBOARD},
      {"end", [&] { win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_END, 0); }, c,
       TVC_BYKEYBOARD},
      {"up", [&] { win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_UP, 0); }, b,
       TVC_BYKEYBOARD},
      {"mouse on the first row's label",
       [&] {
         win::SendMessage(tree.GetHwnd(), win::WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(40, 5));
       },
       a, TVC_BYMOUSE},
  };
  for (const Case& c : cases) {
    notices.clear();
    TreeItem before = tree.Selection();
    c.act();
    EXPECT_EQ(tree.Selection(), c.expected) << c.what;
    // Key presses also send TVN_KEYDOWN, so only the selection pair is kept and counted.
    std::vector<Notice> selections;
    for (const Notice& n : notices)
      if (n.code == TVN_SELCHANGING || n.code == TVN_SELCHANGED)
        selections.push_back(n);
    ASSERT_EQ(selections.size(), 2u) << c.what;
    EXPECT_EQ(selections[0].code, TVN_SELCHANGING) << c.what;
    EXPECT_EQ(selections[1].code, TVN_SELCHANGED) << c.what;
    // The change notice's action carries the cause, and its old item the selection before the act,
    // 0 in the first case.
    EXPECT_EQ(selections[1].action, c.cause) << c.what;
    EXPECT_EQ(selections[1].oldItem, before) << c.what;
    EXPECT_EQ(selections[1].newItem, c.expected) << c.what;
  }
  // A key is told before it moves the selection.
  notices.clear();
  // From a the down key moves the selection to b, which the refused case below starts from.
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0].code, TVN_KEYDOWN);
  EXPECT_EQ(notices[0].key, VK_DOWN);
  // Refused: the selection stays and no change is told.
  answer = [](const Notice& n) -> LResult { return n.code == TVN_SELCHANGING ? 1 : 0; };
  notices.clear();
  EXPECT_FALSE(tree.Select(c));
  EXPECT_EQ(tree.Selection(), b);
  // A nonzero answer to TVN_SELCHANGING refuses: Select returns false and TVN_SELCHANGED is not
  // sent.
  EXPECT_EQ(Codes(), (std::vector<int32_t>{TVN_SELCHANGING}));
}

TEST_F(TreeCtrlTest, KeysOpenCloseAndClimbTheBranches) {
  const TreeItem a = Add(TVI_ROOT, "a");
  const TreeItem a1 = Add(a, "a1");
  tree.Select(a);
  auto key = [&](uint32_t vk) { win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, vk, 0); };
  // Right on a closed item with children opens it, right again moves to its first child; left on a
  // child climbs to its parent, left again closes the open parent.
  key(VK_RIGHT);
  EXPECT_TRUE(tree.Expanded(a));
  key(VK_RIGHT);
  EXPECT_EQ(tree.Selection(), a1);
  key(VK_LEFT);
  EXPECT_EQ(tree.Selection(), a);
  key(VK_LEFT);
  EXPECT_FALSE(tree.Expanded(a));
  // Collapsing a branch holding the selection moves it to the branch.
  tree.EnsureVisible(a1);
  tree.Select(a1);
  // a1 is selected inside the branch being closed, so the selection moves up to a.
  tree.Expand(a, TVE_COLLAPSE);
  EXPECT_EQ(tree.Selection(), a);
}

TEST_F(TreeCtrlTest, HitTestNamesTheItemAndThePart) {
  const TreeItem a = Add(TVI_ROOT, "alpha");
  const TreeItem a1 = Add(a, "one");
  tree.Expand(a, TVE_EXPAND);
  struct Case {
    gdi::Point at;
    TreeItem item;
    uint32_t flags;
  };
  // row2 is three pixels into the second row, where a1 sits once a is open.
  const int32_t row2 = TreeCtrl::kRowHeight + 3;
  // Along a row the parts run button, then icon after the row's indent, then label after the icon.
  // a1, one level deeper, has no children and so no button, and both indents of its row count as
  // indent; a point below the last row or left of the control is nowhere, with item 0.
  const Case cases[] = {
      {{5, 3}, a, TVHT_ONITEMBUTTON},
      {{TreeCtrl::kIndent + 4, 3}, a, TVHT_ONITEMICON},
      {{TreeCtrl::kIndent + TreeCtrl::kImageSize + 6, 3}, a, TVHT_ONITEMLABEL},
      {{190, 3}, a, TVHT_ONITEMRIGHT},
      {{5, row2}, a1, TVHT_ONITEMINDENT},
      {{TreeCtrl::kIndent + 5, row2}, a1, TVHT_ONITEMINDENT}, // no children: no button
      {{2 * TreeCtrl::kIndent + 4, row2}, a1, TVHT_ONITEMICON},
      {{5, 3 * TreeCtrl::kRowHeight}, 0, TVHT_NOWHERE},
      {{-1, 3}, 0, TVHT_NOWHERE},
  };
  for (const Case& c : cases) {
    const TreeHit hit = tree.HitTest(c.at);
    EXPECT_EQ(hit.item, c.item) << c.at.x << "," << c.at.y;
    EXPECT_EQ(hit.flags, c.flags) << c.at.x << "," << c.at.y;
  }
  // A click on the button toggles the branch without selecting.
  win::SendMessage(tree.GetHwnd(), win::WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 3));
  // The click was on a's button while a was open, so it closed a; the selection stays 0, and the
  // now hidden a1 has no rectangle.
  EXPECT_FALSE(tree.Expanded(a));
  EXPECT_EQ(tree.Selection(), 0u);
  EXPECT_EQ(tree.ItemRect(a1), std::nullopt);
  EXPECT_EQ(tree.ItemRect(a)->top, 0);
}

TEST_F(TreeCtrlTest, LabelEditingWithVetoLimitAndKeptEditor) {
  const TreeItem a = Add(TVI_ROOT, "old");
  const TreeItem b = Add(TVI_ROOT, "taken");
  // Refused at its start.
  answer = [](const Notice& n) -> LResult { return n.code == TVN_BEGINLABELEDIT ? 1 : 0; };
  // A nonzero answer to TVN_BEGINLABELEDIT refuses the edit, so no editor opens.
  EXPECT_FALSE(tree.EditLabel(a));
  EXPECT_EQ(tree.EditingItem(), 0u);
  // The owner takes any name but a sibling's, keeping the editor open then.
  answer = [&](const Notice& n) -> LResult {
    // At the end, unlike at the start, a nonzero answer accepts the new text; for "taken" the
    // answer returns 0 and sets keepEditing, so the name is refused and the editor stays open.
    // Notices without text get 0.
    if (n.code != TVN_ENDLABELEDIT || !n.text)
      return 0;
    keepEditing = *n.text == "taken";
    return keepEditing ? 0 : 1;
  };
  // The limit counts bytes, five here.
  tree.SetEditLimit(5);
  ASSERT_TRUE(tree.EditLabel(a));
  EXPECT_EQ(tree.EditText(), "old");
  // Cut to the limit on a character boundary: a double-byte character
  // that would straddle it goes whole.
  tree.SetEditText("abcd\xB0\xA1");
  // Four letters and a two-byte character make six bytes, one over the limit of five, so the
  // character is dropped whole and four bytes remain.
  EXPECT_EQ(tree.EditText(), "abcd");
  tree.SetEditText("taken");
  // False asks for the edit to be kept, not cancelled; the owner's refusal of "taken" makes it
  // return false with a still being edited and its label unchanged.
  EXPECT_FALSE(tree.EndEditLabel(false));
  EXPECT_EQ(tree.EditingItem(), a);
  EXPECT_EQ(tree.Data(a)->text, "old");
  tree.SetEditText("new");
  // Return ends the edit with "new", which the answer accepts, so the label takes it and the
  // editor closes.
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(tree.EditingItem(), 0u);
  EXPECT_EQ(tree.Data(a)->text, "new");
  // Cancelled: the end is told without a text, the label stays.
  ASSERT_TRUE(tree.EditLabel(b));
  tree.SetEditText("zzz");
  notices.clear();
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_ESCAPE, 0);
  // Escape sends one notice, TVN_ENDLABELEDIT without text, so the answer returns 0 and the label
  // keeps "taken".
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, TVN_ENDLABELEDIT);
  EXPECT_EQ(notices[0].text, std::nullopt);
  EXPECT_EQ(tree.Data(b)->text, "taken");
  // Backspace takes a double-byte character whole.
  tree.SetEditLimit(0);
  // With the limit at 0 the three-byte text is kept whole, so Backspace has the two-byte character
  // to remove.
  ASSERT_TRUE(tree.EditLabel(b));
  tree.SetEditText("a\xB0\xA1");
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(tree.EditText(), "a");
}

TEST_F(TreeCtrlTest, FocusAndDragAreTold) {
  const TreeItem a = Add(TVI_ROOT, "alpha");
  win::SendMessage(tree.GetHwnd(), win::WM_SETFOCUS, 0, 0);
  win::SendMessage(tree.GetHwnd(), win::WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(Codes(), (std::vector<int32_t>{NM_SETFOCUS, NM_KILLFOCUS}));
  notices.clear();
  // 40,5 lies on the first row's label, so the press is on a.
  const LParam at = MakeLParam(40, 5);
  win::SendMessage(tree.GetHwnd(), win::WM_LBUTTONDOWN, MK_LBUTTON, at);
  // A small move is no drag; a longer one begins one, told once.
  win::SendMessage(tree.GetHwnd(), win::WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(42, 6));
  win::SendMessage(tree.GetHwnd(), win::WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(50, 12));
  win::SendMessage(tree.GetHwnd(), win::WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(60, 20));
  std::vector<Notice> drags;
  for (const Notice& n : notices)
    if (n.code == TVN_BEGINDRAG)
      drags.push_back(n);
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0].newItem, a);
  EXPECT_EQ(drags[0].point.x, 40);
  EXPECT_EQ(drags[0].point.y, 5);
  // Without the button down, nothing.
  notices.clear();
  // After the release, a move without the button flag sends no notice.
  win::SendMessage(tree.GetHwnd(), win::WM_LBUTTONUP, 0, at);
  win::SendMessage(tree.GetHwnd(), win::WM_MOUSEMOVE, 0, MakeLParam(90, 5));
  EXPECT_TRUE(notices.empty());
  tree.SetDropHighlight(a);
  EXPECT_EQ(tree.DropHighlight(), a);
  // Deleting the drop-highlighted item clears the highlight.
  tree.Delete(a);
  EXPECT_EQ(tree.DropHighlight(), 0u);
}

TEST_F(TreeCtrlTest, DrawsTheShownRows) {
  const TreeItem a = Add(TVI_ROOT, "alpha");
  Add(a, "one");
  tree.Select(a);
  ASSERT_TRUE(Settle(tree.GetHwnd()));
  auto surface = SurfaceOf(tree.GetHwnd());
  ASSERT_TRUE(surface);
  // The selected label's highlight, on the first row only.
  const int32_t labelX = TreeCtrl::kIndent + TreeCtrl::kImageSize + 3;
  auto dc = GetDc(tree.GetHwnd());
  EXPECT_EQ(dc->GetPixel(labelX, 1), gdi::Rgb(0, 120, 215));
  EXPECT_EQ(dc->GetPixel(labelX, TreeCtrl::kRowHeight + 1), gdi::Rgb(255, 255, 255));
}

TEST_F(TreeCtrlTest, DrawsEachItemsImageTheSelectedItemItsSelectedOne) {
  // Three 16-pixel cells: red, green, blue.
  auto picture = gdi::Surface::Create(48, 16, gdi::Rgb(255, 0, 0));
  ASSERT_TRUE(picture);
  {
    gdi::Dc dc(picture);
    dc.FillRect({16, 0, 32, 16}, gdi::Rgb(0, 255, 0));
    dc.FillRect({32, 0, 48, 16}, gdi::Rgb(0, 0, 255));
  }
  // Cells are 16 pixels wide, so image n comes from x = 16 n: 0 red, 1 green, 2 blue.
  tree.SetImageList({picture, 16});
  const TreeItem a = Add(TVI_ROOT, "alpha"); // images 1 and 2
  const TreeItem b = Add(TVI_ROOT, "beta");
  ASSERT_TRUE(tree.SetImages(b, 0, 7)); // 7: no such picture
  tree.Select(a);
  ASSERT_TRUE(Settle(tree.GetHwnd()));
  auto dc = GetDc(tree.GetHwnd());
  // x is eight pixels into the icon column, and y 8 or row + 8 is the middle of a 16-pixel image
  // in the first or second row.
  const int32_t x = TreeCtrl::kIndent + 8, row = TreeCtrl::kRowHeight;
  // Selected a shows its selected image 2, blue; unselected b shows its image 0, red.
  EXPECT_EQ(dc->GetPixel(x, 8), gdi::Rgb(0, 0, 255));
  EXPECT_EQ(dc->GetPixel(x, row + 8), gdi::Rgb(255, 0, 0));
  tree.Select(b);
  ASSERT_TRUE(Settle(tree.GetHwnd()));
  dc = GetDc(tree.GetHwnd());
  // Now a shows its image 1, green, and selected b asks for image 7, beyond the three cells, so
  // its icon spot stays white.
  EXPECT_EQ(dc->GetPixel(x, 8), gdi::Rgb(0, 255, 0));
  EXPECT_EQ(dc->GetPixel(x, row + 8), gdi::Rgb(255, 255, 255));
}

TEST_F(TreeCtrlTest, TheRightButtonGoingUpNamesTheItemUnderIt) {
  Add(TVI_ROOT, "alpha");
  const TreeItem b = Add(TVI_ROOT, "beta");
  notices.clear();
  // The first release is in b's row, the second below every row.
  win::SendMessage(tree.GetHwnd(), win::WM_RBUTTONUP, 0, MakeLParam(60, TreeCtrl::kRowHeight + 3));
  win::SendMessage(tree.GetHwnd(), win::WM_RBUTTONUP, 0, MakeLParam(60, 200));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].code, NM_RCLICK);
  EXPECT_EQ(notices[0].newItem, b);
  EXPECT_EQ(notices[0].point, (gdi::Point{60, TreeCtrl::kRowHeight + 3}));
  // With no item under the point the notice is still sent, naming item 0.
  EXPECT_EQ(notices[1].newItem, 0u);
  // The selection stays where it was.
  EXPECT_EQ(tree.Selection(), 0u);
}

TEST_F(TreeCtrlTest, AClickOnTheSelectedLabelOpensItsEditorAndTypingFillsIt) {
  // A manual clock lets the edit delay pass only through Advance; it is uninstalled at the end,
  // before the local clock is destroyed.
  win::ManualTimerClock clock;
  win::InstallTimerClock(&clock);
  tree.SetEditOnClick(true);
  const TreeItem a = Add(TVI_ROOT, "alpha");
  const TreeItem b = Add(TVI_ROOT, "beta");
  // Finds the first column of the item's row whose hit test reports the label and clicks two
  // pixels past it, so each click lands on the label whatever the indent.
  const auto click = [&](TreeItem item, bool twice) {
    const gdi::Rect r = *tree.ItemRect(item);
    int32_t x = r.left;
    while (x < r.right && !(tree.HitTest({x, r.top + 3}).flags & TVHT_ONITEMLABEL))
      ++x;
    const LParam at = MakeLParam(x + 2, r.top + 3);
    win::SendMessage(tree.GetHwnd(), win::WM_LBUTTONDOWN, MK_LBUTTON, at);
    win::SendMessage(tree.GetHwnd(), win::WM_LBUTTONUP, 0, at);
    if (twice) {
      win::SendMessage(tree.GetHwnd(), win::WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      win::SendMessage(tree.GetHwnd(), win::WM_LBUTTONUP, 0, at);
    }
  };
  // A first click selects; it opens nothing.
  click(a, false);
  clock.Advance(TreeCtrl::kEditDelayMs * 2);
  // a was not selected, so that click only selected it.
  EXPECT_EQ(tree.Selection(), a);
  EXPECT_EQ(tree.EditingItem(), 0u);
  // A double click on the selected item opens nothing either.
  click(a, true);
  // The double click keeps the single click on the selected label before it from opening the
  // editor.
  clock.Advance(TreeCtrl::kEditDelayMs * 2);
  EXPECT_EQ(tree.EditingItem(), 0u);
  // A single click on it: the editor after the delay.
  click(a, false);
  // The editor opens exactly kEditDelayMs after the click: one millisecond short it is still
  // closed.
  clock.Advance(TreeCtrl::kEditDelayMs - 1);
  EXPECT_EQ(tree.EditingItem(), 0u);
  clock.Advance(1);
  EXPECT_EQ(tree.EditingItem(), a);
  // Typed characters, a Hangul syllable as its code-page bytes; control
  // characters left out.
  // The first replaces the text the editor opened with.
  EXPECT_EQ(tree.EditText(), "alpha");
  // The first character typed replaces the whole text; 0x01 is a control character and is dropped.
  for (WParam c : {WParam{'H'}, WParam{0x01}, WParam{0xAC00}, WParam{'!'}})
    win::SendMessage(tree.GetHwnd(), win::WM_CHAR, c, 0);
  EXPECT_EQ(tree.EditText(), "H\xB0\xA1!");
  // Backspace removes the '!' and then the two-byte character whole, leaving "H".
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(tree.EditText(), "H\xB0\xA1");
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(tree.EditText(), "H");
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(tree.EditingItem(), 0u);
  // Opened again, Backspace empties it; after a move of the caret typing
  // adds to it.
  ASSERT_TRUE(tree.EditLabel(a));
  // Opened again, the whole text is selected, so Backspace removes all of it; pressing End first
  // clears that, and typing appends.
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(tree.EditText(), "");
  tree.EndEditLabel(true);
  ASSERT_TRUE(tree.EditLabel(a));
  win::SendMessage(tree.GetHwnd(), win::WM_KEYDOWN, VK_END, 0);
  win::SendMessage(tree.GetHwnd(), win::WM_CHAR, 'x', 0);
  EXPECT_EQ(tree.EditText(), "alphax");
  tree.EndEditLabel(true);
  // Without the setting, clicks open nothing.
  tree.SetEditOnClick(false);
  // The two clicks select b and then click it while selected, which opens the editor when the
  // setting is on.
  click(b, false);
  click(b, false);
  clock.Advance(TreeCtrl::kEditDelayMs * 2);
  EXPECT_EQ(tree.EditingItem(), 0u);
  win::InstallTimerClock(nullptr);
}

} // namespace
