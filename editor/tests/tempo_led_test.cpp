// The tempo and key read-outs: the conversions both ways, the layout for the
// client size and configuration, the segments read back from the pixels
// offscreen, the table of ten and the update exports, and the mouse on a
// manual timer clock, over a stand-in engine that keeps the two modifiers.
#include "editor/editor.h"
#include "editor/tempo_led.h"
#include "editor/tests/support/editor_session.h"

#include "core/player/modifier_leds.h"
#include "core/player/notifywnd.h"
#include "core/player/tambloapp.h"
#include "core/player/transport_exports.h"
#include "editor/tests/support/test_windows.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/timer.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using editor::CTempoLED;

int16_t gTempo = 0, gKey = 0;
int gTempoSets = 0, gKeySets = 0;
int16_t GetTempo() {
  return gTempo;
}
int16_t GetKey() {
  return gKey;
}
void SetTempo(int16_t m) {
  gTempo = m;
  ++gTempoSets;
}
void SetKey(int16_t m) {
  gKey = m;
  ++gKeySets;
}

const gdi::Colour kBlack = gdi::Rgb(0, 0, 0), kLit = gdi::Rgb(0, 255, 255),
                  kUnlit = gdi::Rgb(128, 128, 128);

gdi::Point Middle(const gdi::Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class TempoLedTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession());
    ASSERT_TRUE(editortest::RegisterParentClass());
    auto& link = core::TheApp().linkTable;
    link.GetTempoModifier = &GetTempo;
    link.SetTempoModifier = &SetTempo;
    link.GetKeyModifier = &GetKey;
    link.SetKeyModifier = &SetKey;
  }
  void SetUp() override {
    gTempo = gKey = 0;
    gTempoSets = gKeySets = 0;
    ASSERT_NE(editortest::MakeParent(parent), 0u);
  }
  void TearDown() override {
    if (parent.GetHwnd())
      win::DestroyWindow(parent.GetHwnd());
    editortest::Pump();
    EXPECT_EQ(core::ModifierLedCount(), 0);
  }

  CTempoLED* Make(int w, int h, const char* config) {
    win::Hwnd hwnd = 0;
    auto* led = editortest::MakeControl<CTempoLED>(
        editor::kTempoLedClass, win::WS_CHILD | win::WS_VISIBLE, parent.GetHwnd(), w, h, &hwnd);
    if (led) {
      led->SetConfiguration(config);
      led->ApplyConfiguration();
    }
    return led;
  }
  static gdi::Colour Pixel(CTempoLED* led, gdi::Point at) {
    auto dc = ui::GetDc(led->GetHwnd());
    return dc ? dc->GetPixel(at.x, at.y) : gdi::Colour{1};
  }
  static void Send(CTempoLED* led, uint32_t message, gdi::Point at, ui::WParam w = 0) {
    win::SendMessage(led->GetHwnd(), message, w, ui::MakeLParam(at.x, at.y));
  }

  ui::ScreenWindow parent;
};

TEST(TempoLedConversion, EveryValueOfTenAndTwentyFiveASideGoesThereAndBack) {
  for (int16_t half : {10, 25}) {
    for (int v = -half; v <= half; ++v) {
      const int16_t m = editor::TempoModifierOfValue(v);
      EXPECT_EQ(editor::TempoValueOfModifier(m, static_cast<int16_t>(-half)), v)
          << "half " << half << " value " << v << " modifier " << m;
    }
  }
  struct Case {
    int value, modifier;
  } cases[] = {{-10, -33}, {10, 50}, {0, 0}, {1, 5}, {-1, -5}, {-20, -50}, {-25, -56}, {25, 125}};
  for (const Case& k : cases) {
    EXPECT_EQ(editor::TempoModifierOfValue(k.value), k.modifier) << k.value;
    EXPECT_EQ(editor::TempoValueOfModifier(k.modifier, -25), k.value) << k.modifier;
  }
  // A stopped tempo (-100) or less shows the lowest position, without a
  // division by zero.
  EXPECT_EQ(editor::TempoValueOfModifier(-100, -7), -7);
  EXPECT_EQ(editor::TempoValueOfModifier(-150, -7), -7);
  EXPECT_EQ(editor::TempoValueOfModifier(-99, -3000), -1980);
}

