// The games' sprite: its key colour taken from the top-left pixel, frames
// stacked from the top, rendering the current frame with the key left out
// and clipped, and hit tests on the frame shown.
#include "games/sprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace games {
namespace {

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
}

// An 8-bit BMP of 4 x 8 pixels, four frames of two rows: the top-left
// pixel 9 (the key), every other pixel of frame f (rows 2f, 2f + 1 from the
// top) 10 + f, but pixel (3, row) of each frame is the key too.
std::string WriteSprite(const std::string& path) {
  const int32_t w = 4, h = 8;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put(b, 14 + 40 + 1024 + 4 * h, 4);
  Put(b, 0, 4);
  Put(b, 14 + 40 + 1024, 4);
  Put(b, 40, 4);
  Put(b, w, 4);
  Put(b, h, 4);
  Put(b, 1, 2);
  Put(b, 8, 2);
  for (int i = 0; i < 6; ++i)
    Put(b, 0, 4);
  for (int i = 0; i < 256; ++i)
    Put(b, uint32_t(i) * 0x010101, 4);
  for (int32_t row = h - 1; row >= 0; --row)
    for (int32_t x = 0; x < w; ++x)
      b.push_back((x == 0 && row == 0) || x == 3 ? 9 : uint8_t(10 + row / 2));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return path;
}

class SpriteTest : public ::testing::Test {
protected:
  void SetUp() override {
    path_ =
        (std::filesystem::temp_directory_path() / ("sprite-" + std::to_string(::getpid()) + ".bmp"))
            .string();
    ASSERT_TRUE(sprite_.Load(WriteSprite(path_)));
    ASSERT_EQ(sprite_.SetFrameCount(4), 1);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
  CSprite sprite_;
};

TEST_F(SpriteTest, StartsAtItsPlaceWithTheTopLeftPixelAsKey) {
  CSprite fresh;
  EXPECT_EQ(fresh.GetX(), 28);
  EXPECT_EQ(fresh.GetY(), 13);
  EXPECT_EQ(fresh.GetZ(), 50);
  EXPECT_EQ(sprite_.Key(), 9);
  EXPECT_EQ(sprite_.GetFrameHeight(), 2);
  gdi::Rect r;
  sprite_.GetRect(&r);
  EXPECT_EQ(r, (gdi::Rect{28, 13, 32, 15}));
}

TEST_F(SpriteTest, FramesAreCountedAndChosenWithinRange) {
  EXPECT_EQ(sprite_.SetFrameCount(0), 0);
  EXPECT_EQ(sprite_.SetFrameCount(9), 0) << "frames of no rows";
  EXPECT_EQ(sprite_.GetFrameCount(), 4);
  EXPECT_EQ(sprite_.SetFrame(0), 0) << "already current";
  EXPECT_EQ(sprite_.SetFrame(4), 0);
  EXPECT_EQ(sprite_.SetFrame(-1), 0);
  EXPECT_EQ(sprite_.SetFrame(3), 1);
  EXPECT_EQ(sprite_.GetFrame(), 3);
}

TEST_F(SpriteTest, RenderDrawsTheCurrentFrameWithoutTheKeyAndClipped) {
  CDIB strip;
  ASSERT_TRUE(strip.CreateBlank(10, 6));
  sprite_.SetPosition(2, 1);
  ASSERT_EQ(sprite_.SetFrame(2), 1);
  EXPECT_EQ(sprite_.Render(strip, nullptr), 1);
  auto at = [&](int x, int y) { return int(*strip.GetPixelAddress(x, y)); };
  EXPECT_EQ(at(2, 1), 12);
  EXPECT_EQ(at(4, 2), 12);
  EXPECT_EQ(at(5, 1), 0) << "the key leaves the strip";
  EXPECT_EQ(at(2, 3), 0) << "one frame only";
  // Clipped to its last column: nothing, as that column is the key.
  CDIB other;
  ASSERT_TRUE(other.CreateBlank(10, 6));
  const gdi::Rect clip{5, 0, 10, 6};
  EXPECT_EQ(sprite_.Render(other, &clip), 1);
  EXPECT_EQ(int(*other.GetPixelAddress(5, 1)), 0);
  const gdi::Rect away{8, 0, 10, 6};
  EXPECT_EQ(sprite_.Render(other, &away), 0);
  // Partly outside the strip: only what lies inside is drawn.
  sprite_.SetPosition(8, 5);
  EXPECT_EQ(sprite_.Render(other, nullptr), 1);
  EXPECT_EQ(int(*other.GetPixelAddress(8, 5)), 12);
}

TEST_F(SpriteTest, HitTestIncludesLowEdgesAndReadsTheFrameShown) {
  sprite_.SetPosition(10, 20);
  ASSERT_EQ(sprite_.SetFrame(1), 1);
  const struct {
    int32_t x, y;
    int hit;
  } cases[] = {{10, 20, 1},
               {12, 21, 1},
               {13, 20, 0} /* key */,
               {9, 20, 0},
               {10, 22, 0} /* below the frame */,
               {14, 20, 0},
               {10, 19, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(sprite_.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
  // Frame 0's top-left pixel is the key.
  ASSERT_EQ(sprite_.SetFrame(0), 1);
  EXPECT_EQ(sprite_.HitTest(10, 20), 0);
  EXPECT_EQ(sprite_.HitTest(11, 20), 1);
}

} // namespace
} // namespace games
