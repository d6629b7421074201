// "CStaff" made by class name on small songs of its own: what it paints,
// recorded through its canvas (glyph codes and places, lines, tie arcs, the
// clip), and the real music font drawn offscreen: every code inked by the
// font itself, note heads on the staff lines, and the melody of a corpus
// karaoke song kept as a picture.
#include "editor/staff.h"

#include "core/player/musicfont.h"
#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "editor/staff_pitch.h"
#include "editor/tests/support/editor_session.h"
#include "editor/tests/support/song_notes.h"
#include "editor/tests/support/sung_track.h"
#include "editor/tests/support/test_windows.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/window.h"
#include "score/controls/control_base.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using editor::CStaff;
using editor::StaffGlyph;

constexpr gdi::Colour kWhite = gdi::Rgb(255, 255, 255);

using editortest::Note;

// What the staff drew, in order; glyphs drawn after the clip are marked.
class Recorder : public editor::StaffCanvas {
public:
  struct Arc {
    gdi::Rect box;
  };
  void Glyph(uint8_t code, int32_t x, int32_t y) override {
    glyphs.push_back({code, x, y});
    clipped.push_back(clipX.has_value());
  }
  void VLine(int32_t x, int32_t, int32_t, gdi::Colour colour) override {
    lines.push_back({x, colour});
  }
  void TieArc(const gdi::Rect& box) override { arcs.push_back({box}); }
  void ClipRightOf(int32_t x) override { clipX = x; }

  std::vector<StaffGlyph> glyphs;
  std::vector<bool> clipped;
  std::vector<std::pair<int32_t, gdi::Colour>> lines;
  std::vector<Arc> arcs;
  std::optional<int32_t> clipX;

  std::vector<StaffGlyph> Of(uint8_t code) const {
    std::vector<StaffGlyph> out;
    std::copy_if(glyphs.begin(), glyphs.end(), std::back_inserter(out),
                 [code](const StaffGlyph& g) { return g.code == code; });
    return out;
  }
};

class StaffTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession());
    ASSERT_TRUE(core::EnsureMusicFont(VEXO_BIN_DIR)) << "the music font in " << VEXO_BIN_DIR;
  }
  void SetUp() override {
    ASSERT_EQ(Song().NewSong("staff.vx3"), 1); // 4/4
    // A new song keeps the resolution of the song before it.
    Song().ticksPerQuarter = 120;
  }
  void TearDown() override {
    if (hwnd && win::IsWindow(hwnd))
      win::DestroyWindow(hwnd);
    Song().FreeAll();
  }
  static core::CSongData& Song() { return core::TheSong(); }
  void AddNotes(const std::vector<Note>& notes, int16_t track = 1) {
    editortest::AddNotes(Song(), notes, track);
  }
  // Track 0's signature event of kind gets data.
  void SetSignature(uint8_t kind, uint32_t data) { editortest::SetSignature(Song(), kind, data); }
  CStaff* Make(int32_t width, int32_t height) {
    return editortest::MakeControl<CStaff>(editor::kStaffClass, win::WS_VISIBLE, 0, width, height,
                                           &hwnd);
  }
  std::vector<gdi::Colour> Pixels() {
    ui::InvalidateRect(hwnd, nullptr, true);
    ui::UpdateWindow(hwnd);
    auto dc = ui::GetDc(hwnd);
    return dc ? dc->Target()->CopyPixels() : std::vector<gdi::Colour>{};
  }
  win::Hwnd hwnd = 0;
};

TEST_F(StaffTest, UsesTheMusicFontAtTwentyPoints) {
  CStaff* staff = Make(640, 200);
  ASSERT_NE(staff, nullptr);
  EXPECT_TRUE(win::IsClassRegistered("CStaff"));
  ASSERT_TRUE(staff->Font());
  EXPECT_EQ(staff->Font()->FaceUsed(), "Duzuvevi") << "the face drawing, not a stand-in";
  EXPECT_EQ(staff->Font()->Description().height, -27);
  const editor::StaffMetrics m = staff->Metrics();
  EXPECT_EQ(m.h, 27);
  EXPECT_EQ(m.S, 67);
  EXPECT_EQ(m.referenceY, (200 - 27) / 2 - 67 / 5);
}

