// "CPianoRoll" made by class name on a small song of its own: the layout's
// formulas against the pixels it paints, the play mark, scrolling, the zoom's
// end tick, and the keyboard's preview on a recording MIDI output.
#include "editor/piano_roll.h"

#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "editor/tests/support/editor_session.h"
#include "editor/tests/support/song_notes.h"
#include "editor/tests/support/sung_track.h"
#include "editor/tests/support/test_windows.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/timer.h"
#include "platform/win/window.h"
#include "score/controls/control_base.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

namespace {

using editor::CPRoll;

constexpr gdi::Colour kWhite = gdi::Rgb(255, 255, 255);
constexpr gdi::Colour kBlack = gdi::Rgb(0, 0, 0);
constexpr gdi::Colour kGreen = gdi::Rgb(0, 128, 0);
constexpr gdi::Colour kGrey = gdi::Rgb(192, 192, 192);

using editortest::Note;

// Messages the recording output received.
std::vector<uint32_t> gSent;
int gOpened = 0;
uint8_t gDeviceOpen = 0;
void Record(uint32_t message) {
  gSent.push_back(message);
}
uint8_t DeviceOpened() {
  return gDeviceOpen;
}
uint8_t OpenClose(uint8_t open) {
  ++gOpened;
  gDeviceOpen = open;
  return 1;
}

class PianoRollTest : public testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession()); }
  void SetUp() override {
    auto& link = core::TheApp().linkTable;
    saved = link;
    link.SendMessage = &Record;
    link.CheckMidDevOpened = &DeviceOpened;
    link.OpenCloseMidDev = &OpenClose;
    gSent.clear();
    gOpened = 0;
    gDeviceOpen = 0;
    ASSERT_EQ(Song().NewSong("roll.vx3"), 1); // 4/4, 120 ticks a quarter
  }
  void TearDown() override {
    if (hwnd && win::IsWindow(hwnd))
      win::DestroyWindow(hwnd);
    core::TheApp().linkTable = saved;
    Song().FreeAll();
  }
  static core::CSongData& Song() { return core::TheSong(); }
  void AddNotes(const std::vector<Note>& notes, int16_t track = 1) {
    editortest::AddNotes(Song(), notes, track);
  }
  CPRoll* Make(int32_t width, int32_t height) {
    return editortest::MakeControl<CPRoll>(editor::kPianoRollClass, win::WS_VISIBLE, 0, width,
                                           height, &hwnd);
  }
  std::vector<gdi::Colour> Pixels() {
    ui::UpdateWindow(hwnd);
    auto dc = ui::GetDc(hwnd);
    return dc ? dc->Target()->CopyPixels() : std::vector<gdi::Colour>{};
  }
  std::vector<gdi::Colour> Repainted() {
    ui::InvalidateRect(hwnd, nullptr, true);
    return Pixels();
  }
  gdi::Colour At(const std::vector<gdi::Colour>& image, int32_t width, int32_t x, int32_t y) {
    return image[static_cast<size_t>(y) * width + x];
  }
  win::Hwnd hwnd = 0;
  wendra::MplayTable saved;
};

TEST_F(PianoRollTest, CentresTheRowsAndMeasuresItsEndTick) {
  CPRoll* roll = Make(440, 512);
  ASSERT_NE(roll, nullptr);
  EXPECT_TRUE(win::IsClassRegistered("CPianoRoll"));
  roll->InitPRoll(-1);
  EXPECT_EQ(roll->VisibleRows(), 64);
  EXPECT_EQ(roll->TopNote(), 95);
  roll->InitPRoll(60);
  EXPECT_EQ(roll->TopNote(), 60);
  roll->InitPRoll(300);
  EXPECT_EQ(roll->TopNote(), 127);
  // 400 pixels right of the keyboard, 480 ticks a measure.
  const struct {
    short pixels;
    long start, end;
  } cases[] = {{240, 0, 800}, {8, 0, 24000}, {960, 0, 200}, {960, 1000, 1200}, {100, 30, 1950}};
  for (const auto& c : cases) {
    roll->SetMeasureLen(c.pixels);
    roll->SetStartTick(c.start);
    EXPECT_EQ(roll->GetMeasureLen(), c.pixels);
    EXPECT_EQ(roll->GetStartTick(), c.start);
    EXPECT_EQ(roll->GetEndTick(), c.end) << c.pixels << " " << c.start;
  }
  // A window higher than all 128 rows keeps the top note at 127.
  win::DestroyWindow(hwnd);
  roll = Make(200, 1200);
  ASSERT_NE(roll, nullptr);
  roll->InitPRoll(-1);
  EXPECT_EQ(roll->TopNote(), 127);
  // Track 65535 is the melody track; tick -1 keeps the start.
  roll->SetTrackAndTick(0, 500);
  roll->SetTrackAndTick(static_cast<short>(65535), -1);
  EXPECT_EQ(roll->Track(), Song().melodyTrack);
  EXPECT_EQ(roll->GetStartTick(), 500);
}

