/*
 * Checks the imaging layer against pictures that Qt writes to temporary files. It covers what
 * GetFileInfo reports, what LoadBitmap gives at the file's own depth or at a lower requested one,
 * readers registered per extension, the call log, palettes taken from a colour table, and
 * stretched painting onto a surface. Gradient and Bands build the source pictures, Saved writes
 * them and returns the path, and ColoursOf collects the distinct colours of a loaded bitmap.
 * Exact-colour checks go through PNG files, whose pixels come back unchanged.
 */
#include "platform/gdi/imaging.h"

#include "platform/sys/tempdir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace gdi {
namespace {

// A smooth picture with thousands of colours, as a photograph has.
QImage Gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // Each channel is scaled so the last column or row reaches 255: at w = 40, x = 39 gives 39 * 255
  // / 39 = 255 red and x = 20 gives 130. The divisions by w - 1 and h - 1 need w and h of at least
  // 2.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)));
  return image;
}

// A picture of exactly n colours in vertical bands.
QImage Bands(int w, int h, int n) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Band i covers the columns where x * n / w equals i, so i runs from 0 to n - 1; with w = 40
      // and n = 7, columns 0 to 5 are band 0 and column 6 starts band 1.
      const int i = x * n / w;
      // Blue, i * 5, differs for every band while n is at most 52, so no two bands share a colour.
      image.setPixel(x, y, qRgb(i * 37 % 256, 255 - i * 11, i * 5));
    }
  return image;
}

// Returns the path even when saving fails, after recording a failure, so the caller's own checks
// still run. A null format lets Qt pick the format from the file's suffix.
std::string Saved(const QImage& image, const std::string& name, const char* format = nullptr) {
  const std::string path = sys::TempPath(name);
  EXPECT_TRUE(image.save(QString::fromStdString(path), format)) << name;
  return path;
}

// Each distinct colour appears once in the set, however many pixels carry it.
std::set<Colour> ColoursOf(const Dib& dib) {
  std::set<Colour> seen;
  for (int32_t y = 0; y < dib.Height(); ++y)
    for (int32_t x = 0; x < dib.Width(); ++x)
      seen.insert(dib.PixelColour(x, y));
  return seen;
}

