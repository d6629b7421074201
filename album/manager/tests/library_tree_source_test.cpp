// The album tree over a real catalogue: three sub-albums of sixty songs with
// Latin and CP949 titles and two my-album lists. Labels and counts for both
// Intl settings with each title group showing its own songs; lists made,
// deleted, renamed and deleted again, each change landing on the intended
// list of MySong.alb; a sub-album renamed in the database; text searched in
// the songs' records.
#include "album/albumdatabase.h"
#include "album/manager/album_tree.h"
#include "album/manager/library_tree_source.h"
#include "album/myalbum.h"
#include "album/tests/support/song_tree.h"
#include "platform/res/bundle.h"
#include "platform/sys/ini.h"
#include "platform/sys/paths.h"
#include "platform/sys/tests/scratch_folder.h"
#include "platform/ui/tests/support/screen_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

using namespace album;

namespace {

std::string Stored(const std::string& path) {
  return sys::ToStoredPath(path).value_or(path);
}

// The initials of the double-byte title groups 0 to 13.
const AlbumTexts kTexts;

// Song i of the fixture: a Latin title (upper or lower case), a CP949 one
// or one starting with a digit, by i % 4; singers Kim, Zed, none and Park.
struct FixtureSong {
  std::string title, singer, text;
  int group; // its title group with Intl 0
};

FixtureSong SongAt(int i) {
  FixtureSong s;
  const std::string n = std::to_string(i);
  switch (i % 4) {
  case 0:
    s.title = std::string(1, static_cast<char>('A' + (i / 4) % 26)) + "ong " + n;
    s.group = 14 + (i / 4) % 26;
    break;
  case 1:
    s.title = kTexts.syllables[static_cast<size_t>((i / 4) % 14)] + " " + n;
    s.group = (i / 4) % 14;
    break;
  case 2:
    s.title = std::string(1, static_cast<char>('a' + (i / 8) % 26)) + "ir " + n;
    s.group = 14 + (i / 8) % 26;
    break;
  default:
    s.title = "9 to " + n;
    s.group = 40;
    break;
  }
  static const char* const kSingers[] = {"\xB1\xE8", "Zed", "", "\xB9\xDA"};
  s.singer = kSingers[i % 4];
  s.text = i % 5 == 0 ? "we sing of LOVE " + n : "a day in may";
  return s;
}

class LibraryTreeSourceTest : public uitest::ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_NE(uitest::Create(pane, uitest::kPlainClass, ui::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                             {10, 10, 400, 400}),
              0u);
    std::string error;
    bundle = res::Bundle::Load("rTondo32", VEXO_BIN_DIR, &error);
    ASSERT_TRUE(bundle) << error;
    std::filesystem::create_directories(dir / "album");
    const char* folders[] = {"pop", "ballad", "rock"};
    for (int i = 0; i < 60; ++i) {
      const FixtureSong s = SongAt(i);
      ASSERT_TRUE(album::testing::WriteSong(
          dir / ("songs/" + std::string(folders[i % 3]) + "/s" + std::to_string(i) + ".vx3"),
          s.title, s.singer, 0, s.text));
    }
    Open(0);
  }
  void TearDown() override {
    if (pane.GetHwnd())
      win::DestroyWindow(pane.GetHwnd());
    ScreenTest::TearDown();
  }
  // The tree in a window of its own, so that its control's notices reach it.
  std::unique_ptr<CAlbumTree> MakeTree() {
    auto tree = std::make_unique<CAlbumTree>(*source);
    EXPECT_TRUE(tree->Create(pane.GetHwnd(), {0, 0, 300, 380}));
    tree->FillAlbum();
    return tree;
  }
  void Open(int intl) {
    db.reset();
    source.reset();
    sys::IniWriteString(dir / "album/config.ini", "AlbManager", "Intl", std::to_string(intl));
    db = std::make_unique<AlbumDatabase>();
    db->Open(dir / "album");
    if (db->GetNumOfSubAlb() == 0) {
      for (const char* f : {"pop", "ballad", "rock"})
        db->AddSubAlbumFolder(Stored(dir / ("songs/" + std::string(f))), true);
      ASSERT_EQ(db->Rebuild(1), 1);
    }
    const res::Bundle b = *bundle;
    source = std::make_unique<LibraryTreeSource>([this] { return db.get(); },
                                                 [b](uint32_t id) { return b.StringBytes(id); });
  }
  std::string Text(uint32_t id) { return bundle->StringBytes(id); }
  std::vector<std::string> Labels(const CAlbumTree& tree, ui::TreeItem under) {
    std::vector<std::string> out;
    for (ui::TreeItem item : tree.Tree().Children(under))
      out.push_back(tree.Tree().Data(item)->text);
    return out;
  }
  // The list names and song counts of the store's file.
  std::vector<std::pair<std::string, int32_t>> FileLists() {
    const std::string bytes = sys::test::ReadFile(dir / "album/MySong.alb").value_or("");
    std::vector<std::pair<std::string, int32_t>> out;
    if (bytes.size() < kMyAlbumListsAt)
      return out;
    int16_t count = 0;
    std::memcpy(&count, bytes.data() + kMyAlbumHeaderAt + kMyAlbumNameSize, 2);
    for (int i = 0; i < count; ++i) {
      const char* entry = bytes.data() + kMyAlbumListsAt + i * kMyAlbumListEntrySize;
      int32_t songs = 0;
      std::memcpy(&songs, entry + kMyAlbumNameSize, 4);
      out.emplace_back(std::string(entry, strnlen(entry, kMyAlbumNameSize)), songs);
    }
    return out;
  }

  sys::test::ScratchFolder dir;
  uitest::LogWindow pane;
  std::optional<res::Bundle> bundle;
  std::unique_ptr<AlbumDatabase> db;
  std::unique_ptr<LibraryTreeSource> source;
};