TEST_F(TempoLedTest, TheLayoutFollowsKindSizeGapAndMargins) {
  struct Case {
    const char* config;
    int w, h;
    int kind, half, count;
    gdi::Rect centre; // the rectangle of segment 0
  } cases[] = {
      // Vertical: 98 lines inside the margins, 1-line segments 3 apart.
      {"0", 20, 100, 0, 16, 33, {1, 50, 19, 51}},
      {"", 20, 100, 0, 16, 33, {1, 50, 19, 51}},      // every field missing
      {"0/5", 20, 100, 0, 16, 33, {1, 50, 19, 51}},   // a half pair keeps both
      {"9/2:2", 20, 100, 0, 12, 25, {1, 49, 19, 51}}, // unknown kind: tempo vertical
      {"1/3:1", 100, 20, 1, 11, 23, {49, 1, 52, 19}}, // horizontal
      {"2/2:2", 10, 50, 2, 5, 11, {1, 24, 9, 26}},    // key vertical
      {"3/1:1", 41, 8, 3, 9, 19, {20, 1, 21, 7}},     // key horizontal
      {"0", 3, 3, 0, 0, 1, {1, 1, 2, 2}},             // a 3-pixel control
      {"0", 2, 2, 0, 0, 0, {}},                       // smaller than its margins
      {"0/0:0", 20, 100, 0, 0, 0, {}},                // no segment, no step
      {"1/3:-3", 100, 20, 1, 0, 0, {}},               // no step
      {"0/-2:5", 20, 100, 0, 0, 0, {}},               // a negative size
  };
  for (const Case& k : cases) {
    CTempoLED* led = Make(k.w, k.h, k.config);
    ASSERT_NE(led, nullptr) << k.config;
    EXPECT_EQ(led->Kind(), k.kind) << k.config;
    EXPECT_EQ(led->Half(), k.half) << k.config;
    EXPECT_EQ(led->SegmentCount(), k.count) << k.config;
    if (k.count > 0) {
      EXPECT_EQ(led->SegmentRect(0), k.centre) << k.config;
      // The outermost segments stay inside the margins.
      const gdi::Rect top = led->SegmentRect(k.half), bottom = led->SegmentRect(-k.half);
      EXPECT_GE(std::min(top.top, bottom.top), 1) << k.config;
      EXPECT_GE(std::min(top.left, bottom.left), 1) << k.config;
      EXPECT_LE(std::max(top.bottom, bottom.bottom), k.h - 1) << k.config;
      EXPECT_LE(std::max(top.right, bottom.right), k.w - 1) << k.config;
    }
    // Every change on a blank or clamped read-out stays in its range.
    Send(led, win::WM_LBUTTONDBLCLK, {0, 0});
    EXPECT_LE(std::abs(led->Value()), led->Half()) << k.config;
    win::DestroyWindow(led->GetHwnd());
  }
}

TEST_F(TempoLedTest, LitSegmentsRunFromTheCentreToTheValueInEveryKind) {
  for (int kind = 0; kind < 4; ++kind) {
    const bool vertical = kind == 0 || kind == 2;
    const std::string config = std::to_string(kind) + "/2:2/10:20:30/0:255:0/200:0:0";
    CTempoLED* led = vertical ? Make(12, 61, config.c_str()) : Make(61, 12, config.c_str());
    ASSERT_NE(led, nullptr);
    ASSERT_EQ(led->Half(), 7) << kind;
    const gdi::Colour background = gdi::Rgb(10, 20, 30), lit = gdi::Rgb(0, 255, 0),
                      unlit = gdi::Rgb(200, 0, 0);
    for (int value : {3, -2, 0, 7}) {
      led->ShowValue(static_cast<int16_t>(value));
      for (int i = -7; i <= 7; ++i) {
        const bool on = (value >= 0 && i >= 0 && i <= value) || (value < 0 && i <= 0 && i >= value);
        EXPECT_EQ(Pixel(led, Middle(led->SegmentRect(i))), on ? lit : unlit)
            << "kind " << kind << " value " << value << " segment " << i;
      }
      // The gap beside the centre segment and the margin show the background.
      const gdi::Rect c = led->SegmentRect(0);
      const gdi::Point gap =
          vertical ? gdi::Point{c.left + 2, c.bottom} : gdi::Point{c.right, c.top + 2};
      EXPECT_EQ(Pixel(led, gap), background) << kind;
      EXPECT_EQ(Pixel(led, {0, 0}), background) << kind;
    }
    // Positive values go upwards and to the right.
    if (vertical)
      EXPECT_LT(led->SegmentRect(1).top, led->SegmentRect(0).top);
    else
      EXPECT_GT(led->SegmentRect(1).left, led->SegmentRect(0).left);
    win::DestroyWindow(led->GetHwnd());
  }
}

