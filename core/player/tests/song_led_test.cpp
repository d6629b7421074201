// The song read-out "CTambloLED" of the in-process player core on the
// engine's virtual time: the play-time LED shows "01:05" when the engine has
// played 65 s (its time in milliseconds), the title, singer and lyricist
// LEDs take the song's texts when it is loaded and keep them when it is
// closed, and LEDs made and destroyed over and over leave no window in the
// listener lists. What an LED shows is read from its pixels, against a
// title LED showing the same text.
#include "common/transport_fixture.h"

#include "core/songdata.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace transporttest;

constexpr const char* kApply = "_ZN6editor10CTambloLED18ApplyConfigurationEv";

struct Led {
  win::Hwnd hwnd = 0;
  void* object = nullptr;
};

// An LED of a kind made by class name, as a host makes one, configured by
// the window text it is made with: black ground, yellow text.
Led MakeLed(int kind) {
  win::CreateParams p;
  p.className = "CTambloLED";
  p.title = std::to_string(kind) + "/0:0:0/255:255:0";
  p.style = win::WS_VISIBLE;
  p.width = 120;
  p.height = 30;
  Led led;
  led.hwnd = win::CreateWindow(p);
  if (!led.hwnd)
    return led;
  win::SendMessage(led.hwnd, win::WM_COMMAND, 0x10000000,
                   reinterpret_cast<win::LParam>(&led.object));
  if (led.object)
    Export<void (*)(void*)>(kApply)(led.object);
  return led;
}

std::vector<gdi::Colour> Pixels(win::Hwnd hwnd) {
  ui::UpdateWindow(hwnd);
  auto dc = ui::GetDc(hwnd);
  return dc ? dc->Target()->CopyPixels() : std::vector<gdi::Colour>{};
}

// Pixels of the text: anything but the black ground.
int Inked(const std::vector<gdi::Colour>& image) {
  int n = 0;
  for (gdi::Colour c : image)
    n += c != gdi::Rgb(0, 0, 0) ? 1 : 0;
  return n;
}

class SongLedEngine : public TransportTest {
protected:
  // Text is drawn through the application's fonts.
  void SetUp() override {
    TransportTest::SetUp();
    static int argc = 1;
    static char name[] = "player_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
      app = std::make_unique<QApplication>(argc, argv);
  }
  std::unique_ptr<QApplication> app;
  decltype(&tamblo_UnregisterProgMsg) UnregisterProg =
      Export<decltype(&tamblo_UnregisterProgMsg)>("tamblo_UnregisterProgMsg");
  decltype(&tamblo_UnregisterNotifications) UnregisterNotifications =
      Export<decltype(&tamblo_UnregisterNotifications)>("tamblo_UnregisterNotifications");
};

TEST_F(SongLedEngine, ShowsThePlayTimeAndTheSongsTextsAndLeavesNoListenerBehind) {
  // 140 notes half a second apart: 70 s; its title the text 65 s of play
  // should show.
  core::CSongData own;
  ASSERT_GT(own.LoadByExtension(Song("steps.mid", StepsSong(140))), 0);
  own.title = "01:05";
  own.singer = "Ann Singer";
  own.lyricist = "Bo Writer";
  const std::string path = scratch / "steps.vx3";
  ASSERT_GT(own.SaveByKind(path, core::kSaveV350First), 0);

  const Led time = MakeLed(1), title = MakeLed(2), singer = MakeLed(3), lyricist = MakeLed(4);
  for (const Led& led : {time, title, singer, lyricist}) {
    ASSERT_NE(led.hwnd, 0u);
    ASSERT_NE(led.object, nullptr);
  }
  ASSERT_EQ(X().LoadFile(path.c_str(), 2000), 1);
  notifytest::Pump();
  const auto titled = Pixels(title.hwnd), sung = Pixels(singer.hwnd),
             written = Pixels(lyricist.hwnd);
  EXPECT_GT(Inked(titled), 20) << "the title shows";
  EXPECT_GT(Inked(sung), Inked(titled)) << "\"Ann Singer\" is longer than \"01:05\"";
  EXPECT_GT(Inked(written), Inked(titled));
  EXPECT_NE(sung, written);
  EXPECT_EQ(Inked(Pixels(time.hwnd)), 0) << "no time before play";

  // Played on, tick by tick, until the time LED shows what the title does.
  ASSERT_EQ(X().Play(), 1);
  RunTicks(6300);
  bool same = false;
  while (!same && InProcess().mplay.GetPlayTime() < 66000) {
    Tick(1);
    notifytest::Pump();
    same = Pixels(time.hwnd) == titled;
  }
  const uint32_t at = InProcess().mplay.GetPlayTime();
  EXPECT_TRUE(same) << "no \"01:05\" by " << at << " ms";
  EXPECT_GE(at, 65000u) << "shown before 65 s";
  EXPECT_LT(at, 65500u) << "shown late";

  // Closed, the song's texts stay.
  X().Stop();
  X().CloseFile();
  notifytest::Pump();
  EXPECT_EQ(Pixels(title.hwnd), titled);
  EXPECT_EQ(Pixels(singer.hwnd), sung);
  for (const Led& led : {time, title, singer, lyricist})
    win::DestroyWindow(led.hwnd);

  // Made and destroyed twenty times over: none of them stays listed.
  std::vector<win::Hwnd> gone = {time.hwnd, title.hwnd, singer.hwnd, lyricist.hwnd};
  for (int round = 0; round < 20; ++round) {
    for (int kind = 1; kind <= 4; ++kind) {
      const Led led = MakeLed(kind);
      ASSERT_NE(led.hwnd, 0u);
      gone.push_back(led.hwnd);
    }
    notifytest::Pump();
    for (size_t i = gone.size() - 4; i < gone.size(); ++i)
      win::DestroyWindow(gone[i]);
  }
  for (win::Hwnd h : gone) {
    EXPECT_EQ(UnregisterProg(h), 0) << h;
    EXPECT_EQ(UnregisterNotifications(h), 0) << h;
  }
}

} // namespace
