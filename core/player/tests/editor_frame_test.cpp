// The song editor inside the in-process player core: its life cycle, the
// frame's and the document's commands with scripted boxes and file
// dialogs, play-follow on a manual timer clock, the track list and the
// event list playing and following the engine on virtual time, the hosts'
// message filters and a picture of the frame.
#include "common/transport_fixture.h"

#include "core/songdata.h"
#include "core/songinfo.h"
#include "platform/res/bundle.h"
#include "platform/ui/controls/up_down.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/docview/doc_template.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/docview/view.h"
#include "platform/ui/frame/edit_field.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/ui/modal/filedialog.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/resource/cursor_resource.h"
#include "platform/ui/resource/icon_resource.h"
#include "platform/ui/resource/menu_resource.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/timer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>

#include <filesystem>

namespace {

using namespace transporttest;
using Lines = std::vector<std::string>;

const std::string kTwinkle = VEXO_TEST_SOURCE_DIR "/../../../resources/demo/twinkle.kar";

struct EditorApi {
  decltype(&tamblo_OpenEditor) Open = Export<decltype(&tamblo_OpenEditor)>("tamblo_OpenEditor");
  decltype(&tamblo_CloseEditor) Close = Export<decltype(&tamblo_CloseEditor)>("tamblo_CloseEditor");
  decltype(&Tamblo_RepaintEditor) Repaint =
      Export<decltype(&Tamblo_RepaintEditor)>("Tamblo_RepaintEditor");
  decltype(&tamblo_ProcessMessageFilter) Filter =
      Export<decltype(&tamblo_ProcessMessageFilter)>("tamblo_ProcessMessageFilter");
  decltype(&Tamblo_PreTranslateMessage) PreTranslate =
      Export<decltype(&Tamblo_PreTranslateMessage)>("Tamblo_PreTranslateMessage");
};
const EditorApi& E() {
  static const EditorApi api;
  return api;
}

// A view of the test's own on the editor's document: it counts what the
// frame sends it.
class ProbeView : public ui::View {
public:
  static inline int timerTicks = 0;
  static inline std::vector<intptr_t> hints;
  void OnUpdate(ui::View* sender, intptr_t hint) override {
    hints.push_back(hint);
    ui::View::OnUpdate(sender, hint);
  }

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override {
    if (message == win::WM_TIMER && wParam == 100)
      ++timerTicks;
    return ui::View::OnMessage(message, wParam, lParam);
  }
};

class EditorFrame : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    static int argc = 1;
    static char name[] = "player_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
      app = std::make_unique<QApplication>(argc, argv);
    boxes = std::make_shared<ui::ScriptedMessageBox>();
    scopedBoxes.emplace(boxes);
    files = std::make_shared<ui::ScriptedFileDialog>();
    scopedFiles.emplace(files);
    song = scratch / "twinkle.kar";
    std::filesystem::copy_file(kTwinkle, song);
  }
  void TearDown() override {
    E().Close();
    notifytest::Pump();
    scopedFiles.reset();
    scopedBoxes.reset();
    TransportTest::TearDown();
  }

  win::Hwnd FrameHwnd() const { return win::FindWindow(ui::kFrameClass, std::nullopt); }
  ui::MdiFrameWnd* Frame() const {
    return dynamic_cast<ui::MdiFrameWnd*>(ui::FrameOf(FrameHwnd()));
  }
  ui::Document* ActiveDoc() const {
    ui::MdiChildWnd* child = Frame() ? Frame()->MDIGetActive() : nullptr;
    return child ? child->ActiveDocument() : nullptr;
  }
  void Command(uint16_t id) {
    win::SendMessage(FrameHwnd(), win::WM_COMMAND, id, 0);
    notifytest::Pump();
  }
  // Whether the song counts as changed: the may-close question comes (and
  // its answer Cancel keeps it all).
  bool AsksBeforeClosing() {
    const size_t before = boxes->Shown().size();
    boxes->Answer(ui::IDCANCEL);
    const bool mayClose = ActiveDoc()->SaveModified();
    const auto shown = boxes->Shown();
    if (shown.size() == before) {
      EXPECT_TRUE(mayClose);
      Drain();
      return false;
    }
    EXPECT_FALSE(mayClose);
    EXPECT_EQ(shown.back().text, "The song has changed. Save it first?");
    return true;
  }
  // Answers given and not used are dropped.
  void Drain() {
    while (boxes->Pending())
      boxes->Show({});
  }
  // Changes the song: a lyric text put on its melody.
  void ChangeSong() {
    std::ofstream(scratch / "words.txt") << "Twin kle twin kle lit tle star\n";
    files->Answer(scratch / "words.txt", 1);
    Command(32800);
  }
  // The second menu of the active child: its view's own.
  std::string ViewMenu() const {
    ui::MdiChildWnd* child = Frame()->MDIGetActive();
    return child && child->SharedMenu() && child->SharedMenu()->items.size() > 1
               ? child->SharedMenu()->items[1].text
               : std::string();
  }
  std::string Info(const std::string& path) {
    core::CSongData s;
    EXPECT_GT(s.LoadByExtension(path), 0) << path;
    return core::SongInfoJson(s);
  }

  std::unique_ptr<QApplication> app;
  std::shared_ptr<ui::ScriptedMessageBox> boxes;
  std::optional<ui::ScopedMessageBoxBackend> scopedBoxes;
  std::shared_ptr<ui::ScriptedFileDialog> files;
  std::optional<ui::ScopedFileDialogBackend> scopedFiles;
  std::string song;
};

TEST_F(EditorFrame, OpensOnceClosesAndOpensAgainWithOneTrackListOnTheSong) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  Pavik32().SetTrackMute(5, 1);
  EXPECT_EQ(E().Open(), 1);
  const win::Hwnd first = FrameHwnd();
  EXPECT_EQ(E().Open(), 1);
  ui::MdiFrameWnd* frame = Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(FrameHwnd(), first) << "one frame";
  EXPECT_TRUE(ui::IsWindowVisible(FrameHwnd()));
  ASSERT_EQ(frame->Children().size(), 1u);
  ASSERT_NE(ActiveDoc(), nullptr);
  EXPECT_EQ(ActiveDoc()->Template()->ResourceId(), 305u);
  EXPECT_EQ(ActiveDoc()->Title(), song);
  EXPECT_EQ(Pavik32().GetTrackMute(5), 0) << "opening clears the mutes";
  ASSERT_NE(frame->GetToolBar(), nullptr);

  // The view commands open their windows on the same document.
  for (uint16_t id : {32777, 32778, 32779, 32780, 32790})
    Command(id);
  ASSERT_EQ(frame->Children().size(), 6u);
  Lines kinds;
  for (ui::MdiChildWnd* child : frame->Children()) {
    EXPECT_EQ(child->ActiveDocument(), frame->Children()[0]->ActiveDocument());
    kinds.push_back(child->SharedMenu()->items.at(1).text);
  }
  EXPECT_EQ(kinds, (Lines{"&Information", "Piano &Roll", "&Staff", "&Event", "&Track", "&Track"}));

  // With no window left, a view command opens a new document with its view.
  for (ui::MdiChildWnd* child : std::vector<ui::MdiChildWnd*>(frame->Children()))
    win::SendMessage(child->GetHwnd(), win::WM_CLOSE, 0, 0);
  notifytest::Pump();
  ASSERT_TRUE(frame->Children().empty());
  Command(32778);
  ASSERT_EQ(frame->Children().size(), 1u);
  EXPECT_EQ(ActiveDoc()->Template()->ResourceId(), 308u);
  EXPECT_EQ(ViewMenu(), "&Event");

  EXPECT_EQ(E().Close(), 1);
  notifytest::Pump();
  EXPECT_EQ(FrameHwnd(), 0u);
  EXPECT_EQ(E().Close(), 1);
  EXPECT_EQ(E().Open(), 1);
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(Frame()->Children().size(), 1u);
  Command(32824);
  EXPECT_EQ(FrameHwnd(), 0u);
}

