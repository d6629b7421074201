// The overlay settings dialog on the scripted card: the limits' ranges (an
// unreadable answer 0 to 255, a reversed one in order), line, page and thumb
// steps at both ends of a range, each change sent to the card at once, the
// input and the picture's place, what OK stores byte for byte, what Cancel
// gives back, when command 9002 opens it, and a picture of it.
#include "display/overlaydlg.h"

#include "display/resources.h"
#include "display/tests/support/frame_fixture.h"
#include "platform/media/mpegvideo.h"
#include "platform/media/overlay_device.h"
#include "platform/media/tests/support/fake_picture_controls.h"
#include "platform/media/tests/support/video_clips.h"
#include "platform/ui/controls/scroll_bar_control.h"

#include <QAbstractSlider>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <filesystem>

using namespace display;
using namespace displaytest;
using Step = ui::DialogStep;

namespace {

TEST(OverlayLimitTest, AnAnswerGivesARangeInOrderAndAnUnreadableOneTheFullByte) {
  struct Row {
    std::optional<std::string_view> answer;
    ValueRange want;
  } rows[] = {
      {"0 255", {0, 255}},        {"-128 127", {-128, 127}}, {"  16 235 ", {16, 235}},
      {"200 -50", {-50, 200}},    {"7 7", {7, 7}},           {"junk", {0, 255}},
      {"10", {0, 255}},           {"", {0, 255}},            {"1 2 3", {0, 255}},
      {"10 20abc", {0, 255}},     {"99999999999 5", {0, 255}}, {std::nullopt, {0, 255}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.answer ? std::string(*r.answer) : "no answer");
    EXPECT_EQ(ParseLimit(r.answer), r.want);
  }
}

TEST(OverlayStepTest, LinePageAndThumbStepsStayInTheRangeAtBothEnds) {
  const ValueRange range{10, 100};
  struct Row {
    int32_t value;
    uint32_t code;
    int32_t thumb;
    int32_t want;
  } rows[] = {
      // The low end.
      {10, ui::SB_LINEUP, 0, 10},
      {10, ui::SB_LINEDOWN, 0, 11},
      {10, ui::SB_PAGEUP, 0, 10},
      {10, ui::SB_PAGEDOWN, 0, 55},
      {11, ui::SB_PAGEUP, 0, 10}, // half of one step still moves
      {12, ui::SB_PAGEUP, 0, 11},
      // The high end.
      {100, ui::SB_LINEDOWN, 0, 100},
      {100, ui::SB_LINEUP, 0, 99},
      {100, ui::SB_PAGEDOWN, 0, 100},
      {100, ui::SB_PAGEUP, 0, 55},
      {99, ui::SB_PAGEDOWN, 0, 100},
      // Halfway, from the middle.
      {50, ui::SB_PAGEDOWN, 0, 75},
      {50, ui::SB_PAGEUP, 0, 30},
      // The thumb, inside and past either end.
      {50, ui::SB_THUMBTRACK, 77, 77},
      {50, ui::SB_THUMBTRACK, 5, 10},
      {50, ui::SB_THUMBPOSITION, 500, 100},
      {50, ui::SB_TOP, 0, 10},
      {50, ui::SB_BOTTOM, 0, 100},
      {50, ui::SB_ENDSCROLL, 0, 50},
      // A value kept outside the range comes in with the first step.
      {300, ui::SB_LINEUP, 0, 99},
      {-4, ui::SB_LINEDOWN, 0, 11},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.value << " code " << r.code);
    EXPECT_EQ(ScrolledValue(r.value, range, r.code, r.thumb), r.want);
  }
  // The widest range steps without overflow.
  const ValueRange wide{INT32_MIN, INT32_MAX};
  EXPECT_EQ(ScrolledValue(INT32_MIN, wide, ui::SB_PAGEDOWN, 0), 0);
  EXPECT_EQ(ScrolledValue(INT32_MAX, wide, ui::SB_LINEDOWN, 0), INT32_MAX);
}

