// The title strip and the reservation numbers: their texts, the fit that
// narrows a title instead of cutting it, the outlines painted offscreen and
// checked pixel by pixel, the entries' hit rectangles, and the one-second
// title display a click on a number starts, on the test clock.
#include "display/lyric/lyric_style_table.h"
#include "display/num.h"
#include "display/resources.h"
#include "display/tests/support/frame_fixture.h"
#include "display/title.h"

#include "platform/gdi/surface.h"
#include "platform/sys/codepage.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/snapshot.h"
#include "platform/win/timer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/win/tests/support/child_process.h"

namespace {

using namespace display;
using namespace displaytest;

using Mask = std::vector<bool>;
// Every offscreen surface starts in this colour, so any other pixel counts as ink.
constexpr gdi::Colour kBlack = 0;

// One flag per pixel, true only where the colour equals c exactly; the order is row-major, as
// Offscreen::Pixels returns it.
Mask MaskOf(const std::vector<gdi::Colour>& px, gdi::Colour c) {
  Mask m(px.size());
  for (size_t i = 0; i < px.size(); ++i)
    m[i] = px[i] == c;
  return m;
}

size_t Count(const Mask& m) {
  return static_cast<size_t>(std::count(m.begin(), m.end(), true));
}

// The mask shifted one pixel left, right, up and down, less the mask.
Mask RingOf(const Mask& centre, int32_t width, int32_t height) {
  Mask ring(centre.size());
  const gdi::Point shifts[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (centre[static_cast<size_t>(y) * width + x])
        for (const gdi::Point& s : shifts) {
          const int32_t xx = x + s.x, yy = y + s.y;
          // Edge pixels have no neighbour beyond the picture, so shifts that would leave it are
          // dropped rather than wrapped onto the next row.
          if (xx >= 0 && xx < width && yy >= 0 && yy < height)
            ring[static_cast<size_t>(yy) * width + xx] = true;
        }
  // Taking out the centre leaves only the outline: one inked pixel at (5,5) gives the ring (4,5),
  // (6,5), (5,4), (5,6).
  for (size_t i = 0; i < ring.size(); ++i)
    ring[i] = ring[i] && !centre[i];
  return ring;
}

std::string Latin(const std::string& utf8) {
  // value() assumes the conversion succeeds.
  return sys::FromUtf8(utf8, 949).value();
}

class Styles {
public:
  // The comma operator runs StartSession before the table is built on dir / "config.ini"; dir is
  // declared before table, so it is constructed first.
  Styles() : table((StartSession(), dir / "config.ini")) { table.LoadAndStore(); }
  TempFolder dir;
  LyricStyleTable table;
};

TEST(TitleText, NumberAndTitleOrTheTitle) {
  struct Case {
    int32_t number;
    const char* announced;
    const char* title;
    const char* text;
  } cases[] = {
      {7, "ABC", "Song", "   7 ABC"},
      {0, "ABC", "Song", "Song"},
      {12345, "Long", "", "12345 Long"},
      {-3, "", "Song", "  -3 "},
      {0, "", "", ""},
  };
  // A nonzero number uses the announced text, with the number padded to four places and then a
  // space (7 gives "   7 ABC"). Zero falls back to the title, and five digits pass the four places
  // without being cut.
  for (const Case& c : cases)
    EXPECT_EQ(TitleStripText(c.number, c.announced, c.title), c.text) << c.number;
}

TEST(TitleText, CutsKeepWholeCharacters) {
  CKivo32Frame frame;
  CKivo32Title title(frame);
  const std::string hangul = "\xB0\xA1"; // one double-byte character of code page 949
  struct Case {
    std::string given;
    std::string title;
  } cases[] = {
      {std::string(60, 'a'), std::string(48, 'a')},
      {std::string(47, 'a') + hangul, std::string(47, 'a')},
      {std::string(46, 'a') + hangul + "z", std::string(46, 'a') + hangul},
      {std::string("Song\0rest", 9), "Song"},
  };
  // Titles keep at most 48 bytes. Sixty 'a's are cut to 48. A double-byte character that would
  // straddle byte 48 is dropped whole, one that ends exactly at byte 48 is kept, and an embedded
  // NUL ends the title.
  for (const Case& c : cases) {
    title.SetTitle(c.given);
    EXPECT_EQ(title.Title(), c.title);
  }
  // Announced titles keep at most 99 bytes, with the same whole-character rule at that limit.
  title.SetAnnounced(3, std::string(120, 'b'));
  EXPECT_EQ(title.AnnouncedTitle(), std::string(99, 'b'));
  title.SetAnnounced(3, std::string(98, 'b') + hangul);
  EXPECT_EQ(title.AnnouncedTitle(), std::string(98, 'b'));
}

TEST(TitleFit, NarrowsNeverWidensAndStopsAtOne) {
  // A stand-in font: each of the characters takes the width asked for, or
  // ownWidth for the face's own width.
  struct Case {
    const char* what;
    int32_t width, characters, average, ownWidth;
    int32_t charWidth;
    bool centred;
  } cases[] = {
      {"fits as it is", 400, 20, 10, 10, 0, false},
      {"exactly as wide still narrows", 200, 20, 10, 10, 9, true},
      {"narrowed step by step", 100, 20, 10, 10, 4, true},
      {"no wider than the face's average", 300, 20, 10, 16, 10, true},
      {"a trial below 1 is 1", 10, 40, 10, 10, 1, true},
  };
  // The "narrowed step by step" case: 20 characters at width 10 measure 200, more than 100, so
  // trials shrink until 20 × 4 = 80 fits. "Exactly as wide" shows that a text measuring the full
  // width, 200, does not count as fitting. With an own width of 16 (320 > 300), the start is the
  // average, 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Measured text width is characters times the trial width; a trial of 0 asks for the face's
    // own width.
    const TitleFit fit = FitTitle(c.width, c.characters, c.average, [&](int32_t w) {
      return c.characters * (w == 0 ? c.ownWidth : w);
    });
    EXPECT_EQ(fit.charWidth, c.charWidth);
    EXPECT_EQ(fit.centred, c.centred);
    EXPECT_LE(fit.passes, 60);
  }
  // A text that never fits stops after 60 passes, or at width 1.
  int calls = 0;
  // Each measure returns 5000, more than the 1000 available, so no trial ever fits.
  const TitleFit stuck = FitTitle(1000, 2, 400, [&](int32_t) {
    ++calls;
    return 5000;
  });
  EXPECT_EQ(stuck.passes, 60);
  // There is one more measure than there are passes.
  EXPECT_EQ(calls, 61);
}

TEST(NumText, EntryTexts) {
  struct Case {
    int32_t number;
    const char* text;
  } cases[] = {
      {12, "12  "},         {0, "    "},       {-1, "VX3 "},   {-2, "SB3 "},
      {-3, "MID "},         {-4, "KAR "},      {-5, "SW3 "},   {-6, ""},
      {2147483647, "2147483647"}, {INT32_MIN, ""}, {12345, "12345"},
  };
  // Positive numbers are left-justified in four places ("12  "), and wider ones are kept whole.
  // Zero gives four blanks, -1 to -5 give fixed labels, and any other negative gives empty text.
  for (const Case& c : cases)
    EXPECT_EQ(ReserveEntryText(c.number), c.text) << c.number;
}

// A reservation buffer from numbers and titles, laid out by hand: each
// entry's number (little-endian) at byte 52 x i, its title after it.
ReserveBuffer Reservations(std::initializer_list<std::pair<int32_t, std::string>> entries) {
  ReserveBuffer b{};
  size_t i = 0;
  for (const auto& [number, title] : entries) {
    // The unsigned cast keeps the shifts well defined for negatives: -3 becomes 0xFFFFFFFD, stored
    // low byte first as FD FF FF FF.
    const auto n = static_cast<uint32_t>(number);
    for (int k = 0; k < 4; ++k)
      b[i * 52 + k] = static_cast<uint8_t>(n >> (8 * k));
    // Entries lie 52 bytes apart: a 4-byte number, then up to 48 title bytes. Longer titles are
    // cut, and shorter ones leave zero bytes that end them.
    std::memcpy(b.data() + i * 52 + 4, title.data(), std::min<size_t>(title.size(), 48));
    ++i;
  }
  return b;
}

TEST(NumText, NumbersAndTitlesFromTheBuffer) {
  CKivo32Frame frame;
  CKivo32Num num(frame);
  EXPECT_TRUE(num.IsEmpty());
  // Entry 2's title fills its 48 bytes with no NUL and ends in a lead byte.
  const std::string cut = std::string(47, 'm') + "\xB0";
  // Entry 2 carries -3; its title's trailing lead byte cannot form a character, so only the 47
  // 'm's remain.
  num.SetNumbers(Reservations({{12, "Twelve"}, {0, ""}, {-3, cut}, {0, ""}, {0, ""}}), 949);
  EXPECT_FALSE(num.IsEmpty());
  EXPECT_EQ(num.Numbers(), (std::array<int32_t, 5>{12, 0, -3, 0, 0}));
  // The row joins each entry's text: "12  ", four blanks for 0, "MID " for -3, then blanks.
  EXPECT_EQ(num.RowText(), "12      MID         ");
  EXPECT_EQ(num.EntryTitle(0), "Twelve");
  EXPECT_EQ(num.EntryTitle(2), std::string(47, 'm'));
  num.SetNumbers(Reservations({{0, "x"}, {0, ""}, {0, ""}, {0, ""}, {0, "y"}}), 949);
  // Only numbers count: titles under zero numbers still leave the row empty.
  EXPECT_TRUE(num.IsEmpty());
}

struct Offscreen {
  // dc binds to surface, which is declared before it and so is created first.
  Offscreen(int32_t w, int32_t h) : width(w), height(h), surface(gdi::Surface::Create(w, h, kBlack)),
                                    dc(surface) {}
  std::vector<gdi::Colour> Pixels() const { return surface->CopyPixels(); }
  int32_t width, height;
  std::shared_ptr<gdi::Surface> surface;
  gdi::Dc dc;
};

TEST(TitlePaint, OutlineRingInColour17AroundTheCentreInColour16) {
  Styles s;
  Offscreen o(400, 40);
  TitlePainter painter;
  painter.Paint(o.dc, {0, 0, 400, 40}, "Title Hg", s.table, 949);
  EXPECT_FALSE(painter.Fit().centred); // short: right-aligned, face's own width
  const auto px = o.Pixels();
  const Mask centre = MaskOf(px, s.table.Entry(16));
  const Mask ring = MaskOf(px, s.table.Entry(17));
  ASSERT_GT(Count(centre), 100u);
  // The outline must be exactly the one-pixel, four-neighbour ring around the centre ink, no more
  // and no less.
  EXPECT_EQ(ring, RingOf(centre, o.width, o.height));
  // Any pixel that is neither centre nor ring must stay background; the message gives its x,y.
  for (size_t i = 0; i < px.size(); ++i)
    if (!centre[i] && !ring[i])
      ASSERT_EQ(px[i], kBlack) << i % 400 << "," << i / 400;
  // Right-aligned: the ink ends at the strip's right edge less the inset.
  int32_t right = 0;
  for (int32_t y = 0; y < o.height; ++y)
    for (int32_t x = 0; x < o.width; ++x)
      if (ring[static_cast<size_t>(y) * o.width + x])
        right = std::max(right, x);
  // The ring's rightmost pixel lies within 20 pixels of the 400-wide strip's right edge.
  EXPECT_GE(right, 380);
  EXPECT_LE(right, 399);
}

TEST(TitlePaint, LongTitlesAreSqueezedNotCut) {
  Styles s;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"latin", "The Longest Title Anyone Ever Gave A Karaoke Song"},
      {"korean 48 bytes", Latin("사랑의 노래는 언제나 우리들 있어요 영원히 남아요")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the Korean case checks its byte count: at 48 bytes it is a title of the full kept
    // length, so none of it is cut.
    if (c.what[0] == 'k')
      ASSERT_EQ(c.text.size(), 48u) << c.text.size();
    // The strip at x 100 to 400 of a wider picture: nothing may reach
    // outside it.
    Offscreen o(500, 30);
    const gdi::Rect strip{100, 0, 400, 30};
    TitlePainter painter;
    painter.Paint(o.dc, strip, c.text, s.table, 949);
    const TitleFit& fit = painter.Fit();
    EXPECT_TRUE(fit.centred);
    EXPECT_GT(fit.charWidth, 0);
    // The fitted text must measure narrower than the 300-pixel strip.
    EXPECT_LT(fit.textWidth, strip.Width());
    const auto px = o.Pixels();
    int32_t left = o.width, right = -1;
    size_t inked = 0;
    for (int32_t y = 0; y < o.height; ++y)
      for (int32_t x = 0; x < o.width; ++x)
        if (px[static_cast<size_t>(y) * o.width + x] != kBlack) {
          ++inked;
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_GT(inked, 200u);
    EXPECT_GE(left, strip.left);
    // Ink is kept inside x 100 to 399, so nothing spills into the 100 pixels on either side.
    EXPECT_LT(right, strip.right);
    // The whole text, not a part: it spans most of the strip.
    EXPECT_GT(right - left, strip.Width() * 2 / 3);
    // The same text drawn in the fitted font on a wide picture inks the
    // same number of centre pixels.
    Offscreen wide(2000, 30);
    wide.dc.SelectFont(painter.CurrentFont());
    wide.dc.SetBkMode(gdi::kTransparent);
    wide.dc.SetTextColor(s.table.Entry(16));
    wide.dc.TextOut(10, 1, c.text);
    // Equal counts show that no glyph pixel of the fitted text was clipped inside the strip.
    EXPECT_EQ(Count(MaskOf(wide.Pixels(), s.table.Entry(16))),
              Count(MaskOf(px, s.table.Entry(16))));
  }
}

TEST(NumPaint, EntriesAlternateColourPairsPixelExactAndHitAtTheirEdges) {
  Styles s;
  CKivo32Frame frame;
  CKivo32Num num(frame);
  num.SetNumbers(Reservations({{12, ""}, {0, ""}, {-3, ""}, {7, ""}, {-1, ""}}), 949);
  const int32_t w = 600, h = 40;
  Offscreen o(w, h);
  num.PaintRow(o.dc, {0, 0, w, h}, s.table, 949);
  const auto px = o.Pixels();

  // The expected picture, entry by entry in the font the row was fitted to.
  gdi::LogFont lf = s.table.Font(5);
  // These mirror what PaintRow is expected to use: style font 5, three pixels less than the row's
  // height, and the row's fitted character width.
  lf.height = h - 3;
  lf.width = num.CharWidth();
  const auto font = gdi::Font::Create(lf, 949);
  ASSERT_TRUE(font);
  std::vector<gdi::Colour> expected(px.size(), kBlack);
  const auto& hits = num.HitRects();
  for (int i = 0; i < 5; ++i) {
    // Each entry is drawn alone, in white, at its hit rectangle's left and y 1, so its glyph and
    // ring masks can be taken before recolouring.
    const std::string text = ReserveEntryText(num.Numbers()[i]);
    Offscreen one(w, h);
    one.dc.SelectFont(font);
    one.dc.SetBkMode(gdi::kTransparent);
    one.dc.SetTextColor(gdi::Rgb(255, 255, 255));
    one.dc.TextOut(hits[i].left, 1, text);
    const Mask glyph = MaskOf(one.Pixels(), gdi::Rgb(255, 255, 255));
    const Mask ring = RingOf(glyph, w, h);
    // Even entries (0, 2, 4) take ring 12 and glyph 13, odd ones ring 14 and glyph 15. The glyph
    // is written after the ring, so it wins where an entry's ring meets a neighbour's glyph.
    const bool even = i % 2 == 0;
    for (size_t k = 0; k < expected.size(); ++k) {
      if (ring[k])
        expected[k] = s.table.Entry(even ? 12 : 14);
      if (glyph[k])
        expected[k] = s.table.Entry(even ? 13 : 15);
    }
  }
  // Both colour pairs must really appear, so an almost empty row cannot match the expected
  // picture.
  EXPECT_GT(Count(MaskOf(px, s.table.Entry(13))), 50u);
  EXPECT_GT(Count(MaskOf(px, s.table.Entry(15))), 50u);
  ASSERT_EQ(px, expected);

  // Hit rectangles follow each other from the one-pixel inset.
  EXPECT_EQ(hits[0].left, 1);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(hits[i].IsEmpty());
    if (i > 0)
      EXPECT_EQ(hits[i].left, hits[i - 1].right);
    EXPECT_EQ(num.HitEntry(hits[i].left), i);
    EXPECT_EQ(num.HitEntry(hits[i].right - 1), i);
    // Right edges are exclusive: the pixel at right belongs to the next entry, and past the last
    // entry it hits nothing (-1).
    EXPECT_EQ(num.HitEntry(hits[i].right), i < 4 ? i + 1 : -1);
  }
  // x 0 is the one-pixel inset before entry 0, which starts at 1.
  EXPECT_EQ(num.HitEntry(0), -1);
  // The last column hits entry 4 only if that rectangle reaches it.
  EXPECT_EQ(num.HitEntry(w - 1), hits[4].right > w - 1 ? 4 : -1);
}