TEST_F(EditorFrame, SaveAsGivesEachFilterItsKindAndExtension) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  const std::string original = Info(song);
  ASSERT_EQ(E().Open(), 1);
  struct Row {
    int filter;
    std::string typed, saved;
    const char* magic; // the file's first bytes
  } rows[] = {
      {10, "k", "k.kar", "MThd"},   {9, "m", "m.mid", "MThd"},
      {1, "a1", "a1.vx3", nullptr}, {2, "a2", "a2.sb3", nullptr},
      {3, "a3", "a3.sw3", nullptr}, {7, "a7", "a7.vx3", nullptr},
      {8, "a8", "a8.sb3", nullptr}, {11, "any.kar", "any.kar", "MThd"},
      {5, "a.x", "a.x", nullptr},   {5, "a", "a.sb3", nullptr},
      {4, "a4", "a4.vx3", nullptr}, {6, "a6", "a6.sw3", nullptr},
  };
  for (const Row& row : rows) {
    files->Answer(scratch / row.typed, row.filter);
    Command(32776);
    const std::string path = scratch / row.saved;
    ASSERT_TRUE(std::filesystem::exists(path))
        << row.filter << " " << row.typed << " "
        << (boxes->Shown().empty() ? "" : boxes->Shown().back().text);
    EXPECT_EQ(ActiveDoc()->Title(), path);
    if (row.magic) {
      std::ifstream in(path, std::ios::binary);
      char head[4] = {};
      in.read(head, 4);
      EXPECT_EQ(std::string(head, 4), row.magic) << row.saved;
    }
    EXPECT_FALSE(AsksBeforeClosing()) << row.saved << ": saved";
    if (std::string(row.saved).ends_with(".kar") || row.filter <= 3)
      EXPECT_EQ(Info(path), original) << row.saved;
  }
  // The dialog starts with the last filter and folder chosen.
  const auto shown = files->Shown();
  ASSERT_EQ(shown.size(), std::size(rows));
  EXPECT_TRUE(shown[0].save);
  EXPECT_EQ(shown[0].filterIndex, 1);
  EXPECT_EQ(shown[1].filterIndex, 10);
  EXPECT_EQ(shown[1].initialFolder, scratch.Path());
  EXPECT_NE(shown[0].filter.find("Karaoke Files (*.kar)|*.kar|All Files (*.*)|*.*||"),
            std::string::npos);

  // A cancelled dialog changes nothing.
  const std::string title = ActiveDoc()->Title();
  files->Answer("");
  Command(32776);
  EXPECT_EQ(ActiveDoc()->Title(), title);
}

TEST_F(EditorFrame, AFailedSaveIsReportedKeepsTheTitleAndTheSongStillAsks) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  ChangeSong();
  ASSERT_TRUE(AsksBeforeClosing());
  std::filesystem::create_directory(scratch / "folder.kar");
  files->Answer(scratch / "folder.kar", 10);
  Command(32776);
  ASSERT_FALSE(boxes->Shown().empty());
  EXPECT_EQ(boxes->Shown().back().text, "The song could not be saved.");
  EXPECT_EQ(ActiveDoc()->Title(), song);
  EXPECT_TRUE(AsksBeforeClosing());

  // The may-close question's yes saves: a save that fails keeps the window.
  std::filesystem::remove(song);
  std::filesystem::create_directory(song);
  boxes->Answer(ui::IDYES);
  win::SendMessage(Frame()->MDIGetActive()->GetHwnd(), win::WM_CLOSE, 0, 0);
  notifytest::Pump();
  EXPECT_EQ(Frame()->Children().size(), 1u);
}

TEST_F(EditorFrame, NewAndOpenOnAChangedSongAskFirst) {
  struct Row {
    uint16_t command;
    int answer;
    bool saved, closed;
  } rows[] = {
      {ui::ID_FILE_NEW, ui::IDYES, true, true},      {ui::ID_FILE_NEW, ui::IDNO, false, true},
      {ui::ID_FILE_NEW, ui::IDCANCEL, false, false}, {ui::ID_FILE_OPEN, ui::IDYES, true, true},
      {ui::ID_FILE_OPEN, ui::IDNO, false, true},     {ui::ID_FILE_OPEN, ui::IDCANCEL, false, false},
  };
  ASSERT_EQ(E().Open(), 1);
  for (const Row& row : rows) {
    std::filesystem::remove(song);
    std::filesystem::copy_file(kTwinkle, song);
    const auto before = std::filesystem::last_write_time(song);
    ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
    ChangeSong();
    boxes->Answer(row.answer);
    const std::string other = scratch / "other.kar";
    std::filesystem::copy_file(kTwinkle, other, std::filesystem::copy_options::overwrite_existing);
    if (row.command == ui::ID_FILE_OPEN && row.answer != ui::IDCANCEL)
      files->Answer(other, 5);
    const size_t dialogs = files->Shown().size();
    Command(row.command);
    EXPECT_EQ(std::filesystem::last_write_time(song) != before, row.saved) << row.command;
    if (row.command == ui::ID_FILE_NEW) {
      EXPECT_EQ(X().CheckIfLoaded() == 0, row.closed) << row.answer;
    } else {
      EXPECT_EQ(files->Shown().size(), dialogs + (row.closed ? 1 : 0)) << row.answer;
      if (row.closed)
        EXPECT_EQ(ActiveDoc()->Title(), other);
      else
        EXPECT_EQ(ActiveDoc()->Title(), song);
    }
    bool asked = false;
    for (const auto& box : boxes->Shown())
      asked = asked || box.text == "The song has changed. Save it first?";
    EXPECT_TRUE(asked);
    Drain();
  }
}