class OverlayDialogTest : public FrameTest {
protected:
  // A type-3 card of another make in mode 1, its picture values stored.
  CKivo32Frame& StartCard(const std::string& overlay = "Source=1\n", int32_t mode = kModeOverlay,
                          const std::string& product = "Other Card 9000") {
    media::mci::Script& s = ScriptDevices();
    s.Allow({"open overlay style overlapped", "status overlay window handle", "close overlay",
             "window overlay handle *", "window overlay text *", "set overlay *",
             "put overlay destination at *"});
    s.Set("info overlay product", {media::mci::kOk, product});
    s.Set("capability overlay card type", {media::mci::kOk, "3"});
    s.Set("get overlay limit brightness", {media::mci::kOk, "0 255"});
    s.Set("get overlay limit saturation", {media::mci::kOk, "not a range"});
    s.Set("get overlay limit contrast", {media::mci::kOk, "200 -50"});
    // hue: the card gives no limit.
    dir.Write("config.ini", "[Words]\nDisplay=" + std::to_string(mode) +
                                "\nx=10\ny=10\ncx=330\ncy=250\n[Overlay]\nCheck=1\n"
                                "brightness=100\nsaturation=40\ncontrast=-20\nhue=128\n"
                                "video key correct=7\n" +
                                overlay);
    CKivo32Frame& f = Start();
    EXPECT_TRUE(f.Overlay().IsOpen());
    const gdi::Rect c = ui::GetClientRect(hwnd).value_or(gdi::Rect{});
    client = {c.Width(), c.Height()};
    return f;
  }
  // Command 9002 with a script for the dialog it opens; what the card was
  // sent meanwhile.
  ui::DialogRun RunDialog(std::vector<Step> steps) {
    auto dialogs = std::make_shared<ui::ScriptedDialogs>();
    ui::ScopedDialogBackend scoped(dialogs);
    dialogs->Expect(std::move(steps));
    script->ClearSent();
    win::SendMessage(hwnd, win::WM_COMMAND, cmd::kDeviceSettings, 0);
    sent = script->Sent();
    const std::vector<ui::DialogRun> runs = dialogs->Runs();
    EXPECT_EQ(runs.size(), 1u);
    return runs.empty() ? ui::DialogRun{} : runs.front();
  }
  std::string Put(int32_t x, int32_t y) const {
    return "put overlay destination at " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(client.cx) + " " + std::to_string(client.cy);
  }
  // The [Overlay] section of the file as it stands, and the rest of it.
  static std::pair<std::string, std::string> Split(const std::string& bytes) {
    const size_t at = bytes.find("[Overlay]");
    if (at == std::string::npos)
      return {"", bytes};
    size_t end = bytes.find("\n[", at);
    end = end == std::string::npos ? bytes.size() : end + 1;
    return {bytes.substr(at, end - at), bytes.substr(0, at) + bytes.substr(end)};
  }

  gdi::Size client;
  std::vector<std::string> sent;
};

TEST_F(OverlayDialogTest, TheStoredPictureValuesGoToTheCardAtStart) {
  StartCard();
  const std::vector<std::string> all = script->Sent();
  const std::vector<std::string> want = {
      "set overlay source number to 1",     "set overlay brightness to 100",
      "set overlay saturation to 40",       "set overlay contrast to -20",
      "set overlay hue to 128",             "set overlay video key correct to 7"};
  auto from = std::find(all.begin(), all.end(), want.front());
  ASSERT_NE(from, all.end());
  ASSERT_GE(static_cast<size_t>(all.end() - from), want.size());
  EXPECT_EQ(std::vector<std::string>(from, from + static_cast<ptrdiff_t>(want.size())), want);
  Close();
}

