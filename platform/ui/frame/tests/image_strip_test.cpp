// Image lists from bitmap files: square cells as high as the picture, the
// mask colour turned into the background, malformed files refused.
#include "platform/ui/frame/image_strip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ui;

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit bottom-up BMP, 4 x 2: two 2 x 2 cells. Top row: teal, red |
// blue, teal; bottom row: teal, teal | green, white.
std::vector<uint8_t> TwoCells() {
  const uint8_t rows[2][12] = {
      // bottom row first, pixels as blue, green, red
      {128, 128, 0, 128, 128, 0, 0, 255, 0, 255, 255, 255},
      {128, 128, 0, 0, 0, 255, 255, 0, 0, 128, 128, 0},
  };
  std::vector<uint8_t> b(54 + 2 * 12, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, 4);
  Put32(b, 22, 2);
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, 24);
  std::memcpy(b.data() + 54, rows[0], 12);
  std::memcpy(b.data() + 66, rows[1], 12);
  return b;
}

TEST(ImageStrip, CellsAsHighAsThePictureWithTheMaskTurnedIntoTheBackground) {
  const gdi::Colour teal = gdi::Rgb(0, 128, 128), back = gdi::Rgb(10, 20, 30);
  const std::optional<ImageStrip> strip = LoadImageStrip(TwoCells(), teal, back);
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->side, 2);
  EXPECT_EQ(strip->Count(), 2);
  const gdi::Surface& s = *strip->images;
  const gdi::Colour expected[2][4] = {
      {back, gdi::Rgb(255, 0, 0), gdi::Rgb(0, 0, 255), back},
      {back, back, gdi::Rgb(0, 255, 0), gdi::Rgb(255, 255, 255)},
  };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(s.Pixel(x, y), expected[y][x]) << x << "," << y;
}

TEST(ImageStrip, MalformedOrTooNarrowFilesAreRefused) {
  std::vector<uint8_t> cut = TwoCells();
  cut.resize(40);
  EXPECT_FALSE(LoadImageStrip(cut, 0, 0));
  std::vector<uint8_t> notBmp = TwoCells();
  notBmp[0] = 'X';
  EXPECT_FALSE(LoadImageStrip(notBmp, 0, 0));
  // 4 wide, 2 high, turned on its side: 2 wide, 4 high, no whole cell.
  std::vector<uint8_t> tall = TwoCells();
  Put32(tall, 18, 2);
  Put32(tall, 22, 4);
  EXPECT_FALSE(LoadImageStrip(tall, 0, 0));
}

} // namespace