TEST(Imaging, FileInformationGivesTheDepthOfALoadAtTheFilesOwn) {
  QImage alpha = Gradient(40, 30).convertToFormat(QImage::Format_ARGB32);
  // One pixel at alpha 100 gives the picture alpha that is not fully opaque.
  alpha.setPixel(0, 0, qRgba(1, 2, 3, 100));
  const std::string garbage = sys::TempPath("garbage.png");
  // Plain text under a picture's suffix: the suffix alone must not make a file readable.
  std::ofstream(garbage) << "not a picture at all";
  const struct {
    const char* what;
    std::string path;
    int bits; // 0: no information
  } cases[] = {
      {"JPEG", Saved(Gradient(40, 30), "a.jpg"), 24},
      {"grey JPEG", Saved(Gradient(40, 30).convertToFormat(QImage::Format_Grayscale8), "g.jpg"), 8},
      {"PNG", Saved(Gradient(40, 30), "a.png"), 24},
      {"PNG with alpha", Saved(alpha, "alpha.png"), 32},
      {"8-bit BMP", Saved(Bands(40, 30, 7).convertToFormat(QImage::Format_Indexed8), "i.bmp"), 8},
      {"1-bit BMP", Saved(Bands(40, 30, 2).convertToFormat(QImage::Format_Mono), "m.bmp"), 1},
      {"no picture", garbage, 0},
      {"missing", sys::TempPath("missing.png"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto info = imaging::GetFileInfo(c.path);
    // A file yields information exactly when a depth is expected for it.
    ASSERT_EQ(info.has_value(), c.bits != 0);
    if (!info)
      continue;
    EXPECT_EQ(info->bitsPerPixel, c.bits);
    EXPECT_EQ(info->width, 40);
    EXPECT_EQ(info->height, 30);
    // Called with no depth, LoadBitmap must give the bit count that GetFileInfo reported.
    auto dib = imaging::LoadBitmap(c.path);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->BitCount(), c.bits);
  }
}

TEST(Imaging, LoadsAtFewerBitsWithExactOrDitheredColours) {
  const QImage gradient = Gradient(64, 48), bands = Bands(64, 48, 12);
  const std::string photo = Saved(gradient, "photo.png"), few = Saved(bands, "few.png");
  const struct {
    const char* what;
    std::string path;
    const QImage* source;
    int bits;
    bool exact; // every pixel keeps its colour
  } cases[] = {
      {"many colours at 8 bits", photo, &gradient, 8, false},
      {"many colours at 4 bits", photo, &gradient, 4, false},
      {"12 colours at 8 bits", few, &bands, 8, true},
      {"12 colours at 4 bits", few, &bands, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto dib = imaging::LoadBitmap(c.path, c.bits);
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->BitCount(), c.bits);
    // The colour table holds at most 2^bits entries: 256 at 8 bits, 16 at 4 bits.
    EXPECT_LE(dib->Colours().size(), size_t{1} << c.bits);
    ASSERT_EQ(dib->Width(), 64);
    // Dithering keeps the average colour of each small area, where nearest
    // colours alone would shift it by up to half a step between colours;
    // exact tables keep every pixel.
    int wrong = 0;
    double blockError = 0;
    // The 64 x 48 picture splits into 8 columns and 6 rows of 8 x 8 blocks, 48 blocks in all.
    for (int by = 0; by < 48; by += 8)
      for (int bx = 0; bx < 64; bx += 8) {
        // Differences are signed, so errors of opposite sign cancel: half a block 4 too dark and
        // half 4 too light gives 0, where every pixel 4 too dark gives 4.
        int sum[3] = {0, 0, 0};
        for (int y = by; y < by + 8; ++y)
          for (int x = bx; x < bx + 8; ++x) {
            const QRgb want = c.source->pixel(x, y);
            const Colour got = dib->PixelColour(x, y);
            wrong += got != Rgb(qRed(want), qGreen(want), qBlue(want));
            sum[0] += RedOf(got) - qRed(want);
            sum[1] += GreenOf(got) - qGreen(want);
            sum[2] += BlueOf(got) - qBlue(want);
          }
        for (int e : sum)
          blockError += std::abs(e) / 64.0;
      }
    // 3 channels times 48 blocks, so blockError is the mean over blocks and channels of each
    // block's mean error.
    blockError /= 3 * 8 * 6;
    if (c.exact) {
      EXPECT_EQ(wrong, 0);
    } else {
      // Thousands of colours cannot fit the table, so some pixels must change.
      EXPECT_GT(wrong, 0);
      // The 4-bit colours lie further apart, so their average may stray further.
      EXPECT_LT(blockError, c.bits == 8 ? 3.0 : 8.0);
    }
  }
  // A requested depth of 16 gives no bitmap.
  EXPECT_FALSE(imaging::LoadBitmap(photo, 16));
}

TEST(Imaging, FourBitsUseTheSixteenScreenColours) {
  auto dib = imaging::LoadBitmap(Saved(Gradient(50, 50), "sixteen.png"), 4);
  ASSERT_TRUE(dib);
  const std::set<Colour> sixteen = {
      Rgb(0, 0, 0),       Rgb(128, 0, 0),   Rgb(0, 128, 0),   Rgb(128, 128, 0),
      Rgb(0, 0, 128),     Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(192, 192, 192),
      Rgb(128, 128, 128), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(255, 255, 0),
      Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255)};
  const std::set<Colour> used = ColoursOf(*dib);
  // More than four colours shows that the gradient is spread over the table and not collapsed to a
  // few entries.
  EXPECT_GT(used.size(), 4u);
  for (Colour c : used)
    EXPECT_TRUE(sixteen.count(c)) << std::hex << c;
}

TEST(Imaging, RegisteredReadersTakeTheirExtensionInAnyCase) {
  // An upper-case suffix checks that the reader registered as "pcx" matches regardless of case.
  const std::string path = sys::TempPath("picture.PCX");
  std::ofstream(path) << "bytes Qt cannot read";
  int calls = 0;
  imaging::RegisterReader("pcx", [&](std::span<const uint8_t> file, Dib& out) {
    ++calls;
    // The 20 bytes written above are the whole file, so the reader must be given exactly those.
    if (file.size() != 20)
      return false;
    // A 3 x 2 bitmap at 1 bit per pixel; entry 1 becomes white, and entry 0 is expected as black
    // below.
    out = *Dib::Create(3, 2, 1);
    out.Colours()[1] = QuadOf(Rgb(255, 255, 255));
    out.RowFromTop(1)[0] = 0xA0; // pixels 0 and 2 of the bottom row
    return true;
  });
  auto info = imaging::GetFileInfo(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bitsPerPixel, 1);
  auto dib = imaging::LoadBitmap(path, 8);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->BitCount(), 1); // already no deeper than asked
  EXPECT_EQ(dib->PixelColour(2, 1), Rgb(255, 255, 255));
  EXPECT_EQ(dib->PixelColour(1, 1), Rgb(0, 0, 0));
  // One reader call from GetFileInfo and one from LoadBitmap.
  EXPECT_EQ(calls, 2);

  // An empty function removes the reader, so the next load fails without calling the old one.
  imaging::RegisterReader("pcx", {});
  EXPECT_FALSE(imaging::LoadBitmap(path));
  EXPECT_EQ(calls, 2);
}