TEST_F(StaffTest, TheHeadClefKeyAndMeterThroughTheCanvas) {
  struct Case {
    const char* what;
    int key;
    uint32_t meter; // numerator | power << 8
    std::vector<uint8_t> numerator, denominator;
  };
  const Case cases[] = {
      {"C major in 4/4", 0, 4u | 2u << 8, {'4'}, {'4'}},
      {"three sharps in 12/8", 3, 12u | 3u << 8, {'1', '2'}, {'8'}},
      {"seven flats in 3/2", -7, 3u | 1u << 8, {'3'}, {'2'}},
      {"a power past 2^6 is bounded", 0, 5u | 9u << 8, {'5'}, {'6', '4'}},
  };
  CStaff* staff = Make(640, 200);
  ASSERT_NE(staff, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSignature(core::kKindKeySignature, static_cast<uint8_t>(static_cast<int8_t>(c.key)));
    SetSignature(core::kKindTimeSignature, c.meter | 24u << 16 | 8u << 24);
    staff->SetTrackAndTick(1, 0);
    Recorder rec;
    staff->Paint(rec);
    const auto& w = staff->Widths();
    const editor::StaffMetrics m = staff->Metrics();
    // The lines across the width, then the clef at x 5.
    const auto lines = rec.Of('=');
    ASSERT_GT(w['='], 0);
    EXPECT_EQ(lines.size(), static_cast<size_t>((640 + w['='] - 1) / w['=']));
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], (StaffGlyph{'=', static_cast<int32_t>(i) * w['='], m.referenceY}));
    ASSERT_EQ(rec.Of('&').size(), 1u);
    EXPECT_EQ(rec.Of('&')[0], (StaffGlyph{'&', 5, m.referenceY}));
    // The accidentals at their steps, one width apart.
    const editor::StaffKeySignature sig = editor::KeySignatureOf(c.key);
    const auto accidentals = rec.Of(static_cast<uint8_t>(sig.glyph));
    ASSERT_EQ(accidentals.size(), static_cast<size_t>(sig.count));
    int32_t x = 5 + w['&'];
    for (int i = 0; i < sig.count; ++i) {
      EXPECT_EQ(accidentals[i],
                (StaffGlyph{static_cast<uint8_t>(sig.glyph), x, m.StepY(sig.steps[i])}));
      x += w[static_cast<uint8_t>(sig.glyph)];
    }
    // The digits 5 pixels later, numerator over denominator.
    x += 5;
    std::vector<StaffGlyph> digits;
    for (const StaffGlyph& g : rec.glyphs)
      if (g.code >= '0' && g.code <= '9')
        digits.push_back(g);
    std::vector<StaffGlyph> expected;
    int32_t at = x;
    for (uint8_t d : c.denominator) {
      expected.push_back({d, at, m.DenominatorY()});
      at += w[d];
    }
    const int32_t denominatorEnd = at;
    at = x;
    for (uint8_t d : c.numerator) {
      expected.push_back({d, at, m.NumeratorY()});
      at += w[d];
    }
    EXPECT_EQ(digits, expected);
    EXPECT_EQ(staff->NotesStart(), std::max(denominatorEnd, at) + 5);
    EXPECT_EQ(rec.clipX, staff->NotesStart());
  }
}

