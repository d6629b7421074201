// The drop effects of the manager's panes by marker, target, Shift and the
// tree's state; the bytes a drag carries; the composite drag image.
#include "album/manager/alb_list_ctrl.h"

#include <gtest/gtest.h>

using namespace album;

namespace {

constexpr uint32_t kTree = 5000, kSongs = 5001, kReserves = 5002;
constexpr uint32_t N = ui::DROPEFFECT_NONE, C = ui::DROPEFFECT_COPY, M = ui::DROPEFFECT_MOVE;

TEST(AlbDropEffect, ByMarkerTargetShiftAndTreeState) {
  const TreeDropState leafInList{true, true, true};
  const TreeDropState leafElsewhere{true, true, false};
  const TreeDropState group{true, false, true};
  const TreeDropState folders{false, false, false};
  struct Case {
    std::string_view marker;
    uint32_t target;
    bool shift;
    TreeDropState tree;
    uint32_t effect;
  };
  const Case cases[] = {
      // Songs onto the tree: copy, move with Shift from a favourite list,
      // nothing while the tree shows a group in album mode.
      {kSongsMarker, kTree, false, leafInList, C},
      {kSongsMarker, kTree, true, leafInList, M},
      {kSongsMarker, kTree, true, leafElsewhere, C},
      {kSongsMarker, kTree, false, group, N},
      {kSongsMarker, kTree, true, group, N},
      {kSongsMarker, kTree, false, folders, C},
      // Songs onto the reservation list: copy, Shift or not; never onto
      // their own list.
      {kSongsMarker, kReserves, false, group, C},
      {kSongsMarker, kReserves, true, leafInList, C},
      {kSongsMarker, kSongs, false, leafInList, N},
      // Reservation rows: onto the song list only.
      {kReservesMarker, kSongs, false, group, M},
      {kReservesMarker, kSongs, true, group, M},
      {kReservesMarker, kReserves, false, leafInList, N},
      {kReservesMarker, kTree, false, leafInList, N},
      // A tree folder: onto the reservation list only.
      {kTreeMarker, kReserves, false, folders, M},
      {kTreeMarker, kSongs, false, folders, N},
      {kTreeMarker, kTree, false, folders, N},
      // Anything else.
      {"@x", kReserves, false, leafInList, N},
      {"", kSongs, false, leafInList, N},
      {"@s@", kReserves, false, leafInList, N},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.marker) + " over " + std::to_string(c.target) +
                 (c.shift ? " shift" : ""));
    EXPECT_EQ(AlbDropEffect(c.marker, c.target, c.shift, c.tree), c.effect);
  }
}

TEST(AlbDropEffect, ADragCarriesThreeBytesNamingItsPane) {
  EXPECT_EQ(DragBytes(kSongsMarker), std::string("@s\0", 3));
  EXPECT_EQ(MarkerOf(std::string("@r\0", 3)), kReservesMarker);
  EXPECT_EQ(MarkerOf("@t"), kTreeMarker);
  EXPECT_EQ(SourceOfMarker(kSongsMarker), kSongs);
  EXPECT_EQ(SourceOfMarker(kReservesMarker), kReserves);
  EXPECT_EQ(SourceOfMarker(kTreeMarker), kTree);
  EXPECT_EQ(SourceOfMarker("@q"), 0u);
}

TEST(CompositeDragImage, OneImageOrUpToFiveStepped) {
  auto strip = gdi::Surface::Create(32, 16, gdi::Rgb(0, 0, 255));
  ASSERT_TRUE(strip);
  const ui::ImageStrip images{strip, 16};
  EXPECT_EQ(CompositeDragImage(images, {}), nullptr);
  const auto one = CompositeDragImage(images, {1});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->Width(), 16);
  EXPECT_EQ(one->Pixel(8, 8), gdi::Rgb(0, 0, 255));
  const auto many = CompositeDragImage(images, {0, 1, 1, 0, 1, 1, 1});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->Width(), 16 + 4 * 4);
  EXPECT_EQ(many->Pixel(many->Width() - 1, 0), gdi::Rgb(255, 255, 255));
  EXPECT_EQ(many->Pixel(many->Width() - 1, many->Height() - 1), gdi::Rgb(0, 0, 255));
  // Without pictures each item is a framed square.
  const auto bare = CompositeDragImage({}, {3});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Pixel(0, 0), gdi::Rgb(0, 0, 0));
  EXPECT_EQ(bare->Pixel(8, 8), gdi::Rgb(255, 255, 255));
}

} // namespace