TEST_F(PianoRollTest, PaintsBarsGridKeyboardAndDotWhereTheFormulasPutThem) {
  // Keys and times: a measure (480 ticks) is 240 pixels, 8 pixels a row.
  const std::vector<Note> notes = {
      {0, 480, 60},    // from the keyboard's edge on
      {600, 0, 62},    // no length
      {960, 240, 95},  // the top row
      {100, 200, 96},  // above the top row: not drawn
      {500, 120, 64},  // an ordinary bar
      {1300, 400, 50}, // past the right edge
  };
  AddNotes(notes);
  CPRoll* roll = Make(640, 512);
  ASSERT_NE(roll, nullptr);
  roll->InitPRoll(-1);
  roll->SetTrackAndTick(1, 0);
  ASSERT_EQ(roll->TopNote(), 95);
  const auto image = Pixels();
  ASSERT_EQ(image.size(), 640u * 512u);
  auto px = [&](int32_t x, int32_t y) { return At(image, 640, x, y); };

  int64_t expectedGreen = 0;
  for (const Note& n : notes) {
    if (n.key > 95)
      continue;
    const int32_t xs = static_cast<int32_t>(roll->XOfTick(n.tick));
    const int32_t xe = static_cast<int32_t>(roll->XOfTick(n.tick + n.duration));
    EXPECT_EQ(xs, 40 + n.tick * 240 / 480);
    const int32_t y = roll->YOfNote(n.key);
    EXPECT_EQ(y, (95 - n.key) * 8);
    const int32_t left = std::max(xs, 41), right = std::max(std::min(xe, 640), left + 1);
    const int32_t mid = y + 4;
    if (xs >= 640)
      continue;
    if (xs >= 41)
      EXPECT_EQ(px(left, mid), kBlack) << n.tick;
    else
      EXPECT_EQ(px(left, mid), kGreen) << n.tick;
    if (right - left > 2) {
      EXPECT_EQ(px(left + 1, mid), kGreen) << n.tick;
      EXPECT_EQ(px(right - 2, mid), kGreen) << n.tick;
      EXPECT_EQ(px(right - 1, mid), kBlack) << n.tick;
    }
    EXPECT_NE(px(right, mid), kGreen) << n.tick;
    EXPECT_NE(px(left - 1, mid), kGreen) << n.tick;
    EXPECT_NE(px(left, y), kGreen) << "the row's own line stays" << n.tick;
    const int32_t greenWide = right - left - (xs >= 41 ? 1 : 0) - (right - left > 1 ? 1 : 0);
    expectedGreen += int64_t{std::max(greenWide, 0)} * 7;
  }
  // The note of no length is one black pixel wide.
  const int32_t x62 = 40 + 600 / 2, y62 = roll->YOfNote(62) + 4;
  EXPECT_EQ(px(x62, y62), kBlack);
  EXPECT_EQ(px(x62 + 1, y62), kWhite);
  EXPECT_EQ(px(x62 - 1, y62), kWhite);
  // No green beyond the bars (none above the top note, none past the edge).
  int64_t green = 0;
  for (gdi::Colour c : image)
    green += c == kGreen;
  EXPECT_EQ(green, expectedGreen);

  // Grey row lines, none above a C (72: its top at y 184); measure lines at
  // 280 and 520; the frame; the keyboard's black keys and the dot on 60.
  EXPECT_EQ(px(400, roll->YOfNote(71)), kGrey);
  EXPECT_EQ(px(400, roll->YOfNote(72)), kWhite);
  EXPECT_EQ(px(400, roll->YOfNote(60)), kWhite);
  EXPECT_EQ(px(280, 20), kGrey);
  EXPECT_EQ(px(520, 20), kGrey);
  EXPECT_EQ(px(300, 20), kWhite);
  EXPECT_EQ(px(200, 0), kBlack);
  EXPECT_EQ(px(200, 511), kBlack);
  EXPECT_EQ(px(40, 300), kBlack);
  const int32_t y61 = roll->YOfNote(61) + 4, y60 = roll->YOfNote(60) + 4;
  EXPECT_EQ(px(5, y61), kBlack);
  EXPECT_EQ(px(30, y61 - 2), kWhite);
  EXPECT_EQ(px(5, y60), kWhite);
  EXPECT_EQ(px(35, y60), kBlack) << "the dot on note 60";
  EXPECT_EQ(px(35, roll->YOfNote(72) + 4), kWhite) << "no dot on another C";
}

