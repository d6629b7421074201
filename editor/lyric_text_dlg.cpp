/*
 * Shows a lyric text in an editable box, optionally replaced by the start of a file the user
 * picks, and reports how the dialog was closed. RunLyricTextDialog loads the dialog template from
 * the editor's bundle, seeds `text`, runs the dialog modally and copies `text` back only for
 * result 2 or 3. OnInitDialog puts `text` into the edit box and resets the choice. The two command
 * buttons go through Take, which reads the box before ending the dialog. Load remembers the chosen
 * filter and folder in the editor app for the next file dialog.
 */
#include "editor/lyric_text_dlg.h"

#include "editor/editor.h"
#include "platform/res/dialog_resource.h"
#include "platform/sys/codepage.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/modal/filedialog.h"
#include "platform/ui/window/input.h"

#include <fstream>

namespace editor {

CLyricTextDlg::CLyricTextDlg(ui::DialogTemplate dialogTemplate)
    : ui::Dialog(std::move(dialogTemplate)) {}

std::optional<ui::LResult> CLyricTextDlg::OnMessage(uint32_t message, ui::WParam wParam,
                                                    ui::LParam lParam) {
  if (message == win::WM_SIZE) {
    // The text keeps its top-left corner and fills the rest, with its left
    // offset as the margin to the right and below.
    if (ui::Control* edit = Item(kLyricTextEdit)) {
      const gdi::Rect r = edit->Rect();
      // For WM_SIZE the new client width is in the low word and the height in the high word.
      const auto size = static_cast<uintptr_t>(lParam);
      const int32_t width = static_cast<int32_t>(ui::LowWord(size));
      const int32_t height = static_cast<int32_t>(ui::HighWord(size));
      edit->Move(gdi::Rect{r.left, r.top, width - r.left, height - r.left});
    }
    // Returning 0 marks WM_SIZE as handled, so the base dialog never sees it.
    return 0;
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

bool CLyricTextDlg::OnInitDialog() {
  // Reset on every opening, so OK, Cancel or any close other than Take reports unchanged.
  choice_ = kLyricTextUnchanged;
  ui::SetDlgItemText(GetHwnd(), kLyricTextEdit, text);
  return true;
}

void CLyricTextDlg::Take(int result) {
  // The box is read before EndDialog, so `text` holds what the box showed when the button was
  // pressed.
  text = ui::GetDlgItemText(GetHwnd(), kLyricTextEdit);
  choice_ = result;
  EndDialog(result);
}

void CLyricTextDlg::Load() {
  EditorApp& app = TheEditor();
  // Without a bundle the file dialog gets an empty filter string.
  const std::string filter =
      app.bundle ? app.bundle->String(kLyricTextFilter).value_or("") : std::string();
  auto choice = ui::RunFileDialog(
      PrepareFileDialog(filter, false, app.lyricTextFilter, app.lyricTextFolder, GetHwnd()));
  // A cancelled dialog or an empty path leaves the remembered filter, folder and box untouched.
  if (!choice || choice->path.empty())
    return;
  app.lyricTextFilter = choice->filterIndex;
  app.lyricTextFolder = FolderOf(choice->path);
  // A file that cannot be read leaves the box as it was; otherwise the read bytes replace the
  // whole box.
  if (auto bytes = ReadTextStart(choice->path, kLyricTextFileBytes))
    ui::SetDlgItemText(GetHwnd(), kLyricTextEdit, *bytes);
}

bool CLyricTextDlg::OnCommand(uint16_t id, uint16_t code, win::Hwnd control) {
  switch (id) {
  case kLyricTextSpread:
    Take(kLyricTextSpreadResult);
    return true;
  case kLyricTextOne:
    Take(kLyricTextOneResult);
    return true;
  case kLyricTextLoad:
    Load();
    return true;
  default:
    return ui::Dialog::OnCommand(id, code, control);
  }
}

std::optional<std::string> ReadTextStart(const std::string& path, size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  // The buffer starts at full size and is shrunk to what was read, so a 100-byte file with
  // maxBytes 32767 gives 100 bytes.
  std::string bytes(maxBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
  // A short file sets only the fail and eof flags, which are expected; only a hard stream error
  // gives nullopt.
  if (in.bad())
    return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  // A cut through a double-byte character drops its first byte.
  bytes.resize(sys::CutLength(bytes, maxBytes));
  return bytes;
}

int RunLyricTextDialog(std::string& text, win::Hwnd owner) {
  const EditorApp& app = TheEditor();
  // Without a bundle or a template, no dialog opens and `text` is left as it was.
  if (!app.bundle)
    return kLyricTextUnchanged;
  auto t = res::LoadDialogTemplate(*app.bundle, kLyricTextResource, nullptr);
  if (!t)
    return kLyricTextUnchanged;
  CLyricTextDlg dialog(std::move(*t));
  dialog.text = text;
  dialog.DoModal(owner);
  // Result 1 leaves the caller's text untouched even if the box was edited.
  if (dialog.Choice() != kLyricTextUnchanged)
    text = dialog.text;
  return dialog.Choice();
}

} // namespace editor