TEST_F(LibraryTreeSourceTest, LabelsAndCountsForBothIntlSettings) {
  for (int intl : {0, 1}) {
    Open(intl);
    ASSERT_EQ(db->GetTotalNumOfSong(), 60u);
    CAlbumTree tree(*source);
    tree.FillAlbum();
    const ui::TreeCtrl& t = tree.Tree();
    EXPECT_EQ(t.Data(t.Root())->text, Text(kStrAlbumRoot) + " (60)") << intl;
    // Each title group counts its own songs: with Intl 1 the CP949 titles
    // count among the others.
    std::map<int, int> expected;
    for (int i = 0; i < 60; ++i) {
      const int g = SongAt(i).group;
      ++expected[intl && g < 14 ? 40 : g];
    }
    std::vector<int> groups;
    if (intl == 0)
      for (int g = 0; g < 14; ++g)
        groups.push_back(g);
    groups.push_back(40);
    for (int g = 14; g < 40; ++g)
      groups.push_back(g);
    const std::vector<ui::TreeItem> items = t.Children(tree.GroupItem(kTreeTitleIndex));
    ASSERT_EQ(items.size(), groups.size()) << intl;
    int32_t total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      // Item i of the index is labelled with string 60000 + i (60014 + i
      // with Intl 1) and maps to list groups[i].
      const uint32_t label = kStrFirstTitleGroup + static_cast<uint32_t>(i) + (intl ? 14 : 0);
      const int count = expected[groups[i]];
      total += count;
      EXPECT_EQ(t.Data(items[i])->text,
                count ? Text(label) + " (" + std::to_string(count) + ")" : Text(label))
          << intl << " " << i;
      EXPECT_EQ(tree.KeyOf(items[i]), (AlbumTreeKey{AlbumTreeKind::TitleList, groups[i]}));
      // The songs the item stands for are its group's.
      for (int32_t number : source->SongsOf({AlbumTreeKind::TitleList, groups[i]})) {
        const int g = db->EntryByNumber(static_cast<uint32_t>(number))->titleGroup;
        EXPECT_EQ(intl && g < 14 ? 40 : g, groups[i]) << number;
      }
    }
    EXPECT_EQ(total, 60) << intl;
    // Singers in collation order, the unnamed one first; fifteen songs each.
    const std::string unknown = "*" + Text(kStrNoSinger) + "*";
    EXPECT_EQ(
        Labels(tree, tree.GroupItem(kTreeSingers)),
        (std::vector<std::string>{unknown + " (15)", "\xB1\xE8 (15)", "\xB9\xDA (15)", "Zed (15)"}))
        << intl;
    // Sub-albums of twenty songs each, under their album names.
    const std::vector<std::string> subs = Labels(tree, tree.GroupItem(kTreeSubAlbums));
    ASSERT_EQ(subs.size(), 3u);
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(subs[static_cast<size_t>(i - 1)], std::string(db->GetSubAlbumName(i)) + " (20)");
    EXPECT_EQ(t.Data(tree.GroupItem(kTreeMyAlbumRoot))->text, db->MyAlbums()->HeaderName());
  }
}