TEST_F(PianoRollTest, PlayMarkTwiceLeavesTheImageAndScrollingMatchesARepaint) {
  AddNotes({{0, 480, 60}, {300, 0, 62}, {700, 240, 70}, {1400, 960, 64}, {3000, 10, 66}});
  CPRoll* roll = Make(640, 300);
  ASSERT_NE(roll, nullptr);
  roll->InitPRoll(-1);
  roll->SetTrackAndTick(1, 0);
  const auto before = Pixels();
  roll->DrawPPosMark(500);
  const auto marked = Pixels();
  EXPECT_NE(marked, before);
  const int32_t x = roll->PlayMarkX();
  EXPECT_EQ(x, 40 + 250);
  EXPECT_NE(At(marked, 640, x, 100), At(before, 640, x, 100));
  roll->DrawPPosMark(-1);
  EXPECT_EQ(Pixels(), before);
  roll->DrawPPosMark(500);
  roll->DrawPPosMark(500);
  EXPECT_EQ(Pixels(), before);
  // A mark over the keyboard is not drawn.
  roll->SetStartTick(600);
  const auto later = Repainted();
  roll->DrawPPosMark(500);
  EXPECT_EQ(Pixels(), later);
  roll->SetStartTick(0);

  // Scrolls by ticks (whole pixels at 2 ticks a pixel) with the mark shown.
  roll->DrawPPosMark(800);
  long expected = 0;
  for (long step : {100L, 460L, 40L, -200L, 2000L, -1000L}) {
    roll->ScrollTicks(step);
    expected += step;
    EXPECT_EQ(roll->GetStartTick(), expected);
    const auto scrolled = Pixels();
    EXPECT_EQ(scrolled, Repainted()) << "after " << step;
  }
  // Rows up and down move the pixels as a repaint draws them.
  roll->ScrollTicks(-expected);
  const int top = roll->TopNote();
  for (int i = 0; i < 3; ++i) {
    roll->ScrollRowUp();
    EXPECT_EQ(Pixels(), Repainted()) << "up " << i;
  }
  EXPECT_EQ(roll->TopNote(), top + 3);
  roll->ScrollRowDown();
  EXPECT_EQ(Pixels(), Repainted());
  EXPECT_EQ(roll->TopNote(), top + 2);
  // Bounded by 0 and the song's last tick.
  roll->ScrollTicks(-100000);
  EXPECT_EQ(roll->GetStartTick(), 0);
  roll->ScrollTicks(100000);
  EXPECT_EQ(roll->GetStartTick(), Song().endTick);
}

TEST_F(PianoRollTest, FarTicksAndAnEmptyMeterDrawInRange) {
  // 3,000,000 ticks on at 960 pixels a measure: a note from tick 0 would
  // pass 32 bits on its way to the x formula.
  AddNotes({{0, 10, 60}, {3000000, 240, 60}});
  CPRoll* roll = Make(640, 512);
  ASSERT_NE(roll, nullptr);
  roll->InitPRoll(-1);
  roll->SetTrackAndTick(1, 3000000);
  roll->SetMeasureLen(960);
  const auto image = Pixels();
  const int32_t y = roll->YOfNote(60) + 4;
  EXPECT_EQ(At(image, 640, 42, y), kGreen);
  EXPECT_EQ(At(image, 640, 40 + 480 - 1, y), kBlack);
  int64_t green = 0;
  for (gdi::Colour c : image)
    green += c == kGreen;
  EXPECT_EQ(green, (519 - 41) * 7);
  // A song whose measure is empty still gives a finite end tick.
  Song().ticksPerQuarter = 0;
  EXPECT_GT(roll->MeasureTicks(), 0);
  EXPECT_GE(roll->GetEndTick(), roll->GetStartTick());
  EXPECT_EQ(Repainted().size(), 640u * 512u);
}

} // namespace

