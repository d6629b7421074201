// The album tree's album-mode content over a fake album: three sub-albums,
// sixty songs over title lists with Latin and CP949 names, two my-album
// lists, singers in collation order; labels and counts for both Intl
// settings, the title groups' mapping to lists, and items addressed by key.
#include "album/manager/album_tree.h"
#include "platform/sys/tests/scratch_folder.h"
#include "platform/ui/tests/support/screen_session.h"
#include "platform/win/timer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>

using namespace album;

namespace {

// An in-memory album whose public fields the tests change between fills. The tree reads counts,
// names and songs through the overrides and writes list, header and sub-album edits back here, so
// each test can check what reached the store.
class FakeSource : public AlbumTreeSource {
public:
  // Returned by Intl(). The title-group test sets 0 and then 1, building a fresh tree each time.
  int intl = 0;
  // Optional. The refill test resets it and then expects the my-album root to show the
  // kStrMyAlbumUnloaded text, "My album", with no count.
  std::optional<std::string> header = std::string("My songs");
  // Each entry holds a key, a name and a song count. "Empty" has a count of 0, so the tree shows
  // its bare name.
  std::vector<Named> lists = {{0, "Party", 3}, {1, "Empty", 0}};
  // Kim, Park and Lee in CP949, a Latin name and an unnamed singer.
  std::vector<Named> singers = {
      {0, "\xC0\xCC", 10}, {1, "Zed", 12}, {2, "\xB1\xE8", 20}, {3, "", 8}, {4, "\xB9\xDA", 10}};
  // Sub-album keys run from 1 to 3 with no 0, so the restore test's "sub:0" finds nothing and
  // falls back to the title index.
  std::vector<Named> subs = {{1, "Pop", 30}, {2, "\xB0\xA1\xBF\xE4", 20}, {3, "Rock", 10}};
  // 60 songs over the title lists: list n holds n % 4 songs for n < 40,
  // list 40 (digits and signs) the rest.
  int32_t Titles(int list) const {
    // Lists 0 to 39 follow the remainder by 4: 1 gives 2 songs, 3 gives 1 song, 0 and 2 give none.
    // For example, list 9 holds 2, list 11 holds 1 and list 14 holds none.
    if (list < 40)
      return list % 4 == 3 ? 1 : (list % 4 == 1 ? 2 : 0);
    // Ten lists of 2 and ten of 1 make 30, so list 40 holds 60 - 30 = 30. The recursive calls are
    // all for lists below 40, which return without recursing.
    int32_t used = 0;
    for (int i = 0; i < 40; ++i)
      used += Titles(i);
    return 60 - used;
  }

  // Ids from kStrFirstTitleGroup through kStrFirstTitleGroup + 40 give "g0" to "g40", forty-one
  // names. A test can therefore predict each title group's label from its offset.
  std::string String(uint32_t id) override {
    if (id >= kStrFirstTitleGroup && id <= kStrFirstTitleGroup + 40)
      return "g" + std::to_string(id - kStrFirstTitleGroup);
    static const std::map<uint32_t, std::string> texts = {
        {kStrAlbumRoot, "Album"},     {kStrMyAlbumUnloaded, "My album"},
        {kStrTitleIndex, "Titles"},   {kStrSingers, "Singers"},
        {kStrSearchResult, "Found"},  {kStrSubAlbums, "Sub-albums"},
        {kStrNoSinger, "No singer"},  {kStrNewList, "List %d"},
        {kStrFolderRoot, "Computer"}, {kStrRemovable, "Removable disk"}};
    auto it = texts.find(id);
    // Any id not in the table gives an empty string.
    return it == texts.end() ? std::string() : it->second;
  }
  // Matches the sum of Titles over all 41 lists, and shows up in the root label "Album (60)".
  int32_t TotalSongs() override { return 60; }
  int Intl() override { return intl; }
  int32_t TitleListCount(int list) override { return Titles(list); }
  std::optional<std::string> MyAlbumHeader() override { return header; }
  std::vector<Named> MyAlbumLists() override { return lists; }
  std::vector<Named> Singers() override { return singers; }
  std::vector<Named> SubAlbums() override { return subs; }

  // Songs by number: texts, title list and singer position.
  struct Song {
    // What Song() returns for this number.
    SongTexts texts;
    int list = 0;
    int32_t singer = 0;
  };
  // Five songs for the search tests. Song 3's text opens with a double-byte pair whose trail byte
  // lies in the ASCII letter range; it is used to show that trail bytes are compared without case
  // folding.
  std::map<int32_t, Song> songs = {
      {1, {{"Love Song", "Zed", "we sing of love"}, 11, 1}},
      {2, {{"lovely day", "\xB1\xE8", "a DAY in May"}, 11, 2}},
      {3, {{"\xB0\xA1\xB0\xA2", "\xB1\xE8", "\x81\x41 tail"}, 14, 2}},
      {4, {{"\xB0\xA2 later", "Zed", "Love is all"}, 15, 1}},
      {5, {{"Other", "\xC0\xCC", "nothing here"}, 40, 0}},
  };
  // Only title-list and singer keys yield songs; any other kind gets an empty vector. Results come
  // in ascending song number because the map is ordered, so singer 1 gives {1, 4}.
  std::vector<int32_t> SongsOf(const AlbumTreeKey& key) override {
    std::vector<int32_t> out;
    for (const auto& [number, song] : songs)
      if ((key.kind == AlbumTreeKind::TitleList && song.list == key.key) ||
          (key.kind == AlbumTreeKind::Singer && song.singer == key.key))
        out.push_back(number);
    return out;
  }
  // The bool argument is ignored. An unknown number gives nullopt.
  std::optional<SongTexts> Song(int32_t number, bool) override {
    auto it = songs.find(number);
    if (it == songs.end())
      return std::nullopt;
    return it->second.texts;
  }

