// The song read-out: the play time and the song's texts on the player core's
// notifications, the registrations by kind and their end with the window,
// the font and colours by pointer, and the drawing read back from the pixels
// offscreen.
#include "editor/editor.h"
#include "editor/song_led.h"
#include "editor/tests/support/editor_session.h"

#include "core/player/notifywnd.h"
#include "core/player/tambloapp.h"
#include "editor/tests/support/test_windows.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using editor::CTambloLED;

uint32_t gPlayMs = 0;
uint32_t PlayTime() {
  return gPlayMs;
}

using editortest::Pump;

class SongLedTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession());
    ASSERT_TRUE(editortest::RegisterParentClass());
    core::TheApp().linkTable.GetPlayTime = &PlayTime;
  }
  void SetUp() override {
    gPlayMs = 0;
    auto& song = core::TheSong();
    song.loaded = 1;
    song.title = "Twinkle";
    song.singer = "A Singer";
    song.lyricist = "Someone";
    ASSERT_NE(editortest::MakeParent(parent), 0u);
  }
  void TearDown() override {
    if (parent.GetHwnd())
      win::DestroyWindow(parent.GetHwnd());
    Pump();
    auto& song = core::TheSong();
    song.loaded = 0;
    song.title.clear();
    song.singer.clear();
    song.lyricist.clear();
  }

  CTambloLED* Make(const char* config, int w = 200, int h = 30) {
    win::Hwnd hwnd = 0;
    auto* led = editortest::MakeControl<CTambloLED>(
        editor::kSongLedClass, win::WS_CHILD | win::WS_VISIBLE, parent.GetHwnd(), w, h, &hwnd);
    if (led) {
      led->SetConfiguration(config);
      led->ApplyConfiguration();
      // As LoadResources does: the control fills its text by itself.
      win::PostMessage(hwnd, win::WM_USER, core::kSongStateNotify, core::kSongLoaded);
      Pump();
    }
    return led;
  }
  static void Notify(CTambloLED* led, uint32_t code, win::LParam argument) {
    win::SendMessage(led->GetHwnd(), win::WM_USER, code, argument);
  }
  static std::vector<gdi::Colour> Pixels(CTambloLED* led) {
    auto dc = ui::GetDc(led->GetHwnd());
    return dc ? dc->Target()->CopyPixels() : std::vector<gdi::Colour>{};
  }

  ui::ScreenWindow parent;
};

TEST_F(SongLedTest, ThePlayTimeIsReadInMilliseconds) {
  CTambloLED* led = Make("1");
  ASSERT_NE(led, nullptr);
  EXPECT_STREQ(led->Text(), ""); // the song notice is not its kind
  struct Case {
    uint32_t ms;
    const char* text;
  } cases[] = {{65000, "01:05"}, {0, "00:00"}, {59999, "00:59"}, {3600000, "60:00"}};
  for (const Case& k : cases) {
    gPlayMs = k.ms;
    Notify(led, core::kProgressNotify, 0);
    EXPECT_STREQ(led->Text(), k.text) << k.ms;
  }
  Notify(led, core::kSongStateNotify, core::kSongLoaded);
  EXPECT_STREQ(led->Text(), "60:00");
}

TEST_F(SongLedTest, TheSongTextsOnASongNoticeWithOneAndKeptWithTwo) {
  struct Case {
    const char* config;
    const char* text;
  } cases[] = {{"2", "Twinkle"}, {"3", "A Singer"}, {"4", "Someone"}, {"0", ""}};
  for (const Case& k : cases) {
    CTambloLED* led = Make(k.config);
    ASSERT_NE(led, nullptr);
    EXPECT_STREQ(led->Text(), k.text) << k.config; // filled by its own notice
    core::TheSong().title = "Other";
    Notify(led, core::kSongStateNotify, core::kSongClosed);
    EXPECT_STREQ(led->Text(), k.text) << k.config;
    gPlayMs = 65000;
    Notify(led, core::kProgressNotify, 0);
    EXPECT_STREQ(led->Text(), k.text) << k.config;
    core::TheSong().title = "Twinkle";
    win::DestroyWindow(led->GetHwnd());
  }
}

