// The song information view on a song of this program's own player core:
// a typed change goes into the song, marks it changed and reaches the
// other views but not the view itself; the view's own fills write nothing;
// the byte limits cut on a whole character; a long keyword is kept whole
// through a save and a reload; Space typed in an edit box is a space.
#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "core/tests/support/song_edit_support.h"
#include "editor/editor.h"
#include "editor/info_view.h"
#include "editor/tests/support/editor_session.h"
#include "editor/tests/support/test_windows.h"
#include "platform/sys/codepage.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/docview/doc_template.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/ui/window/input.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using editor::CInfoView;

// SetUp hooks PlayFlag into the player core's link table. The flag is kept at 0, so the core sees
// nothing playing.
uint8_t gPlaying = 0;
uint8_t PlayFlag() {
  return gPlaying;
}

using editortest::Pump;

// A view that counts the updates it is sent.
class CountingInfoView : public CInfoView {
public:
  // Static because the view is created inside the template factory. Reset after setup, it counts
  // only updates sent during a test.
  static inline int updates = 0;
  // Each update sent to the view increments the counter and then reaches the real view.
  void OnUpdate(ui::View* sender, intptr_t hint) override {
    ++updates;
    CInfoView::OnUpdate(sender, hint);
  }
};
using editortest::ProbeView;

// The song is reset to known texts and marked unchanged. The editor then opens with a counting
// info view and a probe view on the same document, and both update counters start from zero.
class InfoViewTest : public testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession()); }
  void SetUp() override {
    core::TheApp().linkTable.GetcMidiPlayFlag = &PlayFlag;
    gPlaying = 0;
    dialogs = std::make_shared<ui::ScriptedDialogs>(true);
    scopedDialogs.emplace(dialogs);
    // The song is reset and given a known title and composer, with no keyword. unchanged is set to
    // 1 so a test can tell whether an edit cleared it.
    core::testing::MakeEditSong(Song());
    Song().title = "Twinkle";
    Song().duzuvevi = "Somebody";
    Song().keyword.reset();
    Song().unchanged = 1;
    ASSERT_EQ(editor::OpenEditor(), 1);
    frame = editor::TheEditor().frame;
    doc = frame->MDIGetActive()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    // The counting view and a probe on the editor's document.
    infoTemplate.emplace(editor::kInfoTemplate, ui::FrameResources{},
                         ui::DocTemplate::Factories{nullptr, nullptr, [] {
                                                      return std::make_unique<CountingInfoView>();
                                                    }});
    // The counting view goes in its own MDI child on the editor's document. That lets a test check
    // that the view's own typing does not update it.
    ui::MdiChildWnd* child = infoTemplate->CreateNewFrame(*doc, *frame);
    ASSERT_NE(child, nullptr);
    infoTemplate->InitialUpdateFrame(*child, *doc);
    view = dynamic_cast<CInfoView*>(child->ActiveView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Form(), nullptr);
    // The probe records the hints of every update it receives, so ProbeView::hints shows what
    // reached the other views.
    probeTemplate.emplace(
        305, ui::FrameResources{},
        ui::DocTemplate::Factories{nullptr, nullptr, [] { return std::make_unique<ProbeView>(); }});
    ui::MdiChildWnd* probe = probeTemplate->CreateNewFrame(*doc, *frame);
    ASSERT_NE(probe, nullptr);
    probeTemplate->InitialUpdateFrame(*probe, *doc);
    // Creating the frames sends initial updates; these are cleared so tests count only their own.
    CountingInfoView::updates = 0;
    ProbeView::hints.clear();
  }
  void TearDown() override {
    Song().unchanged = 1;
    editor::CloseEditor();
    Pump();
    scopedDialogs.reset();
    // The song is global, so its data is freed between tests.
    Song().FreeAll();
  }
  static core::CSongData& Song() { return core::TheSong(); }
  win::Hwnd Form() const { return view->Form()->GetHwnd(); }
  // Saves the song in the kSaveV350First format and returns the file's bytes, so two calls show
  // whether anything saved changed. The file name includes the process id, so concurrent test
  // processes do not share it.
  std::vector<uint8_t> Bytes(const std::string& name) {
    const std::string path =
        (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
    EXPECT_GT(Song().SaveByKind(path, core::kSaveV350First), 0);
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    // The temporary file is removed after every read. A failed open returns an empty vector.
    std::filesystem::remove(path);
    return out;
  }

  std::shared_ptr<ui::ScriptedDialogs> dialogs;
  std::optional<ui::ScopedDialogBackend> scopedDialogs;
  editor::CEditorFrame* frame = nullptr;
  ui::Document* doc = nullptr;
  std::optional<ui::DocTemplate> infoTemplate, probeTemplate;
  CInfoView* view = nullptr;
};

TEST_F(InfoViewTest, ShowsTheSongsTextsAndItsOwnFillsWriteNothing) {
  EXPECT_EQ(ui::GetDlgItemText(Form(), 1000), "Twinkle");
  EXPECT_EQ(ui::GetDlgItemText(Form(), 1002), "Somebody") << "the composer";
  EXPECT_EQ(ui::GetDlgItemText(Form(), 1007), "");
  // The singer is changed directly in the song, and the snapshot is taken after that, so only the
  // view's fill could make the two saves differ.
  Song().singer = "Someone else";
  const auto before = Bytes("before.vx3");
  // Sent with no sender, so the info view refills its fields from the song.
  doc->UpdateAllViews(nullptr, editor::kHintEdited);
  EXPECT_EQ(ui::GetDlgItemText(Form(), 1003), "Someone else");
  EXPECT_EQ(Song().unchanged, 1) << "a fill is no change";
  // The probe's single hint is from this UpdateAllViews; the fill itself sent no further update.
  EXPECT_EQ(ProbeView::hints.size(), 1u) << "the update itself only";
  EXPECT_EQ(Bytes("after.vx3"), before);
}