  // A store whose ids are never reused.
  int32_t nextId = 2;
  std::vector<std::string> renamedSubs;
  // Ids come from nextId, which starts at 2 (above the initial keys 0 and 1) and only grows. The
  // list test therefore expects 2, 3 and 4, then 5 after a deletion.
  int32_t AddMyAlbum(std::string_view name) override {
    lists.push_back({nextId, std::string(name), 0});
    return nextId++;
  }
  // Returns right after erasing, so the invalidated iterator is never used. Returns false when no
  // list has the id.
  bool RemoveMyAlbum(int32_t id) override {
    for (auto it = lists.begin(); it != lists.end(); ++it)
      if (it->key == id) {
        lists.erase(it);
        return true;
      }
    return false;
  }
  // Renames in place and keeps the entry's count. Returns false for an unknown id.
  bool RenameMyAlbum(int32_t id, std::string_view name) override {
    for (Named& list : lists)
      if (list.key == id) {
        list.name = std::string(name);
        return true;
      }
    return false;
  }
  void SetMyAlbumHeader(std::string_view name) override { header = std::string(name); }
  // Records each call as "number:old>new" and always reports success. A test uses the record to
  // check that the tree passes the bare old name, not the label with its count.
  bool RenameSubAlbum(int32_t number, std::string_view oldName, std::string_view newName) override {
    renamedSubs.push_back(std::to_string(number) + ":" + std::string(oldName) + ">" +
                          std::string(newName));
    return true;
  }
};

// The display texts of the direct children of under, in tree order.
std::vector<std::string> Labels(const CAlbumTree& tree, ui::TreeItem under) {
  std::vector<std::string> out;
  for (ui::TreeItem item : tree.Tree().Children(under))
    out.push_back(tree.Tree().Data(item)->text);
  return out;
}

// Album mode: one root labelled with the total, then five groups in a fixed order, each with its
// value and image pair, reachable through GroupItem.
TEST(AlbumTree, GroupsInOrderWithValuesImagesAndCounts) {
  FakeSource source;
  CAlbumTree tree(source);
  tree.FillAlbum();
  const ui::TreeCtrl& t = tree.Tree();
  const ui::TreeItem root = t.Root();
  EXPECT_EQ(t.Data(root)->text, "Album (60)");
  EXPECT_EQ(t.Data(root)->value, kTreeAlbumRoot);
  // Album mode has a single top-level item.
  EXPECT_EQ(t.NextSibling(root), 0u);
  EXPECT_EQ(Labels(tree, root),
            (std::vector<std::string>{"My songs", "Titles", "Singers", "Sub-albums", "Found"}));
  struct Group {
    uint32_t value;
    int image, selected;
  };
  // Listed in the order the root's children are expected to appear.
  const Group groups[] = {{kTreeMyAlbumRoot, 27, 28},
                          {kTreeTitleIndex, 19, 20},
                          {kTreeSingers, 21, 22},
                          {kTreeSubAlbums, 25, 26},
                          {kTreeSearchResult, 23, 24}};
  const std::vector<ui::TreeItem> children = t.Children(root);
  ASSERT_EQ(children.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t.Data(children[i])->value, groups[i].value) << i;
    EXPECT_EQ(t.Data(children[i])->image, groups[i].image) << i;
    EXPECT_EQ(t.Data(children[i])->selectedImage, groups[i].selected) << i;
    EXPECT_EQ(tree.GroupItem(groups[i].value), children[i]) << i;
  }
  EXPECT_EQ(tree.GroupItem(kTreeAlbumRoot), root);
  // Lists: a list without songs shows its bare name.
  EXPECT_EQ(Labels(tree, children[0]), (std::vector<std::string>{"Party (3)", "Empty"}));
  // The second list is keyed by its store key 1, the key of "Empty".
  EXPECT_EQ(tree.KeyOf(t.Children(children[0])[1]), (AlbumTreeKey{AlbumTreeKind::MyAlbum, 1}));
  // Singers in the Korean collation order, Hangul (Kim, Park, Lee) before
  // Latin, the unnamed one in asterisks first; each keyed by its position
  // in the album.
  EXPECT_EQ(Labels(tree, children[2]),
            (std::vector<std::string>{"*No singer* (8)", "\xB1\xE8 (20)", "\xB9\xDA (10)",
                                      "\xC0\xCC (10)", "Zed (12)"}));
  // A singer is keyed by its store key, not its place in the tree: the second child in collation
  // order has key 2.
  EXPECT_EQ(tree.KeyOf(t.Children(children[2])[1]), (AlbumTreeKey{AlbumTreeKind::Singer, 2}));
  EXPECT_EQ(Labels(tree, children[3]),
            (std::vector<std::string>{"Pop (30)", "\xB0\xA1\xBF\xE4 (20)", "Rock (10)"}));
  // ItemOf is the reverse of KeyOf: sub-album key 3 is the third child.
  EXPECT_EQ(tree.ItemOf({AlbumTreeKind::SubAlbum, 3}), t.Children(children[3])[2]);
  // The search-result group stays empty until a search runs.
  EXPECT_TRUE(t.Children(children[4]).empty());
}

