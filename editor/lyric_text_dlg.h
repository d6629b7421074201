// The lyric editor's text dialog: a text typed, or read from a file, that
// is spread over the span chosen (result 2) or taken as one syllable or a
// syllable's new text (result 3); any other way out changes nothing
// (result 1).
#pragma once

#include "platform/ui/dialog/dialog.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace editor {

inline constexpr uint32_t kLyricTextResource = 161;
inline constexpr int32_t kLyricTextEdit = 1046;
inline constexpr int32_t kLyricTextLoad = 1060;
inline constexpr int32_t kLyricTextSpread = 1063;
inline constexpr int32_t kLyricTextOne = 1065;
inline constexpr uint32_t kLyricTextFilter = 9;
// The most of a file the dialog reads.
inline constexpr size_t kLyricTextFileBytes = 32767;
inline constexpr int kLyricTextUnchanged = 1, kLyricTextSpreadResult = 2, kLyricTextOneResult = 3;

class CLyricTextDlg : public ui::Dialog {
public:
  explicit CLyricTextDlg(ui::DialogTemplate dialogTemplate);

  // The text (code-page bytes): shown when the dialog opens, and what it
  // held when it closed with result 2 or 3.
  std::string text;
  int Choice() const { return choice_; }

protected:
  std::optional<ui::LResult> OnMessage(uint32_t message, ui::WParam wParam,
                                       ui::LParam lParam) override;
  bool OnInitDialog() override;
  bool OnCommand(uint16_t id, uint16_t code, win::Hwnd control) override;
  void OnOK() override { EndDialog(kLyricTextUnchanged); }
  void OnCancel() override { EndDialog(kLyricTextUnchanged); }

private:
  void Take(int result);
  void Load();

  int choice_ = kLyricTextUnchanged;
};

// The first bytes of a file, at most maxBytes and never half a character of
// the code page; nullopt when it cannot be read.
std::optional<std::string> ReadTextStart(const std::string& path, size_t maxBytes);

// Runs the dialog over the owner with text shown; gives its result (1 when
// it cannot be made) and, for 2 and 3, the text.
int RunLyricTextDialog(std::string& text, win::Hwnd owner);

} // namespace editor