TEST_F(LibraryTreeSourceTest, ListsMadeDeletedRenamedAndDeletedHitTheIntendedListOnDisk) {
  // Two lists to start with, one with songs.
  MyAlbumStore& store = *db->MyAlbums();
  store.AddMyAlbum("Party");
  store.AddSong(0, 1);
  store.AddSong(0, 2);
  store.AddMyAlbum("Quiet");
  {
    std::unique_ptr<CAlbumTree> made = MakeTree();
    CAlbumTree& tree = *made;
    ui::TreeCtrl& t = tree.Tree();
    const ui::TreeItem mine = tree.GroupItem(kTreeMyAlbumRoot);
    EXPECT_EQ(Labels(tree, mine), (std::vector<std::string>{"Party (2)", "Quiet"}));
    // A third list: string 50034 with 3.
    const ui::TreeItem third = tree.NewList();
    ASSERT_NE(third, 0u);
    t.EndEditLabel(true);
    EXPECT_EQ(t.Data(third)->text, "My list 3");
    // Delete the first; a new one; rename it; a sibling's name is refused.
    t.Select(tree.ItemOf({AlbumTreeKind::MyAlbum, 0}));
    ASSERT_TRUE(tree.DeleteList());
    const ui::TreeItem fresh = tree.NewList();
    ASSERT_NE(fresh, 0u);
    t.SetEditText("Quiet");
    EXPECT_FALSE(t.EndEditLabel(false));
    t.SetEditText("Dance");
    EXPECT_TRUE(t.EndEditLabel(false));
    // Rename the second, then delete the third.
    ASSERT_TRUE(t.EditLabel(tree.ItemOf({AlbumTreeKind::MyAlbum, 1})));
    t.SetEditText("Calm");
    EXPECT_TRUE(t.EndEditLabel(false));
    t.Select(third);
    ASSERT_TRUE(tree.DeleteList());
    // The header renamed through the root.
    ASSERT_TRUE(t.EditLabel(mine));
    t.SetEditText("Ours");
    EXPECT_TRUE(t.EndEditLabel(false));
    source->SaveMyAlbums();
  }
  EXPECT_EQ(FileLists(), (std::vector<std::pair<std::string, int32_t>>{{"Calm", 0}, {"Dance", 0}}));
  const std::string bytes = sys::test::ReadFile(dir / "album/MySong.alb").value_or("");
  EXPECT_EQ(std::string(bytes.data() + kMyAlbumHeaderAt), "Ours");
  // Loaded again, the tree shows what was kept.
  Open(0);
  CAlbumTree tree(*source);
  tree.FillAlbum();
  EXPECT_EQ(tree.Tree().Data(tree.GroupItem(kTreeMyAlbumRoot))->text, "Ours");
  EXPECT_EQ(Labels(tree, tree.GroupItem(kTreeMyAlbumRoot)),
            (std::vector<std::string>{"Calm", "Dance"}));
}

