/*
 * Loads dialog templates from the game's bundle and runs the game's modal dialogs: help text, cut
 * line with score table, and about box. Each Run function loads its template and returns -1 when
 * it is missing, after the loader's error has been logged. Otherwise it builds the dialog on the
 * template and runs it modal over the owner. The help dialog keeps its check box in viewHelp_ on
 * OK, and RunHelpDialog writes that to settings afterwards. The cut-line dialog writes its value
 * to settings itself before closing. FindBareName resolves a file name beside the program or in
 * the game's program folder.
 */
#include "games/shell_dialogs.h"

#include "games/help_text.h"
#include "platform/res/dialog_resource.h"
#include "platform/sys/log.h"
#include "platform/ui/dialog/data_exchange.h"
#include "platform/ui/resource/cursor_file.h"
#include "platform/ui/window/screen.h"

#include <cstdio>

namespace games {
namespace {

// Logs the loader's error text under the "games" tag and still returns the empty optional, so
// callers only test it and return -1.
std::optional<ui::DialogTemplate> Template(const GameContext& game, uint32_t id) {
  std::string error;
  auto t = res::LoadDialogTemplate(game.bundle, static_cast<int>(id), &error);
  if (!t)
    sys::Warn("games", "%s", error.c_str());
  return t;
}

} // namespace

// An empty name gives an empty path. The program-folder fallback is tried only for a name without
// '/', and kept only when the file opens for reading. For example, "durm12.ani" not found beside
// the program becomes programFolder + "durm12.ani" if that opens, else "".
std::string FindBareName(const GameContext& game, const std::string& name) {
  if (name.empty())
    return "";
  std::string path = ui::FindBesideProgram(name);
  if (path.empty() && name.find('/') == std::string::npos) {
    path = game.programFolder + name;
    if (std::FILE* f = std::fopen(path.c_str(), "rb"))
      std::fclose(f);
    else
      path.clear();
  }
  return path;
}

// Both the text and the caption come from the game's string table, the caption always
// traits.captionString; the result is whatever ui::MessageBox returns.
int GameContext::Box(uint32_t id, uint32_t flags, uint32_t owner) const {
  return ui::MessageBox(String(id), String(traits.captionString), flags, owner);
}

CHelpTextDlg::CHelpTextDlg(const GameContext& game, ui::DialogTemplate t)
    : ui::Dialog(std::move(t)), game_(game) {}

bool CHelpTextDlg::OnInitDialog() {
  ui::CheckDlgButton(GetHwnd(), kHelpCheck, game_.settings.ViewHelp() ? 1 : 0);
  // A missing help file shows an information box owned by the dialog and leaves the edit empty;
  // the dialog still opens, since true is returned either way.
  const std::optional<std::string> bytes = ReadHelpFile(game_.HelpPath());
  if (!bytes)
    game_.Box(game_.traits.helpMissingString, ui::MB_OK | ui::MB_ICONINFORMATION, GetHwnd());
  else
    ui::SetDlgItemTextUtf8(GetHwnd(), kHelpEdit, HelpEditText(*bytes));
  return true;
}

std::optional<ui::LResult> CHelpTextDlg::OnMessage(uint32_t message, ui::WParam wParam,
                                                   ui::LParam lParam) {
  // Each time the dialog is shown it is raised to topmost without moving or resizing; every
  // message, this one included, then goes on to the base handler.
  if (message == win::WM_SHOWWINDOW && wParam)
    ui::SetWindowPos(GetHwnd(), ui::HWND_TOPMOST, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

void CHelpTextDlg::OnOK() {
  // Kept in the dialog rather than written to settings: RunHelpDialog saves it after DoModal
  // returns.
  viewHelp_ = ui::IsDlgButtonChecked(GetHwnd(), kHelpCheck) != 0;
  EndDialog(ui::IDOK);
}

CCutLineDlg::CCutLineDlg(const GameContext& game, ui::DialogTemplate t)
    : ui::Dialog(std::move(t)), game_(game) {}

bool CCutLineDlg::OnInitDialog() {
  ui::SetDlgItemInt(GetHwnd(), kCutLineEdit, static_cast<uint32_t>(game_.settings.ShownCutLine()),
                    true);
  // The score table is filled only when traits is the kDurm12 object itself, an address
  // comparison. Names are always set; a place with score 0 or less keeps its static text.
  if (&game_.traits == &kDurm12) {
    ScoreTable table = ReadScoreTable(game_.settings.Path());
    SortScoreTable(table);
    for (int i = 0; i < kScorePlaces; ++i) {
      ui::SetDlgItemText(GetHwnd(), kScoreNameStatics[i], table[i].name);
      if (table[i].score > 0)
        ui::SetDlgItemInt(GetHwnd(), kScoreStatics[i], static_cast<uint32_t>(table[i].score),
                          false);
    }
  }
  return true;
}

void CCutLineDlg::OnOK() {
  // The value must lie in 0..100. On failure ExchangeIntInRange gives nothing and the dialog stays
  // open. A failed settings write is only logged, and the dialog closes with IDOK either way.
  const std::optional<int32_t> value =
      ui::ExchangeIntInRange(*this, kCutLineEdit, 0, 100, game_.String(game_.traits.captionString));
  if (!value)
    return;
  if (!game_.settings.SetCutLine(*value))
    sys::Warn("games", "cannot write %s", game_.settings.Path().c_str());
  EndDialog(ui::IDOK);
}

int RunHelpDialog(const GameContext& game, ui::Hwnd owner) {
  auto t = Template(game, kHelpDialog);
  if (!t)
    return -1;
  CHelpTextDlg dialog(game, std::move(*t));
  const int result = dialog.DoModal(owner);
  // Results 0 and -1 are not counted as a finished dialog, so the check box is not saved for them.
  if (result != 0 && result != -1)
    game.settings.SetViewHelp(dialog.ViewHelp());
  return result;
}

void HelpAtStart(const GameContext& game, ui::Hwnd owner) {
  if (game.settings.ViewHelp())
    RunHelpDialog(game, owner);
}

int RunCutLineDialog(const GameContext& game, ui::Hwnd owner) {
  auto t = Template(game, game.traits.cutLineDialog);
  if (!t)
    return -1;
  CCutLineDlg dialog(game, std::move(*t));
  return dialog.DoModal(owner);
}

int RunAboutBox(const GameContext& game, ui::Hwnd owner) {
  auto t = Template(game, kAboutDialog);
  if (!t)
    return -1;
  CAboutBox dialog(std::move(*t));
  return dialog.DoModal(owner);
}

} // namespace games