TEST(NumPaint, ALongRowIsNarrowedToTheUsableWidth) {
  Styles s;
  CKivo32Frame frame;
  CKivo32Num num(frame);
  // Numbers of 10, 9 and 5 digits make a row too wide for 200 pixels, so the character width must
  // shrink.
  num.SetNumbers(Reservations({{2147483647, ""}, {123456789, ""}, {12345, ""}, {98765, ""},
                               {55555, ""}}),
                 949);
  Offscreen o(200, 40);
  num.PaintRow(o.dc, {0, 0, 200, 40}, s.table, 949);
  EXPECT_GT(num.CharWidth(), 0);
  // The fitted width keeps the last entry's right edge inside the row.
  EXPECT_LE(num.HitRects()[4].right, 200);
}

// The frame in this process on the test clock, with a song's title, five
// reservations and an announced next song.
class TitleDisplayTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Timers run on the manual clock, so the one-second display ends only when Advance moves time
    // on.
    win::InstallTimerClock(&clock);
    StartHost();
    Start();
  }
  void TearDown() override {
    FrameTest::TearDown();
    // The clock is removed only after the frame's teardown, so anything done during that teardown
    // still sees it.
    win::InstallTimerClock(nullptr);
  }
  void Copy(uintptr_t kind, const std::string& bytes) {
    // kind tells the frame how to read the bytes: title, reservation list or next song.
    win::SendCopyData(hwnd, 0, kind, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  void Announce() {
    Copy(kTitleCopy, "Current song");
    const ReserveBuffer list =
        Reservations({{12, "Twelfth song"}, {0, ""}, {-3, "Midi song"}, {0, ""}, {0, ""}});
    Copy(kReserveListCopy, std::string(list.begin(), list.end()));
    // The number 7 is four little-endian bytes, followed by "ABC"; the explicit length 7 keeps the
    // zero bytes that a C string would stop at.
    Copy(kNextSongCopy, std::string("\x07\0\0\0ABC", 7));
    ui::UpdateWindow(hwnd);
    ui::UpdateWindow(frame->Num()->Hwnd());
    // Painting both views and draining the queue fills the texts and hit rectangles before the
    // tests read them.
    win::ProcessPendingMessages();
  }
  void ClickEntry(int entry) {
    const gdi::Rect r = frame->Num()->HitRects()[entry];
    // Clicks the middle of the entry's hit rectangle, at y 3 inside the row.
    win::SendMessage(frame->Num()->Hwnd(), win::WM_LBUTTONDOWN, ui::MK_LBUTTON,
                     ui::MakeLParam((r.left + r.right) / 2, 3));
  }
  CKivo32Title& T() { return *frame->Title(); }

  win::ManualTimerClock clock;
};

TEST_F(TitleDisplayTest, AClickShowsTheEntrysTitleForOneSecond) {
  Announce();
  EXPECT_EQ(T().Text(), "   7 ABC");
  ASSERT_FALSE(frame->Num()->HitRects()[2].IsEmpty());

  struct Case {
    int entry;
    std::string shown;
  } cases[] = {
      {0, "Twelfth song"},
      {2, "Midi song"},
      {1, LoadStringBytes(38, 100)}, // an empty place
  };
  // The empty place shows a resource string; it must be non-empty, or it could not be told apart
  // from no text.
  ASSERT_FALSE(cases[2].shown.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ClickEntry(c.entry);
    EXPECT_TRUE(frame->Num()->Busy());
    EXPECT_EQ(frame->Num()->Selected(), c.entry);
    EXPECT_EQ(T().Text(), c.shown);
    clock.Advance(500);
    // Another entry while a title shows: nothing changes, no new timer.
    ClickEntry(c.entry == 0 ? 4 : 0);
    EXPECT_EQ(T().Text(), c.shown);
    EXPECT_EQ(frame->Num()->Selected(), c.entry);
    // 500 ms plus 499 ms still shows the title; the next millisecond ends it, so the display lasts
    // exactly 1000 ms from the first click, and the second click does not restart it.
    clock.Advance(499);
    EXPECT_EQ(T().Text(), c.shown);
    clock.Advance(1);
    // The strip's own texts back: the announced song, and under it the title.
    EXPECT_FALSE(frame->Num()->Busy());
    EXPECT_EQ(T().Text(), "   7 ABC");
    EXPECT_EQ(T().Title(), "Current song");
    EXPECT_EQ(T().AnnouncedNumber(), 7);
    EXPECT_EQ(T().AnnouncedTitle(), "ABC");
    clock.Advance(2000); // and no second end
    EXPECT_EQ(T().Text(), "   7 ABC");
  }
  // With nothing announced the song's own title comes back.
  T().SetIdle();
  ClickEntry(2);
  EXPECT_EQ(T().Text(), "Midi song");
  clock.Advance(1000);
  EXPECT_EQ(T().Text(), "Current song");
}

TEST_F(TitleDisplayTest, TheStripsPaintedOverTheFrame) {
  Announce();
  const win::Hwnd strip = frame->Title()->Hwnd();
  // Invalidating and updating forces a synchronous paint, which sets the painter's fit that is
  // read below.
  ui::InvalidateRect(strip, nullptr, true);
  ui::UpdateWindow(strip);
  EXPECT_FALSE(frame->Num()->HitRects()[0].IsEmpty());
  EXPECT_GT(frame->Title()->Painter().Fit().textWidth, 0);
}

TEST(FloatRect, StoredPlacesUsedAndWrittenOnlyWhenSound) {
  const gdi::Rect screen{0, 0, 1024, 768};
  struct Case {
    gdi::Rect r;
    bool usable, storable;
  } cases[] = {
      {{100, 50, 400, 90}, true, true},
      {{0, 0, 1024, 768}, true, true},
      {{10, 10, 10, 100}, false, false},      // empty
      {{300, 10, 100, 40}, false, false},     // inverted
      {{5000, 5000, 5300, 5100}, false, false}, // wholly off screen
      {{-100, -50, 50, 50}, true, true},      // partly on screen
      {{900, 10, 1025, 60}, true, false},     // right edge beyond the screen
      {{900, 700, 1000, 769}, true, false},   // bottom edge beyond it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r.left << "," << c.r.top << "," << c.r.right << ","
                                      << c.r.bottom);
    // Usable needs a rectangle that is neither empty nor inverted and touches the screen. Storable
    // also needs its right and bottom within the screen (1024 passes, 1025 does not); a negative
    // left or top is still storable.
    EXPECT_EQ(UsableFloatRect(c.r, screen), c.usable);
    EXPECT_EQ(StorableFloatRect(c.r, screen), c.storable);
  }
}