// Intl 0 shows all 41 title groups. Any other setting leaves out the first fourteen and keeps the
// group names from g14 on.
TEST(AlbumTree, TitleGroupsMapToTheirListsForBothIntlSettings) {
  FakeSource source;
  // A fresh tree for each setting, so nothing from the previous fill can remain.
  for (int intl : {0, 1}) {
    source.intl = intl;
    CAlbumTree tree(source);
    tree.FillAlbum();
    const ui::TreeItem titles = tree.GroupItem(kTreeTitleIndex);
    const std::vector<ui::TreeItem> items = tree.Tree().Children(titles);
    // Intl 0: groups 0-13 (lists 0-13), then 14 (list 40), 15-40 (lists
    // 14-39); otherwise the first fourteen are left out.
    std::vector<int> lists;
    if (intl == 0)
      for (int i = 0; i < 14; ++i)
        lists.push_back(i);
    lists.push_back(40);
    for (int i = 14; i < 40; ++i)
      lists.push_back(i);
    ASSERT_EQ(items.size(), lists.size()) << intl;
    // With Intl 1 the first item is named "g14" and maps to list 40, so its label is "g14 (30)".
    const int firstGroup = intl == 0 ? 0 : 14;
    int32_t total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      const int list = lists[i];
      const int32_t count = source.Titles(list);
      total += count;
      // For example, with Intl 0 and i = 15 the name is "g15", the list is 14 and Titles(14) is 0,
      // so the label is the bare "g15".
      const std::string name = "g" + std::to_string(firstGroup + static_cast<int>(i));
      EXPECT_EQ(tree.Tree().Data(items[i])->text,
                count > 0 ? name + " (" + std::to_string(count) + ")" : name)
          << intl << " " << i;
      EXPECT_EQ(tree.Tree().Data(items[i])->value, kTreeTitleItem);
      EXPECT_EQ(tree.KeyOf(items[i]), (AlbumTreeKey{AlbumTreeKind::TitleList, list}));
    }
    // Only Intl 0 covers every list. With Intl 1, lists 0 to 13 and their 11 songs are missing.
    if (intl == 0)
      EXPECT_EQ(total, 60);
  }
}

// A second FillAlbum rebuilds the content from the store, and item handles from the first fill no
// longer resolve.
TEST(AlbumTree, RefillAfterTheAlbumChangesShowsTheNewCountsAndForgetsOldKeys) {
  FakeSource source;
  CAlbumTree tree(source);
  tree.FillAlbum();
  const ui::TreeItem oldList = tree.ItemOf({AlbumTreeKind::MyAlbum, 1});
  ASSERT_NE(oldList, 0u);
  // One list with a new count of 4, and no header, so the root falls back to its default text.
  source.lists = {{0, "Party", 4}};
  source.header.reset();
  tree.FillAlbum();
  // KeyOf forgets items from the earlier fill, and ItemOf gives 0 for a key the store no longer
  // has.
  EXPECT_EQ(tree.KeyOf(oldList), std::nullopt);
  EXPECT_EQ(tree.ItemOf({AlbumTreeKind::MyAlbum, 1}), 0u);
  const ui::TreeItem mine = tree.GroupItem(kTreeMyAlbumRoot);
  // Without a header the my-album root shows the kStrMyAlbumUnloaded text with no count.
  EXPECT_EQ(tree.Tree().Data(mine)->text, "My album");
  EXPECT_EQ(Labels(tree, mine), (std::vector<std::string>{"Party (4)"}));
}

// Per these cases, only a final " (digits)" after a space is stripped. "x(3)" and "(3)" have no
// space before the parentheses and stay whole, and "a (b) (12)" loses only its last group.
TEST(AlbumTree, LabelsAndBareNames) {
  struct Case {
    const char* label;
    const char* name;
  };
  const Case cases[] = {{"Party (3)", "Party"}, {"a (b) (12)", "a (b)"},
                        {"Plain", "Plain"},     {"x(3)", "x(3)"},
                        {"(3)", "(3)"},         {"\xB1\xE8 (2)", "\xB1\xE8"}};
  for (const Case& c : cases)
    EXPECT_EQ(AlbumTreeName(c.label), c.name) << c.label;
  // The reverse of AlbumTreeName: the name, a space and the count in parentheses.
  EXPECT_EQ(AlbumTreeLabel("Pop", 30), "Pop (30)");
}

} // namespace

