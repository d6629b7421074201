/*
 * Checks how a Dc draws lines, styled pens, rectangles, ellipses and arcs on a Surface, and how
 * its fills, pixel access, saved state and clipping behave. Each test makes a small surface in a
 * known colour, draws on it through a Dc and reads pixels back: one at a time, as counts of a
 * colour from the testing helpers, or as rows of characters from RowText. Many checks use
 * inverting mix modes, drawn twice to show every touched pixel returns, or once to count exactly
 * which pixels were touched. The last test gives every kind of call coordinates at the ends of the
 * 32-bit range.
 */
#include "platform/gdi/dc.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <string>

namespace gdi {
namespace {

const Colour W = Rgb(255, 255, 255), K = Rgb(0, 0, 0), R = Rgb(255, 0, 0), G = Rgb(0, 160, 0);

// One row of a surface as characters: '#' for colour on, '.' for background,
// '?' for anything else.
std::string RowText(const Surface& s, int32_t y, Colour on, Colour off) {
  // Reads one row through CopyPixels of a one-row rectangle, so the string is as long as the
  // surface is wide.
  std::string out;
  for (Colour c : s.CopyPixels(Rect{0, y, s.Width(), y + 1}))
    out += c == on ? '#' : c == off ? '.' : '?';
  return out;
}

TEST(Lines, LeaveOutTheLastPixelAndInvertExactly) {
  auto s = Surface::Create(10, 10, W);
  Dc dc(s);
  dc.SelectPen(Pen{kPsSolid, 1, K});
  dc.MoveTo(2, 5);
  // A line from x 2 to x 8 sets columns 2 to 7: six pixels, with the end left out, while the
  // current position moves to the end.
  ASSERT_TRUE(dc.LineTo(8, 5));
  EXPECT_EQ(RowText(*s, 5, K, W), "..######..");
  EXPECT_EQ(dc.CurrentPosition(), (Point{8, 5}));
  // A diagonal runs corner to corner, one pixel per row.
  auto d = Surface::Create(5, 5, W);
  Dc dd(d);
  // A pen of width 0 still draws one pixel wide.
  dd.SelectPen(Pen{kPsSolid, 0, K});
  dd.MoveTo(0, 0);
  dd.LineTo(4, 4);
  for (int32_t y = 0; y < 4; ++y)
    EXPECT_EQ(d->Pixel(y, y), K);
  EXPECT_EQ(d->Pixel(4, 4), W);

  // The play-position mark: an inverted line drawn twice is gone; a chain of
  // inverted lines touches every pixel once, so its corners stay inverted.
  auto x = Surface::Create(10, 10, R);
  Dc xd(x);
  xd.SetRop2(kR2Not);
  xd.MoveTo(3, 0);
  xd.LineTo(3, 10);
  // Inverting red, 255,0,0, gives 0,255,255; the line from row 0 to row 10 covers all ten rows of
  // the column.
  EXPECT_EQ(x->Pixel(3, 4), Rgb(0, 255, 255));
  xd.MoveTo(3, 0);
  xd.LineTo(3, 10);
  // 100 is every pixel of the 10 x 10 surface, back in red.
  EXPECT_EQ(testing::CountPixels(*x, Rect{0, 0, 10, 10}, R), 100);
  const Point chain[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}};
  xd.SetRop2(kR2XorPen);
  xd.SelectPen(Pen{kPsSolid, 1, Rgb(255, 255, 255)});
  // XOR with white inverts. Each side leaves out its last pixel, where the next side starts, so
  // each corner is touched once: 4 sides of 5 pixels make the 20 inverted pixels counted below.
  xd.Polyline(chain);
  EXPECT_EQ(x->Pixel(6, 1), Rgb(0, 255, 255));
  EXPECT_EQ(x->Pixel(1, 1), Rgb(0, 255, 255));
  EXPECT_EQ(testing::CountPixels(*x, Rect{0, 0, 10, 10}, Rgb(0, 255, 255)), 20);
}

TEST(Lines, DashStylesAndTheirGaps) {
  struct Row {
    int style;
    std::string expected;
  };
  // On a 30-pixel line with a 1-pixel pen: the dash is 18 on and 6 off, the dot 3 and 3, dash-dot
  // 9, 6, 3, 6, and dash-dot-dot 9, 3, 3, 3, 3, 3, each pattern starting again where it ends.
  const Row rows[] = {
      {kPsDash, std::string(18, '#') + std::string(6, '.') + std::string(6, '#')},
      {kPsDot, "###...###...###...###...###..."},
      {kPsDashDot, std::string(9, '#') + "......###......" + std::string(6, '#')},
      {kPsDashDotDot, std::string(9, '#') + "...###...###..." + std::string(6, '#')},
      {kPsSolid, std::string(30, '#')},
  };
  for (const Row& r : rows) {
    for (int mode : {kTransparent, kOpaque}) {
      auto s = Surface::Create(30, 1, W);
      Dc dc(s);
      dc.SelectPen(Pen{r.style, 1, K});
      dc.SetBkMode(mode);
      dc.SetBkColor(G);
      dc.MoveTo(0, 0);
      dc.LineTo(30, 0);
      // In opaque mode, each gap pixel takes the background colour G, which RowText shows as '?'
      // and which the count below finds once per gap pixel.
      std::string expected = r.expected;
      if (mode == kOpaque)
        for (char& c : expected)
          c = c == '.' ? '?' : c; // gaps in the background colour
      EXPECT_EQ(RowText(*s, 0, K, W), expected) << r.style << " " << mode;
      if (mode == kOpaque) {
        EXPECT_EQ(testing::CountPixels(*s, Rect{0, 0, 30, 1}, G),
                  static_cast<int>(std::count(r.expected.begin(), r.expected.end(), '.')));
      }
    }
  }
  // A wide pen is solid and as thick as its width.
  auto s = Surface::Create(40, 20, W);
  Dc dc(s);
  // A dash style at width 5: column 20 is black in rows 8 to 12, two rows either side of row 10,
  // and row 10 is black across all 30 pixels from 5 to 34.
  dc.SelectPen(Pen{kPsDash, 5, K});
  dc.MoveTo(5, 10);
  dc.LineTo(35, 10);
  std::string column;
  for (int32_t y = 0; y < 20; ++y)
    column += s->Pixel(20, y) == K ? '#' : '.';
  EXPECT_EQ(column, "........#####.......");
  EXPECT_EQ(RowText(*s, 10, K, W).substr(5, 30), std::string(30, '#'));
}

TEST(Shapes, RectangleOutlinesInThePenAndFillsInTheBrush) {
  auto s = Surface::Create(8, 6, W);
  Dc dc(s);
  dc.SelectPen(Pen{kPsSolid, 1, K});
  dc.SelectBrush(SolidBrush(R));
  // The outline covers columns 1 to 6 and rows 1 to 4, with the right and bottom edges left out,
  // and the brush fills the 4 x 2 inside.
  ASSERT_TRUE(dc.Rectangle(1, 1, 7, 5));
  const char* expected[] = {"........", ".######.", ".#rrrr#.", ".#rrrr#.", ".######.", "........"};
  for (int32_t y = 0; y < 6; ++y) {
    std::string row;
    for (Colour c : s->CopyPixels(Rect{0, y, 8, y + 1}))
      row += c == K ? '#' : c == R ? 'r' : '.';
    EXPECT_EQ(row, expected[y]) << y;
  }
  // The current-cell marker: inverted rectangles drawn twice vanish, corners
  // included; a hollow brush leaves the inside.
  auto m = Surface::Create(12, 12, G);
  Dc md(m);
  md.SetRop2(kR2Not);
  md.SelectBrush(NullBrush());
  // Each pass draws the same three nested outlines, so every pixel of them is inverted twice and
  // all 144 pixels end up green again.
  for (int pass = 0; pass < 2; ++pass)
    for (int inset : {0, 1, -1})
      md.Rectangle(3 + inset, 3 + inset, 9 - inset, 9 - inset);
  EXPECT_EQ(testing::CountPixels(*m, Rect{0, 0, 12, 12}, G), 144);
  // One outline of the 6 x 6 box inverts its 20 border pixels, 6 per side less the 4 shared
  // corners, each only once.
  md.Rectangle(3, 3, 9, 9);
  EXPECT_EQ(testing::CountPixels(*m, Rect{0, 0, 12, 12}, G), 144 - 20);
  // A null pen draws no outline.
  auto n = Surface::Create(4, 4, W);
  Dc nd(n);
  nd.SelectPen(NullPen());
  nd.SelectBrush(SolidBrush(R));
  nd.Rectangle(0, 0, 4, 4);
  // 16 is the whole 4 x 4 box in the brush colour, with no outline.
  EXPECT_EQ(testing::CountPixels(*n, Rect{0, 0, 4, 4}, R), 16);
}

TEST(Shapes, EllipseStaysInsideItsBoxAndTouchesEverySide) {
  auto s = Surface::Create(40, 30, W);
  Dc dc(s);
  dc.SelectPen(Pen{kPsSolid, 1, K});
  dc.SelectBrush(SolidBrush(R));
  ASSERT_TRUE(dc.Ellipse(5, 4, 35, 24));
  // The box of everything that is not white equals the given box, right and bottom exclusive, so
  // columns 5 and 34 hold the outline at the middle row.
  EXPECT_EQ(testing::InkBox(*s, W), (Rect{5, 4, 35, 24}));
  EXPECT_EQ(s->Pixel(20, 14), R);
  EXPECT_EQ(s->Pixel(5, 14), K);
  EXPECT_EQ(s->Pixel(34, 14), K);
  EXPECT_EQ(s->Pixel(5, 4), W); // the box's corner is outside the ellipse
  // Pixels that are neither background nor outline are all red fill, so no other colour appears.
  EXPECT_EQ(testing::CountOtherPixels(*s, W, K) - testing::CountPixels(*s, Rect{0, 0, 40, 30}, R),
            0);
  // Inverting twice puts everything back.
  auto x = Surface::Create(20, 20, G);
  Dc xd(x);
  xd.SetRop2(kR2Not);
  xd.Ellipse(2, 2, 18, 18);
  // Fewer than all 400 pixels green shows the first ellipse changed something.
  EXPECT_LT(testing::CountPixels(*x, Rect{0, 0, 20, 20}, G), 400);
  xd.Ellipse(2, 2, 18, 18);
  EXPECT_EQ(testing::CountPixels(*x, Rect{0, 0, 20, 20}, G), 400);
}

TEST(Shapes, ArcDrawsCounterClockwiseFromStartToEnd) {
  struct Row {
    const char* what;
    Point start, end;
    bool above, below; // ink above and below the middle row
  };
  // The box 5,4 to 35,24: the middle row is 14.
  const Row rows[] = {
      {"left to right through the bottom", {5, 14}, {35, 14}, false, true},
      {"right to left through the top", {35, 14}, {5, 14}, true, false},
      {"the same line twice: the whole ellipse", {20, 0}, {20, 0}, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto s = Surface::Create(40, 30, W);
    Dc dc(s);
    dc.SelectPen(Pen{kPsSolid, 1, K});
    dc.SelectBrush(SolidBrush(R));
    ASSERT_TRUE(dc.Arc(5, 4, 35, 24, r.start.x, r.start.y, r.end.x, r.end.y));
    EXPECT_EQ(testing::CountPixels(*s, Rect{0, 0, 40, 30}, R), 0) << "an arc fills nothing";
    // Rows 0 to 11 and 17 to 29 are checked, skipping the rows near the middle where the arcs end.
    EXPECT_EQ(testing::CountPixels(*s, Rect{0, 0, 40, 12}, K) > 0, r.above);
    EXPECT_EQ(testing::CountPixels(*s, Rect{0, 17, 40, 30}, K) > 0, r.below);
    const Rect ink = testing::InkBox(*s, W);
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 35);
  }
  // Inverting twice puts everything back; a null pen draws nothing.
  auto x = Surface::Create(40, 30, G);
  Dc xd(x);
  xd.SetRop2(kR2Not);
  xd.Arc(5, 4, 35, 24, 5, 14, 35, 14);
  // 1200 is the whole 40 x 30 surface.
  EXPECT_LT(testing::CountPixels(*x, Rect{0, 0, 40, 30}, G), 1200);
  xd.Arc(5, 4, 35, 24, 5, 14, 35, 14);
  EXPECT_EQ(testing::CountPixels(*x, Rect{0, 0, 40, 30}, G), 1200);
  xd.SelectPen(NullPen());
  xd.Arc(5, 4, 35, 24, 5, 14, 35, 14);
  EXPECT_EQ(testing::CountPixels(*x, Rect{0, 0, 40, 30}, G), 1200);
}

TEST(Shapes, FillsFramesInversionAndPixels) {
  auto s = Surface::Create(6, 4, W);
  Dc dc(s);
  dc.SetRop2(kR2Not); // fills ignore the mix mode
  // The fill covers columns 1 to 3 and rows 1 to 2, right and bottom exclusive.
  ASSERT_TRUE(dc.FillRect(Rect{1, 1, 4, 3}, R));
  EXPECT_EQ(RowText(*s, 0, R, W), "......");
  EXPECT_EQ(RowText(*s, 1, R, W), ".###..");
  EXPECT_EQ(RowText(*s, 2, R, W), ".###..");
  // Inversion flips every channel: white becomes black, and red becomes 0,255,255.
  dc.InvertRect(Rect{0, 0, 6, 4});
  EXPECT_EQ(s->Pixel(0, 0), K);
  EXPECT_EQ(s->Pixel(2, 2), Rgb(0, 255, 255));
  auto f = Surface::Create(5, 5, W);
  Dc fd(f);
  fd.FrameRect(Rect{0, 0, 5, 5}, K);
  // The frame of a 5 x 5 box is 16 pixels: 25 less the 3 x 3 inside.
  EXPECT_EQ(testing::CountPixels(*f, Rect{0, 0, 5, 5}, K), 16);
  // SetPixel returns the colour it set, or kInvalidColour for a point off the surface; x 5 is just
  // past the 5-pixel width.
  EXPECT_EQ(fd.SetPixel(2, 2, G), G);
  EXPECT_EQ(fd.GetPixel(2, 2), G);
  EXPECT_EQ(fd.SetPixel(5, 0, G), kInvalidColour);
  EXPECT_EQ(fd.GetPixel(-1, 0), kInvalidColour);
}

TEST(State, SaveAndRestoreBringBackEverySetting) {
  auto s = Surface::Create(10, 10, W);
  Dc dc(s);
  dc.SetTextColor(R);
  dc.SetBkMode(kTransparent);
  dc.SelectPen(Pen{kPsDot, 1, G});
  // Saves are numbered from 1, and the second one below is number 2.
  const int first = dc.Save();
  EXPECT_EQ(first, 1);
  dc.SetTextColor(G);
  dc.SetBkColor(K);
  dc.SetBkMode(kOpaque);
  dc.SetTextAlign(kTaRight);
  dc.SetRop2(kR2XorPen);
  dc.SelectPen(Pen{kPsSolid, 3, K});
  dc.SetClipRect(Rect{0, 0, 2, 2});
  dc.MoveTo(7, 7);
  EXPECT_EQ(dc.Save(), 2);
  dc.SetTextColor(K);
  // -1 goes back to the latest save, number 2, which had text colour G and the 2 x 2 clip.
  EXPECT_TRUE(dc.Restore(-1));
  EXPECT_EQ(dc.TextColor(), G);
  EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 2, 2}));
  // Back to save 1, the state from before every later setting, with defaults such as the white
  // background colour and the copy mix mode.
  EXPECT_TRUE(dc.Restore(first));
  EXPECT_EQ(dc.TextColor(), R);
  EXPECT_EQ(dc.BkColor(), W);
  EXPECT_EQ(dc.BkMode(), kTransparent);
  EXPECT_EQ(dc.TextAlign(), kTaLeft);
  EXPECT_EQ(dc.Rop2(), kR2CopyPen);
  // SelectPen returns the pen it replaces, here the dotted one.
  EXPECT_EQ(dc.SelectPen(Pen{}).style, kPsDot);
  EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(dc.CurrentPosition(), (Point{0, 0}));
  EXPECT_FALSE(dc.Restore(1)); // nothing saved any more
  EXPECT_FALSE(dc.Restore(0));
  // A background mode of 7 and a mix mode of 0 are refused, and each call returns 0.
  EXPECT_EQ(dc.SetBkMode(7), 0);
  EXPECT_EQ(dc.SetRop2(0), 0);

  // A memory context's selected bitmap is part of its state.
  Dc mem = Dc::CreateMemory();
  auto a = CreateBitmap(3, 3, R);
  auto b = CreateBitmap(3, 3, G);
  mem.SelectBitmap(a);
  const int saved = mem.Save();
  mem.SelectBitmap(b);
  // Restoring brings back bitmap a, and reads then go to it.
  mem.Restore(saved);
  EXPECT_EQ(mem.Target(), a);
  EXPECT_EQ(mem.GetPixel(1, 1), R);
  EXPECT_EQ(Dc(s).SelectBitmap(a), nullptr); // not a memory context
}