TEST_F(TempoLedTest, ABlankReadOutShowsItsBackgroundOnly) {
  CTempoLED* led = Make(20, 40, "0/0:0/1:2:3");
  ASSERT_NE(led, nullptr);
  led->ShowValue(5);
  EXPECT_EQ(led->Value(), 0);
  for (gdi::Point p : {gdi::Point{10, 20}, gdi::Point{0, 0}, gdi::Point{19, 39}})
    EXPECT_EQ(Pixel(led, p), gdi::Rgb(1, 2, 3));
  // An engine that sets -100 (another host may) shows, without a crash.
  gTempo = -100;
  tamblo_UpdateAllTempoLED();
  EXPECT_EQ(led->Value(), 0);
}

TEST_F(TempoLedTest, DraggingOneTempoLedMovesTheOtherAndTheEngineButNotTheKeyLed) {
  CTempoLED* first = Make(12, 100, "0");
  CTempoLED* second = Make(100, 12, "1");
  CTempoLED* key = Make(12, 100, "2");
  ASSERT_TRUE(first && second && key);
  ASSERT_EQ(first->Half(), 16);
  Send(first, win::WM_LBUTTONDBLCLK, Middle(first->SegmentRect(-10)));
  EXPECT_EQ(first->Value(), -10);
  EXPECT_EQ(second->Value(), -10);
  EXPECT_EQ(gTempo, -33);
  EXPECT_EQ(key->Value(), 0);
  EXPECT_EQ(gKeySets, 0);
  EXPECT_EQ(Pixel(second, Middle(second->SegmentRect(-10))), kLit);
  // The key LED moves the key modifier unchanged and leaves the tempo LEDs.
  Send(key, win::WM_LBUTTONDBLCLK, Middle(key->SegmentRect(4)));
  EXPECT_EQ(gKey, 4);
  EXPECT_EQ(first->Value(), -10);
  EXPECT_EQ(gTempo, -33);
  // The engine's modifiers shown on every read-out by the update exports,
  // clamped to each one's range.
  gTempo = 50;
  gKey = -30;
  tamblo_UpdateAllTempoLED();
  tamblo_UpdateAllKeyLED();
  EXPECT_EQ(first->Value(), 10);
  EXPECT_EQ(second->Value(), 10);
  EXPECT_EQ(key->Value(), -16);
  gTempo = 1000;
  tamblo_UpdateAllTempoLED();
  EXPECT_EQ(first->Value(), 16);
  // -10 shown from the engine comes back as -10 (a truncating conversion
  // would show -9).
  Send(first, win::WM_LBUTTONDBLCLK, Middle(first->SegmentRect(-10)));
  tamblo_UpdateAllTempoLED();
  EXPECT_EQ(first->Value(), -10);
  EXPECT_EQ(second->Value(), -10);
}