// A top-level screen window of this process standing for the host's window.
class HostWindow : public ui::ScreenWindow {};

class ViewPlacementTest : public FrameTest {
protected:
  void TearDown() override {
    FrameTest::TearDown();
    // The host window is destroyed after the frame's teardown, so the views are undocked from it
    // first.
    if (hostObject && hostObject->GetHwnd())
      win::DestroyWindow(hostObject->GetHwnd());
  }
  std::vector<Kivo32View*> Views() {
    // Tests index by this order: lyric view, title strip, numbers.
    return {frame->Word(), frame->Title(), frame->Num()};
  }
  gdi::Rect ScreenRectOf(Kivo32View* v) { return ui::GetWindowRect(v->Hwnd()).value(); }
  std::string Key(const char* key) { return Ini("Words", key); }
  win::Hwnd MakeHostWindow(gdi::Rect rect) {
    // The class is registered once per process, and later tests reuse it.
    if (!win::IsClassRegistered("TestTitleHost")) {
      ui::ScreenClass c;
      c.name = "TestTitleHost";
      c.factory = [] { return std::make_unique<HostWindow>(); };
      c.background = gdi::Rgb(0, 0, 80);
      ui::RegisterScreenClass(c);
    }
    hostObject = std::make_unique<HostWindow>();
    win::CreateParams p;
    p.className = "TestTitleHost";
    p.style = win::WS_POPUP | win::WS_VISIBLE;
    p.x = rect.left, p.y = rect.top, p.width = rect.Width(), p.height = rect.Height();
    // The window is bound to hostObject, which the fixture keeps alive until TearDown destroys the
    // window.
    p.object = hostObject.get();
    return win::CreateWindow(p);
  }
  std::unique_ptr<HostWindow> hostObject;
};