namespace {

// The view on screen under a frame-like window that logs the keys it gets.
class AlbumTreeView : public uitest::ScreenTest {
protected:
  // The clock is installed before any window, so the tree's timers run on it. The tree is a child
  // of a pane inside the logging frame. The root and the title index are expanded so that Down
  // keys walk into the title groups.
  void SetUp() override {
    ScreenTest::SetUp();
    // Manual clock: timers fire only when a test calls Advance.
    win::InstallTimerClock(&clock);
    ASSERT_NE(uitest::Create(frame, uitest::kPlainClass, ui::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                             {10, 10, 400, 400}),
              0u);
    ASSERT_NE(uitest::Create(pane, uitest::kPlainClass, win::WS_CHILD | win::WS_VISIBLE,
                             {0, 0, 300, 300}, frame.GetHwnd()),
              0u);
    ASSERT_TRUE(tree.Create(pane.GetHwnd(), {0, 0, 200, 300}));
    // Records each choice with the clock time. The key argument is ignored.
    tree.SetChooseHook([this](ui::TreeItem item, std::optional<AlbumTreeKey>) {
      chosen.push_back({item, clock.NowMs()});
    });
    tree.FillAlbum();
    titles = tree.GroupItem(kTreeTitleIndex);
    tree.Tree().Expand(tree.Tree().Root(), ui::TVE_EXPAND);
    tree.Tree().Expand(titles, ui::TVE_EXPAND);
  }
  // Destroys the frame while the clock is still installed, then restores the default clock: SetUp
  // in reverse.
  void TearDown() override {
    if (frame.GetHwnd())
      win::DestroyWindow(frame.GetHwnd());
    win::InstallTimerClock(nullptr);
    ScreenTest::TearDown();
  }
  void Key(uint32_t vk) { win::SendMessage(tree.Tree().GetHwnd(), win::WM_KEYDOWN, vk, 0); }

  // source is declared before tree, so it is built first and destroyed after it.
  win::ManualTimerClock clock;
  FakeSource source;
  uitest::LogWindow frame, pane;
  CAlbumTree tree{source};
  ui::TreeItem titles = 0;
  std::vector<std::pair<ui::TreeItem, uint64_t>> chosen;
};

// Each Down key restarts a 500 ms delay, so a run of keys gives exactly one choice, 500 ms after
// the last key.
TEST_F(AlbumTreeView, TenDownKeysChooseOnce500MsAfterTheLast) {
  // With no timer pending, the selection is chosen at once; the counter is then cleared.
  tree.Tree().Select(titles);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(tree.Current(), titles);
  chosen.clear();
  const uint64_t start = clock.NowMs();
  // Keys at start+0 through start+900, each followed by 100 ms, so the clock ends at start+1000.
  for (int i = 0; i < 10; ++i) {
    Key(ui::VK_DOWN);
    clock.Advance(100);
  }
  EXPECT_TRUE(chosen.empty());
  // At start+1300, only 400 ms after the last key, nothing has fired yet.
  const uint64_t lastKey = start + 900;
  clock.Advance(300);
  EXPECT_TRUE(chosen.empty());
  // Now at start+1500, which is 900 + 500: the single choice fires.
  clock.Advance(200);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].second, lastKey + 500);
  // The tenth title group below the index (lists 0 to 9 with Intl 0).
  EXPECT_EQ(chosen[0].first, tree.ItemOf({AlbumTreeKind::TitleList, 9}));
  EXPECT_EQ(tree.Current(), chosen[0].first);
  // The timer does not repeat.
  clock.Advance(2000);
  EXPECT_EQ(chosen.size(), 1u);
  // A mouse or code selection with no timer running is chosen at once.
  tree.Tree().Select(titles);
  EXPECT_EQ(chosen.size(), 2u);
}

// The tree handles Tab and Down itself. Delete goes on to the frame as a WM_KEYDOWN whose lParam
// holds CAlbumTree::kControlId, so exactly one key is logged.
TEST_F(AlbumTreeView, OtherKeysGoToTheFrameWithTheTreesId) {
  tree.Tree().Select(titles);
  Key(ui::VK_DELETE);
  Key(ui::VK_TAB);
  Key(ui::VK_DOWN);
  const auto keys = frame.Only({win::WM_KEYDOWN});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].wParam, ui::VK_DELETE);
  EXPECT_EQ(keys[0].lParam, static_cast<ui::LParam>(CAlbumTree::kControlId));
}

// The store's lists as key and name pairs, in store order.
std::vector<std::pair<int32_t, std::string>> Stored(const FakeSource& source) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (const auto& list : source.lists)
    out.emplace_back(list.key, list.name);
  return out;
}