TEST_F(StaffTest, NotesAtTheirStepsWithLedgersAccidentalsDotsAndTies) {
  // 4/4 at 120 a quarter, 480 a measure, 240 pixels a measure: 2 ticks a pixel.
  AddNotes({{0, 120, 72},     // C5: a quarter at step 7
            {120, 180, 57},   // A3: a dotted quarter at step -2, ledgers at 0 and -2
            {300, 60, 61},    // C#4: an eighth with a sharp
            {360, 240, 84},   // C6 across the bar line: tied, ledgers at 12 and 14
            {720, 240, 64}}); // E4 on the bottom line
  CStaff* staff = Make(960, 200);
  ASSERT_NE(staff, nullptr);
  staff->SetTrackAndTick(1, 0);
  Recorder rec;
  staff->Paint(rec);
  const auto& w = staff->Widths();
  const editor::StaffMetrics m = staff->Metrics();
  const int32_t start = staff->NotesStart();
  auto x = [&](int32_t tick) { return start + tick * 240 / 480; };
  auto has = [&](StaffGlyph g) {
    return std::find(rec.glyphs.begin(), rec.glyphs.end(), g) != rec.glyphs.end();
  };
  EXPECT_TRUE(has({113, x(0), m.StepY(7)}));
  EXPECT_TRUE(has({113, x(120), m.StepY(-2)}));
  EXPECT_TRUE(has({'.', x(120) + w[113], m.StepY(-2)}));
  EXPECT_TRUE(has({'_', x(120), m.StepY(0)}));
  EXPECT_TRUE(has({'_', x(120), m.StepY(-2)}));
  EXPECT_TRUE(has({101, x(300), m.StepY(0)}));
  EXPECT_TRUE(has({'#', x(300) - w['#'], m.StepY(0)}));
  EXPECT_TRUE(has({'_', x(300), m.StepY(0)}));
  EXPECT_TRUE(has({'_', x(360), m.StepY(12)}));
  EXPECT_TRUE(has({'_', x(360), m.StepY(14)}));
  EXPECT_TRUE(has({104, x(720), m.StepY(2)})); // a half note
  // No ledger for the notes on or inside the staff.
  EXPECT_FALSE(has({'_', x(0), m.StepY(7)}));
  EXPECT_FALSE(has({'_', x(720), m.StepY(2)}));
  // C6 from 360 to 600: a quarter to the bar line, tied to a quarter after it.
  EXPECT_TRUE(has({113, x(360), m.StepY(14)}));
  EXPECT_TRUE(has({113, x(480), m.StepY(14)}));
  ASSERT_EQ(rec.arcs.size(), 1u);
  const gdi::Rect arc = rec.arcs[0].box;
  EXPECT_EQ(arc.left, x(360) + w[113] / 2);
  EXPECT_EQ(arc.right, x(480) + w[113] / 2);
  // Its ends just below the heads (half a space high, on the baseline).
  EXPECT_GT((arc.top + arc.bottom) / 2, m.StepY(14) + staff->Font()->Metrics().ascent + m.h / 8);
  // The rest from 600 to 720 (a quarter), the bar line at 480.
  EXPECT_TRUE(has({206, x(600), m.RestY()}));
  EXPECT_NE(
      std::find(rec.lines.begin(), rec.lines.end(), std::make_pair(x(480), editor::kStaffInk)),
      rec.lines.end());
  // Every note value is drawn after the clip.
  for (size_t i = 0; i < rec.glyphs.size(); ++i) {
    if (rec.glyphs[i].x >= start && rec.glyphs[i].code != '=') {
      EXPECT_TRUE(rec.clipped[i]) << int{rec.glyphs[i].code} << " at " << rec.glyphs[i].x;
    }
  }
  // The grid: a line of its own colour at every item.
  EXPECT_EQ(std::count_if(rec.lines.begin(), rec.lines.end(),
                          [](auto& l) { return l.second == editor::kStaffGridColour; }),
            0);
  staff->SetGrid(1);
  Recorder grid;
  staff->Paint(grid);
  EXPECT_EQ(std::count_if(grid.lines.begin(), grid.lines.end(),
                          [](auto& l) { return l.second == editor::kStaffGridColour; }),
            staff->LastItem() - staff->FirstItem() + 1);
}

TEST_F(StaffTest, NothingIsDrawnLeftOfTheNotesStart) {
  // A sharp note just after the start tick: its sharp would reach left of
  // the notes start; the pixels there are the head's alone.
  CStaff* staff = Make(640, 200);
  ASSERT_NE(staff, nullptr);
  staff->SetTrackAndTick(1, 0);
  const std::vector<gdi::Colour> empty = Pixels();
  AddNotes({{2, 478, 61}, {480, 480, 49}});
  staff->SetTrackAndTick(1, 0);
  const std::vector<gdi::Colour> full = Pixels();
  ASSERT_EQ(empty.size(), full.size());
  const int32_t start = staff->NotesStart();
  int changedRight = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      const size_t i = static_cast<size_t>(y) * 640 + x;
      if (x < start)
        ASSERT_EQ(empty[i], full[i]) << x << "," << y;
      else
        changedRight += empty[i] != full[i];
    }
  EXPECT_GT(changedRight, 50);
}

TEST_F(StaffTest, TrackClampedAndTheNotesStartFollowsTheKey) {
  CStaff* staff = Make(640, 200);
  ASSERT_NE(staff, nullptr);
  staff->SetTrackAndTick(40, 0);
  EXPECT_EQ(staff->Track(), 1);
  staff->SetTrackAndTick(-5, -1);
  EXPECT_EQ(staff->Track(), 0);
  staff->SetTrackAndTick(static_cast<short>(65535), -1);
  EXPECT_EQ(staff->Track(), Song().melodyTrack);
  const int32_t plain = staff->NotesStart();
  SetSignature(core::kKindKeySignature, static_cast<uint8_t>(int8_t{-9})); // clamped to 7 flats
  EXPECT_EQ(staff->Key(), -7);
  EXPECT_EQ(staff->NotesStart(), plain + 7 * staff->Widths()['b']) << "without a paint";
}