// The log of what callers ask: each public call once, a load through a
// registered reader that reduces its bitmap still one line.
TEST(Imaging, TheCallLogHasOneLinePerCall) {
  std::vector<std::string> log;
  imaging::SetCallLog([&](const std::string& line) { log.push_back(line); });
  // At 16 pixels wide, only 16 of the 40 bands appear, few enough for an 8-bit table.
  const std::string path = Saved(Bands(16, 8, 40), "log.png");
  ASSERT_TRUE(imaging::GetFileInfo(path));
  EXPECT_FALSE(imaging::GetFileInfo(sys::TempPath("no-such.png")));
  const auto dib = imaging::LoadBitmap(path, 8);
  ASSERT_TRUE(dib);
  EXPECT_TRUE(imaging::ReduceColours(*dib, 4));
  imaging::RegisterReader("logtest", [](std::span<const uint8_t>, Dib& out) {
    out = *Dib::Create(4, 4, 24);
    return true;
  });
  // The registered reader ignores its input, so one byte suffices.
  const uint8_t bytes[] = {1};
  EXPECT_TRUE(imaging::LoadBitmap(bytes, "x.logtest", 4));
  imaging::RegisterReader("logtest", {});
  // With the log cleared, the last GetFileInfo adds no line.
  imaging::SetCallLog(nullptr);
  EXPECT_TRUE(imaging::GetFileInfo(path));
  // The missing file logs "-" in place of a depth.
  EXPECT_EQ(log, (std::vector<std::string>{"info 24", "info -", "load 8", "reduce 4", "load 4"}));
}

TEST(Imaging, PalettesComeFromTheColourTableWithFlagsZero) {
  auto eight = Dib::Create(2, 2, 8);
  eight->Colours().resize(3);
  // The quad's bytes 30, 20, 10 come out in the entry as 10, 20, 30, and its fourth byte, 0x77,
  // gives way to flags 0.
  eight->Colours()[2] = RgbQuad{30, 20, 10, 0x77};
  auto palette = imaging::PaletteFromBitmap(*eight);
  ASSERT_TRUE(palette);
  ASSERT_EQ(palette->Size(), 3u);
  EXPECT_EQ(palette->Entries(2, 1)[0], (PaletteEntry{10, 20, 30, 0}));
  // A 24-bit bitmap has no colour table, so no palette comes from it.
  EXPECT_FALSE(imaging::PaletteFromBitmap(*Dib::Create(2, 2, 24)));
}

TEST(Imaging, PaintsAPartOfTheBitmapStretchedWithTheRasterOperation) {
  // A 2 x 2 bitmap: red, green over blue, white.
  auto dib = Dib::Create(2, 2, 24);
  auto put = [&](int x, int y, Colour c) {
    // Rows hold three bytes per pixel, in blue, green, red order.
    uint8_t* p = dib->RowFromTop(y) + 3 * x;
    p[0] = BlueOf(c), p[1] = GreenOf(c), p[2] = RedOf(c);
  };
  const Colour R = Rgb(255, 0, 0), G = Rgb(0, 255, 0), B = Rgb(0, 0, 255), W = Rgb(255, 255, 255);
  put(0, 0, R), put(1, 0, G), put(0, 1, B), put(1, 1, W);
  auto surface = Surface::Create(6, 4, Rgb(9, 9, 9));
  Dc dc(surface);
  // The right column, doubled, into columns 1..2, rows 0..3.
  ASSERT_TRUE(imaging::PaintBitmap(dc, *dib, Rect{1, 0, 3, 4}, Rect{1, 0, 2, 2}));
  // The whole bitmap inverted into columns 4..5, rows 0..1.
  ASSERT_TRUE(imaging::PaintBitmap(dc, *dib, Rect{4, 0, 6, 2}, std::nullopt, kNotSrcCopy));
  const Colour K = Rgb(9, 9, 9);
  // Inverting takes each channel to 255 minus its value: red becomes 0,255,255, green 255,0,255,
  // blue 255,255,0, and white becomes black.
  const Colour want[4][6] = {
      {K, G, G, K, Rgb(0, 255, 255), Rgb(255, 0, 255)},
      {K, G, G, K, Rgb(255, 255, 0), Rgb(0, 0, 0)},
      {K, W, W, K, K, K},
      {K, W, W, K, K, K},
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(surface->Pixel(x, y), want[y][x]) << x << "," << y;
}

} // namespace
} // namespace gdi