// Creating, deleting and renaming must touch the store entry of the item acted on, identified by
// key.
TEST_F(AlbumTreeView, ListsMadeDeletedAndRenamedHitTheIntendedList) {
  // Starts from no lists, so the new lists' ids and numbers are predictable.
  source.lists.clear();
  tree.FillAlbum();
  ui::TreeCtrl& t = tree.Tree();
  // Three lists; each opens for editing, left as named.
  ui::TreeItem made[3];
  // NewList selects the new item and opens its editor with the default "List n" name.
  // EndEditLabel(true) closes the editor and leaves that name as it is.
  for (ui::TreeItem& item : made) {
    item = tree.NewList();
    ASSERT_NE(item, 0u);
    EXPECT_EQ(t.EditingItem(), item);
    EXPECT_EQ(t.Selection(), item);
    EXPECT_TRUE(t.EndEditLabel(true));
  }
  EXPECT_EQ(t.Data(made[2])->text, "List 3");
  // Ids 2, 3 and 4 come from the store's nextId.
  EXPECT_EQ(Stored(source), (std::vector<std::pair<int32_t, std::string>>{
                                {2, "List 1"}, {3, "List 2"}, {4, "List 3"}}));
  // Delete the first, by command.
  t.Select(made[0]);
  // Deletes through the WM_COMMAND path rather than a direct call.
  win::SendMessage(tree.GetHwnd(), win::WM_COMMAND, kCmdDeleteList, 0);
  EXPECT_FALSE(t.Exists(made[0]));
  EXPECT_EQ(Stored(source),
            (std::vector<std::pair<int32_t, std::string>>{{3, "List 2"}, {4, "List 3"}}));
  // A new one takes a fresh id, and a number no list has.
  const ui::TreeItem fresh = tree.NewList();
  ASSERT_NE(fresh, 0u);
  EXPECT_EQ(t.EditText(), "List 4");
  t.SetEditText("Dance");
  EXPECT_TRUE(t.EndEditLabel(false));
  EXPECT_EQ(Stored(source), (std::vector<std::pair<int32_t, std::string>>{
                                {3, "List 2"}, {4, "List 3"}, {5, "Dance"}}));
  // Rename the middle one; a sibling's name keeps the editor open.
  ASSERT_TRUE(t.EditLabel(made[2]));
  EXPECT_EQ(t.EditText(), "List 3");
  t.SetEditText("Dance");
  // "Dance" is a sibling's name: EndEditLabel returns false and the editor stays on the same item.
  EXPECT_FALSE(t.EndEditLabel(false));
  EXPECT_EQ(t.EditingItem(), made[2]);
  t.SetEditText("Slow");
  EXPECT_TRUE(t.EndEditLabel(false));
  EXPECT_EQ(t.Data(made[2])->text, "Slow");
  // Delete the new one: the store loses it, not its neighbours.
  t.Select(fresh);
  // Removes key 5 only, leaving keys 3 and 4.
  EXPECT_TRUE(tree.DeleteList());
  EXPECT_EQ(Stored(source),
            (std::vector<std::pair<int32_t, std::string>>{{3, "List 2"}, {4, "Slow"}}));
  // Outside the my-album branch nothing is deleted.
  t.Select(tree.GroupItem(kTreeMyAlbumRoot));
  // A group item is not a list: DeleteList returns false and the store keeps its two lists.
  EXPECT_FALSE(tree.DeleteList());
  EXPECT_EQ(source.lists.size(), 2u);
}