TEST_F(EditorFrame, OpenTakesTheKindOfItsFilter) {
  ASSERT_EQ(E().Open(), 1);
  struct Row {
    int filter;
    bool loads;
  } rows[] = {{5, true}, {4, true}, {1, false}, {2, false}, {3, false}, {6, true}};
  for (const Row& row : rows) {
    files->Answer(song, row.filter);
    Command(ui::ID_FILE_OPEN);
    EXPECT_EQ(X().CheckIfLoaded(), row.loads ? 1 : 0) << row.filter;
    EXPECT_EQ(ActiveDoc()->Title(), row.loads ? song : "") << row.filter;
    Drain();
  }
}

TEST_F(EditorFrame, InterchangeTextGoesOutAndComesBack) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  files->Answer(scratch / "timing", 1);
  Command(32820);
  ASSERT_TRUE(std::filesystem::exists(scratch / "timing.si3"));
  EXPECT_FALSE(AsksBeforeClosing());
  files->Answer(scratch / "timing.si3", 1);
  Command(32821);
  for (const auto& box : boxes->Shown())
    EXPECT_EQ(box.text.find("could not be read"), std::string::npos) << box.text;
  Command(32823);

  // Without a song both refuse with a message.
  X().CloseFile();
  notifytest::Pump();
  const size_t before = files->Shown().size();
  Command(32820);
  EXPECT_EQ(files->Shown().size(), before);
  EXPECT_EQ(boxes->Shown().back().text, "No song is loaded.");
}

TEST_F(EditorFrame, ATrackImportOverTheLyricsAsksAndAKaraokeFileGivesItsLyricTrack) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  const std::string other = scratch / "other.kar";
  std::filesystem::copy_file(kTwinkle, other);
  boxes->Answer(ui::IDNO);
  files->Answer(other, 4);
  Command(32800);
  ASSERT_FALSE(boxes->Shown().empty());
  EXPECT_EQ(boxes->Shown().back().text,
            "The imported track replaces the song's lyric track and its syllables. Continue?");
  EXPECT_FALSE(AsksBeforeClosing()) << "no keeps the song";
  boxes->Answer(ui::IDYES);
  files->Answer(other, 4);
  Command(32800);
  EXPECT_TRUE(AsksBeforeClosing()) << "the karaoke file's lyric track came in";
  EXPECT_EQ(files->Shown().back().filterIndex, 4) << "the last filter is offered again";
}

TEST_F(EditorFrame, RebuildingMarksAsksYesNoCancel) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  for (int answer : {ui::IDCANCEL, ui::IDNO, ui::IDYES}) {
    boxes->Answer(answer);
    Command(32822);
    EXPECT_EQ(boxes->Pending(), 0u);
    EXPECT_EQ(boxes->Shown().back().flags & 0xF, ui::MB_YESNOCANCEL);
    EXPECT_NE(boxes->Shown().back().text.find("Rebuild the lyric display marks?"),
              std::string::npos);
  }
  // Without a song it says so.
  X().CloseFile();
  notifytest::Pump();
  Command(32822);
  EXPECT_EQ(boxes->Shown().back().text, "No song is loaded.");
}

TEST_F(EditorFrame, PlayFollowRepaintStopAndTheFilters) {
  win::ManualTimerClock clock;
  win::InstallTimerClock(&clock);
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  ui::Document* doc = ActiveDoc();
  ASSERT_NE(doc, nullptr);
  // A probe view of the document becomes the active one.
  ui::DocTemplate probe(305, {}, {nullptr, nullptr, [] { return std::make_unique<ProbeView>(); }});
  ui::MdiChildWnd* child = probe.CreateNewFrame(*doc, *Frame());
  ASSERT_NE(child, nullptr);
  probe.InitialUpdateFrame(*child, *doc);
  ProbeView::timerTicks = 0;
  ProbeView::hints.clear();

  clock.Advance(1000);
  EXPECT_EQ(ProbeView::timerTicks, 0) << "not playing";
  Command(32781); // the track list is not the active view: nothing plays
  ASSERT_EQ(X().Play(), 1);
  Command(32781); // ignored while playing
  clock.Advance(1000);
  EXPECT_GE(ProbeView::timerTicks, 9);
  EXPECT_LE(ProbeView::timerTicks, 11);

  host.got.clear();
  Command(32782);
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 0);
  EXPECT_EQ(HostGot(4098), 1);
  const int ticks = ProbeView::timerTicks;
  clock.Advance(1000);
  EXPECT_EQ(ProbeView::timerTicks, ticks);

  // Song state 1 and 2 repaint with hint 1 and retitle; others are ignored.
  win::SendMessage(FrameHwnd(), win::WM_USER, 1520, 3);
  EXPECT_TRUE(ProbeView::hints.empty());
  doc->SetTitle("x");
  win::SendMessage(FrameHwnd(), win::WM_USER, 1520, 1);
  EXPECT_EQ(ProbeView::hints, (std::vector<intptr_t>{1}));
  EXPECT_EQ(doc->Title(), song);
  EXPECT_EQ(E().Repaint(), 0);
  EXPECT_EQ(ProbeView::hints.size(), 2u);

  // The host's filters take the frame's keys for a view's messages (F6:
  // stop) and refuse other windows' messages.
  win::Msg key{child->ActiveView()->GetHwnd(), win::WM_KEYDOWN, 0x75, 0, 0};
  ASSERT_EQ(X().Play(), 1);
  EXPECT_EQ(E().PreTranslate(&key), 1);
  notifytest::Pump();
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 0);
  // Ctrl+S typed in a view saves.
  ChangeSong();
  ASSERT_TRUE(AsksBeforeClosing());
  QWidget* view = ui::GetWidget(child->ActiveView()->GetHwnd());
  ASSERT_NE(view, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, "\x13");
  QCoreApplication::sendEvent(view, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier, "\x13");
  QCoreApplication::sendEvent(view, &release);
  notifytest::Pump();
  Drain();
  EXPECT_FALSE(AsksBeforeClosing()) << "saved";
  win::Msg other{host.Hwnd(), win::WM_KEYDOWN, 0x75, 0, 0};
  EXPECT_EQ(E().PreTranslate(&other), 0);
  EXPECT_EQ(E().Filter(0, &other), 0);

  E().Close();
  notifytest::Pump();
  EXPECT_EQ(E().PreTranslate(&key), 0);
  EXPECT_EQ(E().Filter(0, &key), 0);
  win::InstallTimerClock(nullptr);
}

TEST_F(EditorFrame, CtrlSTypedInAViewIsTakenByTheHostsFilterAndSaves) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  ui::View* view = Frame()->MDIGetActive()->ActiveView();
  ASSERT_NE(view, nullptr);
  ChangeSong();
  ASSERT_TRUE(AsksBeforeClosing());
  const auto written = std::filesystem::last_write_time(song);
  // The Ctrl key is down as the host's loop hands the S over (Qt reports
  // a modifier key's own event with its state as it was before).
  QWidget* widget = ui::GetWidget(view->GetHwnd());
  ASSERT_NE(widget, nullptr);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &ctrl);
  win::Msg key{view->GetHwnd(), win::WM_KEYDOWN, 'S', 0, 0};
  EXPECT_EQ(E().PreTranslate(&key), 1);
  notifytest::Pump();
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  QCoreApplication::sendEvent(widget, &up);
  EXPECT_FALSE(AsksBeforeClosing()) << "saved";
  EXPECT_NE(std::filesystem::last_write_time(song), written);
  // Without Ctrl the S is the view's own.
  ChangeSong();
  EXPECT_EQ(E().PreTranslate(&key), 0);
  EXPECT_TRUE(AsksBeforeClosing());
}

