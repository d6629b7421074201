// The lyric text dialog scripted: what each way out gives, the text it
// opens with, a long Korean file read to its first whole characters, and
// the text filling the dialog as it is sized.
#include "editor/editor.h"
#include "editor/lyric_text_dlg.h"
#include "editor/tests/support/editor_session.h"
#include "platform/sys/codepage.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/modal/filedialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

using Step = ui::DialogStep;

class LyricTextDlgTest : public testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(editortest::StartEditorSession()); }
  void SetUp() override {
    dialogs = std::make_shared<ui::ScriptedDialogs>();
    scopedDialogs.emplace(dialogs);
    files = std::make_shared<ui::ScriptedFileDialog>();
    scopedFiles.emplace(files);
    dir = std::filesystem::temp_directory_path() / ("vexo-lyrictext-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    scopedFiles.reset();
    scopedDialogs.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::shared_ptr<ui::ScriptedDialogs> dialogs;
  std::optional<ui::ScopedDialogBackend> scopedDialogs;
  std::shared_ptr<ui::ScriptedFileDialog> files;
  std::optional<ui::ScopedFileDialogBackend> scopedFiles;
  std::filesystem::path dir;
};

TEST_F(LyricTextDlgTest, EachWayOutGivesItsResultAndOnlyTwoAndThreeTheText) {
  struct Row {
    const char* what;
    std::vector<Step> steps;
    int result;
    std::string text;
  };
  const Row rows[] = {
      {"spread",
       {Step::TypeInto(editor::kLyricTextEdit, "twin kle"),
        Step::ClickOn(editor::kLyricTextSpread)},
       2,
       "twin kle"},
      {"one syllable",
       {Step::TypeInto(editor::kLyricTextEdit, "star"), Step::ClickOn(editor::kLyricTextOne)},
       3,
       "star"},
      {"cancel",
       {Step::TypeInto(editor::kLyricTextEdit, "gone"), Step::ClickOn(ui::IDCANCEL)},
       1,
       "before"},
      {"escape",
       {Step::TypeInto(editor::kLyricTextEdit, "gone"), Step::PressEscape()},
       1,
       "before"},
      {"enter", {Step::PressEnter()}, 1, "before"},
      {"closed", {Step::PressClose()}, 1, "before"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    dialogs->Expect(row.steps);
    std::string text = "before";
    EXPECT_EQ(editor::RunLyricTextDialog(text, 0), row.result);
    EXPECT_EQ(text, row.text);
    const auto runs = dialogs->Runs();
    ASSERT_FALSE(runs.empty());
    ASSERT_FALSE(runs.back().states.empty());
    EXPECT_EQ(runs.back().states.front().Text(editor::kLyricTextEdit), "before")
        << "opens with the text";
  }
}

TEST_F(LyricTextDlgTest, ALongKoreanFileFillsTheBoxWithItsFirstWholeCharacters) {
  // 40,000 bytes of two-byte syllables: byte 32,767 is the first half of
  // one.
  std::string bytes;
  const std::string syllable = *sys::FromUtf8("\xea\xb0\x80"); // U+AC00, two bytes
  ASSERT_EQ(syllable.size(), 2u);
  while (bytes.size() < 40000)
    bytes += syllable;
  bytes.resize(40000);
  const std::string path = (dir / "words.txt").string();
  std::ofstream(path, std::ios::binary) << bytes;

  files->Answer(path, 2);
  dialogs->Expect({Step::ClickOn(editor::kLyricTextLoad), Step::ClickOn(editor::kLyricTextOne)});
  std::string text;
  ASSERT_EQ(editor::RunLyricTextDialog(text, 0), 3);
  EXPECT_EQ(text.size(), 32766u) << "the cut half of a syllable is left out";
  EXPECT_TRUE(text == bytes.substr(0, 32766));
  EXPECT_EQ(sys::CutLength(text, text.size()), text.size());
  // The file dialog had the dialog's filter; the index chosen and the
  // folder are kept for next time.
  const auto shown = files->Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].filter, "Lyric Text (*.txt)|*.txt|All Files (*.*)|*.*||");
  EXPECT_EQ(shown[0].filterIndex, 1);
  EXPECT_EQ(editor::TheEditor().lyricTextFilter, 2);
  EXPECT_EQ(editor::TheEditor().lyricTextFolder, dir.string());

  // A file that cannot be read leaves the text; a cancelled choice too.
  files->Answer((dir / "missing.txt").string(), 1);
  files->Answer("", 1);
  dialogs->Expect({Step::TypeInto(editor::kLyricTextEdit, "kept"),
                   Step::ClickOn(editor::kLyricTextLoad), Step::ClickOn(editor::kLyricTextLoad),
                   Step::ClickOn(editor::kLyricTextSpread)});
  ASSERT_EQ(editor::RunLyricTextDialog(text, 0), 2);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(files->Shown().back().initialFolder, dir.string());
}

TEST_F(LyricTextDlgTest, TheTextFillsTheSizedDialogWithItsLeftOffsetAsMargin) {
  const int sizes[][2] = {{600, 400}, {300, 200}, {640, 120}, {20, 10}};
  std::vector<Step> steps;
  for (const auto& size : sizes)
    steps.push_back(Step::ResizeTo(size[0], size[1]));
  steps.push_back(Step::ClickOn(ui::IDCANCEL));
  dialogs->Expect(steps);
  std::string text;
  ASSERT_EQ(editor::RunLyricTextDialog(text, 0), 1);
  const auto runs = dialogs->Runs();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].states.size(), std::size(sizes) + 2);
  for (bool accepted : runs[0].accepted)
    EXPECT_TRUE(accepted);
  // As it opens the text lies below the buttons, with equal margins left,
  // right and below.
  const ui::ControlState* edit = runs[0].states[0].Find(editor::kLyricTextEdit);
  const ui::ControlState* button = runs[0].states[0].Find(editor::kLyricTextLoad);
  ASSERT_TRUE(edit && button);
  const gdi::Rect at = edit->rect;
  EXPECT_GT(at.top, button->rect.bottom);
  EXPECT_GT(at.left, 0);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(i);
    const int32_t width = sizes[i][0], height = sizes[i][1];
    const gdi::Rect r = runs[0].states[i + 1].Find(editor::kLyricTextEdit)->rect;
    EXPECT_EQ(r.left, at.left);
    EXPECT_EQ(r.top, at.top);
    // Where the dialog is too small the text keeps its corner, empty.
    EXPECT_EQ(r.right, std::max(at.left, width - at.left));
    EXPECT_EQ(r.bottom, std::max(at.top, height - at.left));
  }
}

} // namespace