TEST_F(ViewPlacementTest, LayoutEditFloatsTheViewsAtTheirPlacesAndLeavingStoresThem) {
  // The title's place is sound; the numbers' is inverted and the lyric
  // view's wholly off screen, so those two open where they are.
  dir.Write("config.ini", "[Words]\nTitle_x=100\nTitle_y=50\nTitle_cx=400\nTitle_cy=90\n"
                          "ResvNum_x=300\nResvNum_y=10\nResvNum_cx=100\nResvNum_cy=40\n"
                          "Lyric_x=5000\nLyric_y=5000\nLyric_cx=5600\nLyric_cy=5200\n");
  CKivo32Frame& f = Start();
  const std::string title = "Layout edit";
  win::SendCopyData(hwnd, 0, kTitleCopy, title.data(), static_cast<uint32_t>(title.size()));
  const ReserveBuffer list = Reservations({{12, ""}, {0, ""}, {-3, ""}, {0, ""}, {0, ""}});
  win::SendCopyData(hwnd, 0, kReserveListCopy, list.data(), static_cast<uint32_t>(list.size()));
  // Kept so the two views whose stored places are unsound can be shown to float where they already
  // were.
  const gdi::Rect wordAt = ScreenRectOf(f.Word()), numAt = ScreenRectOf(f.Num());
  win::SendMessage(hwnd, win::WM_COMMAND, cmd::kLayoutEdit, 0);
  ASSERT_TRUE(f.LayoutEdit());
  for (Kivo32View* v : Views()) {
    EXPECT_TRUE(v->Floating());
    EXPECT_EQ(win::GetParent(v->Hwnd()), 0u);
    EXPECT_NE(win::GetWindowStyle(v->Hwnd()) & ui::WS_THICKFRAME, 0u);
    // Floating means a top-level, resizable window: no parent, a thick frame and no child style.
    EXPECT_EQ(win::GetWindowStyle(v->Hwnd()) & win::WS_CHILD, 0u);
  }
  // The stored _cx/_cy keys act as right and bottom: x 100, y 50, cx 400, cy 90 come back as the
  // rectangle (100,50)-(400,90).
  EXPECT_EQ(ScreenRectOf(f.Title()), (gdi::Rect{100, 50, 400, 90}));
  EXPECT_EQ(ScreenRectOf(f.Num()), numAt);
  EXPECT_EQ(ScreenRectOf(f.Word()), wordAt);

  // A Ctrl-drag moves each floating view with the mouse.
  const gdi::Point moves[] = {{20, 10}, {-15, 25}, {30, -5}};
  std::vector<gdi::Rect> moved;
  int i = 0;
  for (Kivo32View* v : Views()) {
    const gdi::Point by = moves[i++];
    const gdi::Rect before = ScreenRectOf(v);
    const win::Hwnd w = v->Hwnd();
    // Ctrl with the left button starts a drag; moving by (by.x, by.y) from the press point moves
    // the window by the same amount.
    win::SendMessage(w, win::WM_LBUTTONDOWN, ui::MK_LBUTTON | ui::MK_CONTROL, ui::MakeLParam(40, 8));
    win::SendMessage(w, win::WM_MOUSEMOVE, ui::MK_LBUTTON | ui::MK_CONTROL,
                     ui::MakeLParam(40 + by.x, 8 + by.y));
    win::SendMessage(w, win::WM_LBUTTONUP, ui::MK_CONTROL, ui::MakeLParam(40, 8));
    EXPECT_EQ(ScreenRectOf(v), gdi::Offset(before, by.x, by.y)) << i;
    moved.push_back(ScreenRectOf(v));
  }
  EXPECT_FALSE(f.Num()->Busy()); // a Ctrl press on the numbers is no click

  // The picture of the frame with the three views floating over it.
  {
    const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
    std::filesystem::create_directories(folder);
    const gdi::Rect frameAt = ui::GetWindowRect(hwnd).value();
    gdi::Rect all = frameAt;
    for (const gdi::Rect& r : moved)
      all = gdi::Union(all, r);
    // The picture covers the union of the frame and the moved views. Each window is drawn at its
    // offset from that union's corner, and any capture that fails leaves black.
    QImage picture(all.Width(), all.Height(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    std::vector<std::pair<win::Hwnd, gdi::Rect>> windows{{hwnd, frameAt}};
    for (Kivo32View* v : Views())
      windows.emplace_back(v->Hwnd(), ScreenRectOf(v));
    for (const auto& [w, r] : windows) {
      const std::string part = dir / "part.png";
      ui::InvalidateRect(w, nullptr, true);
      ui::UpdateWindow(w);
      if (ui::SaveWindowImage(w, part))
        painter.drawImage(r.left - all.left, r.top - all.top, QImage(QString::fromStdString(part)));
    }
    painter.end();
    const std::string path = folder + "/kivo32-layout-edit.png";
    if (picture.save(QString::fromStdString(path)))
      RecordProperty("picture", path);
  }

  // The numbers moved beyond the screen's right edge keep their old keys.
  const gdi::Rect screen = ui::ScreenRect();
  // The numbers' right edge now lies beyond the screen: the place is usable but not storable, so
  // leaving layout edit keeps the ResvNum keys at 300 and 100.
  ui::MoveWindow(f.Num()->Hwnd(), screen.Width() - 50, 10, 100, 30, true);
  win::SendMessage(hwnd, win::WM_COMMAND, cmd::kLayoutEdit, 0);
  ASSERT_FALSE(f.LayoutEdit());
  for (Kivo32View* v : Views()) {
    EXPECT_FALSE(v->Floating());
    EXPECT_EQ(win::GetParent(v->Hwnd()), hwnd);
  }
  // moved[0] is the lyric view and moved[1] the title, following the order of Views().
  EXPECT_EQ(Key("Title_x"), std::to_string(moved[1].left));
  EXPECT_EQ(Key("Title_y"), std::to_string(moved[1].top));
  EXPECT_EQ(Key("Title_cx"), std::to_string(moved[1].right));
  EXPECT_EQ(Key("Title_cy"), std::to_string(moved[1].bottom));
  EXPECT_EQ(Key("Lyric_x"), std::to_string(moved[0].left));
  EXPECT_EQ(Key("Lyric_cy"), std::to_string(moved[0].bottom));
  EXPECT_EQ(Key("ResvNum_x"), "300");
  EXPECT_EQ(Key("ResvNum_cx"), "100");

  // Floating again, the title opens where it was left.
  win::SendMessage(hwnd, win::WM_COMMAND, cmd::kLayoutEdit, 0);
  EXPECT_EQ(ScreenRectOf(f.Title()), moved[1]);
  // Closing the frame while they float docks them and stores their places.
  ui::MoveWindow(f.Title()->Hwnd(), 200, 60, 300, 40, true);
  Close();
  EXPECT_EQ(Ini("Words", "Title_x"), "200");
  EXPECT_EQ(Ini("Words", "Title_cy"), "100");
}

TEST_F(ViewPlacementTest, AModeTwoRecordPlacesTheViewsInTheHostWindowAndAResetBringsThemBack) {
  CKivo32Frame& f = Start();
  std::vector<gdi::Rect> docked;
  // The docked rectangles are recorded so the reset can be shown to restore them exactly.
  for (Kivo32View* v : Views())
    docked.push_back(v->RectInFrame());
  const win::Hwnd host = MakeHostWindow({100, 80, 700, 560});
  ASSERT_NE(host, 0u);
  DisplayModeRecord d;
  d.mode = 2;
  d.hostWindow = static_cast<uint32_t>(host);
  d.x = 0, d.y = 0, d.width = 600, d.height = 480;
  // Each array is x, y, width, height from the host's origin; with the popup at (100, 80), the
  // lyric view lands at (110, 380)-(690, 500).
  const int32_t lyric[4] = {10, 300, 580, 120}, number[4] = {10, 10, 280, 30},
                title[4] = {300, 10, 290, 30};
  std::copy(std::begin(lyric), std::end(lyric), d.lyric);
  std::copy(std::begin(number), std::end(number), d.number);
  std::copy(std::begin(title), std::end(title), d.title);
  const std::vector<uint8_t> bytes = WriteDisplayModeRecord(d);
  win::SendCopyData(hwnd, 0, kDisplayModeCopy, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(f.PlacedByMode2());
  const int32_t* want[] = {lyric, title, number};
  int i = 0;
  for (Kivo32View* v : Views()) {
    SCOPED_TRACE(i);
    const int32_t* r = want[i++];
    EXPECT_TRUE(v->InHost());
    EXPECT_EQ(win::GetParent(v->Hwnd()), host);
    const uint32_t style = win::GetWindowStyle(v->Hwnd());
    EXPECT_NE(style & win::WS_CHILD, 0u);
    EXPECT_EQ(style & ui::WS_THICKFRAME, 0u);
    // In the host a view has no thick frame and no client or window edge.
    EXPECT_EQ(ui::GetWindowExStyle(v->Hwnd()) & (ui::WS_EX_CLIENTEDGE | ui::WS_EX_WINDOWEDGE), 0u);
    EXPECT_EQ(ui::GetWindowRect(v->Hwnd()),
              (gdi::Rect{100 + r[0], 80 + r[1], 100 + r[0] + r[2], 80 + r[1] + r[3]}));
  }
  // The lyric view paints on black there.
  {
    const std::string part = dir / "word.png";
    ui::InvalidateRect(f.Word()->Hwnd(), nullptr, true);
    ui::UpdateWindow(f.Word()->Hwnd());
    ASSERT_TRUE(ui::SaveWindowImage(f.Word()->Hwnd(), part));
    const QImage word(QString::fromStdString(part));
    ASSERT_FALSE(word.isNull());
    // The corners are sampled one pixel in, on the view's background.
    EXPECT_EQ(word.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(word.pixel(word.width() - 2, word.height() - 2), qRgb(0, 0, 0));
  }
  // The reset must undock all three views back into the frame, at their earlier rectangles.
  win::SendMessage(hwnd, win::WM_USER, kDisplayModeReset, 0);
  EXPECT_FALSE(f.PlacedByMode2());
  i = 0;
  for (Kivo32View* v : Views()) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(v->InHost());
    EXPECT_EQ(win::GetParent(v->Hwnd()), hwnd);
    EXPECT_EQ(v->RectInFrame(), docked[i++]);
  }
}


// A window's picture as this process paints it.
QImage PictureOf(win::Hwnd w, const std::string& path) {
  // Forcing a repaint before the capture makes the saved image current; a failed capture returns a
  // null image.
  ui::InvalidateRect(w, nullptr, true);
  ui::UpdateWindow(w);
  if (!ui::SaveWindowImage(w, path))
    return {};
  return QImage(QString::fromStdString(path));
}

TEST_F(ViewPlacementTest, TheFloatingStripIsAFramedWindowOnTheButtonFaceAndTheDockedOneSeeThrough) {
  CKivo32Frame& f = Start();
  const std::string title = "Strip";
  win::SendCopyData(hwnd, 0, kTitleCopy, title.data(), static_cast<uint32_t>(title.size()));
  const win::Hwnd strip = f.Title()->Hwnd();
  const uint32_t edges = ui::WS_EX_CLIENTEDGE | ui::WS_EX_WINDOWEDGE;
  // Docked, the strip is see-through and has neither edge style.
  EXPECT_EQ(ui::GetWindowExStyle(strip) & (edges | ui::WS_EX_TRANSPARENT), ui::WS_EX_TRANSPARENT);
  const QImage docked = PictureOf(strip, dir / "docked.png");
  ASSERT_FALSE(docked.isNull());
  // 192,192,192 is the face the floating strip must show below; the docked strip must not show it.
  EXPECT_NE(docked.pixel(1, 1), qRgb(192, 192, 192)); // the frame's background

  // A docked strip that changes size repaints nothing of itself.
  ui::ValidateRect(strip, nullptr);
  win::SendMessage(strip, win::WM_SIZE, 0, ui::MakeLParam(300, 30));
  // With the strip validated first, a resize that invalidates nothing leaves no update rectangle.
  EXPECT_FALSE(ui::GetUpdateRect(strip));

  win::SendMessage(hwnd, win::WM_COMMAND, cmd::kLayoutEdit, 0);
  ASSERT_TRUE(f.Title()->Floating());
  EXPECT_EQ(ui::GetWindowExStyle(strip) & (edges | ui::WS_EX_TRANSPARENT), edges);
  EXPECT_NE(win::GetWindowStyle(strip) & ui::WS_THICKFRAME, 0u);
  const QImage floating = PictureOf(strip, dir / "floating.png");
  ASSERT_FALSE(floating.isNull());
  // (2,2) lies inside the added edges, on the button face.
  EXPECT_EQ(floating.pixel(2, 2), qRgb(192, 192, 192));
  // Floating, a new size paints the strip anew.
  ui::ValidateRect(strip, nullptr);
  win::SendMessage(strip, win::WM_SIZE, 0, ui::MakeLParam(300, 30));
  EXPECT_TRUE(ui::GetUpdateRect(strip));

  win::SendMessage(hwnd, win::WM_COMMAND, cmd::kLayoutEdit, 0);
  EXPECT_EQ(ui::GetWindowExStyle(strip) & (edges | ui::WS_EX_TRANSPARENT), ui::WS_EX_TRANSPARENT);
}

// The hot spot in the frame's corner lies over the number view's first
// entry: the frame's picture shows that entry through it, pixel for pixel as
// the number view paints it.
TEST_F(TitleDisplayTest, TheFirstNumberShowsThroughTheHotSpot) {
  Announce();
  const gdi::Rect spot = frame->SysMenu()->RectInFrame();
  const gdi::Rect num = frame->Num()->RectInFrame();
  const gdi::Rect both = gdi::Intersect(spot, num);
  ASSERT_FALSE(both.IsEmpty());
  EXPECT_NE(ui::GetWindowExStyle(frame->SysMenu()->Hwnd()) & ui::WS_EX_TRANSPARENT, 0u);
  const QImage row = PictureOf(frame->Num()->Hwnd(), dir / "row.png");
  const QImage whole = PictureOf(hwnd, dir / "frame.png");
  ASSERT_FALSE(row.isNull());
  ASSERT_FALSE(whole.isNull());
  const gdi::Colour glyph = frame->StyleTable()->Entry(13);
  const QRgb glyphRgb = qRgb(gdi::RedOf(glyph), gdi::GreenOf(glyph), gdi::BlueOf(glyph));
  size_t glyphPixels = 0, differing = 0;
  for (int32_t y = both.top; y < both.bottom; ++y)
    for (int32_t x = both.left; x < both.right; ++x) {
      // The top byte is masked off, so only the RGB values are compared.
      const QRgb shown = whole.pixel(x, y) & 0xffffff;
      // row was captured in the number view's own coordinates, so frame coordinates are shifted by
      // that view's origin.
      differing += shown != (row.pixel(x - num.left, y - num.top) & 0xffffff);
      glyphPixels += shown == (glyphRgb & 0xffffff);
    }
  EXPECT_EQ(differing, 0u);
  // Matching pixels alone could hold over plain background; enough glyph-coloured pixels prove the
  // number itself shows through.
  EXPECT_GT(glyphPixels, 20u) << "the first entry's number under the hot spot";
}

// A mode-2 record naming host, with the views' rectangles in it.
std::vector<uint8_t> ModeTwoRecord(win::Hwnd host) {
  DisplayModeRecord d;
  d.mode = 2;
  d.hostWindow = static_cast<uint32_t>(host);
  // The record carries the same view rectangles as the mode-2 test above.
  d.width = 600, d.height = 480;
  const int32_t lyric[4] = {10, 300, 580, 120}, number[4] = {10, 10, 280, 30},
                title[4] = {300, 10, 290, 30};
  std::copy(std::begin(lyric), std::end(lyric), d.lyric);
  std::copy(std::begin(number), std::end(number), d.number);
  std::copy(std::begin(title), std::end(title), d.title);
  return WriteDisplayModeRecord(d);
}

TEST_F(ViewPlacementTest, InTheHostsWindowTheLyricViewIsItsItem5021AndTheStripNotSeeThrough) {
  CKivo32Frame& f = Start();
  const win::Hwnd host = MakeHostWindow({100, 80, 700, 560});
  ASSERT_NE(host, 0u);
  // Docked, the lyric view has kWordId; in the host it takes kHostLyricItem, and the reset gives
  // the first back.
  EXPECT_EQ(win::GetDlgCtrlId(f.Word()->Hwnd()), kWordId);
  const std::vector<uint8_t> bytes = ModeTwoRecord(host);
  win::SendCopyData(hwnd, 0, kDisplayModeCopy, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(f.Word()->InHost());
  EXPECT_EQ(win::GetDlgCtrlId(f.Word()->Hwnd()), kHostLyricItem);
  // In the host the strip is opaque; back in the frame it is see-through again.
  EXPECT_EQ(ui::GetWindowExStyle(f.Title()->Hwnd()) & ui::WS_EX_TRANSPARENT, 0u);
  win::SendMessage(hwnd, win::WM_USER, kDisplayModeReset, 0);
  EXPECT_EQ(win::GetDlgCtrlId(f.Word()->Hwnd()), kWordId);
  EXPECT_NE(ui::GetWindowExStyle(f.Title()->Hwnd()) & ui::WS_EX_TRANSPARENT, 0u);
}

TEST_F(ViewPlacementTest, AHostWindowOfAnotherProcessTakesTheViewsOverIt) {
  CKivo32Frame& f = Start();
  auto peer = wintest::ChildProcess::Start(wintest::HelperPath("screen_host"), {}, true);
  ASSERT_TRUE(peer);
  // The helper prints its window handle as "hwnd " followed by decimal digits; substr(5) skips
  // that prefix.
  const std::optional<std::string> line = peer->ReadLineStartingWith("hwnd ", 15000);
  ASSERT_TRUE(line);
  const auto host = static_cast<win::Hwnd>(std::stoul(line->substr(5)));
  ASSERT_TRUE(win::IsWindow(host));
  ASSERT_FALSE(ui::IsScreenWindow(host)); // not one of this process
  std::vector<gdi::Rect> docked;
  for (Kivo32View* v : Views())
    docked.push_back(v->RectInFrame());

  const std::vector<uint8_t> bytes = ModeTwoRecord(host);
  win::SendCopyData(hwnd, 0, kDisplayModeCopy, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(f.PlacedByMode2());
  // Each view sits over the host's window at its rectangle, shown.
  const gdi::Rect want[] = {{110, 380, 690, 500}, {400, 90, 690, 120}, {110, 90, 390, 120}};
  int i = 0;
  for (Kivo32View* v : Views()) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(v->InHost());
    EXPECT_EQ(win::GetParent(v->Hwnd()), host);
    EXPECT_EQ(ui::GetWindowRect(v->Hwnd()), want[i++]);
    EXPECT_TRUE(ui::IsWindowVisible(v->Hwnd()));
  }
  win::SendMessage(hwnd, win::WM_USER, kDisplayModeReset, 0);
  i = 0;
  for (Kivo32View* v : Views()) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(v->InHost());
    EXPECT_EQ(win::GetParent(v->Hwnd()), hwnd);
    EXPECT_EQ(v->RectInFrame(), docked[i++]);
  }
  // Closing the helper's stdin lets it finish; it must exit normally with status 0 within 15 s.
  peer->CloseStdin();
  const std::optional<int> status = peer->Wait(15000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

} // namespace