TEST_F(OverlayDialogTest, EachChangeGoesToTheCardAtOnceAndOkStoresThemAsText) {
  StartCard();
  const std::string before = ReadFile(config);
  const ui::DialogRun run = RunDialog({
      Step::ScrollIn(3000, ui::SB_LINEDOWN),       // brightness 100 -> 101
      Step::ScrollIn(3000, ui::SB_PAGEDOWN),       // -> 178
      Step::ScrollIn(3001, ui::SB_THUMBTRACK, 90), // saturation 40 -> 90
      Step::ScrollIn(3002, ui::SB_PAGEUP),         // contrast -20 -> -35
      Step::ScrollIn(3004, ui::SB_LINEDOWN),       // key correction 7 -> 8
      Step::ScrollIn(3004, ui::SB_PAGEDOWN),       // -> 12
      Step::ChooseIn(3022, 2),                     // S-Video
      Step::ClickOn(3031),                         // right
      Step::ClickOn(3033),                         // down
      Step::ClickOn(3033),                         // down
      Step::ClickOn(ui::IDOK),
  });
  EXPECT_EQ(run.result, ui::IDOK);
  ASSERT_EQ(run.states.size(), 12u);
  EXPECT_TRUE(std::all_of(run.accepted.begin(), run.accepted.end(), [](bool a) { return a; }));

  // What the dialog showed at opening: ranges, values, the stored input.
  const ui::DialogState& first = run.states.front();
  struct Bar {
    int32_t min, max, value;
  } bars[] = {{0, 255, 100}, {0, 255, 40}, {-50, 200, -20}, {0, 255, 128}, {0, 15, 7}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const ui::ControlState* bar = first.Find(3000 + i);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->rangeMin, bars[i].min);
    EXPECT_EQ(bar->rangeMax, bars[i].max);
    EXPECT_EQ(bar->position, bars[i].value);
    EXPECT_EQ(first.Text(3010 + i), std::to_string(bars[i].value));
  }
  const ui::ControlState* inputs = first.Find(3022);
  ASSERT_NE(inputs, nullptr);
  EXPECT_EQ(inputs->items, (std::vector<std::string>{"Input 0", "Input 1", "S-Video"}));
  EXPECT_EQ(inputs->selection, 1);
  // The sliders and their numbers after the steps.
  EXPECT_EQ(run.states[1].Text(3010), "101");
  EXPECT_EQ(run.states[2].Text(3010), "178");
  EXPECT_EQ(run.states[2].Find(3000)->position, 178);
  EXPECT_EQ(run.states[3].Text(3011), "90");
  EXPECT_EQ(run.states[4].Text(3012), "-35");
  EXPECT_EQ(run.states[6].Text(3014), "12");

  // The card's transcript, each change as it happened.
  const std::vector<std::string> want = {
      "get overlay limit brightness",
      "get overlay limit saturation",
      "get overlay limit contrast",
      "get overlay limit hue",
      "set overlay brightness to 101",
      "set overlay brightness to 178",
      "set overlay saturation to 90",
      "set overlay contrast to -35",
      "set overlay video key correct to 8",
      "set overlay video key correct to 12",
      "set overlay source number to 3", // S-Video is the card's input 3
      Put(1, 0),
      Put(1, 1),
      Put(1, 2),
  };
  EXPECT_EQ(sent, want);
  EXPECT_EQ(frame->Overlay().Destination(), (gdi::Point{1, 2}));

  // OK stored the section as decimal text in the keys' own case, the input
  // because it changed; the rest of the file is as it was.
  const auto [section, rest] = Split(ReadFile(config));
  EXPECT_EQ(section, "[Overlay]\nCheck=1\nbrightness=178\nsaturation=90\ncontrast=-35\nhue=128\n"
                     "video key correct=12\nSource=2\nDest X=1\nDest y=2\n");
  EXPECT_EQ(rest, Split(before).second);
  Close();
}

TEST_F(OverlayDialogTest, OkWithTheInputUnchangedLeavesSourceAlone) {
  StartCard("");
  const ui::DialogRun run = RunDialog({
      Step::ChooseIn(3022, 0), // the input it had
      Step::ClickOn(3032),     // up: already at the top
      Step::ClickOn(ui::IDOK),
  });
  EXPECT_EQ(run.result, ui::IDOK);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "get overlay limit brightness", "get overlay limit saturation",
                      "get overlay limit contrast", "get overlay limit hue",
                      "set overlay source number to 0"}));
  EXPECT_EQ(Split(ReadFile(config)).first,
            "[Overlay]\nCheck=1\nbrightness=100\nsaturation=40\ncontrast=-20\nhue=128\n"
            "video key correct=7\nDest X=0\nDest y=0\n");
  Close();
}