TEST_F(EditorFrame, AnEditWhilePlayingDropsTheRealTimeEventsQueuedBeforeIt) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  notifytest::Recorder display;
  LinkDisplay(display.Hwnd());
  auto events = [&] {
    int n = 0;
    for (const auto& r : display.got)
      n += r.IsCopy(core::kEventCopy) ? 1 : 0;
    return n;
  };
  ASSERT_EQ(X().Play(), 1);
  ASSERT_TRUE(RunUntil([&] { return events() > 0; }, 3000));
  // Three seconds of play with nothing delivered: its events wait in the
  // queue, as they do while the editor's thread is busy, and arrive after.
  for (int i = 0; i < 300; ++i)
    Tick(1);
  int before = events();
  notifytest::Pump();
  EXPECT_GT(events(), before);
  // The same wait with an edit before the delivery: what waited was stamped
  // before the edit and is dropped.
  for (int i = 0; i < 300; ++i)
    Tick(1);
  before = events();
  ChangeSong(); // the edit, then the delivery
  ASSERT_TRUE(AsksBeforeClosing());
  EXPECT_EQ(events(), before);
}

TEST_F(EditorFrame, TheTrackListMutesATrackOnTheSequencerAndSpacePlaysAndStops) {
  ASSERT_EQ(X().LoadFile(Song("steps.mid", StepsSong(12)).c_str(), 2000), 1);
  ASSERT_EQ(E().Open(), 1);
  const win::Hwnd view = Frame()->MDIGetActive()->ActiveView()->GetHwnd();
  auto muted = [] { return InProcess().mplay.GetTrackMute(1); };
  // Track 1's play mark (row 1, column 0, right of the 50-pixel numbers).
  win::SendMessage(view, win::WM_LBUTTONUP, 0, ui::MakeLParam(59, 25 + 20 + 10));
  win::SendMessage(view, win::WM_KEYDOWN, ui::VK_RETURN, 0);
  EXPECT_EQ(muted(), 1);
  host.got.clear();
  win::SendMessage(view, win::WM_KEYDOWN, ui::VK_SPACE, 0);
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 1);
  RunTicks(150);
  EXPECT_TRUE(NotesPlayed(0).empty()) << "the muted track's channel sends no note";
  // While playing the mark stays; Space stops.
  win::SendMessage(view, win::WM_KEYDOWN, ui::VK_RETURN, 0);
  EXPECT_EQ(muted(), 1);
  win::SendMessage(view, win::WM_KEYDOWN, ui::VK_SPACE, 0);
  notifytest::Pump();
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 0);
  EXPECT_EQ(HostGot(4098), 2) << "after the play and after the stop";
  // Unmuted, the notes come.
  win::SendMessage(view, win::WM_KEYDOWN, ui::VK_RETURN, 0);
  EXPECT_EQ(muted(), 0);
  Device(0).Clear();
  win::SendMessage(view, win::WM_KEYDOWN, ui::VK_SPACE, 0);
  RunTicks(150);
  EXPECT_FALSE(NotesPlayed(0).empty());
}

// The event list of the notes' track while the song plays on the engine's
// virtual time: the frame's timer moves the current row to where an event
// at the engine's tick would go, Space stops, and Space again plays from
// the event chosen.
TEST_F(EditorFrame, TheEventListFollowsTheEnginesTickAndSpacePlaysFromTheChosenEvent) {
  win::ManualTimerClock clock;
  win::InstallTimerClock(&clock);
  const std::string path = Song("steps.mid", StepsSong(60));
  ASSERT_EQ(X().LoadFile(path.c_str(), 2000), 1);
  core::CSongData own; // the same file read here, for the rows expected
  ASSERT_GT(own.LoadByExtension(path), 0);
  ASSERT_GT(own.TrackCount(), 1);
  ASSERT_EQ(E().Open(), 1);
  Command(32778);
  ui::MdiChildWnd* child = Frame()->MDIGetActive();
  ASSERT_NE(child, nullptr);
  ui::MoveWindow(FrameHwnd(), 0, 0, 900, 600);
  ui::MoveWindow(child->GetHwnd(), 0, 0, 880, 500);
  const win::Hwnd view = child->ActiveView()->GetHwnd();
  // The list opens on track 1, the notes' track, as its bar's track spin
  // shows.
  win::Hwnd bar = 0;
  for (win::Hwnd h : win::GetChildWindows(child->GetHwnd()))
    if (win::GetDlgCtrlId(h) == 1000)
      bar = h;
  ASSERT_NE(bar, 0u);
  auto* trackSpin = dynamic_cast<ui::UpDown*>(win::GetWindowObject(ui::GetDlgItem(bar, 1041)));
  ASSERT_NE(trackSpin, nullptr);
  EXPECT_EQ(trackSpin->Position(), 1);
  EXPECT_EQ(trackSpin->Upper(), own.TrackCount() - 1);
  const int32_t rows = own.tracks[1].EventCount();
  ASSERT_EQ(ui::GetScrollInfo(view, ui::SB_VERT)->max, rows);

  // The current row as drawn: the inverted frame of a cell of the last
  // column, which holds no text, counted from the top row of the scroll
  // bar (headers 25 pixels, rows 20, the last column from x 580).
  auto markedRow = [&] {
    ui::UpdateWindow(view);
    auto dc = ui::GetDc(view);
    const int32_t top = ui::GetScrollPos(view, ui::SB_VERT);
    for (int32_t y = 25; y < 500; ++y)
      if (gdi::RedOf(dc->Target()->Pixel(620, y)) < 100)
        return top + (y + 1 - 25) / 20;
    return -1;
  };
  auto click = [&](int screenRow) {
    win::SendMessage(view, win::WM_LBUTTONUP, 0, ui::MakeLParam(620, 25 + 20 * screenRow + 10));
  };
  auto key = [&](uint32_t vk) {
    win::SendMessage(view, win::WM_KEYDOWN, vk, 0);
    notifytest::Pump();
  };
  click(0);
  ASSERT_EQ(markedRow(), 0);

  host.got.clear();
  key(ui::VK_SPACE);
  ASSERT_EQ(Pavik32().GetcMidiPlayFlag(), 1);
  EXPECT_EQ(HostGot(4098), 1);
  // Steps within the page and past it, each timer a search at the tick.
  int moves = 0, previous = 0;
  for (int ticks : {20, 50, 50, 70, 150, 400, 30, 600}) {
    RunTicks(ticks);
    clock.Advance(100);
    const uint32_t tick = InProcess().mplay.GetCurTS();
    const int32_t expected = own.FindInsertIndex(1, static_cast<int32_t>(tick), core::kKindChannel);
    EXPECT_EQ(markedRow(), expected) << "tick " << tick;
    moves += expected != previous ? 1 : 0;
    previous = expected;
  }
  EXPECT_GE(moves, 6);
  EXPECT_LT(previous, rows) << "the song still plays";

  // Space while playing stops and says so.
  host.got.clear();
  key(ui::VK_SPACE);
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 0);
  EXPECT_EQ(HostGot(4098), 1);
  const int32_t stoppedRow = markedRow();
  clock.Advance(1000);
  EXPECT_EQ(markedRow(), stoppedRow) << "no follow while stopped";

  // Pressed again on a chosen note, it plays from that note.
  click(3);
  const int32_t chosen = markedRow();
  ASSERT_GE(chosen, 0);
  ASSERT_LT(chosen, rows);
  const core::SongEvent& e = own.tracks[1].events[static_cast<size_t>(chosen)];
  int32_t firstNote = chosen;
  while (firstNote < rows &&
         (own.tracks[1].events[static_cast<size_t>(firstNote)].kind != core::kKindChannel ||
          (own.tracks[1].events[static_cast<size_t>(firstNote)].Status() & 0xF0) != 0x90))
    ++firstNote;
  ASSERT_LT(firstNote, rows);
  Device(0).Clear();
  host.got.clear();
  key(ui::VK_SPACE);
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 1);
  EXPECT_EQ(HostGot(4098), 1);
  EXPECT_NEAR(static_cast<double>(InProcess().mplay.GetCurTS()), e.tick, 2.0);
  RunTicks(20);
  const auto played = NotesPlayed(0);
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.front(), own.tracks[1].events[static_cast<size_t>(firstNote)].Data1());
  clock.Advance(100);
  EXPECT_EQ(markedRow(), own.FindInsertIndex(1, static_cast<int32_t>(InProcess().mplay.GetCurTS()),
                                             core::kKindChannel));
  X().Stop();
  notifytest::Pump();
  win::InstallTimerClock(nullptr);
}