// Only my-album lists, the my-album root and sub-albums are editable, each with its own length
// limit. A committed name goes to the store bare, and the label gets its count back.
TEST_F(AlbumTreeView, LabelEditingLimitsAndWhatMayBeEdited) {
  ui::TreeCtrl& t = tree.Tree();
  const ui::TreeItem party = tree.ItemOf({AlbumTreeKind::MyAlbum, 0});
  const ui::TreeItem pop = tree.ItemOf({AlbumTreeKind::SubAlbum, 1});
  // The editor shows the bare name; the count comes back with the new one.
  ASSERT_TRUE(t.EditLabel(party));
  EXPECT_EQ(t.EditText(), "Party");
  // kMyAlbumEditLimit cuts the 70-character text to 55.
  EXPECT_EQ(t.EditLimit(), kMyAlbumEditLimit);
  t.SetEditText(std::string(70, 'x'));
  EXPECT_EQ(t.EditText().size(), 55u);
  EXPECT_TRUE(t.EndEditLabel(false));
  // The label shows the new name with the old count; the store gets the bare name.
  EXPECT_EQ(t.Data(party)->text, std::string(55, 'x') + " (3)");
  EXPECT_EQ(source.lists[0].name, std::string(55, 'x'));
  ASSERT_TRUE(t.EditLabel(pop));
  EXPECT_EQ(t.EditLimit(), kSubAlbumEditLimit);
  t.SetEditText(std::string(60, 'y'));
  // kSubAlbumEditLimit cuts 60 characters to 48.
  EXPECT_EQ(t.EditText().size(), 48u);
  t.SetEditText("Pop hits");
  EXPECT_TRUE(t.EndEditLabel(false));
  EXPECT_EQ(t.Data(pop)->text, "Pop hits (30)");
  // The rename passes sub-album number 1 with the bare old name "Pop".
  EXPECT_EQ(source.renamedSubs, (std::vector<std::string>{"1:Pop>Pop hits"}));
  // The my-album root renames the store's header.
  ASSERT_TRUE(t.EditLabel(tree.GroupItem(kTreeMyAlbumRoot)));
  t.SetEditText("Ours");
  EXPECT_TRUE(t.EndEditLabel(false));
  EXPECT_EQ(source.header, "Ours");
  // An empty name is refused.
  ASSERT_TRUE(t.EditLabel(party));
  t.SetEditText("");
  // The editor closes, but the store keeps the previous name.
  EXPECT_TRUE(t.EndEditLabel(false));
  EXPECT_EQ(source.lists[0].name, std::string(55, 'x'));
  // Everything else refuses editing.
  for (uint32_t group :
       {kTreeAlbumRoot, kTreeTitleIndex, kTreeSingers, kTreeSubAlbums, kTreeSearchResult})
    EXPECT_FALSE(t.EditLabel(tree.GroupItem(group))) << group;
  // Title lists and singers refuse editing, as do the groups above.
  EXPECT_FALSE(t.EditLabel(tree.ItemOf({AlbumTreeKind::TitleList, 40})));
  EXPECT_FALSE(t.EditLabel(tree.ItemOf({AlbumTreeKind::Singer, 0})));
}

// Kind 0 matches title prefixes and kind 1 singer prefixes, ignoring blanks and letter case. Kind
// 2 matches text contents. Narrow limits the search to the songs of the current item.
TEST_F(AlbumTreeView, SearchesByKindNarrowAndWhole) {
  struct Case {
    const char* what;
    int kind;
    std::string text;
    bool narrow;
    std::vector<int32_t> found;
  };
  // The cases share one tree; each search replaces the previous results.
  const Case cases[] = {
      {"title prefix, blanks and case aside", 0, "LOVE ly", false, {2}},
      {"title prefix over the whole album", 0, "love", false, {1, 2}},
      {"singer prefix", 1, "\xB1\xE8", false, {2, 3}},
      {"text contains", 2, "love", false, {1, 4}},
      {"text contains, folded", 2, "day in", false, {2}},
      // The lead byte matches, the trail byte differs: no match.
      {"double-byte trail differs", 0, "\xB0\xA3", false, {}},
      {"double-byte whole", 0, "\xB0\xA1", false, {3}},
      // A trail byte in the letter range is not folded.
      {"double-byte trail not folded", 2, "\x81\x61", false, {}},
      {"double-byte trail exact", 2, "\x81\x41", false, {3}},
      {"empty", 0, "", false, {}},
  };
  for (const Case& c : cases) {
    // Search returns the number of matches, and SearchResults lists the song numbers in ascending
    // order.
    EXPECT_EQ(tree.Search(c.kind, c.text, c.narrow), static_cast<int>(c.found.size())) << c.what;
    EXPECT_EQ(tree.SearchResults(), c.found) << c.what;
  }
  // The result item counts the matches and becomes current.
  tree.Search(0, "love", false);
  const ui::TreeItem found = tree.GroupItem(kTreeSearchResult);
  EXPECT_EQ(tree.Tree().Data(found)->text, "Found (2)");
  EXPECT_EQ(tree.Current(), found);
  // Narrow: within the current item, here the results themselves.
  EXPECT_EQ(tree.Search(1, "zed", true), 1);
  EXPECT_EQ(tree.SearchResults(), (std::vector<int32_t>{1}));
  // Narrow within a singer's songs.
  tree.Tree().Expand(tree.GroupItem(kTreeSingers), ui::TVE_EXPAND);
  // A mouse selection with no timer running makes singer 1 current at once. Its songs 1 and 4 both
  // contain "love".
  tree.Tree().Select(tree.ItemOf({AlbumTreeKind::Singer, 1}), ui::TVC_BYMOUSE);
  EXPECT_EQ(tree.Search(2, "love", true), 2);
  EXPECT_EQ(tree.SearchResults(), (std::vector<int32_t>{1, 4}));
  tree.Tree().Select(tree.ItemOf({AlbumTreeKind::Singer, 2}), ui::TVC_BYMOUSE);
  // Singer 2's songs, 2 and 3, have no "love" in their text.
  EXPECT_EQ(tree.Search(2, "love", true), 0);
}

} // namespace