TEST(State, ClippingLimitsEveryDrawing) {
  auto s = Surface::Create(10, 10, W);
  Dc dc(s);
  dc.SetClipRect(Rect{2, 2, 8, 8});
  // Intersecting {2,2,8,8} with {0,0,5,10} leaves {2,2,5,8}.
  dc.IntersectClipRect(Rect{0, 0, 5, 10});
  EXPECT_EQ(dc.ClipBox(), (Rect{2, 2, 5, 8}));
  dc.FillRect(Rect{0, 0, 10, 10}, R);
  EXPECT_EQ(testing::InkBox(*s, W), (Rect{2, 2, 5, 8}));
  dc.SelectPen(Pen{kPsSolid, 1, K});
  dc.MoveTo(0, 9);
  // Row 9 is below the clip, so the line draws nothing.
  dc.LineTo(10, 9);
  EXPECT_EQ(testing::CountPixels(*s, Rect{0, 0, 10, 10}, K), 0);
  dc.ClearClip();
  dc.MoveTo(0, 9);
  // Without a clip, the line from 0 to 10 sets columns 0 to 9, ten pixels.
  dc.LineTo(10, 9);
  EXPECT_EQ(testing::CountPixels(*s, Rect{0, 0, 10, 10}, K), 10);
}

} // namespace
} // namespace gdi