// The piano-roll view on the engine: Space plays from the roll's start tick
// (the jump at its time) and stops, and while the song plays the view turns
// its page whenever the play position leaves it, with the inverted mark
// drawn at the position.
TEST_F(EditorFrame, ThePianoRollViewPlaysFromItsStartTickAndFollowsPageByPage) {
  win::ManualTimerClock clock;
  win::InstallTimerClock(&clock);
  const std::string path = Song("steps.mid", StepsSong(60)); // 480 ticks a quarter, 4/4
  ASSERT_EQ(X().LoadFile(path.c_str(), 2000), 1);
  core::CSongData own;
  ASSERT_GT(own.LoadByExtension(path), 0);
  ASSERT_EQ(E().Open(), 1);
  Command(32780);
  ui::MdiChildWnd* child = Frame()->MDIGetActive();
  ASSERT_NE(child, nullptr);
  ui::MoveWindow(FrameHwnd(), 0, 0, 900, 600);
  ui::MoveWindow(child->GetHwnd(), 0, 0, 880, 500);
  notifytest::Pump();
  const win::Hwnd view = child->ActiveView()->GetHwnd();
  win::Hwnd roll = 0;
  for (win::Hwnd h : win::GetChildWindows(view))
    if (win::GetDlgCtrlId(h) == 10)
      roll = h;
  ASSERT_NE(roll, 0u);
  ASSERT_EQ(win::GetClassName(roll).value_or(""), "CPianoRoll");
  const int32_t measure = 4 * 480, keyboard = 40, pixels = 240;
  const int32_t width = ui::GetClientRect(roll)->Width();
  const int32_t span = (width - keyboard) * measure / pixels;
  ASSERT_GT(span, measure);
  auto start = [&] { return ui::GetScrollPos(view, ui::SB_HORZ); };
  win::SendMessage(view, ui::WM_HSCROLL, ui::SB_PAGEDOWN, 0);
  ASSERT_EQ(start(), span);

  auto key = [&](uint32_t vk) {
    win::SendMessage(view, win::WM_KEYDOWN, vk, 0);
    notifytest::Pump();
  };
  host.got.clear();
  key(ui::VK_SPACE);
  ASSERT_EQ(Pavik32().GetcMidiPlayFlag(), 1);
  EXPECT_EQ(HostGot(4098), 1);
  // The engine goes on from the first event at or after the jump's time.
  int32_t next = INT32_MAX;
  for (const core::Track& t : own.tracks)
    for (const core::SongEvent& e : t.events)
      if (e.ms >= static_cast<uint32_t>(own.TickToMs(span)))
        next = std::min<int32_t>(next, static_cast<int32_t>(e.tick));
  ASSERT_LT(next, span + 480);
  EXPECT_NEAR(static_cast<double>(InProcess().mplay.GetCurTS()), next, 2.0);

  // The mark: the column inverted over the rows (white turned black).
  auto darkShare = [&](int32_t x) {
    ui::UpdateWindow(roll);
    auto dc = ui::GetDc(roll);
    const int32_t height = ui::GetClientRect(roll)->Height();
    int dark = 0;
    for (int32_t y = 1; y < height - 1; ++y)
      dark += gdi::RedOf(dc->Target()->Pixel(x, y)) < 100 ? 1 : 0;
    return static_cast<double>(dark) / (height - 2);
  };
  int pages = 0;
  int32_t previous = start();
  for (int step = 0; step < 24; ++step) {
    RunTicks(60);
    clock.Advance(100);
    const int32_t tick = own.MsToTick(InProcess().mplay.GetCurTime());
    EXPECT_LE(start(), tick) << "step " << step;
    EXPECT_LT(tick, start() + span) << "step " << step;
    pages += start() != previous ? 1 : 0;
    previous = start();
    const int32_t x = keyboard + (tick - start()) * pixels / measure;
    if (x > keyboard + 2 && x < width - 3) {
      EXPECT_GT(darkShare(x), 0.8) << "step " << step << " x " << x;
      EXPECT_LT(darkShare(x + 2), 0.5) << "step " << step;
    }
  }
  EXPECT_GE(pages, 1);
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 1) << "the song still plays";

  host.got.clear();
  key(ui::VK_SPACE);
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 0);
  EXPECT_EQ(HostGot(4098), 1);
  const int32_t stopped = start();
  clock.Advance(1000);
  EXPECT_EQ(start(), stopped) << "no follow while stopped";
  win::InstallTimerClock(nullptr);
}