namespace {

// A saved string names either a group by number or an item as "kind:key". Anything stale or
// unknown restores the title index.
TEST_F(AlbumTreeView, RestoresTheSavedItemOrTheTitleIndex) {
  struct Case {
    std::string saved;
    AlbumTreeKey expected;
    bool known;
  };
  // "list:99" and "sub:0" name keys the store lacks, so they fall back like unknown text.
  const Case cases[] = {
      {"32772", {AlbumTreeKind::Singers, 0}, true},
      {"32771", {AlbumTreeKind::TitleIndex, 0}, true},
      {"title:40", {AlbumTreeKind::TitleList, 40}, true},
      {"list:1", {AlbumTreeKind::MyAlbum, 1}, true},
      {"singer:3", {AlbumTreeKind::Singer, 3}, true},
      {"sub:2", {AlbumTreeKind::SubAlbum, 2}, true},
      // Stale or unknown: the title index.
      {"list:99", {AlbumTreeKind::TitleIndex, 0}, false},
      {"sub:0", {AlbumTreeKind::TitleIndex, 0}, false},
      {"32769", {AlbumTreeKind::TitleIndex, 0}, false},
      {"garbage", {AlbumTreeKind::TitleIndex, 0}, false},
      {"", {AlbumTreeKind::TitleIndex, 0}, false},
  };
  for (const Case& c : cases) {
    // A refill before each case, so restores do not build on each other. The cleared log lets the
    // test check that each Restore fires exactly one choice.
    tree.FillAlbum();
    chosen.clear();
    const ui::TreeItem item = tree.Restore(c.saved);
    EXPECT_EQ(tree.KeyOf(item), c.expected) << c.saved;
    EXPECT_EQ(tree.Current(), item) << c.saved;
    EXPECT_EQ(tree.Tree().Selection(), item) << c.saved;
    EXPECT_EQ(chosen.size(), 1u) << c.saved;
    EXPECT_TRUE(tree.Tree().Expanded(tree.Tree().Root())) << c.saved;
    // Restore expands the root and must leave the item with a rectangle.
    EXPECT_TRUE(tree.Tree().ItemRect(item).has_value()) << c.saved;
    // What is saved for an item restores it.
    if (c.known)
      EXPECT_EQ(tree.SavedKey(item), c.saved);
  }
}

} // namespace

namespace {

// Drives of every type over folders of a scratch tree; a remote drive
// lists its folders in an order of its own.
class FakeDrives : public sys::DriveProvider {
public:
  // Drives handed out as set. remoteOrder fixes the listing for a folder path. listings counts
  // every SubFolders call, so a test can check that a second expansion lists nothing.
  std::vector<sys::DriveInfo> drives;
  std::map<std::string, std::vector<std::string>> remoteOrder;
  int listings = 0;
  std::vector<sys::DriveInfo> Drives() override { return drives; }
  // A folder in remoteOrder gets its fixed order. Any other folder is listed by the system
  // provider from the scratch tree on disk.
  std::optional<std::vector<std::string>> SubFolders(const std::string& folder) override {
    ++listings;
    if (auto it = remoteOrder.find(folder); it != remoteOrder.end())
      return it->second;
    return sys::SystemDrives().SubFolders(folder);
  }
};

class AlbumTreeFolders : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* f :
         {"c/pop", "c/ABC", "c/abc", "c/Zed/inner", "c/empty", "d/x", "e/m", "e/b", "e/k"})
      std::filesystem::create_directories(dir / f);
    // The song file makes "pop" show the song-folder images. The text file in "abc" does not.
    std::ofstream(dir / "c/pop/song.vx3") << "x";
    std::ofstream(dir / "c/abc/notes.txt") << "x";
    using D = sys::DriveInfo;
    drives.drives = {D{'C', sys::kDriveFixed, "System", dir / "c"},
                     D{'D', sys::kDriveRemovable, "Stick", dir / "d"},
                     D{'E', sys::kDriveRemote, "Share", dir / "e"},
                     D{'F', sys::kDriveCdRom, "Disc", dir / "f"},
                     D{'G', sys::kDriveRamDisk, "Ram", dir / "g"},
                     D{'H', sys::kDriveUnknown, "Odd", dir / "h"},
                     D{'I', sys::kDriveFixed, "Data", dir / "i"}};
    // Unlike sorted order (b, k, m), so the test can see that the remote listing is kept as given.
    drives.remoteOrder[dir / "e"] = {"m", "b", "k"};
    std::filesystem::create_directories(dir / "i/keep");
    tree.SetDriveProvider(&drives);
    tree.SetViewType(1);
    tree.FillFolders();
  }
  // The root child whose FolderPath is the letter followed by ":\", or 0 if there is none.
  ui::TreeItem Drive(char letter) {
    for (ui::TreeItem d : tree.Tree().Children(tree.Tree().Root()))
      if (tree.FolderPath(d) == std::string(1, letter) + ":\\")
        return d;
    return 0;
  }
  std::vector<std::string> Labels(ui::TreeItem under) {
    std::vector<std::string> out;
    for (ui::TreeItem item : tree.Tree().Children(under))
      out.push_back(tree.Tree().Data(item)->text);
    return out;
  }

  // Declared first, so the scratch folder outlives the tree and the drive provider.
  sys::test::ScratchFolder dir;
  FakeDrives drives;
  FakeSource source;
  CAlbumTree tree{source};
};