TEST_F(StaffTest, EndTickVisibleRangeAndThePlayMark) {
  AddNotes({{0, 480, 67}, {480, 480, 69}, {960, 480, 71}, {1440, 480, 72}});
  CStaff* staff = Make(480, 200);
  ASSERT_NE(staff, nullptr);
  staff->SetTrackAndTick(1, 0);
  EXPECT_EQ(staff->GetEndTick(), 480 * 480 / 240);
  staff->SetStartTick(960);
  EXPECT_EQ(staff->GetStartTick(), 960);
  // The one before the first that ends at or after the start (480 to 960).
  EXPECT_EQ(staff->Layout()[staff->FirstItem()].tick, 0u);
  staff->SetMeasureLen(120);
  EXPECT_EQ(staff->GetMeasureLen(), 120);
  EXPECT_EQ(staff->GetEndTick(), 960 + 480 * 480 / 120);
  const std::vector<gdi::Colour> before = Pixels();
  staff->DrawPPosMark(1200);
  EXPECT_TRUE(staff->PlayMarkShown());
  EXPECT_EQ(staff->PlayMarkX(), staff->NotesStart() + (1200 - 960) * 120 / 480);
  staff->DrawPPosMark(-1);
  EXPECT_FALSE(staff->PlayMarkShown());
  auto dc = ui::GetDc(hwnd);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->Target()->CopyPixels(), before) << "drawn twice, the mark is gone";
  // A mark left of the notes start is not drawn.
  staff->DrawPPosMark(0);
  EXPECT_FALSE(staff->PlayMarkShown());
}

TEST_F(StaffTest, ScrollingMatchesARepaint) {
  AddNotes({{0, 240, 67}, {240, 120, 69}, {360, 600, 71}, {960, 240, 72}, {1200, 480, 74}});
  CStaff* staff = Make(640, 200);
  ASSERT_NE(staff, nullptr);
  staff->SetTrackAndTick(1, 0);
  Pixels();
  for (long ticks : {100L, 100L, -100L, 480L, -10000L}) {
    SCOPED_TRACE(ticks);
    staff->ScrollTicks(ticks);
    auto dc = ui::GetDc(hwnd);
    ASSERT_TRUE(dc);
    const std::vector<gdi::Colour> scrolled = dc->Target()->CopyPixels();
    const std::vector<gdi::Colour> repainted = Pixels();
    int shown = 0;
    for (size_t i = 0; i < scrolled.size() && shown < 10; ++i)
      if (scrolled[i] != repainted[i]) {
        ADD_FAILURE() << "at " << i % 640 << "," << i / 640 << ": " << std::hex << scrolled[i]
                      << " scrolled, " << repainted[i] << " repainted";
        ++shown;
      }
  }
  EXPECT_EQ(staff->GetStartTick(), 0);
}

// The font itself: ink for every code the staff draws, from the face named.
TEST_F(StaffTest, EveryCodeOfTheMusicFontDrawsInk) {
  CStaff* staff = Make(100, 100);
  ASSERT_NE(staff, nullptr);
  ASSERT_EQ(staff->Font()->FaceUsed(), "Duzuvevi");
  std::vector<uint8_t> codes = {'#', '&', '.', '=', '_', 'b', 'n', 114, 218, 101,
                                113, 104, 119, 168, 197, 228, 206, 238, 183};
  for (uint8_t d = '0'; d <= '9'; ++d)
    codes.push_back(d);
  for (uint8_t code : codes) {
    SCOPED_TRACE(int{code});
    auto bitmap = gdi::CreateBitmap(120, 160, kWhite);
    gdi::Dc dc = gdi::Dc::CreateMemory();
    dc.SelectBitmap(bitmap);
    dc.FillRect(gdi::Rect{0, 0, 120, 160}, kWhite);
    dc.SelectFont(staff->Font());
    dc.SetBkMode(gdi::kTransparent);
    const char byte = static_cast<char>(code);
    ASSERT_TRUE(dc.TextOut(40, 40, std::string_view(&byte, 1)));
    int ink = 0;
    for (int32_t y = 0; y < 160; ++y)
      for (int32_t x = 0; x < 120; ++x)
        ink += dc.GetPixel(x, y) != kWhite;
    EXPECT_GT(ink, 3);
    EXPECT_GT(staff->Widths()[code], 0);
  }
}