TEST_F(TempoLedTest, TheEndOfASongBringsEveryReadOutBackToTheCentre) {
  CTempoLED* tempo = Make(12, 100, "0");
  CTempoLED* key = Make(12, 100, "2");
  ASSERT_TRUE(tempo && key);
  Send(tempo, win::WM_LBUTTONDBLCLK, Middle(tempo->SegmentRect(6)));
  Send(key, win::WM_LBUTTONDBLCLK, Middle(key->SegmentRect(-3)));
  ASSERT_EQ(gTempo, 30);
  ASSERT_EQ(gKey, -3);
  // The notification window's end of play resets the engine's modifiers.
  core::TheNotifyWnd().WindowProc(win::WM_USER, core::kEndNotify, 0);
  EXPECT_EQ(gTempo, 0);
  EXPECT_EQ(tempo->Value(), 0);
  EXPECT_EQ(key->Value(), 0);
}

TEST_F(TempoLedTest, AnEleventhLedWorksByItselfAndIsNeverUpdated) {
  std::vector<CTempoLED*> leds;
  for (int i = 0; i < 11; ++i) {
    leds.push_back(Make(12, 100, "0"));
    ASSERT_NE(leds.back(), nullptr);
  }
  EXPECT_EQ(core::ModifierLedCount(), 10);
  CTempoLED* eleventh = leds.back();
  EXPECT_FALSE(core::IsModifierLedListed(eleventh));
  Send(eleventh, win::WM_LBUTTONDBLCLK, Middle(eleventh->SegmentRect(3)));
  EXPECT_EQ(eleventh->Value(), 3);
  EXPECT_EQ(gTempo, 15);
  Send(leds[0], win::WM_RBUTTONDOWN, {0, 0});
  EXPECT_EQ(leds[9]->Value(), 0);
  EXPECT_EQ(eleventh->Value(), 3);
  gTempo = 25;
  tamblo_UpdateAllTempoLED();
  EXPECT_EQ(leds[5]->Value(), 5);
  EXPECT_EQ(eleventh->Value(), 3);
  // A slot freed by a destroyed LED goes to the next one made.
  win::DestroyWindow(leds[2]->GetHwnd());
  EXPECT_EQ(core::ModifierLedCount(), 9);
  CTempoLED* late = Make(12, 100, "0");
  EXPECT_TRUE(core::IsModifierLedListed(late));
}

TEST_F(TempoLedTest, APressHeldStepsOnTheTimerADoubleClickSetsARightPressResets) {
  win::ManualTimerClock clock;
  win::InstallTimerClock(&clock);
  CTempoLED* led = Make(12, 100, "0");
  CTempoLED* other = Make(12, 100, "0");
  ASSERT_TRUE(led && other);
  const gdi::Point top = Middle(led->SegmentRect(16));
  Send(led, win::WM_LBUTTONDOWN, top, ui::MK_LBUTTON);
  EXPECT_EQ(led->Value(), 1);
  EXPECT_EQ(ui::GetCapture(), led->GetHwnd());
  clock.Advance(350);
  EXPECT_EQ(led->Value(), 4); // 1 + 3 steps
  EXPECT_EQ(other->Value(), 4);
  EXPECT_EQ(gTempo, 20);
  Send(led, win::WM_LBUTTONUP, top);
  EXPECT_EQ(ui::GetCapture(), 0u);
  clock.Advance(500);
  EXPECT_EQ(led->Value(), 4);
  // Towards a point below: one step down per tick, stopping at the segment.
  const gdi::Point below = Middle(led->SegmentRect(2));
  Send(led, win::WM_LBUTTONDOWN, below, ui::MK_LBUTTON);
  clock.Advance(1000);
  EXPECT_EQ(led->Value(), 2);
  Send(led, win::WM_LBUTTONUP, below);
  Send(led, win::WM_LBUTTONDBLCLK, Middle(led->SegmentRect(-7)));
  EXPECT_EQ(led->Value(), -7);
  Send(led, win::WM_LBUTTONDBLCLK, {6, 99}); // below the last segment: clamped
  EXPECT_EQ(led->Value(), -16);
  Send(led, win::WM_RBUTTONDOWN, {6, 10});
  EXPECT_EQ(led->Value(), 0);
  EXPECT_EQ(other->Value(), 0);
  EXPECT_EQ(gTempo, 0);
  win::InstallTimerClock(nullptr);
}

} // namespace
