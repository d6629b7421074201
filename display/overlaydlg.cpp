/*
 * Runs the overlay settings dialog along with two free helpers. ParseLimit turns the card's limit
 * answer into a slider range, and ScrolledValue maps a scroll-bar code to a new value.
 * OnInitDialog reads the ranges and current values from the card and remembers them as the opening
 * state. After that, each slider step, input choice or move button reaches the card at once
 * through StepValue, OnCommand and Move. OnOK writes the dialog's values to the configuration
 * file, while OnCancel sends the opening values back to the card.
 */
#include "display/overlaydlg.h"

#include "display/settings.h"
#include "platform/res/dialog_resource.h"
#include "platform/sys/ini.h"
#include "platform/sys/log.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/scroll_bar_control.h"
#include "platform/ui/window/screen.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace display {
namespace {

// One decimal integer of text from pos on, after blanks; pos goes past it.
std::optional<int32_t> NextInteger(std::string_view text, size_t& pos) {
  // Only spaces and tabs are skipped. from_chars accepts a leading minus but no plus, and it fails
  // on a number that overflows int32_t, which gives nullopt.
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
    ++pos;
  int32_t value = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end == first)
    return std::nullopt;
  pos += static_cast<size_t>(end - first);
  return value;
}

} // namespace

ValueRange ParseLimit(std::optional<std::string_view> answer) {
  if (!answer)
    return {};
  size_t pos = 0;
  const std::optional<int32_t> low = NextInteger(*answer, pos);
  // The second number is read only when the first one was.
  const std::optional<int32_t> high = low ? NextInteger(*answer, pos) : std::nullopt;
  // Trailing blanks are allowed, but any other text rejects the whole answer. For example, "0 255
  // x" gives the default 0 to 255, while "20 5 " gives 5 to 20.
  while (pos < answer->size() && ((*answer)[pos] == ' ' || (*answer)[pos] == '\t'))
    ++pos;
  if (!high || pos != answer->size())
    return {};
  return {std::min(*low, *high), std::max(*low, *high)};
}

int32_t ScrolledValue(int32_t value, ValueRange range, uint32_t code, int32_t thumb) {
  // The value is clamped first, so one outside the range steps from the nearer end. The int64_t
  // math keeps v - 1 or v + 1 at the int32_t limits from overflowing before the final clamp.
  const int64_t v = std::clamp(value, range.min, range.max);
  int64_t out = v;
  switch (code) {
  case ui::SB_LINEUP:
    out = v - 1;
    break;
  case ui::SB_LINEDOWN:
    out = v + 1;
    break;
  case ui::SB_PAGEUP:
    // Page up moves half the distance to min, rounded up. With min 0, v 100 gives 100 - 101/2 =
    // 50, v 1 gives 0, and v 0 stays 0.
    out = v - (v - range.min + 1) / 2;
    break;
  case ui::SB_PAGEDOWN:
    // With max 255, v 200 gives 200 + 56/2 = 228.
    out = v + (range.max - v + 1) / 2;
    break;
  case ui::SB_THUMBTRACK:
  case ui::SB_THUMBPOSITION:
    // The thumb position comes from the caller's trackPos and is clamped below like every result.
    out = thumb;
    break;
  case ui::SB_TOP:
    out = range.min;
    break;
  case ui::SB_BOTTOM:
    out = range.max;
    break;
  default:
    break;
  }
  // Unknown codes fall through to here and return the clamped starting value.
  return static_cast<int32_t>(std::clamp<int64_t>(out, range.min, range.max));
}

std::optional<ui::DialogTemplate> OverlaySettingsDialog::LoadTemplate(const res::Bundle& bundle) {
  std::string error;
  std::optional<ui::DialogTemplate> t = res::LoadDialogTemplate(bundle, kTemplate, &error);
  if (!t)
    std::fprintf(stderr, "%s\n", error.c_str());
  return t;
}