// Rows of a memory bitmap holding ink in columns [x0, x1).
std::vector<int32_t> InkRows(const gdi::Dc& dc, int32_t x0, int32_t x1, int32_t height) {
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = x0; x < x1; ++x)
      if (dc.GetPixel(x, y) != kWhite) {
        rows.push_back(y);
        break;
      }
  return rows;
}

TEST_F(StaffTest, NoteHeadsSitOnTheStaffLines) {
  CStaff* staff = Make(300, 200);
  ASSERT_NE(staff, nullptr);
  const editor::StaffMetrics m = staff->Metrics();
  auto draw = [&](uint8_t code, int32_t y) {
    gdi::Dc dc = gdi::Dc::CreateMemory();
    dc.SelectBitmap(gdi::CreateBitmap(300, 200, kWhite));
    dc.FillRect(gdi::Rect{0, 0, 300, 200}, kWhite);
    dc.SelectFont(staff->Font());
    dc.SetBkMode(gdi::kTransparent);
    const char byte = static_cast<char>(code);
    dc.TextOut(100, y, std::string_view(&byte, 1));
    return dc;
  };
  // The staff's five lines: runs of ink rows in one column.
  const gdi::Dc lines = draw('=', m.referenceY);
  const std::vector<int32_t> rows = InkRows(lines, 110, 111, 200);
  std::vector<double> centres;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
      ++j;
    centres.push_back((rows[i] + rows[j]) / 2.0);
    i = j + 1;
  }
  ASSERT_EQ(centres.size(), 5u);
  struct Case {
    int step;
    double line;
  };
  for (const Case& c : {Case{2, centres[4]}, Case{10, centres[0]}, Case{6, centres[2]}}) {
    SCOPED_TRACE(c.step);
    // The head's rows left of its stem.
    const gdi::Dc head = draw(113, m.StepY(c.step));
    const std::vector<int32_t> ink = InkRows(head, 100, 100 + staff->Widths()[113] / 2, 200);
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR((ink.front() + ink.back()) / 2.0, c.line, 1.0);
  }
}

// Two runs of the font script give the same bytes, and the build's font is
// one of them.
TEST(MusicFontFile, TwoBuildsAreByteIdentical) {
  const std::string python = "/usr/bin/python3";
  if (std::system((python + " -c 'import fontforge' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "FontForge's Python module is missing (python3-fontforge)";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("staff-font-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto run = [&](const std::string& name) {
    const std::string cmd = python + " " VEXO_SOURCE_DIR "/scripts/make-music-font " +
                            (dir / name).string() + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  };
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(run("a.ttf"));
  ASSERT_TRUE(run("b.ttf"));
  const std::string a = bytes(dir / "a.ttf");
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, bytes(dir / "b.ttf"));
  EXPECT_EQ(a, bytes(std::filesystem::path(VEXO_BIN_DIR) / "DUZUVEVI.TTF"));
  std::filesystem::remove_all(dir);
}

// The melody of a corpus karaoke song on a 960 x 200 staff, kept as an
// artefact of the test run.
TEST_F(StaffTest, DrawsTheMelodyOfAKaraokeSong) {
  const std::string corpus = VEXO_CORPUS_DIR "/midi/hey-jude.kar";
  if (!std::filesystem::exists(corpus))
    GTEST_SKIP() << corpus << " is missing";
  ASSERT_GT(Song().LoadByExtension(corpus), 0);
  CStaff* staff = Make(960, 200);
  ASSERT_NE(staff, nullptr);
  const int track = editortest::SungTrack(Song());
  const auto& events = Song().tracks[track].events;
  const auto first = std::find_if(events.begin(), events.end(),
                                  [](const core::SongEvent& e) { return e.IsSoundingNoteOn(); });
  ASSERT_NE(first, events.end());
  staff->SetTrackAndTick(static_cast<short>(track), first->tick);
  staff->SetGrid(1);
  EXPECT_EQ(staff->Layout().CountedItems(), staff->Layout().FilledItems());
  const std::vector<gdi::Colour> image = Pixels();
  ASSERT_EQ(image.size(), 960u * 200u);
  QImage out(960, 200, QImage::Format_RGB32);
  int64_t ink = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 960; ++x) {
      const gdi::Colour c = image[static_cast<size_t>(y) * 960 + x];
      ink += x > staff->NotesStart() && c == editor::kStaffInk;
      out.setPixel(x, y, qRgb(gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c)));
    }
  EXPECT_GT(ink, 2000) << "staff lines and a melody's worth of notes";
  EXPECT_TRUE(editortest::SaveArtefact(out, "staff-melody.png"));
}

} // namespace