namespace gdi {
namespace {

TEST(Shapes, WidePenInsideFrameStaysInsideTheBox) {
  auto s = Surface::Create(20, 20, W);
  Dc dc(s);
  dc.SelectPen(Pen{kPsInsideFrame, 3, K});
  dc.SelectBrush(SolidBrush(R));
  // Inside-frame keeps the 3-pixel pen inside the box: on row 10, columns 4 to 6 and 13 to 15 are
  // pen, and the six between them are red fill.
  ASSERT_TRUE(dc.Rectangle(4, 4, 16, 16));
  EXPECT_EQ(testing::InkBox(*s, W), (Rect{4, 4, 16, 16}));
  EXPECT_EQ(RowText(*s, 10, K, W), "....###??????###....");
  EXPECT_EQ(s->Pixel(10, 10), R);
}

// Coordinates from anywhere (a corrupt layout, a game's arithmetic) are cut
// to a bounded range: nothing overflows and nothing walks a billion pixels.
TEST(Shapes, ExtremeCoordinatesAreCutNotOverflowed) {
  auto s = Surface::Create(16, 8, W);
  Dc dc(s);
  dc.SelectPen(Pen{kPsSolid, 1, K});
  // A line across the whole 32-bit range still covers all 16 pixels of row 3.
  dc.MoveTo(INT32_MIN, 3);
  EXPECT_TRUE(dc.LineTo(INT32_MAX, 3));
  EXPECT_EQ(testing::CountPixels(*s, Rect{0, 3, 16, 4}, K), 16);
  // A styled line entering from far away keeps its pattern's phase.
  dc.SelectPen(Pen{kPsDot, 1, K});
  // 6,000,000 is a multiple of the dot pattern's length of 6, so x 0 falls at the pattern's start:
  // three on, three off, with x 15 in a gap.
  dc.MoveTo(-6000000, 5);
  dc.LineTo(16, 5);
  EXPECT_EQ(RowText(*s, 5, K, W), "###...###...###.");
  // Only white and black are on the surface so far.
  EXPECT_EQ(testing::CountOtherPixels(*s, W, K), 0);
  EXPECT_TRUE(dc.FillRect(Rect{INT32_MIN, INT32_MIN, INT32_MAX, 1}, R));
  EXPECT_EQ(testing::CountPixels(*s, Rect{0, 0, 16, 1}, R), 16);
  // A rectangle starting at the largest coordinate lies wholly off the surface, and the call still
  // succeeds.
  EXPECT_TRUE(dc.PatBlt(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, kBlackness));
  EXPECT_TRUE(dc.InvertRect(Rect{INT32_MIN, 7, INT32_MAX, 8}));
  // Inverting row 7 turns its white to black in all 16 columns.
  EXPECT_EQ(testing::CountPixels(*s, Rect{0, 7, 16, 8}, K), 16);
  EXPECT_TRUE(dc.Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  auto src = Surface::Create(2, 2, G);
  EXPECT_TRUE(dc.StretchBlt(-5, -5, INT32_MAX, INT32_MAX, *src, 0, 0, 2, 2, kSrcCopy));
  // Stretched from -5 to far past the end, the 2 x 2 green source covers all 128 pixels.
  EXPECT_EQ(testing::CountPixels(*s, Rect{0, 0, 16, 8}, G), 16 * 8);
  EXPECT_TRUE(dc.BitBlt(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, *src, INT32_MAX, 0, kSrcCopy));
  EXPECT_TRUE(dc.TextOut(INT32_MIN, INT32_MAX, "far away"));
  Rect r{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // Centred in a rectangle spanning the whole range, the text is still drawn, and DrawText returns
  // a positive value.
  EXPECT_GT(dc.DrawText("far away", r, kDtCenter | kDtVCenter | kDtSingleLine), 0);
  EXPECT_EQ(r, (Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX})); // not a measuring call
}

} // namespace
} // namespace gdi