OverlaySettingsDialog::OverlaySettingsDialog(ui::DialogTemplate dialogTemplate, OverlayCard& card,
                                             win::Hwnd videoWindow, std::string configPath)
    : Dialog(std::move(dialogTemplate)), card_(card), videoWindow_(videoWindow),
      configPath_(std::move(configPath)) {}

gdi::Size OverlaySettingsDialog::VideoClient() const {
  // A client rect that cannot be read counts as 0 by 0.
  const gdi::Rect client = ui::GetClientRect(videoWindow_).value_or(gdi::Rect{});
  return {client.Width(), client.Height()};
}

void OverlaySettingsDialog::ShowValue(int index) {
  const auto i = static_cast<size_t>(index);
  // The position is set with redraw on. The text is set as signed, so a negative limit shows its
  // minus.
  ui::SendDlgItemMessage(GetHwnd(), kFirstBar + index, ui::SBM_SETPOS,
                         static_cast<win::WParam>(static_cast<intptr_t>(values_[i])), 1);
  ui::SetDlgItemInt(GetHwnd(), kFirstValueText + index, static_cast<uint32_t>(values_[i]), true);
}

bool OverlaySettingsDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  const win::Hwnd self = GetHwnd();
  for (int i = 0; i < kPictureValues; ++i) {
    const auto s = static_cast<size_t>(i);
    // The last value, video key correct, is not asked of the card; it uses the fixed 0 to 15
    // range.
    if (i == kPictureValues - 1) {
      ranges_[s] = kKeyCorrectRange;
    } else {
      const std::optional<std::string> limit = card_.GetLimit(kPictureValueNames[s]);
      ranges_[s] = ParseLimit(limit ? std::optional<std::string_view>(*limit) : std::nullopt);
    }
    // The opening value is kept unclamped so Cancel restores exactly what the card had. For
    // example, a kept 300 with range 0 to 255 shows as 255, yet Cancel sends 300.
    openingValues_[s] = card_.PictureValue(i);
    values_[s] = std::clamp(openingValues_[s], ranges_[s].min, ranges_[s].max);
    ui::SendDlgItemMessage(self, kFirstBar + i, ui::SBM_SETRANGE,
                           static_cast<win::WParam>(static_cast<intptr_t>(ranges_[s].min)),
                           ranges_[s].max);
    ShowValue(i);
  }
  for (const char* name : kInputNames)
    ui::SendDlgItemMessage(self, kInputList, ui::CB_ADDSTRING, 0,
                           reinterpret_cast<win::LParam>(name));
  // The shown input comes from Source in [Overlay], not from the card; a stored value outside 0 to
  // 2 shows as 0.
  const int32_t stored = sys::IniGetInt(configPath_, "Overlay", "Source", 0);
  openingInput_ = stored >= 0 && stored < kInputs ? stored : 0;
  ui::SendDlgItemMessage(self, kInputList, ui::CB_SETCURSEL,
                         static_cast<win::WParam>(openingInput_));
  // -1 marks that no input was chosen here, so OK stores the opening input and Cancel leaves the
  // source alone.
  input_ = -1;
  dest_ = openingDest_ = card_.Destination();
  return true;
}

void OverlaySettingsDialog::StepValue(int index, uint32_t code) {
  const auto s = static_cast<size_t>(index);
  ui::ScrollInfo info;
  info.mask = ui::SIF_ALL;
  // Only trackPos is used, and ScrolledValue reads it only for thumb codes.
  ui::SendDlgItemMessage(GetHwnd(), kFirstBar + index, ui::SBM_GETSCROLLINFO, 0,
                         reinterpret_cast<win::LParam>(&info));
  const int32_t value = ScrolledValue(values_[s], ranges_[s], code, info.trackPos);
  // An unchanged value sends nothing to the card, as with a line-up press at min.
  if (value == values_[s])
    return;
  values_[s] = value;
  ShowValue(index);
  card_.SetPictureValue(kPictureValueNames[s], value);
}