// Each drive is labelled with its volume name and letter, except the removable one, which takes
// the kStrRemovable text. Each drive holds a single "*" placeholder child until it is expanded.
TEST_F(AlbumTreeFolders, DrivesOfEveryTypeWithTheirLabelsImagesAndPlaceholders) {
  const ui::TreeCtrl& t = tree.Tree();
  EXPECT_EQ(t.Data(t.Root())->text, "Computer");
  EXPECT_EQ(t.Data(t.Root())->value, kTreeFolderRoot);
  EXPECT_EQ(Labels(t.Root()),
            (std::vector<std::string>{"System (C:)", "Removable disk (D:)", "Share (E:)",
                                      "Disc (F:)", "Ram (G:)", "Odd (H:)", "Data (I:)"}));
  // Indexed by drive type: both fixed drives, the RAM disk and the unknown one share an index.
  const int images[] = {2, 1, 4, 3, 2, 2, 2};
  const std::vector<ui::TreeItem> items = t.Children(t.Root());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.Data(items[i])->image, images[i]);
    EXPECT_EQ(t.Data(items[i])->value, kTreeDrive);
    // The placeholder gives every drive an expand button before its folders are listed.
    EXPECT_EQ(Labels(items[i]), std::vector<std::string>{"*"});
  }
}

// The first FillFolder lists a folder once, replacing the placeholder. It sorts the names with
// case folded and keeps names that differ only in case.
TEST_F(AlbumTreeFolders, EachFolderIsListedOnceSortedWithItsRealNameAndSongImages) {
  const ui::TreeCtrl& t = tree.Tree();
  const ui::TreeItem c = Drive('C');
  ASSERT_TRUE(tree.FillFolder(c));
  const int listed = drives.listings;
  // Letters folded; names that differ only in case both kept.
  EXPECT_EQ(Labels(c), (std::vector<std::string>{"ABC", "abc", "empty", "pop", "Zed"}));
  for (ui::TreeItem child : t.Children(c)) {
    const bool songs = t.Data(child)->text == "pop";
    SCOPED_TRACE(t.Data(child)->text);
    // Only "pop" holds a song file.
    EXPECT_EQ(t.Data(child)->image, songs ? 7 : 5);
    EXPECT_EQ(t.Data(child)->selectedImage, songs ? 8 : 6);
    EXPECT_EQ(t.Data(child)->value, kTreeFolder);
    EXPECT_EQ(Labels(child), std::vector<std::string>{"*"});
  }
  const ui::TreeItem zed = t.Children(c)[4];
  // FolderPath gives the drive-letter form with a trailing backslash; LinuxFolder gives the real
  // path on disk.
  EXPECT_EQ(tree.FolderPath(zed), "C:\\Zed\\");
  EXPECT_EQ(tree.LinuxFolder(zed), dir / "c/Zed");
  // A second expansion changes nothing and lists nothing.
  EXPECT_FALSE(tree.FillFolder(c));
  EXPECT_EQ(drives.listings, listed);
  EXPECT_EQ(Labels(c).size(), 5u);
  ASSERT_TRUE(tree.FillFolder(zed));
  EXPECT_EQ(Labels(zed), std::vector<std::string>{"inner"});
  EXPECT_EQ(tree.FolderPath(t.Children(zed)[0]), "C:\\Zed\\inner\\");
  // A remote drive keeps its own order.
  ASSERT_TRUE(tree.FillFolder(Drive('E')));
  EXPECT_EQ(Labels(Drive('E')), (std::vector<std::string>{"m", "b", "k"}));
  // A drive whose folder is not there: no children once expanded.
  ASSERT_TRUE(tree.FillFolder(Drive('F')));
  EXPECT_TRUE(Labels(Drive('F')).empty());
}

// Per these cases, only folders on fixed drives that exist are restored. Every other saved value,
// including the root's own text and the empty string, selects C:\.
TEST_F(AlbumTreeFolders, SavedFoldersRestoreOnlyToFoldersSureToBeThere) {
  struct Case {
    const char* saved;
    const char* expected; // the stored path of the item selected
  };
  const Case cases[] = {
      {"C:\\Zed\\inner\\", "C:\\Zed\\inner\\"}, // fixed drive
      {"I:\\keep\\", "I:\\keep\\"},             // another fixed drive
      {"D:\\x\\", "C:\\"},                      // removable
      {"E:\\m\\", "C:\\"},                      // remote
      {"Q:\\songs\\", "C:\\"},                  // no such drive
      {"C:\\gone\\", "C:\\"},                   // a missing folder
      {"Computer", "C:\\"},                     // the root's text
      {"", "C:\\"},
  };
  // A refill before each case, so earlier expansions do not carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    tree.FillFolders();
    const ui::TreeItem item = tree.RestoreFolder(c.saved);
    EXPECT_EQ(tree.FolderPath(item), c.expected);
    EXPECT_EQ(tree.Tree().Selection(), item);
    EXPECT_EQ(tree.Current(), item);
  }
}

} // namespace
