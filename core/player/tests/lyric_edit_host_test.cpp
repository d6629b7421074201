// The lyric editor as a host program uses it: this program, which holds no
// editor code of its own, makes "CLyricEdit" by class name in a window of
// its own, gets the object through QueryControlObject and drives it only
// through the members the player core exports.
#include "common/transport_fixture.h"

#include "core/songdata.h"
#include "platform/sys/library.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/window.h"

#include <QApplication>

#include <algorithm>
#include <memory>

namespace {

using namespace transporttest;

constexpr win::WParam kQueryControlObject = 0x10000000;
constexpr win::WParam kLyricEdited = 0x1100;
constexpr gdi::Colour kOutline = gdi::Rgb(192, 192, 192);
const std::string kTwinkle = VEXO_TEST_SOURCE_DIR "/../../../resources/demo/twinkle.kar";

// The host's own window: counts the edits its child reports.
class HostParent : public ui::ScreenWindow {
public:
  int edits = 0;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override {
    if (message == win::WM_COMMAND && wParam == kLyricEdited)
      ++edits;
    return ui::ScreenWindow::OnMessage(message, wParam, lParam);
  }
};

// The exported members, called as the host calls them: the object first.
struct LyricEditApi {
  using SetTrackAndTick = void (*)(void*, short, short, long);
  using GetTick = long (*)(const void*);
  using SetFlags = void (*)(void*, int, int);
  using SetFlag = void (*)(void*, int);
  using Act = void (*)(void*);
  SetTrackAndTick setTrackAndTick =
      Export<SetTrackAndTick>("_ZN6editor10CLyricEdit15SetTrackAndTickEssl");
  GetTick getStartTick = Export<GetTick>("_ZNK6editor10CLyricEdit12GetStartTickEv");
  GetTick getEndTick = Export<GetTick>("_ZNK6editor10CLyricEdit10GetEndTickEv");
  SetFlags setEditable = Export<SetFlags>("_ZN6editor10CLyricEdit11SetEditableEii");
  SetFlag setGrid = Export<SetFlag>("_ZN6editor10CLyricEdit7SetGridEi");
  Act autoSync = Export<Act>("_ZN6editor10CLyricEdit8AutoSyncEv");
};

class LyricEditHost : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    static int argc = 1;
    static char name[] = "player_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
      app = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    if (parent.GetHwnd())
      win::DestroyWindow(parent.GetHwnd());
    notifytest::Pump();
    TransportTest::TearDown();
  }

  std::unique_ptr<QApplication> app;
  HostParent parent;
};

TEST_F(LyricEditHost, MadeByClassNameInTheHostsWindowAndDrivenThroughTheExports) {
  const LyricEditApi api;
  ASSERT_TRUE(api.setTrackAndTick && api.getStartTick && api.getEndTick && api.setEditable &&
              api.setGrid && api.autoSync);
  ASSERT_TRUE(win::IsClassRegistered("CLyricEdit"));
  ASSERT_EQ(X().LoadFile(kTwinkle.c_str(), 2000), 1);
  // The same song read here, for the ticks expected.
  core::CSongData own;
  ASSERT_GT(own.LoadByExtension(kTwinkle), 0);
  ASSERT_EQ(own.lyricsPresent, 1);
  const auto& events = own.tracks[own.lyricTrack].events;
  const auto first = std::find_if(events.begin(), events.end(), [](const core::SongEvent& e) {
    return e.kind == core::kKindSyllable && e.duration > 0;
  });
  ASSERT_NE(first, events.end());

  static const bool registered = [] {
    ui::ScreenClass c;
    c.name = "LyricEditHostParent";
    c.factory = [] { return std::unique_ptr<ui::ScreenWindow>(); };
    return ui::RegisterScreenClass(c);
  }();
  ASSERT_TRUE(registered);
  win::CreateParams pp;
  pp.className = "LyricEditHostParent";
  pp.width = 600;
  pp.height = 120;
  pp.object = &parent;
  ASSERT_NE(win::CreateWindow(pp), 0u);
  ui::ShowWindow(parent.GetHwnd(), ui::SW_SHOW);

  win::CreateParams p;
  p.className = "CLyricEdit";
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = parent.GetHwnd();
  p.width = 480;
  p.height = 80;
  const win::Hwnd hwnd = win::CreateWindow(p);
  ASSERT_NE(hwnd, 0u);
  void* object = nullptr;
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_COMMAND, kQueryControlObject,
                             reinterpret_cast<win::LParam>(&object)),
            1);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(sys::ModulePath(*reinterpret_cast<void* const*>(object)),
            sys::ModuleFile(InProcess().module))
      << "the control's table lies in the player core";

  // The song's lyric and melody tracks, from its first syllable: 240
  // pixels a measure across 480 pixels are two measures.
  const long tick = static_cast<long>(first->tick);
  api.setTrackAndTick(object, -1, -1, tick);
  EXPECT_EQ(api.getStartTick(object), tick);
  EXPECT_EQ(api.getEndTick(object), tick + 2 * own.MeasureLenAt(static_cast<int32_t>(tick)));
  api.setTrackAndTick(object, -1, -1, -1);
  EXPECT_EQ(api.getStartTick(object), tick) << "-1 keeps the start tick";

  // Its first syllable's box, outlined, begins at the left edge.
  api.setGrid(object, 1);
  ui::InvalidateRect(hwnd, nullptr, true);
  ui::UpdateWindow(hwnd);
  auto dc = ui::GetDc(hwnd);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->Target()->Pixel(0, 14), kOutline);

  // Not editable, AutoSync does nothing; editable, the host hears of it.
  api.autoSync(object);
  notifytest::Pump();
  EXPECT_EQ(parent.edits, 0);
  api.setEditable(object, 1, 1);
  api.autoSync(object);
  notifytest::Pump();
  EXPECT_EQ(parent.edits, 1);
  win::DestroyWindow(hwnd);
}

} // namespace
