// Clips of the info view chained by their ends on the real clock: the
// decoder's thread draws the frames and sends the end notice, each natural
// end asks the frame for the next clip, and the chain is broken now and then
// by leaving the mode while a clip's frames are on their way.
#include "display/avi.h"
#include "display/tests/support/frame_fixture.h"

#include "platform/media/mci.h"
#include "platform/media/mpegvideo.h"
#include "platform/media/tests/support/video_clips.h"
#include "platform/win/loop.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace display;
using namespace displaytest;

namespace {

namespace fs = std::filesystem;

TEST_F(FrameTest, ChainsOfShortClipsEndIntoTheNextAndCloseMidFrame) {
  if (!mediatest::HaveFfmpeg())
    GTEST_SKIP() << "no ffmpeg";
  // Five frames at 50 a second: a tenth of a second each.
  const std::string made = mediatest::MakeClip(
      "chain-short.avi", "-f lavfi -i testsrc2=size=64x48:rate=50 -t 0.1 -c:v mjpeg -f avi");
  ASSERT_FALSE(made.empty());
  const std::string clips = dir / "clips";
  fs::create_directories(clips);
  for (int i = 0; i < 3; ++i)
    fs::copy_file(made, clips + "/c" + std::to_string(i) + ".avi");
  media::RegisterVideoDevices();
  SetInfoVideoFactory([] { return std::make_unique<AviPlayer>(); });
  dir.Write("config.ini", "[Avi/Flc]\nCount=1\nDir1=" + clips + "\n");
  CKivo32Frame& f = Start();
  ASSERT_EQ(f.VideoList()->TotalFiles(), 3);

  // The end notices the info view is sent, and the next-clip commands the
  // frame receives, as they are taken from the queue.
  int successful = 0, otherNotices = 0, nextClip = 0;
  const int filter = win::AddMessageFilter([&](win::Msg& m) {
    if (m.message == win::MM_MCINOTIFY && m.hwnd == f.Info()->Hwnd())
      ++(m.wParam == media::mci::kNotifySuccessful ? successful : otherNotices);
    if (m.message == win::WM_COMMAND && m.hwnd == hwnd && m.wParam == cmd::kPlayVideo &&
        m.lParam == 0)
      ++nextClip;
    return false;
  });

  constexpr int kRounds = 6, kEndsPerRound = 4;
  int started = 0, endsInMode = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    win::SendMessage(hwnd, win::WM_USER, kAviVideoRequest, 0);
    ASSERT_EQ(f.BackgroundMode(), kModeInfo);
    const int before = successful;
    win::PostMessage(hwnd, win::WM_COMMAND, cmd::kPlayVideo, 0);
    ++started;
    ASSERT_TRUE(PumpUntil([&] { return successful >= before + kEndsPerRound; }, 20000))
        << successful - before << " ends";
    // Every end so far has had its next clip, which plays; it is left a few
    // milliseconds into it.
    ASSERT_TRUE(PumpUntil(
        [&] {
          return nextClip >= endsInMode + successful - before + started && f.Info()->VideoPlaying();
        },
        5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 7 % 40));
    win::SendMessage(hwnd, win::WM_USER, kVideoOffRequest, 0);
    endsInMode += successful - before;
    EXPECT_EQ(f.BackgroundMode(), kModeStill);
    EXPECT_FALSE(f.Info()->VideoOpen());
    // Nothing follows the close: a notice already on its way asks for no
    // next clip.
    const int asked = nextClip;
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(nextClip, asked);
  }
  win::RemoveMessageFilter(filter);
  // One next-clip command for every natural end, besides the starts.
  EXPECT_GE(endsInMode, kRounds * kEndsPerRound);
  EXPECT_EQ(nextClip, endsInMode + started);
  Close();
  SetInfoVideoFactory(nullptr);
}

} // namespace