TEST_F(OverlayDialogTest, CancelGivesTheCardBackEverythingAndWritesNothing) {
  StartCard("Source=1\nDest x=4\nDest y=3\n");
  const std::string before = ReadFile(config);
  const ui::DialogRun run = RunDialog({
      Step::ScrollIn(3000, ui::SB_THUMBTRACK, 0),
      Step::ScrollIn(3001, ui::SB_BOTTOM),
      Step::ScrollIn(3002, ui::SB_LINEUP),
      Step::ScrollIn(3003, ui::SB_PAGEUP),
      Step::ScrollIn(3004, ui::SB_TOP),
      Step::ChooseIn(3022, 0),
      Step::ClickOn(3030),
      Step::ClickOn(3032),
      Step::ClickOn(ui::IDCANCEL),
  });
  EXPECT_EQ(run.result, ui::IDCANCEL);
  // The values, the input and the place it had at opening, after the changes.
  const std::vector<std::string> tail = {
      "set overlay brightness to 100", "set overlay saturation to 40",
      "set overlay contrast to -20",   "set overlay hue to 128",
      "set overlay video key correct to 7", "set overlay source number to 1", Put(4, 3)};
  ASSERT_GE(sent.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(sent.end() - static_cast<ptrdiff_t>(tail.size()), sent.end()),
            tail);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Put(3, 2)), sent.end());
  EXPECT_EQ(frame->Overlay().Destination(), (gdi::Point{4, 3}));
  EXPECT_EQ(frame->Overlay().PictureValue(0), 100);
  EXPECT_EQ(ReadFile(config), before);

  // The close box cancels the same way.
  const ui::DialogRun closed = RunDialog({Step::ScrollIn(3000, ui::SB_LINEUP), Step::PressClose()});
  EXPECT_EQ(closed.result, ui::IDCANCEL);
  EXPECT_EQ(sent.back(), "set overlay video key correct to 7");
  EXPECT_EQ(ReadFile(config), before);
  Close();
}