namespace {

constexpr uint32_t On(uint32_t channel, uint32_t note) {
  return 0x90u | channel | note << 8 | 127u << 16;
}
constexpr uint32_t Off(uint32_t channel, uint32_t note) {
  return 0x80u | channel | note << 8;
}

class PianoRollPreviewTest : public PianoRollTest {
protected:
  void SetUp() override {
    PianoRollTest::SetUp();
    win::InstallTimerClock(&clock);
    AddNotes({{0, 480, 60}});
    Song().tracks[1].summary.channel = 3;
    Song().tracks[1].summary.program = 20;
    roll = Make(200, 512);
    ASSERT_NE(roll, nullptr);
    roll->InitPRoll(-1);
    roll->SetTrackAndTick(1, 0);
    ASSERT_EQ(roll->TopNote(), 95);
  }
  void TearDown() override {
    PianoRollTest::TearDown();
    win::InstallTimerClock(nullptr);
  }
  void Mouse(uint32_t message, int32_t x, int32_t y) {
    win::SendMessage(hwnd, message, message == win::WM_LBUTTONUP ? 0 : ui::MK_LBUTTON,
                     ui::MakeLParam(x, y));
  }
  int32_t RowOf(int note) { return roll->YOfNote(note) + 3; }
  win::ManualTimerClock clock;
  CPRoll* roll = nullptr;
};

TEST_F(PianoRollPreviewTest, APressSoundsTheKeyAMoveChangesItAndTheReleaseEndsIt) {
  Mouse(win::WM_LBUTTONDOWN, 10, RowOf(60));
  EXPECT_EQ(gOpened, 1) << "the closed output is opened";
  EXPECT_EQ(gSent, (std::vector<uint32_t>{0xC3u | 20u << 8, On(3, 60)}));
  EXPECT_EQ(ui::GetCapture(), hwnd);
  EXPECT_EQ(roll->SoundingNote(), 60);
  gSent.clear();
  Mouse(win::WM_MOUSEMOVE, 12, RowOf(62));
  Mouse(win::WM_MOUSEMOVE, 30, RowOf(62) + 1);
  EXPECT_EQ(gSent, (std::vector<uint32_t>{Off(3, 60), On(3, 62)}));
  gSent.clear();
  Mouse(win::WM_LBUTTONUP, 30, RowOf(62));
  EXPECT_EQ(gSent, (std::vector<uint32_t>{Off(3, 62)}));
  EXPECT_EQ(roll->SoundingNote(), editor::kNoNote);
  EXPECT_NE(ui::GetCapture(), hwnd);
  gSent.clear();
  clock.Advance(500);
  EXPECT_TRUE(gSent.empty()) << "the timer is gone";
  EXPECT_EQ(roll->TopNote(), 95);

  // An open output is left as it is; a track without a program plays 0.
  Song().tracks[1].summary.program = 255;
  Mouse(win::WM_LBUTTONDOWN, 40, RowOf(50));
  EXPECT_EQ(gOpened, 1);
  EXPECT_EQ(gSent, (std::vector<uint32_t>{0xC3u, On(3, 50)}));
  Mouse(win::WM_LBUTTONUP, 40, RowOf(50));

  // Right of the keyboard, or without a song, nothing sounds.
  gSent.clear();
  Mouse(win::WM_LBUTTONDOWN, 41, RowOf(50));
  Mouse(win::WM_LBUTTONUP, 41, RowOf(50));
  roll->SetTrackAndTick(7, -1);
  Mouse(win::WM_LBUTTONDOWN, 10, RowOf(50));
  Mouse(win::WM_LBUTTONUP, 10, RowOf(50));
  EXPECT_TRUE(gSent.empty());
}

TEST_F(PianoRollPreviewTest, HeldAboveOrBelowTheRowsItScrollsARowEveryTickWithinTheNotes) {
  Mouse(win::WM_LBUTTONDOWN, 10, RowOf(60));
  Mouse(win::WM_MOUSEMOVE, 10, -20);
  clock.Advance(50);
  EXPECT_EQ(roll->TopNote(), 96);
  clock.Advance(450);
  EXPECT_EQ(roll->TopNote(), 105);
  clock.Advance(2000);
  EXPECT_EQ(roll->TopNote(), 127);
  EXPECT_EQ(roll->SoundingNote(), 127);
  Mouse(win::WM_MOUSEMOVE, 10, 700);
  clock.Advance(100);
  EXPECT_EQ(roll->TopNote(), 125);
  Mouse(win::WM_LBUTTONUP, 10, 700);
  for (uint32_t m : gSent) {
    EXPECT_LT((m >> 8) & 0xFF, 128u) << std::hex << m;
    EXPECT_LT((m >> 16) & 0xFF, 128u) << std::hex << m;
  }
  EXPECT_EQ(gSent.back() & 0xF0u, 0x80u);
  // Down to note 0 and no further, never a negative key.
  roll->InitPRoll(2);
  gSent.clear();
  Mouse(win::WM_LBUTTONDOWN, 10, 505);
  Mouse(win::WM_MOUSEMOVE, 10, 900);
  clock.Advance(1000);
  EXPECT_EQ(roll->TopNote(), 0);
  EXPECT_EQ(roll->SoundingNote(), 0);
  Mouse(win::WM_LBUTTONUP, 10, 900);
  for (uint32_t m : gSent)
    EXPECT_LT((m >> 8) & 0xFF, 128u) << std::hex << m;
}

TEST_F(PianoRollPreviewTest, LosingTheMouseTheFocusOrTheWindowLeavesNoNoteSounding) {
  for (const char* what : {"capture", "focus", "window"}) {
    if (!win::IsWindow(hwnd)) {
      roll = Make(200, 512);
      ASSERT_NE(roll, nullptr);
      roll->InitPRoll(-1);
      roll->SetTrackAndTick(1, 0);
    }
    gSent.clear();
    Mouse(win::WM_LBUTTONDOWN, 10, RowOf(64));
    const std::string lose = what;
    if (lose == "capture") {
      ui::ReleaseCapture();
      clock.Advance(50);
    } else if (lose == "focus") {
      win::SendMessage(hwnd, win::WM_KILLFOCUS, 0, 0);
    } else {
      win::DestroyWindow(hwnd);
    }
    EXPECT_EQ(gSent, (std::vector<uint32_t>{0xC3u | 20u << 8, On(3, 64), Off(3, 64)})) << what;
    gSent.clear();
    clock.Advance(200);
    EXPECT_TRUE(gSent.empty()) << what;
  }
}

} // namespace