TEST_F(LibraryTreeSourceTest, SubAlbumRenamedInTheDatabaseAndTextsSearchedInRecords) {
  std::unique_ptr<CAlbumTree> made = MakeTree();
  CAlbumTree& tree = *made;
  ui::TreeCtrl& t = tree.Tree();
  const ui::TreeItem second = tree.ItemOf({AlbumTreeKind::SubAlbum, 2});
  const std::string old = db->GetSubAlbumName(2);
  ASSERT_TRUE(t.EditLabel(second));
  EXPECT_EQ(t.EditText(), old);
  t.SetEditText("Slow songs");
  EXPECT_TRUE(t.EndEditLabel(false));
  EXPECT_EQ(std::string(db->GetSubAlbumName(2)), "Slow songs");
  EXPECT_EQ(t.Data(second)->text, "Slow songs (20)");
  // Text: every fifth song sings of love; the title and singer kinds look
  // at the index.
  EXPECT_EQ(tree.Search(2, "love", false), 12);
  EXPECT_EQ(tree.Search(0, "9to", false), 15);
  EXPECT_EQ(tree.Search(1, "zed", false), 15);
  // Narrow: within the results, the singers named Zed that sing of love
  // (i % 4 == 1 and i % 5 == 0: 5, 25, 45).
  EXPECT_EQ(tree.Search(2, "love", true), 3);
}

} // namespace

namespace {

TEST_F(LibraryTreeSourceTest, SongsAppendedMovedAndRemovedLandInTheIntendedListsOnDisk) {
  MyAlbumStore& store = *db->MyAlbums();
  store.AddMyAlbum("Party");
  store.AddSong(0, 1);
  store.AddSong(0, 2);
  store.AddMyAlbum("Quiet");
  store.AddSong(1, 2);
  {
    std::unique_ptr<CAlbumTree> made = MakeTree();
    CAlbumTree& tree = *made;
    const ui::TreeItem party = tree.ItemOf({AlbumTreeKind::MyAlbum, 0});
    const ui::TreeItem quiet = tree.ItemOf({AlbumTreeKind::MyAlbum, 1});
    // Copied: 2 is there already, 3 twice is added once.
    EXPECT_EQ(tree.AppendSongs(quiet, {3, 2, 3, 4}, false, "list:0"), 2);
    EXPECT_EQ(tree.SongsOf(quiet), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(tree.SongsOf(party), (std::vector<int32_t>{1, 2}));
    // Moved: they leave the list they came from, both labels follow.
    EXPECT_EQ(tree.AppendSongs(quiet, {1, 2}, true, "list:0"), 1);
    EXPECT_EQ(tree.SongsOf(party), std::vector<int32_t>{});
    EXPECT_EQ(tree.SongsOf(quiet), (std::vector<int32_t>{2, 3, 4, 1}));
    EXPECT_EQ(Labels(tree, tree.GroupItem(kTreeMyAlbumRoot)),
              (std::vector<std::string>{"Party", "Quiet (4)"}));
    // Moved onto their own list: nothing changes.
    EXPECT_EQ(tree.AppendSongs(quiet, {3}, true, "list:1"), 0);
    EXPECT_TRUE(tree.RemoveSongs(quiet, {3, 9}));
    EXPECT_EQ(tree.SongsOf(quiet), (std::vector<int32_t>{2, 4, 1}));
    // Only a list takes songs.
    EXPECT_EQ(tree.AppendSongs(tree.GroupItem(kTreeTitleIndex), {5}, false, ""), -1);
    EXPECT_FALSE(tree.RemoveSongs(tree.ItemOf({AlbumTreeKind::SubAlbum, 1}), {1}));
    source->SaveMyAlbums();
  }
  EXPECT_EQ(FileLists(),
            (std::vector<std::pair<std::string, int32_t>>{{"Party", 0}, {"Quiet", 3}}));
  Open(0);
  CAlbumTree tree(*source);
  tree.FillAlbum();
  // The file keeps a list's numbers in title order.
  std::vector<int32_t> kept = tree.SongsOf(tree.ItemOf({AlbumTreeKind::MyAlbum, 1}));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<int32_t>{1, 2, 4}));
}

} // namespace