TEST_F(OverlayDialogTest, ThePictureNeverMovesPastTheVideoWindow) {
  struct Row {
    const char* what;
    std::string dest; // [Overlay] Dest x and y; "" for the client's last pixel
    int32_t button;
    std::optional<gdi::Point> want; // nullopt: no move sent
  } rows[] = {
      {"left at the left edge", "0 5", 3030, std::nullopt},
      {"up at the top", "5 0", 3032, std::nullopt},
      {"right at the right edge", "", 3031, std::nullopt},
      {"down at the bottom", "", 3033, std::nullopt},
      {"left inside", "5 5", 3030, gdi::Point{4, 5}},
      {"a place beyond the window comes back to its edge", "5000 5", 3030, gdi::Point{-1, 5}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The client's size is known once the frame stands; the last pixel's
    // row is written afterwards for the card to read at the next start.
    StartCard();
    const gdi::Size size = client;
    Close();
    frame.reset();
    std::string x = std::to_string(size.cx - 1), y = std::to_string(size.cy - 1);
    if (!r.dest.empty()) {
      x = r.dest.substr(0, r.dest.find(' '));
      y = r.dest.substr(r.dest.find(' ') + 1);
    }
    StartCard("Dest x=" + x + "\nDest y=" + y + "\n");
    ASSERT_EQ(client, size);
    RunDialog({Step::ClickOn(r.button), Step::ClickOn(ui::IDCANCEL)});
    std::vector<std::string> puts;
    for (const std::string& c : sent)
      if (c.starts_with("put overlay"))
        puts.push_back(c);
    if (!r.want) {
      EXPECT_TRUE(puts.empty()) << puts.front();
    } else {
      const gdi::Point at{r.want->x < 0 ? size.cx - 1 : r.want->x, r.want->y};
      ASSERT_FALSE(puts.empty());
      EXPECT_EQ(puts.front(), Put(at.x, at.y));
    }
    Close();
    frame.reset();
  }
}

TEST_F(OverlayDialogTest, OnlyMode1WithACardThatNeedsItOpensTheDialog) {
  struct Row {
    const char* what;
    int32_t mode;
    std::string product;
    size_t dialogs;
  } rows[] = {
      {"another card in mode 1", kModeOverlay, "Other Card 9000", 1},
      {"the known model in mode 1", kModeOverlay, kOverlayModel, 0},
      {"another card in mode 0", kModeStill, "Other Card 9000", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CKivo32Frame& f = StartCard("", r.mode, r.product);
    ASSERT_EQ(f.BackgroundMode(), r.mode);
    auto dialogs = std::make_shared<ui::ScriptedDialogs>();
    ui::ScopedDialogBackend scoped(dialogs);
    // The controller bar's Cfg button.
    ASSERT_TRUE(f.Controller()->Open({100, 100}));
    ToolTipButton* cfg = f.Controller()->Bar()->Button(barcmd::kSettings);
    ASSERT_NE(cfg, nullptr);
    if (cfg->Enabled())
      win::SendMessage(cfg->GetHwnd(), ui::BM_CLICK, 0, 0);
    else
      win::PostMessage(hwnd, win::WM_COMMAND, cmd::kDeviceSettings, 0);
    for (int i = 0; i < 5; ++i)
      win::ProcessPendingMessages();
    const std::vector<ui::DialogRun> runs = dialogs->Runs();
    ASSERT_EQ(runs.size(), r.dialogs);
    if (!runs.empty())
      EXPECT_EQ(runs.front().caption, "Overlay Settings");
    Close();
    frame.reset();
  }
}

// The overlay device on a live pattern whose source has controls (a fake
// standing in for a capture device's): the stored values reach them at the
// start, the sliders take their ranges, and a slider's change reaches them.
TEST_F(OverlayDialogTest, TheValuesReachTheSourcesControlsThroughTheDevice) {
  if (!mediatest::HaveFfmpeg())
    GTEST_SKIP() << "no ffmpeg";
  auto log = std::make_shared<mediatest::ControlLog>();
  log->ranges = {{"brightness", {-64, 64, 1}}, {"contrast", {0, 100, 1}}};
  mediatest::ScopedFakeControls fake(log);
  media::RegisterVideoDevices();
  setenv(media::kOverlaySourceVariable, "testsrc2=size=160x120:rate=25", 1);
  dir.Write("config.ini", "[Words]\nDisplay=1\n[Overlay]\nCheck=1\nbrightness=20\ncontrast=30\n");
  CKivo32Frame& f = Start();
  unsetenv(media::kOverlaySourceVariable);
  ASSERT_TRUE(f.Overlay().IsOpen());
  ASSERT_TRUE(f.Overlay().NeedsSettingsDialog());
  using Sets = std::vector<std::pair<std::string, int32_t>>;
  // The probe's device and the frame's: the frame's got the stored values.
  EXPECT_EQ(log->Sets(), (Sets{{"brightness", 20}, {"contrast", 30}}));

  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  ui::ScopedDialogBackend scoped(dialogs);
  dialogs->Expect({Step::ScrollIn(3000, ui::SB_PAGEDOWN), Step::ScrollIn(3002, ui::SB_LINEUP),
                   Step::ClickOn(ui::IDOK)});
  win::SendMessage(hwnd, win::WM_COMMAND, cmd::kDeviceSettings, 0);
  const std::vector<ui::DialogRun> runs = dialogs->Runs();
  ASSERT_EQ(runs.size(), 1u);
  const ui::DialogState& first = runs.front().states.front();
  EXPECT_EQ(first.Find(3000)->rangeMin, -64);
  EXPECT_EQ(first.Find(3000)->rangeMax, 64);
  EXPECT_EQ(first.Find(3001)->rangeMax, 255); // no control: the card's own range
  EXPECT_EQ(log->Sets(),
            (Sets{{"brightness", 20}, {"contrast", 30}, {"brightness", 42}, {"contrast", 29}}));
  EXPECT_EQ(Ini("Overlay", "brightness"), "42");
  Close();
}

TEST_F(OverlayDialogTest, PictureOfTheDialog) {
  CKivo32Frame& f = StartCard();
  std::optional<res::Bundle> bundle = res::Bundle::Load("rKivo32", VEXO_BIN_DIR);
  ASSERT_TRUE(bundle);
  std::optional<ui::DialogTemplate> t = OverlaySettingsDialog::LoadTemplate(*bundle);
  ASSERT_TRUE(t);
  ui::ScopedDialogBackend scoped(std::make_shared<ui::QtDialogs>());
  OverlaySettingsDialog dialog(*t, f.Overlay(), hwnd, config);
  ASSERT_TRUE(dialog.Create(hwnd));
  ASSERT_NE(dialog.Widget(), nullptr);
  dialog.Scroll(3000, ui::SB_PAGEDOWN);
  EXPECT_EQ(dialog.Value(0), 178);
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/kivo32-overlay-settings.png";
  ASSERT_TRUE(dialog.Widget()->grab().save(QString::fromStdString(path)));
  RecordProperty("picture", path);
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), dialog.Widget()->size());
  // The slider shows the value.
  QWidget* bar = dialog.ItemWidget(3000);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(qobject_cast<QAbstractSlider*>(bar)->value(), 178);
  win::DestroyWindow(dialog.GetHwnd());
  Close();
}

} // namespace