void OverlaySettingsDialog::Move(int32_t dx, int32_t dy) {
  const gdi::Size client = VideoClient();
  // The point stays inside the client area, and a zero-sized client pins it to 0. With a 640-wide
  // client, dest.x 639 plus 1 stays 639 and the method returns early.
  const gdi::Point to{std::clamp(dest_.x + dx, 0, std::max(client.cx - 1, 0)),
                      std::clamp(dest_.y + dy, 0, std::max(client.cy - 1, 0))};
  if (to.x == dest_.x && to.y == dest_.y)
    return;
  dest_ = to;
  // The card is placed at once for the full client size.
  card_.SetDestination(dest_, client.cx, client.cy);
}

std::optional<win::LResult> OverlaySettingsDialog::OnMessage(uint32_t message, win::WParam wParam,
                                                             win::LParam lParam) {
  // Only scroll messages from a scroll-bar control, where lParam is nonzero, are handled here. The
  // index is the control id minus kFirstBar, so id 3002 is contrast. Bars outside 3000 to 3004 are
  // still answered with 0.
  if (message == ui::WM_HSCROLL && lParam) {
    const int32_t index =
        static_cast<int32_t>(win::GetDlgCtrlId(static_cast<win::Hwnd>(lParam))) - kFirstBar;
    if (index >= 0 && index < kPictureValues)
      StepValue(index, ui::LowWord(wParam));
    return 0;
  }
  return Dialog::OnMessage(message, wParam, lParam);
}

bool OverlaySettingsDialog::OnCommand(uint16_t id, uint16_t code, win::Hwnd control) {
  if (id == kInputList) {
    // Other notifications from the list are reported as not handled.
    if (code != ui::CBN_SELCHANGE)
      return false;
    const auto chosen =
        static_cast<int32_t>(ui::SendDlgItemMessage(GetHwnd(), kInputList, ui::CB_GETCURSEL));
    // CB_GETCURSEL gives a negative value when nothing is selected, and the range check skips it.
    if (chosen >= 0 && chosen < kInputs) {
      input_ = chosen;
      card_.SelectSource(chosen);
    }
    return true;
  }
  if (code == ui::BN_CLICKED && id >= kMoveLeft && id <= kMoveDown) {
    // The steps are ordered by the ids kMoveLeft to kMoveDown, and y grows downward.
    static constexpr gdi::Point kSteps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const gdi::Point step = kSteps[id - kMoveLeft];
    Move(step.x, step.y);
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

void OverlaySettingsDialog::OnOK() {
  // Fields not set here keep OverlaySettings' defaults.
  OverlaySettings s;
  s.destX = dest_.x;
  s.destY = dest_.y;
  s.brightness = values_[0];
  s.saturation = values_[1];
  s.contrast = values_[2];
  s.hue = values_[3];
  s.videoKeyCorrect = values_[4];
  // The source stored is the new choice only when it differs from the opening one, and the write
  // is told which case holds.
  const bool inputChanged = input_ >= 0 && input_ != openingInput_;
  s.source = inputChanged ? input_ : openingInput_;
  if (!WriteOverlayPicture(configPath_, s, inputChanged))
    sys::Warn("display", "the overlay settings could not be written to %s", configPath_.c_str());
  EndDialog(ui::IDOK);
}

void OverlaySettingsDialog::OnCancel() {
  // All five values are sent back, touched or not.
  for (int i = 0; i < kPictureValues; ++i)
    card_.SetPictureValue(kPictureValueNames[static_cast<size_t>(i)],
                          openingValues_[static_cast<size_t>(i)]);
  if (input_ >= 0 && input_ != openingInput_)
    card_.SelectSource(openingInput_);
  // The card is placed again only when it was moved. dest_ is reset either way, so Destination
  // reports the opening point.
  if (dest_.x != openingDest_.x || dest_.y != openingDest_.y) {
    const gdi::Size client = VideoClient();
    card_.SetDestination(openingDest_, client.cx, client.cy);
  }
  dest_ = openingDest_;
  EndDialog(ui::IDCANCEL);
}

} // namespace display