namespace {

// The melody of a corpus karaoke song in a 960 x 540 roll, kept as an
// artefact of the test run; its bars are where the song's notes are.
TEST_F(PianoRollTest, DrawsTheMelodyOfAKaraokeSong) {
  const std::string corpus = VEXO_CORPUS_DIR "/midi/hey-jude.kar";
  if (!std::filesystem::exists(corpus))
    GTEST_SKIP() << corpus << " is missing";
  ASSERT_GT(Song().LoadByExtension(corpus), 0);
  CPRoll* roll = Make(960, 540);
  ASSERT_NE(roll, nullptr);
  roll->InitPRoll(-1);
  roll->SetTrackAndTick(static_cast<short>(65535), 0);
  roll->SetMeasureLen(120);
  ASSERT_EQ(roll->Track(), Song().melodyTrack);
  // A file whose melody mark lies on a track of no notes: its sung track.
  roll->SetTrackAndTick(static_cast<short>(editortest::SungTrack(Song())), -1);
  const auto& events = Song().tracks[roll->Track()].events;
  const auto first = std::find_if(events.begin(), events.end(),
                                  [](const core::SongEvent& e) { return e.IsSoundingNoteOn(); });
  ASSERT_NE(first, events.end());
  // The first sung note at the start; the note row centred on the window.
  roll->SetStartTick(first->tick);
  roll->InitPRoll(std::min(127, first->Data1() + roll->VisibleRows() / 2));
  const auto image = Pixels();
  ASSERT_EQ(image.size(), 960u * 540u);
  EXPECT_EQ(At(image, 960, 42, roll->YOfNote(first->Data1()) + 4), kGreen);
  int64_t green = 0;
  QImage out(960, 540, QImage::Format_RGB32);
  for (int32_t y = 0; y < 540; ++y)
    for (int32_t x = 0; x < 960; ++x) {
      const gdi::Colour c = At(image, 960, x, y);
      green += c == kGreen;
      out.setPixel(x, y, qRgb(gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c)));
    }
  EXPECT_GT(green, 1000) << "a melody's worth of bars";
  EXPECT_TRUE(editortest::SaveArtefact(out, "piano-roll-melody.png"));
}

} // namespace
