// The wipe on the real timer's own thread while the user-interface thread
// places lines, begins syllables, repaints and finishes lines as fast as it
// can: no column is ever inverted twice, so once each line has ended the view
// equals a rendering of the lines wholly in their sung colours.
#include "display/lyric/colour_wipe.h"
#include "support/lyric_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <thread>

namespace display {
namespace {

using namespace display::testing;

// Waits, with a bound, until the wipe has finished its syllable.
bool WaitForSyllable(const LyricLines& lines) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (lines.Wipe().running.load()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// A slow screen: each transfer shown takes a while, so that the timer's
// steps overlap what the user-interface thread does as often as possible.
void ShowSlowly(LyricLines& lines, std::chrono::microseconds each) {
  lines.SetUpdate([each](const gdi::Rect&) {
    const auto until = std::chrono::steady_clock::now() + each;
    while (std::chrono::steady_clock::now() < until) {
    }
  });
}

TEST(WipeRace, TheUserInterfaceThreadNeverTurnsSungColumnsBack) {
  media::InstallTimeSource(nullptr);
  const int32_t w = 480, h = 200;
  const std::vector<std::string> lines = {"Twinkle twinkle", "little star",  "how I wonder",
                                          "Twinkle twinkle", "what you are", "little star"};
  TestView view(w, h);
  LyricLines& l = view.Lines();
  LyricFrameState& frame = view.Frame();
  ShowSlowly(l, std::chrono::milliseconds(3));
  ColourWipe wipe(l, frame, 1);
  ASSERT_TRUE(wipe.Start(true));
  std::mt19937 random(7);
  int32_t offset = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // The line's information, as the lyric events bring it.
    wipe.FinishLine();
    frame.currentLine = static_cast<int32_t>(i);
    l.PlaceLineForState(frame.slotState, lines[i], offset, static_cast<int32_t>(i));
    frame.slotState = frame.slotState == 2 ? 3 : 2;
    wipe.ResetLine();
    view.Flush();
    const int slot = CurrentSlotOf(frame.slotState);
    // Syllables of two or three bytes, some of no duration, some repainted
    // in the middle, some measured again after a new layout.
    for (uint32_t at = 0; at < lines[i].size(); at += 2 + random() % 2) {
      const std::string syllable = lines[i].substr(at, 3);
      l.SetCurrentSyllable(syllable);
      const SyllableSpan span = WipeSpanOf(l.MeasureSyllable(offset + at).value(),
                                           l.Slot(slot).blankWidth, syllable[0] == ' ');
      wipe.BeginSyllable(span.start, span.width, random() % 4 == 0 ? 0 : 2 + random() % 6);
      if (random() % 3 == 0)
        view.RepaintAll();
      if (random() % 5 == 0) {
        wipe.Pause();
        l.LayOut(gdi::Rect{0, 0, w, h}, offset + at);
        wipe.Resume();
        view.RepaintAll();
      }
      ASSERT_TRUE(WaitForSyllable(l));
    }
    offset += static_cast<int32_t>(lines[i].size()) + 1;
  }
  wipe.FinishLine();
  wipe.Stop();

  // The two lines last shown, each wholly sung.
  TestView sung(w, h, true);
  sung.Lines().PlaceLine(kSlotA, lines[lines.size() - 2], 0, 0);
  sung.Lines().PlaceLine(kSlotB, lines.back(), 0, 1);
  sung.Flush();
  EXPECT_EQ(l.Slot(kSlotA).text, lines[lines.size() - 2]);
  EXPECT_EQ(l.Slot(kSlotB).text, lines.back());
  const std::vector<gdi::Colour> got = view.Pixels();
  const std::vector<gdi::Colour> want = sung.Pixels();
  size_t wrong = 0;
  for (size_t i = 0; i < got.size(); ++i)
    wrong += got[i] != want[i];
  EXPECT_EQ(wrong, 0u);
  // And a repaint keeps it so.
  view.RepaintAll();
  EXPECT_EQ(view.Pixels(), want);
}

TEST(WipeRace, TheNextLinePlacedWhileALineIsSungLeavesItsWipeAlone) {
  // The next line goes into the other slot while the wipe draws the line
  // being sung: the sung line ends wholly sung, the other slot shows the
  // last line placed there as it stands before its singing.
  media::InstallTimeSource(nullptr);
  const int32_t w = 480, h = 200;
  const std::vector<std::string> next = {"little star", "how I wonder what you are", "up above",
                                         "the world so high", "like a diamond", "in the sky"};
  TestView view(w, h);
  LyricLines& l = view.Lines();
  LyricFrameState& frame = view.Frame();
  ShowSlowly(l, std::chrono::microseconds(500));
  l.PlaceLineForState(1, "Twinkle twinkle", 0, 0);
  frame.slotState = 2;
  frame.currentLine = 0;
  view.Flush();
  ColourWipe wipe(l, frame, 1);
  ASSERT_TRUE(wipe.Start(true));
  wipe.BeginSyllable(0, l.Slot(kSlotA).textWidth, 400);
  size_t placed = 0;
  while (l.Wipe().running.load() || placed < 12) {
    l.PlaceLineForState(2, next[placed % next.size()], 16, static_cast<int32_t>(1 + placed));
    if (placed % 2 == 0)
      view.Flush();
    ++placed;
    ASSERT_LT(placed, 100000u);
  }
  ASSERT_TRUE(WaitForSyllable(l));
  view.Flush();
  wipe.Stop();
  const std::string& last = next[(placed - 1) % next.size()];
  EXPECT_EQ(l.Slot(kSlotB).text, last);

  TestView sung(w, h, true), unsung(w, h);
  for (TestView* v : {&sung, &unsung}) {
    v->Lines().PlaceLine(kSlotA, "Twinkle twinkle", 0, 0);
    v->Lines().PlaceLine(kSlotB, last, 16, 1);
    v->Flush();
  }
  const std::vector<gdi::Colour> got = view.Pixels();
  const std::vector<gdi::Colour> sungPx = sung.Pixels(), unsungPx = unsung.Pixels();
  size_t wrongA = 0, wrongB = 0;
  for (int slot : {kSlotA, kSlotB}) {
    const gdi::Rect band = l.Band(slot);
    for (int32_t y = band.top; y < band.bottom; ++y)
      for (int32_t x = band.left; x < band.right; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        (slot == kSlotA ? wrongA : wrongB) += got[i] != (slot == kSlotA ? sungPx : unsungPx)[i];
      }
  }
  EXPECT_EQ(wrongA, 0u);
  EXPECT_EQ(wrongB, 0u);
}

TEST(WipeRace, ThePaintOfTheNextLinesBandGoesOnWhileTheWipeDraws) {
  // The band of the next line, invalidated as it is placed, is painted while
  // a step of the wipe is in progress (the tick lock held): that paint does
  // not wait for it. A paint that reaches the rows being sung does.
  media::InstallTimeSource(nullptr);
  const int32_t w = 480, h = 200;
  TestView view(w, h);
  LyricLines& l = view.Lines();
  LyricFrameState& frame = view.Frame();
  l.PlaceLineForState(1, "Twinkle twinkle", 0, 0);
  frame.slotState = 2;
  frame.currentLine = 0;
  view.Flush();
  l.PlaceLineForState(2, "little star", 16, 1);
  ASSERT_TRUE(l.AwaitsPaint(kSlotB));
  std::future<void> paint;
  {
    auto step = l.Gate().LockTick();
    paint = std::async(std::launch::async, [&] { view.Flush(); });
    EXPECT_EQ(paint.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  paint.wait();
  EXPECT_FALSE(l.AwaitsPaint(kSlotB));
  EXPECT_TRUE(l.Gate().IsOpen());
  TestView unsung(w, h);
  unsung.Lines().PlaceLine(kSlotA, "Twinkle twinkle", 0, 0);
  unsung.Lines().PlaceLine(kSlotB, "little star", 16, 1);
  unsung.Flush();
  EXPECT_EQ(view.Pixels(), unsung.Pixels());

  std::future<void> whole;
  {
    auto step = l.Gate().LockTick();
    whole = std::async(std::launch::async, [&] { view.RepaintAll(); });
    EXPECT_EQ(whole.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  }
  whole.wait();
  EXPECT_EQ(view.Pixels(), unsung.Pixels());
}

} // namespace
} // namespace display