TEST_F(InfoViewTest, ATypedChangeGoesIntoTheSongAndToTheOtherViewsOnly) {
  struct Row {
    int32_t id;
    std::string typed; // UTF-8
    std::string core::CSongData::*field;
  };
  // Each edit box id maps to the song member it writes. The texts are ASCII, so the typed UTF-8
  // and the stored bytes match.
  const Row rows[] = {
      {1000, "Little Star", &core::CSongData::title}, {1001, "Words", &core::CSongData::lyricist},
      {1002, "Music", &core::CSongData::duzuvevi},    {1003, "Voice", &core::CSongData::singer},
      {1004, "Band", &core::CSongData::arranger},     {1005, "Sync", &core::CSongData::lyricSync},
      {1006, "About", &core::CSongData::description},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The flags, counters and snapshot are reset on each pass, so every row is checked on its own.
    Song().unchanged = 1;
    Song().preparedForPlay = 1;
    ProbeView::hints.clear();
    CountingInfoView::updates = 0;
    const auto before = Bytes("before.vx3");
    ASSERT_TRUE(view->Form()->Type(row.id, row.typed));
    EXPECT_EQ(Song().*row.field, row.typed);
    EXPECT_EQ(Song().unchanged, 0);
    EXPECT_EQ(Song().preparedForPlay, 0);
    // One update with hint 0 reaches the probe, while the typing view itself gets none.
    EXPECT_EQ(ProbeView::hints, (std::vector<intptr_t>{0}));
    EXPECT_EQ(CountingInfoView::updates, 0) << "not the view itself";
    EXPECT_NE(Bytes("after.vx3"), before);
  }
  // CheckSongInvariants returns an empty string when the song breaks none of its rules.
  EXPECT_EQ(core::testing::CheckSongInvariants(Song()), "");
}

TEST_F(InfoViewTest, LimitsCutOnAWholeCharacterAndAKeywordIsKeptWhole) {
  // One letter, then 30 two-byte syllables: 61 bytes, cut to 47.
  std::string title = "a";
  // 30 three-byte UTF-8 sequences, each of which becomes two bytes in the code page: 1 + 30·2 = 61
  // bytes.
  for (int i = 0; i < 30; ++i)
    title += "\xea\xb0\x80";
  ASSERT_TRUE(view->Form()->Type(1000, title));
  // 47 = 1 + 23·2, so the cut falls after the 23rd character, which is 1 + 23·3 bytes back in
  // UTF-8.
  EXPECT_EQ(Song().title.size(), 47u);
  EXPECT_EQ(sys::ToUtf8(Song().title), title.substr(0, 1 + 23 * 3));
  // A plain ASCII field is cut at its byte limit: 40 becomes 32.
  ASSERT_TRUE(view->Form()->Type(1001, std::string(40, 'x')));
  EXPECT_EQ(Song().lyricist, std::string(32, 'x'));

  std::string keyword;
  for (int i = 0; i < 30; ++i)
    keyword += "keyword" + std::to_string(i % 10) + ",";
  // Each piece is "keyword" plus one digit plus a comma, 9 bytes, and 30 of them make 270. 30 more
  // bytes give a 300-byte keyword.
  ASSERT_EQ(keyword.size(), 270u);
  keyword += std::string(30, 'k');
  ASSERT_TRUE(view->Form()->Type(1007, keyword));
  ASSERT_TRUE(Song().keyword);
  EXPECT_EQ(*Song().keyword, keyword);
  const std::string path =
      (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-keyword.vx3"))
          .string();
  ASSERT_GT(Song().SaveByKind(path, core::kSaveV350First), 0);
  // A separate song loads the saved file, so the keyword and the cut title are checked after a
  // full round trip.
  core::CSongData again;
  ASSERT_EQ(again.LoadByExtension(path), 1);
  std::filesystem::remove(path);
  ASSERT_TRUE(again.keyword);
  EXPECT_EQ(*again.keyword, keyword);
  EXPECT_EQ(again.title, Song().title);
}

// (Space on the view itself plays and stops: the player core's tests show
// it with the sequencer there.)
TEST_F(InfoViewTest, SpaceTypedInAnEditIsASpace) {
  // The title edit box is taken as a Qt widget, so a real key event can go to it.
  QWidget* edit = view->Form()->ItemWidget(1000);
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  // Press and release carry the text " ". Pump then runs any queued work before the checks.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QCoreApplication::sendEvent(edit, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  QCoreApplication::sendEvent(edit, &release);
  Pump();
  // The space must reach the edit box and the song title, and it must clear unchanged like any
  // other typed change.
  EXPECT_EQ(ui::GetDlgItemText(Form(), 1000).find(' ') != std::string::npos, true);
  EXPECT_NE(Song().title.find(' '), std::string::npos);
  EXPECT_EQ(Song().unchanged, 0);
}

} // namespace