TEST_F(EditorFrame, TheTrackListFollowsTheSongThroughAFailedOpen) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  const win::Hwnd view = Frame()->MDIGetActive()->ActiveView()->GetHwnd();
  // The name cells of the first rows hold dark text pixels while the song
  // is there, and none once it is gone.
  auto inked = [&] {
    notifytest::Pump();
    ui::UpdateWindow(view);
    auto dc = ui::GetDc(view);
    int dark = 0;
    for (int32_t y = 25 + 20; y < 25 + 5 * 20; ++y)
      for (int32_t x = 50 + 54 + 3; x < 50 + 54 + 140; ++x)
        dark += gdi::RedOf(dc->Target()->Pixel(x, y)) < 100 ? 1 : 0;
    return dark;
  };
  EXPECT_GT(inked(), 20);
  files->Answer(song, 1); // a karaoke file read as a song file: refused
  Command(ui::ID_FILE_OPEN);
  Drain();
  ASSERT_EQ(X().CheckIfLoaded(), 0);
  EXPECT_EQ(inked(), 0);
}

// A file dialog during which the host closes the editor.
class ClosingFileDialog : public ui::FileDialogBackend {
public:
  std::optional<ui::FileChoice> Run(const ui::OpenFileRequest&) override {
    ++runs;
    E().Close();
    return ui::FileChoice{path, 1};
  }
  std::string path;
  int runs = 0;
};

TEST_F(EditorFrame, ClosingTheEditorUnderItsDialogCancelsItAndTheFrameGoesAfterwards) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  auto closing = std::make_shared<ClosingFileDialog>();
  closing->path = scratch / "never";
  ui::ScopedFileDialogBackend scoped(closing);
  win::SendMessage(FrameHwnd(), win::WM_COMMAND, 32776, 0);
  EXPECT_EQ(closing->runs, 1);
  EXPECT_FALSE(std::filesystem::exists(scratch / "never.vx3")) << "ended as cancelled";
  notifytest::Pump();
  EXPECT_EQ(FrameHwnd(), 0u);
  EXPECT_EQ(E().Open(), 1) << "and it opens again";
  EXPECT_NE(FrameHwnd(), 0u);
}

// A message box that notes whether the frame's tool tips were on.
class TipWatchingBox : public ui::MessageBoxBackend {
public:
  int Show(const ui::MessageBoxRequest&) override {
    auto* frame =
        dynamic_cast<ui::MdiFrameWnd*>(ui::FrameOf(win::FindWindow(ui::kFrameClass, std::nullopt)));
    tipsOn.push_back(frame && frame->GetToolTips() && frame->GetToolTips()->Active());
    return ui::IDCANCEL;
  }
  std::vector<bool> tipsOn;
};

TEST_F(EditorFrame, TheToolTipsAreOffWhileABoxIsUp) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  ASSERT_NE(Frame()->GetToolTips(), nullptr);
  EXPECT_TRUE(Frame()->GetToolTips()->Active());
  auto watching = std::make_shared<TipWatchingBox>();
  ui::ScopedMessageBoxBackend scoped(watching);
  Command(32822);
  ChangeSong();
  Command(ui::ID_FILE_NEW);
  EXPECT_EQ(watching->tipsOn, (std::vector<bool>{false, false}));
  EXPECT_TRUE(Frame()->GetToolTips()->Active());
}

TEST(EditorResources, TheCursorsLoadWithTheirHotSpotsAndThePopUpMenuHasItsInserts) {
  std::string error;
  auto bundle = res::Bundle::Load("rTamblo", kBin, &error);
  ASSERT_TRUE(bundle) << error;
  const std::pair<uint32_t, gdi::Point> spots[] = {
      {104, {15, 15}}, {151, {0, 0}},   {156, {15, 15}}, {157, {15, 15}},
      {158, {4, 15}},  {159, {27, 15}}, {160, {15, 15}},
  };
  for (const auto& [id, spot] : spots) {
    ui::ResourceError failure;
    auto cursor = ui::LoadCursorResource(bundle->Files(), id, &failure);
    ASSERT_TRUE(cursor) << id << ": " << failure.reason;
    EXPECT_EQ(cursor->hotspot, spot) << id;
    EXPECT_EQ(cursor->width, 32);
  }
  for (uint32_t id : {128, 305, 306, 307, 308, 309})
    EXPECT_TRUE(ui::LoadIconResource(bundle->Files(), id)) << "icon " << id;
  auto menu = ui::LoadMenuResource(bundle->Files(), 316);
  ASSERT_TRUE(menu);
  ASSERT_FALSE(menu->items.empty());
  std::vector<uint32_t> ids;
  for (const auto& item : menu->items[0].items)
    ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{32810, 32811, 32812, 32813}));
}

// Space on the information view plays and, while playing, stops, each time
// telling the host the position changed.
TEST_F(EditorFrame, SpaceOnTheInformationViewPlaysAndStops) {
  ASSERT_EQ(X().LoadFile(Song("steps.mid", StepsSong(12)).c_str(), 2000), 1);
  ASSERT_EQ(E().Open(), 1);
  Command(32790);
  const win::Hwnd view = Frame()->MDIGetActive()->ActiveView()->GetHwnd();
  host.got.clear();
  win::SendMessage(view, win::WM_KEYDOWN, ui::VK_SPACE, 0);
  notifytest::Pump();
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 1);
  EXPECT_EQ(HostGot(4098), 1);
  RunTicks(20);
  win::SendMessage(view, win::WM_KEYDOWN, ui::VK_SPACE, 0);
  notifytest::Pump();
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 0);
  EXPECT_EQ(HostGot(4098), 2);
}

// The started library registers "CIF2Grid": a host makes one by class name
// and gets its object through QueryControlObject.
TEST_F(EditorFrame, TheGridWindowClassIsMadeByNameAndHandsOutItsObject) {
  ASSERT_TRUE(win::IsClassRegistered("CIF2Grid"));
  win::CreateParams p;
  p.className = "CIF2Grid";
  p.width = 100;
  p.height = 100;
  const win::Hwnd grid = win::CreateWindow(p);
  ASSERT_NE(grid, 0u);
  void* object = nullptr;
  win::SendMessage(grid, win::WM_COMMAND, 0x10000000, reinterpret_cast<win::LParam>(&object));
  EXPECT_NE(object, nullptr);
  EXPECT_EQ(static_cast<win::Window*>(object)->GetHwnd(), grid);
  win::DestroyWindow(grid);
}

TEST_F(EditorFrame, IsDrawnOffscreenWithItsFiveKindsOfWindow) {
  ASSERT_GT(X().LoadFile(song.c_str(), 2000), 0);
  ASSERT_EQ(E().Open(), 1);
  for (uint16_t id : {32778, 32779, 32780, 32790})
    Command(id);
  ASSERT_EQ(Frame()->Children().size(), 5u);
  QWidget* widget = ui::GetWidget(FrameHwnd());
  ASSERT_NE(widget, nullptr);
  const QImage image = widget->grab().toImage();
  EXPECT_TRUE(image.save(VEXO_TESTS_DIR "/editor-frame.png", "PNG"));
  EXPECT_GT(image.width(), 400);
}