TEST_F(SongLedTest, EachKindKeepsOnlyItsOwnRegistrationAndNoneAfterDestruction) {
  auto& notify = core::TheNotifyWnd();
  for (int round = 0; round < 20; ++round) {
    const int kind = round % 5;
    CTambloLED* led = Make(std::to_string(kind).c_str());
    ASSERT_NE(led, nullptr);
    const win::Hwnd hwnd = led->GetHwnd();
    // A probe: listed when the removal finds it (put back after).
    const bool prog = notify.RemoveProgClient(hwnd) == 1;
    const bool songs = notify.RemoveNotifyClient(hwnd) == 1;
    EXPECT_EQ(prog, kind == 1) << kind;
    EXPECT_EQ(songs, kind >= 2) << kind;
    if (prog)
      notify.AddProgClient(hwnd);
    if (songs)
      notify.AddNotifyClient(hwnd);
    win::DestroyWindow(hwnd);
    EXPECT_EQ(notify.RemoveProgClient(hwnd), 0);
    EXPECT_EQ(notify.RemoveNotifyClient(hwnd), 0);
  }
  // All ten slots of each list are free again.
  std::vector<CTambloLED*> leds;
  for (int i = 0; i < 10; ++i)
    leds.push_back(Make(i % 2 ? "1" : "2"));
  for (int i = 0; i < 10; ++i) {
    ASSERT_NE(leds[i], nullptr);
    EXPECT_EQ(i % 2 ? notify.RemoveProgClient(leds[i]->GetHwnd())
                    : notify.RemoveNotifyClient(leds[i]->GetHwnd()),
              1)
        << i;
  }
}

TEST_F(SongLedTest, ANarrowerTextClearsTheStripTheWiderOneCovered) {
  const char* config = "2/0:0:64/255:255:0/DejaVu Sans/0:10/400:0:0";
  CTambloLED* led = Make(config);
  CTambloLED* fresh = Make(config);
  ASSERT_TRUE(led && fresh);
  auto& song = core::TheSong();
  win::SendMessage(led->GetHwnd(), win::WM_ERASEBKGND, 0, 0);
  song.title = "A much longer title";
  Notify(led, core::kSongStateNotify, core::kSongLoaded);
  const int32_t wide = led->LastTextWidth();
  song.title = "Hi";
  Notify(led, core::kSongStateNotify, core::kSongLoaded);
  ASSERT_LT(led->LastTextWidth(), wide);
  // The same pixels as the short text drawn alone on an erased read-out.
  win::SendMessage(fresh->GetHwnd(), win::WM_ERASEBKGND, 0, 0);
  Notify(fresh, core::kSongStateNotify, core::kSongLoaded);
  const std::vector<gdi::Colour> alone = Pixels(fresh);
  EXPECT_EQ(Pixels(led), alone);
  // The text sits right-aligned with half the height difference as margin,
  // and something of it is drawn.
  EXPECT_NE(std::count(alone.begin(), alone.end(), gdi::Rgb(255, 255, 0)), 0);
  EXPECT_EQ(alone[199], gdi::Rgb(0, 0, 64)); // the right margin stays clear
}

TEST_F(SongLedTest, FontAndColoursByPointerAndTheFontMadeOnce) {
  CTambloLED* led = Make("2//255:0:0/DejaVu Sans/1:10/700:1:0");
  ASSERT_NE(led, nullptr);
  char face[256];
  int mode = -1, points = -1;
  long weight = -1;
  unsigned char italic = 9, underline = 9;
  led->GetFont(face, &mode, &points, &weight, &italic, &underline);
  EXPECT_STREQ(face, "DejaVu Sans");
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(points, 10);
  EXPECT_EQ(weight, 700);
  EXPECT_EQ(italic, 1);
  EXPECT_EQ(underline, 0);
  const int made = led->FontsMade();
  for (int i = 0; i < 5; ++i)
    Notify(led, core::kSongStateNotify, core::kSongLoaded);
  EXPECT_EQ(led->FontsMade(), made); // not on every draw
  const int size = 14;
  led->SetFont(nullptr, nullptr, &size, nullptr, nullptr, nullptr);
  led->GetFont(face, &mode, &points, &weight, &italic, &underline);
  EXPECT_STREQ(face, "DejaVu Sans");
  EXPECT_EQ(points, 14);
  EXPECT_EQ(weight, 700);
  unsigned long text = 0, background = 0;
  led->GetColor(&text, &background);
  EXPECT_EQ(text, gdi::Rgb(255, 0, 0));
  EXPECT_EQ(background, gdi::Rgb(0, 0, 0)); // the empty field read as 0:0:0
  const unsigned long blue = gdi::Rgb(0, 0, 255);
  led->SetColor(nullptr, &blue);
  led->GetColor(&text, &background);
  EXPECT_EQ(text, gdi::Rgb(255, 0, 0));
  EXPECT_EQ(background, blue);
  // The background colour fills the client area when it is erased.
  win::SendMessage(led->GetHwnd(), win::WM_ERASEBKGND, 0, 0);
  auto dc = ui::GetDc(led->GetHwnd());
  EXPECT_EQ(dc->GetPixel(0, 0), blue);
}

} // namespace
