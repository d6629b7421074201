// The shell's dialogs and frames in this process: the cut line stored and
// refused, Durm12's top-5 table, the help text and its write-back, and the
// frames' client sizes under the menu bar.
#include "games/board.h"
#include "games/challenge.h"
#include "games/presence.h"
#include "games/shell_dialogs.h"
#include "games/tests/support/game_session.h"

#include "platform/gdi/surface.h"
#include "platform/gdi/system_palette.h"
#include "platform/sys/ini.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/snapshot.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <gtest/gtest.h>

#include <vector>

#include <filesystem>
#include <fstream>
#include <memory>

namespace games {
namespace {

namespace fs = std::filesystem;
using ui::DialogStep;

// Each test runs in its own temporary directory with scripted dialog and message-box backends
// installed. Dialogs answer from the steps a test queues, and message boxes are recorded rather
// than shown. The previous backends are put back afterwards.
class Shell : public ::testing::Test {
protected:
  void SetUp() override {
    gamestest::StartGameSession();
    // The process id and the test name keep apart the directories of concurrent test processes and
    // of different tests. TearDown removes the whole tree.
    dir_ = fs::temp_directory_path() /
           ("games-shell-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    dialogs_ = std::make_shared<ui::ScriptedDialogs>();
    boxes_ = std::make_shared<ui::ScriptedMessageBox>();
    // Each setter returns the backend it replaces. Keeping those lets TearDown reinstate them, so
    // later tests do not keep talking to this test's scripted objects.
    oldDialogs_ = ui::SetDialogBackend(dialogs_);
    oldBoxes_ = ui::SetMessageBoxBackend(boxes_);
  }
  void TearDown() override {
    ui::SetDialogBackend(oldDialogs_);
    ui::SetMessageBoxBackend(oldBoxes_);
    fs::remove_all(dir_);
  }
  // Builds the game over this test's directory, so its settings and files live there. A failure is
  // reported with the bundle name.
  GameContext Game(const GameTraits& traits) {
    auto game = gamestest::MakeGame(traits, dir_);
    EXPECT_TRUE(game) << "bundle " << traits.bundle;
    return std::move(*game);
  }
  // Binary mode writes the bytes exactly as given, with no line-ending translation, and replaces
  // any file of that name.
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  fs::path dir_;
  std::shared_ptr<ui::ScriptedDialogs> dialogs_;
  std::shared_ptr<ui::ScriptedMessageBox> boxes_;
  std::shared_ptr<ui::DialogBackend> oldDialogs_;
  std::shared_ptr<ui::MessageBoxBackend> oldBoxes_;
};

// Both games follow the same rule. A cut line from 0 to 100 inclusive is stored as typed and the
// dialog returns IDOK. 101 and an empty field are each refused with one message box, the dialog
// returns IDCANCEL, and the stored 42 is left alone.
TEST_F(Shell, CutLineStoresEveryValidValueAndRefusesTheRest) {
  struct Case {
    const char* typed;
    bool stored;
  } cases[] = {{"0", true}, {"100", true}, {"55", true}, {"101", false}, {"", false}};
  for (const GameTraits* traits : {&kDurm12, &kBolrixa}) {
    GameContext game = Game(*traits);
    for (const Case& c : cases) {
      // Resetting to 42 before each case makes a refusal visible, because the old value is still
      // stored afterwards.
      ASSERT_TRUE(game.settings.SetCutLine(42));
      // Shown() keeps every box from the whole test, so only the boxes added after this count
      // belong to the current case.
      const size_t boxesBefore = boxes_->Shown().size();
      dialogs_->Expect({DialogStep::TypeInto(kCutLineEdit, c.typed), DialogStep::PressEnter()});
      const int result = RunCutLineDialog(game, 0);
      EXPECT_EQ(result, c.stored ? ui::IDOK : ui::IDCANCEL) << c.typed;
      // Reads the value straight from the ini file, so the check covers what was written to disk
      // under the game's own section.
      EXPECT_EQ(sys::IniGetString(game.settings.Path(), traits->section, "Score Cut Line", ""),
                c.stored ? std::string(c.typed) : "42")
          << c.typed;
      EXPECT_EQ(boxes_->Shown().size(), boxesBefore + (c.stored ? 0 : 1)) << c.typed;
    }
  }
  // The boxes pile up over both games. The first is Durm12's refusal of 101, which is out of
  // range. The last is Bolrixa's refusal of the empty field, which is not an integer.
  const auto shown = boxes_->Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().text, "Please enter an integer between 0 and 100.");
  EXPECT_EQ(shown.back().text, "Please enter an integer.");
}

TEST_F(Shell, CutLineDialogStartsFromSeventyAndShowsTheSortedTable) {
  GameContext game = Game(kDurm12);
  // game.ini is written after the context is made, and the dialog still shows it. The table is out
  // of order, with a blank third entry and a zero fourth.
  WriteFile("game.ini", "[Velkaro Score Table]\nScore1=300\nName1=Cho\nScore2=1150\nName2=Lee\n"
                        "Score3=\nName3=\nScore4=0\nName4=\nScore5=640\nName5=Park\n");
  // With no steps queued, the run's first recorded state holds what the dialog showed on opening.
  dialogs_->Expect({});
  RunCutLineDialog(game, 0);
  const auto runs = dialogs_->Runs();
  ASSERT_EQ(runs.size(), 1u);
  const ui::DialogState& s = runs[0].states.at(0);
  EXPECT_EQ(s.Text(kCutLineEdit), "70");
  // The entries are expected sorted by score, highest first. The blank entry and the zero score
  // with no name both show as empty places at the bottom.
  const char* names[] = {"Lee", "Park", "Cho", "", ""};
  const char* scores[] = {"1150", "640", "300", "", ""};
  for (int i = 0; i < kScorePlaces; ++i) {
    EXPECT_EQ(s.Text(kScoreNameStatics[i]), names[i]) << i;
    EXPECT_EQ(s.Text(kScoreStatics[i]), scores[i]) << i;
  }
  // Bolrixa's dialog has no table and also starts from 70.
  GameContext bolrixa = Game(kBolrixa);
  dialogs_->Expect({});
  RunCutLineDialog(bolrixa, 0);
  EXPECT_EQ(dialogs_->Runs().back().states.at(0).Text(kCutLineEdit), "70");
}

// For each game, a help file with mixed line endings and a NUL byte is shown in the edit box. The
// check box, starting from the View Help setting, is written back when OK is pressed.
TEST_F(Shell, HelpDialogShowsTheFileAndWritesTheCheckBoxBack) {
  for (const GameTraits* traits : {&kDurm12, &kBolrixa}) {
    SCOPED_TRACE(std::string(traits->name));
    GameContext game = Game(*traits);
    // The explicit length of 18 keeps the embedded NUL and the text after it, which a plain
    // C-string constructor would cut off.
    WriteFile(std::string(traits->helpFile), std::string("\xB0\xA1 one\r\ntwo\0x\nlast", 18));
    ASSERT_TRUE(game.settings.SetViewHelp(true));
    // The box starts checked from the file; a click clears it; OK stores it.
    dialogs_->Expect({DialogStep::ClickOn(kHelpCheck), DialogStep::PressEnter()});
    EXPECT_EQ(RunHelpDialog(game, 0), ui::IDOK);
    const ui::DialogRun run = dialogs_->Runs().back();
    // In the shown text, the NUL becomes a space, the bare line feed is widened to CR LF, the
    // existing CR LF is kept, and a CR LF is added after the last line.
    EXPECT_EQ(run.states.at(0).Text(kHelpEdit), "가 one\r\ntwo x\r\nlast\r\n");
    // The first state is recorded before the click, so the box is still checked there, as the
    // setting was true.
    EXPECT_EQ(run.states.at(0).Find(kHelpCheck)->check, 1u);
    EXPECT_FALSE(game.settings.ViewHelp());

    // Missing file: the message, and an empty text.
    fs::remove(dir_ / std::string(traits->helpFile));
    // Only this part's boxes are counted, since Shown() keeps every box from the test.
    const size_t before = boxes_->Shown().size();
    dialogs_->Expect({DialogStep::ClickOn(kHelpCheck), DialogStep::PressEnter()});
    RunHelpDialog(game, 0);
    const auto shown = boxes_->Shown();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back().text, game.String(traits->helpMissingString));
    EXPECT_EQ(shown.back().caption, game.String(traits->captionString));
    EXPECT_EQ(shown.back().flags, ui::MB_OK | ui::MB_ICONINFORMATION);
    // The setting was false after the first part. Here the click checks the box and OK stores
    // true, so the check box is written back even when the file is missing.
    EXPECT_TRUE(game.settings.ViewHelp());
  }
}

// A fresh game's View Help setting is false, so HelpAtStart runs no dialog. Once the setting is
// true, one call gives exactly one run.
TEST_F(Shell, HelpAtStartOnlyWhenViewHelpIsTrue) {
  GameContext game = Game(kDurm12);
  HelpAtStart(game, 0);
  EXPECT_TRUE(dialogs_->Runs().empty());
  ASSERT_TRUE(game.settings.SetViewHelp(true));
  HelpAtStart(game, 0);
  EXPECT_EQ(dialogs_->Runs().size(), 1u);
}

// A pixel of the frame's icon: where, and its colour as 0xAARRGGBB.
struct IconPixel {
  // Position in the 32 by 32 icon, read row by row.
  int x, y;
  uint32_t argb;
};

// Creates a frame and checks its icon pixels, then shows it and checks the client size, the title,
// the fixed border and the presence window. Finally it saves a picture of the window for
// inspection and destroys it.
template <class Frame>
void CheckFrame(GameContext& game, const std::string& picture, std::vector<IconPixel> icon) {
  auto* frame = new Frame(game);
  ASSERT_TRUE(frame->Create());
  // The title bar's icon from the bundle's icons/128.png.
  ASSERT_TRUE(frame->Icon());
  EXPECT_EQ(frame->Icon()->width, 32);
  EXPECT_EQ(frame->Icon()->height, 32);
  for (const IconPixel& p : icon)
    EXPECT_EQ(frame->Icon()->argb[static_cast<size_t>(p.y * 32 + p.x)], p.argb) << p.x << "," << p.y;
  const ui::Hwnd hwnd = frame->GetHwnd();
  ui::ShowWindow(hwnd, ui::SW_SHOWNORMAL);
  // Lets the messages queued by showing the window run before its client area and title are read.
  win::ProcessPendingMessages();
  const gdi::Rect client = frame->ClientArea();
  EXPECT_EQ(client.Width(), game.traits.clientWidth);
  EXPECT_EQ(client.Height(), game.traits.clientHeight);
  EXPECT_EQ(win::GetWindowText(hwnd).value_or(""), game.String(game.traits.captionString));
  // With neither style bit set, the frame cannot be resized or maximised.
  EXPECT_EQ(win::GetWindowStyle(hwnd) & (ui::WS_THICKFRAME | ui::WS_MAXIMIZEBOX), 0u);
  EXPECT_NE(PresenceWindow(), 0u);
  EXPECT_EQ(win::GetWindowText(PresenceWindow()).value_or(""), "VelmorithGame");
  // Pictures go under the tests' artefacts folder, which is created if missing.
  const std::string folder = VEXO_TESTS_DIR "/artefacts";
  fs::create_directories(folder);
  EXPECT_TRUE(ui::SaveWindowImage(hwnd, folder + "/" + picture));
  win::DestroyWindow(hwnd);
}

TEST_F(Shell, FramesGiveTheGamesTheirClientSizeUnderTheMenuBar) {
  GameContext durm = Game(kDurm12);
  // Navy round a tile of twelve; the board's lines round blue's first cell.
  CheckFrame<CChallengeFrame>(durm, "durm12-frame.png",
                              {{0, 0, 0xFF101860u}, {4, 8, 0xFFF0C828u}, {2, 6, 0xFF785000u}});
  // Bolrixa's board is made of the pictures beside the program.
  fs::create_directory_symlink(fs::path(VEXO_BIN_DIR) / "bmp", dir_ / "bmp");
  GameContext bolrixa = Game(kBolrixa);
  CheckFrame<CBoardFrame>(bolrixa, "bolrixa-frame.png",
                          {{0, 0, 0xFF282828u}, {5, 5, 0xFF2050E0u}, {25, 5, 0xFFD82828u}, {15, 5, 0xFFE8E8DCu}});
}

// Without the bmp folder, creation fails and exactly one box is shown, with kOnly8Bpp's text.
TEST_F(Shell, BolrixaIsNotMadeWithoutItsPictures) {
  GameContext bolrixa = Game(kBolrixa);
  auto frame = std::make_unique<CBoardFrame>(bolrixa);
  EXPECT_FALSE(frame->Create());
  ASSERT_EQ(boxes_->Shown().size(), 1u);
  EXPECT_EQ(boxes_->Shown()[0].text, kOnly8Bpp);
}

// The window that holds each game's palette: Durm12's view (its frame hands
// the messages on), Bolrixa's frame.
win::Hwnd PaletteWindow(CChallengeFrame& f) {
  // Durm12's palette is kept by the frame's view window, not by the frame itself.
  return f.View()->GetHwnd();
}
win::Hwnd PaletteWindow(CBoardFrame& f) {
  // Bolrixa's frame window keeps its own palette.
  return f.GetHwnd();
}
CGamePalette& PaletteOf(CChallengeFrame& f) {
  return f.View()->GamePalette();
}
CGamePalette& PaletteOf(CBoardFrame& f) {
  return f.GamePalette();
}

template <class Frame> void CheckPaletteMessages(GameContext& game, int bits, bool pictures) {
  SCOPED_TRACE(std::string(game.traits.name) + " at " + std::to_string(bits) + " bits" +
               (pictures ? "" : ", no pictures"));
  // The simulated screen depth decides whether a palette is realised, which happens only at 8
  // bits.
  gdi::SetScreenBitsPerPixel(bits);
  auto* frame = new Frame(game);
  ASSERT_TRUE(frame->Create());
  const win::Hwnd hwnd = frame->GetHwnd();
  ui::ShowWindow(hwnd, ui::SW_SHOWNORMAL);
  win::ProcessPendingMessages();
  const win::Hwnd holder = PaletteWindow(*frame);
  const auto& palette = PaletteOf(*frame).Palette();
  // A palette exists only when pictures were there to supply one.
  ASSERT_EQ(palette != nullptr, pictures);
  if (palette) {
    // On the palette screen the identity palette: the static colours at both
    // ends; elsewhere the picture's own colours as they are.
    const auto entries = palette->Entries(0, 300);
    ASSERT_EQ(entries.size(), 256u);
    for (size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(entries[i].flags, bits == 8 && i >= 10 && i < 246 ? gdi::kPcNoCollapse : 0) << i;
  }
  // Another program's palette takes the free slots.
  auto other = [round = uint8_t(0)]() mutable {
    std::vector<gdi::PaletteEntry> entries(40,
                                           gdi::PaletteEntry{3, 2, ++round, gdi::kPcNoCollapse});
    gdi::Dc elsewhere(gdi::Surface::Create(1, 1));
    elsewhere.SelectPalette(gdi::Palette::Create(entries), false);
    return elsewhere.RealizePalette();
  };
  // The game realises its palette only when it has one and the screen uses a palette.
  const bool realises = pictures && bits == 8;
  const ui::LParam none = 0;
  // Clears any pending repaint, so the update region afterwards shows only what the messages
  // caused.
  ui::ValidateRect(holder, nullptr);
  // On the first query nothing has changed yet, so the game does nothing and answers 0.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_QUERYNEWPALETTE, 0, none), 0)
      << "its entries are already there";
  EXPECT_EQ(other() > 0, bits == 8);
  // A change announced by the holder itself is ignored: the game answers 0 and asks for no
  // repaint.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_PALETTECHANGED, holder, none), 0) << "its own change";
  EXPECT_FALSE(ui::GetUpdateRect(holder));
  // A handle other than the holder's announces another window's change. The game then realises
  // again, answers 1 and invalidates its window.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_PALETTECHANGED, holder + 1000, none), realises ? 1 : 0);
  EXPECT_EQ(ui::GetUpdateRect(holder).has_value(), realises) << "repainted only when it changed";
  if (realises) {
    // The update region is the whole client area, not a part of it.
    EXPECT_EQ(*ui::GetUpdateRect(holder), *ui::GetClientRect(holder));
    // After realising, each of the 256 system entries equals the game's colour with its flags
    // cleared.
    const auto system = gdi::GetSystemPaletteEntries(0, 256);
    const auto entries = palette->Entries(0, 256);
    for (size_t i = 0; i < 256; ++i)
      EXPECT_EQ((gdi::PaletteEntry{entries[i].red, entries[i].green, entries[i].blue, 0}),
                system[i])
          << "the system palette holds the game's again at " << i;
  }
  ui::ValidateRect(holder, nullptr);
  EXPECT_EQ(other() > 0, bits == 8);
  // After the other palette has taken the slots again, gaining focus realises the game's palette
  // once more, answering 1 and asking for a repaint.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_QUERYNEWPALETTE, 0, none), realises ? 1 : 0);
  EXPECT_EQ(ui::GetUpdateRect(holder).has_value(), realises);
  win::DestroyWindow(hwnd);
  gdi::SetScreenBitsPerPixel(0);
}

// Durm12 without pictures has no palette at either depth. After the bmp folder is linked, both
// games have one and are checked at 8 and 32 bits. Bolrixa is checked only with pictures, as it
// cannot be created without them.
TEST_F(Shell, GameWindowsRealiseTheirPaletteOnThePaletteScreenOnly) {
  GameContext durm = Game(kDurm12);
  GameContext bolrixa = Game(kBolrixa);
  for (int bits : {8, 32})
    CheckPaletteMessages<CChallengeFrame>(durm, bits, false);
  // The pictures beside the program.
  fs::create_directory_symlink(fs::path(VEXO_BIN_DIR) / "bmp", dir_ / "bmp");
  for (int bits : {8, 32}) {
    CheckPaletteMessages<CChallengeFrame>(durm, bits, true);
    CheckPaletteMessages<CBoardFrame>(bolrixa, bits, true);
  }
}

} // namespace
} // namespace games