// The player core's start registers the music font built beside it, so the
// staff draws with the face itself.
TEST_F(EditorFrame, TheStartRegistersTheMusicFontBuiltBesideTheLibrary) {
  ASSERT_TRUE(std::filesystem::exists(VEXO_BIN_DIR "/DUZUVEVI.TTF"));
  EXPECT_TRUE(QFontDatabase::families().contains("Duzuvevi"));
  EXPECT_EQ(QFontInfo(QFont("Duzuvevi")).family(), "Duzuvevi");
}

// One editing round through every view on the engine, as a person makes it
// with the mouse and the keys: a corpus karaoke song loaded; the five views
// opened, each with an edit (a track renamed in the track list, a velocity
// in the event list, a syllable dragged in the piano-roll view's lyric
// editor, AutoSync in the staff view, the title in the information view);
// played and stopped; saved as every kind of the save-as dialog (a packed
// song then refuses the MIDI kinds) and each file read back; the editor
// closed and opened again, leaving no window in the listener lists.
TEST_F(EditorFrame, OneEditingRoundThroughEveryViewSavedAsEveryKind) {
  const std::string corpus = VEXO_CORPUS_DIR "/midi/hey-jude.kar";
  if (!std::filesystem::exists(corpus))
    GTEST_SKIP() << corpus << " is missing";
  win::ManualTimerClock clock;
  win::InstallTimerClock(&clock);
  ASSERT_GT(X().LoadFile(corpus.c_str(), 2000), 0);
  core::CSongData own; // the file as loaded, for places and what changed
  ASSERT_GT(own.LoadByExtension(corpus), 0);
  // The track the edits are made on: the sung melody, named so in this file.
  int melody = 0;
  for (int t = 1; t < own.TrackCount(); ++t)
    if (own.tracks[t].summary.name == "MELODY")
      melody = t;
  ASSERT_GT(melody, 0);
  ASSERT_TRUE(own.lyricsPresent);
  const auto& melodyEvents = own.tracks[melody].events;
  const auto firstNote =
      std::find_if(melodyEvents.begin(), melodyEvents.end(),
                   [](const core::SongEvent& e) { return e.IsSoundingNoteOn(); });
  ASSERT_NE(firstNote, melodyEvents.end());
  const int noteRow = static_cast<int>(firstNote - melodyEvents.begin());
  const auto& lyricEvents = own.tracks[own.lyricTrack].events;
  const auto syllable =
      std::find_if(lyricEvents.begin(), lyricEvents.end(), [](const core::SongEvent& e) {
        return e.kind == core::kKindSyllable && e.duration >= 20;
      });
  ASSERT_NE(syllable, lyricEvents.end());
  const uint32_t syllableTick = syllable->tick;
  const int32_t measure = own.MeasureLenAt(0);
  ASSERT_GT(measure, 0);

  ASSERT_EQ(E().Open(), 1);
  ui::MoveWindow(FrameHwnd(), 0, 0, 1000, 700);
  // The active view's window, its child frame at a size of its own.
  auto place = [&] {
    ui::MdiChildWnd* child = Frame()->MDIGetActive();
    EXPECT_NE(child, nullptr);
    ui::MoveWindow(child->GetHwnd(), 0, 0, 960, 560);
    notifytest::Pump();
    return child->ActiveView()->GetHwnd();
  };
  auto withId = [](win::Hwnd parent, int32_t id) -> win::Hwnd {
    for (win::Hwnd h : win::GetChildWindows(parent))
      if (win::GetDlgCtrlId(h) == id)
        return h;
    return 0;
  };
  // Enter on the selected cell, the text typed into its in-place edit,
  // Enter; what the edit opened with.
  auto editCell = [&](win::Hwnd grid, const std::string& text) -> std::string {
    const auto before = win::GetChildWindows(grid);
    win::SendMessage(grid, win::WM_KEYDOWN, ui::VK_RETURN, 0);
    for (win::Hwnd h : win::GetChildWindows(grid))
      if (auto* field = dynamic_cast<ui::EditField*>(win::GetWindowObject(h));
          field && std::find(before.begin(), before.end(), h) == before.end()) {
        // It opens with its text chosen: what is typed replaces it.
        const std::string was = field->Text();
        for (char c : text)
          win::SendMessage(h, win::WM_CHAR, static_cast<uint8_t>(c), 0);
        win::SendMessage(h, win::WM_KEYDOWN, ui::VK_RETURN, 0);
        notifytest::Pump();
        return was;
      }
    ADD_FAILURE() << "no cell editor";
    return {};
  };
  auto key = [&](win::Hwnd view, uint32_t vk) {
    win::SendMessage(view, win::WM_KEYDOWN, vk, 0);
    notifytest::Pump();
  };

  // The track list: the melody track renamed (its name column from x 104,
  // rows of 20 below a 25-pixel header).
  win::Hwnd view = place();
  const std::string name = "Lead voice";
  win::SendMessage(view, win::WM_LBUTTONUP, 0, ui::MakeLParam(180, 25 + 20 * melody + 10));
  EXPECT_EQ(editCell(view, name), own.tracks[melody].summary.name);

  // The event list on the melody track: the first note's velocity (the
  // sixth column, from x 420).
  Command(32778);
  view = place();
  win::Hwnd bar = withId(Frame()->MDIGetActive()->GetHwnd(), 1000);
  ASSERT_NE(bar, 0u);
  auto* trackSpin = dynamic_cast<ui::UpDown*>(win::GetWindowObject(ui::GetDlgItem(bar, 1041)));
  ASSERT_NE(trackSpin, nullptr);
  while (trackSpin->Position() < melody)
    ASSERT_TRUE(trackSpin->Step(1));
  win::SendMessage(view, win::WM_LBUTTONUP, 0, ui::MakeLParam(460, 25 + 10));
  for (int i = 0; i < noteRow; ++i)
    key(view, ui::VK_DOWN);
  EXPECT_EQ(editCell(view, "77"), std::to_string(firstNote->Data2()));

  // The piano-roll view: paged on until the syllable shows in its lyric
  // editor, which lies under the roll from the keyboard's edge; the
  // syllable dragged 40 pixels (32 ticks at 240 pixels a measure) on.
  Command(32780);
  view = place();
  const win::Hwnd roll = withId(view, 10), lyric = withId(view, 11);
  ASSERT_NE(roll, 0u);
  ASSERT_NE(lyric, 0u);
  const int32_t span = (ui::GetClientRect(roll)->Width() - 40) * measure / 240;
  ASSERT_GT(span, 2 * measure);
  while (ui::GetScrollPos(view, ui::SB_HORZ) + span / 2 < static_cast<int32_t>(syllableTick))
    win::SendMessage(view, ui::WM_HSCROLL, ui::SB_PAGEDOWN, 0);
  const int32_t rollStart = ui::GetScrollPos(view, ui::SB_HORZ);
  const int32_t x = (static_cast<int32_t>(syllableTick) - rollStart) * 240 / measure +
                    static_cast<int32_t>(syllable->duration) * 240 / measure / 2;
  ASSERT_GT(x, 0);
  win::SendMessage(lyric, win::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(x, 10));
  win::SendMessage(lyric, win::WM_MOUSEMOVE, ui::MK_LBUTTON, ui::MakeLParam(x + 40, 10));
  win::SendMessage(lyric, win::WM_LBUTTONUP, 0, ui::MakeLParam(x + 40, 10));
  notifytest::Pump();

  // The staff view on the melody track (its selector's right arrow), paged
  // past the dragged syllable: AutoSync times the syllables from there on.
  Command(32779);
  view = place();
  ASSERT_EQ(win::GetClassName(withId(view, 10)).value_or(""), "CStaff");
  const win::Hwnd selector = withId(view, 20);
  ASSERT_NE(selector, 0u);
  for (int t = 1; t < melody; ++t) {
    win::SendMessage(selector, win::WM_LBUTTONDOWN, 0, ui::MakeLParam(35, 5));
    win::SendMessage(selector, win::WM_LBUTTONUP, 0, ui::MakeLParam(35, 5));
  }
  EXPECT_EQ(win::GetWindowText(withId(view, 21)).value_or(""), "Trk: " + std::to_string(melody));
  while (ui::GetScrollPos(view, ui::SB_HORZ) <= static_cast<int32_t>(syllableTick) + measure)
    win::SendMessage(view, ui::WM_HSCROLL, ui::SB_PAGEDOWN, 0);
  const int32_t syncFrom = ui::GetScrollPos(view, ui::SB_HORZ);
  Command(32788);

  // Played from the staff's start and stopped, the view following.
  host.got.clear();
  key(view, ui::VK_SPACE);
  ASSERT_EQ(Pavik32().GetcMidiPlayFlag(), 1);
  RunTicks(200);
  clock.Advance(100);
  EXPECT_GE(ui::GetScrollPos(view, ui::SB_HORZ), syncFrom);
  key(view, ui::VK_SPACE);
  EXPECT_EQ(Pavik32().GetcMidiPlayFlag(), 0);
  EXPECT_EQ(HostGot(4098), 2) << "after the play and after the stop";

  // The information view: the title typed.
  Command(32790);
  view = place();
  const std::string title = "Hey Jude, edited";
  ui::Dialog* form = nullptr;
  for (win::Hwnd h : win::GetChildWindows(view))
    if (auto* d = dynamic_cast<ui::Dialog*>(win::GetWindowObject(h)))
      form = d;
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->Type(1000, title));
  notifytest::Pump();
  ASSERT_EQ(Frame()->Children().size(), 5u);

  // Saved as each kind of the dialog, the packed ones last; each file read
  // back. The first file is the edited song all others are held against.
  struct Saved {
    int filter;
    const char* file;
    bool whole; // the format keeps everything vexo3 info shows
    bool texts; // it keeps the title and the track names
  };
  const Saved saves[] = {
      {1, "plain.vx3", true, true},   {2, "plain.sb3", true, true},  {3, "plain.sw3", true, true},
      {10, "song.kar", false, false}, {9, "song.mid", false, false}, {7, "old.vx3", false, true},
      {8, "old.sb3", false, true},    {4, "packed.vx3", true, true}, {5, "packed.sb3", true, true},
      {6, "packed.sw3", true, true},
  };
  std::string edited;
  for (const Saved& s : saves) {
    SCOPED_TRACE(s.file);
    const std::string path = scratch / s.file;
    files->Answer(path, s.filter);
    Command(32776);
    Drain();
    ASSERT_TRUE(std::filesystem::exists(path));
    core::CSongData back;
    ASSERT_GT(back.LoadByExtension(path), 0);
    const std::string info = core::SongInfoJson(back);
    if (edited.empty())
      edited = info;
    if (s.whole) {
      EXPECT_EQ(info, edited);
      EXPECT_TRUE(back.lyricsPresent);
    }
    EXPECT_EQ(back.tracks.size(), own.tracks.size());
    EXPECT_EQ(core::CountNotes(back), core::CountNotes(own));
    ASSERT_TRUE(back.HasTrack(melody));
    const auto& notes = back.tracks[melody].events;
    const auto note = std::find_if(notes.begin(), notes.end(),
                                   [](const core::SongEvent& e) { return e.IsSoundingNoteOn(); });
    ASSERT_NE(note, notes.end());
    EXPECT_EQ(note->tick, firstNote->tick);
    EXPECT_EQ(note->Data2(), 77) << "the velocity";
    if (s.texts) {
      EXPECT_EQ(back.title, title);
      EXPECT_EQ(back.tracks[melody].summary.name, name);
    }
    if (back.lyricsPresent) {
      // The dragged syllable moved 32 ticks on, those before the staff's
      // start stayed, and AutoSync moved some after it.
      std::vector<uint32_t> was, now;
      for (const auto& e : own.tracks[own.lyricTrack].events)
        if (e.kind == core::kKindSyllable)
          was.push_back(e.tick);
      for (const auto& e : back.tracks[back.lyricTrack].events)
        if (e.kind == core::kKindSyllable)
          now.push_back(e.tick);
      ASSERT_EQ(now.size(), was.size());
      int synced = 0;
      for (size_t i = 0; i < was.size(); ++i) {
        if (was[i] == syllableTick)
          EXPECT_NEAR(now[i], syllableTick + 32.0, 1.0);
        else if (was[i] < static_cast<uint32_t>(syncFrom) &&
                 now[i] < static_cast<uint32_t>(syncFrom))
          EXPECT_EQ(now[i], was[i]) << i;
        else if (now[i] != was[i])
          ++synced;
      }
      EXPECT_GT(synced, 0);
    }
  }
  // Packed now, the song refuses the MIDI kinds.
  for (auto [filter, file] : {std::pair{9, "refused.mid"}, std::pair{10, "refused.kar"}}) {
    SCOPED_TRACE(file);
    const size_t shown = boxes->Shown().size();
    files->Answer(scratch / file, filter);
    Command(32776);
    Drain();
    EXPECT_FALSE(std::filesystem::exists(scratch / file));
    const auto boxesNow = boxes->Shown();
    bool said = false;
    for (size_t i = shown; i < boxesNow.size(); ++i)
      said =
          said || boxesNow[i].text == "This song is protected and cannot be saved in this format.";
    EXPECT_TRUE(said);
  }

  // Closed and opened again on the song; closed, the frame keeps no place
  // in the listener lists.
  const win::Hwnd first = FrameHwnd();
  EXPECT_EQ(E().Close(), 1);
  notifytest::Pump();
  EXPECT_EQ(FrameHwnd(), 0u);
  ASSERT_EQ(E().Open(), 1);
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(Frame()->Children().size(), 1u);
  const win::Hwnd second = FrameHwnd();
  EXPECT_EQ(E().Close(), 1);
  notifytest::Pump();
  auto unregister =
      Export<decltype(&tamblo_UnregisterNotifications)>("tamblo_UnregisterNotifications");
  for (win::Hwnd h : {first, second})
    EXPECT_EQ(unregister(h), 0) << "still listed";
  win::InstallTimerClock(nullptr);
}

} // namespace
