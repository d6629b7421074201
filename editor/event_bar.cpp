/*
 * A dialog bar docked in an event-list child frame that shows and edits one track's summary: track
 * number, channel, volume, pan, program and key or velocity steps. ShowTrack fills the controls
 * with showing_ set, so the notifications those changes raise are ignored. A user's spin or
 * instrument choice becomes a TrackSummary built from UnchangedSummary with one field set. Change
 * applies it to the song and updates every view with kHintEdited. Edits other than choosing a
 * track are refused while the song plays.
 */
#include "editor/event_bar.h"

#include "core/player/tambloapp.h"
#include "editor/editor.h"
#include "editor/event_view.h"
#include "editor/player_state.h"
#include "editor/track_view.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/up_down.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/scroll_bar.h"

#include <cstdio>

namespace editor {
namespace {

// Shown in place of a missing or out-of-range value, and added as the instrument list's last
// entry.
constexpr const char* kUnset = "...";
// The instrument list's entry after the 128 programs: a track without one.
constexpr int kNoProgram = 128;

// A buddy of 0 means the spin has no edit control. The two step spins use -1 to 1 and are reset to
// 0 after each click.
struct SpinRange {
  int32_t spin, buddy;
  int lower, upper;
};
// The track spin starts at 0 to 0; SetTrackCount widens it.
constexpr SpinRange kSpins[] = {
    {kBarTrackSpin, kBarTrack, 0, 0},
    {kBarChannelSpin, kBarChannel, 1, 16},
    {kBarVolumeSpin, kBarVolume, 0, 127},
    {kBarPanSpin, kBarPan, 0, 127},
    {kBarKeyStep, 0, -1, 1},
    {kBarVelocityStep, 0, -1, 1},
};

} // namespace

CEventEditBar::CEventEditBar(ui::DialogTemplate dialogTemplate, CEListView& view)
    : ui::Dialog(std::move(dialogTemplate)), view_(&view) {}

// Fails when the parent is not an MDI child frame. The bar is docked at its own client height, and
// the frame places it through MoveChild.
bool CEventEditBar::CreateOn(win::Hwnd childFrame) {
  auto* frame = dynamic_cast<ui::MdiChildWnd*>(win::GetWindowObject(childFrame));
  if (!frame || !Create(childFrame))
    return false;
  win::SetDlgCtrlId(GetHwnd(), kEditBarId);
  frame->DockBar(GetHwnd(), ClientSize().cy, [this](const gdi::Rect& r) { MoveChild(r); });
  return true;
}

bool CEventEditBar::OnInitDialog() {
  showing_ = true;
  for (const SpinRange& s : kSpins) {
    auto* spin = Item<ui::UpDown>(s.spin);
    if (!spin)
      continue;
    spin->SetRange(s.lower, s.upper);
    if (s.buddy)
      spin->SetBuddy(ui::GetDlgItem(GetHwnd(), s.buddy));
    // The start position is 0 when the range holds 0 and the lower bound otherwise; the channel
    // spin therefore starts at 1.
    spin->SetPosition(s.lower <= 0 && s.upper >= 0 ? 0 : s.lower);
  }
  if (auto* list = Item<ui::ComboBox>(kBarInstrument)) {
    list->ResetContent();
    // Program 5 gives an entry of the form "005 : " followed by its name. After the 128 programs
    // the kUnset entry sits at index 128, which is kNoProgram.
    for (int p = 0; p < 128; ++p) {
      char entry[64];
      std::snprintf(entry, sizeof entry, "%03i : %s", p,
                    std::string(core::InstrumentName(p)).c_str());
      list->AddString(entry);
    }
    list->AddString(kUnset);
  }
  showing_ = false;
  return false;
}

void CEventEditBar::SetTrackCount(int count) {
  if (auto* spin = Item<ui::UpDown>(kBarTrackSpin)) {
    showing_ = true;
    // A count of 0 or 1 gives the range 0 to 0; a count of 10 gives 0 to 9.
    spin->SetRange(0, std::max(0, count - 1));
    showing_ = false;
  }
}

void CEventEditBar::ShowTrack(int track) {
  const core::CSongData& song = core::TheSong();
  const core::Track* t = song.loaded && song.HasTrack(track) ? &song.tracks[track] : nullptr;
  showing_ = true;
  // A missing value leaves the spin where it was and writes kUnset into its buddy edit.
  auto show = [&](int32_t spin, int32_t buddy, std::optional<int> value) {
    if (auto* s = Item<ui::UpDown>(spin); s && value)
      s->SetPosition(*value);
    if (!value)
      ui::SetDlgItemText(GetHwnd(), buddy, kUnset);
  };
  show(kBarTrackSpin, kBarTrack, track);
  if (!t) {
    show(kBarChannelSpin, kBarChannel, std::nullopt);
    show(kBarVolumeSpin, kBarVolume, std::nullopt);
    show(kBarPanSpin, kBarPan, std::nullopt);
    if (auto* list = Item<ui::ComboBox>(kBarInstrument))
      list->SetSelection(kNoProgram);
    showing_ = false;
    return;
  }
  const core::TrackSummary& s = t->summary;
  // The channel is shown counted from 1, so a stored 9 shows as 10. Stored values above 15 for the
  // channel, or above 127 for volume, pan or program, show as unset.
  show(kBarChannelSpin, kBarChannel,
       s.channel <= 15 ? std::optional<int>(s.channel + 1) : std::nullopt);
  show(kBarVolumeSpin, kBarVolume, s.volume <= 127 ? std::optional<int>(s.volume) : std::nullopt);
  show(kBarPanSpin, kBarPan, s.pan <= 127 ? std::optional<int>(s.pan) : std::nullopt);
  if (auto* list = Item<ui::ComboBox>(kBarInstrument))
    list->SetSelection(s.program <= 127 ? s.program : kNoProgram);
  showing_ = false;
}

// Nothing changes unless the song is loaded and holds the view's track. Views are updated only
// when SetTrackSummary returns true.
void CEventEditBar::Change(const core::TrackSummary& request) {
  core::CSongData& song = core::TheSong();
  if (!view_ || !song.loaded || !song.HasTrack(view_->Track()))
    return;
  if (song.SetTrackSummary(view_->Track(), request))
    if (ui::Document* doc = view_->GetDocument())
      doc->UpdateAllViews(nullptr, kHintEdited);
}

void CEventEditBar::OnSpin(int32_t id, int position) {
  if (!view_)
    return;
  // Choosing a track is allowed even while the song plays, because this test comes before the
  // Playing check.
  if (id == kBarTrackSpin) {
    view_->SelectTrack(position, true);
    return;
  }
  if (Playing()) {
    // Refused: the bar shows the track as it stands.
    ShowTrack(view_->Track());
    return;
  }
  core::TrackSummary request = UnchangedSummary();
  switch (id) {
  case kBarChannelSpin:
    if (position < 1 || position > 16)
      return;
    request.channel = static_cast<uint8_t>(position - 1);
    break;
  case kBarVolumeSpin:
  case kBarPanSpin:
    if (position < 0 || position > 127)
      return;
    (id == kBarVolumeSpin ? request.volume : request.pan) = static_cast<uint8_t>(position);
    break;
  case kBarVelocityStep:
  case kBarKeyStep: {
    // A step spin is read and set back to 0: each click is one step.
    if (auto* spin = Item<ui::UpDown>(id))
      spin->SetPosition(0);
    // For example, clicking up gives position 1; the spin is put back to 0 and the request carries
    // an offset of +1.
    if (position == 0)
      return;
    const int8_t step = position > 0 ? 1 : -1;
    (id == kBarVelocityStep ? request.velocityOffset : request.keyOffset) = step;
    break;
  }
  default:
    return;
  }
  Change(request);
}

std::optional<ui::LResult> CEventEditBar::OnMessage(uint32_t message, ui::WParam wParam,
                                                    ui::LParam lParam) {
  // Only thumb-position notices raised outside ShowTrack, and coming from this bar's own up-down
  // controls, are acted on; every other message goes to the dialog.
  if ((message == ui::WM_VSCROLL || message == ui::WM_HSCROLL) && !showing_ &&
      ui::LowWord(wParam) == ui::SB_THUMBPOSITION) {
    auto* spin = dynamic_cast<ui::UpDown*>(win::GetWindowObject(static_cast<win::Hwnd>(lParam)));
    if (spin && spin->Owner() == this) {
      OnSpin(spin->Id(), spin->Position());
      return 0;
    }
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

// While the song plays, every command returns false, including those the base dialog would handle.
bool CEventEditBar::OnCommand(uint16_t id, uint16_t code, win::Hwnd control) {
  if (Playing())
    return false;
  if (id == kBarInstrument && code == ui::CBN_SELCHANGE && !showing_) {
    auto* list = Item<ui::ComboBox>(kBarInstrument);
    const int program = list ? list->Selection() : -1;
    // Choosing the "..." entry at index 128 is consumed without changing the track.
    if (program >= 0 && program <= 127) {
      core::TrackSummary request = UnchangedSummary();
      request.program = static_cast<uint8_t>(program);
      Change(request);
    }
    return true;
  }
  // The two buttons are consumed and do nothing.
  if (id == kBarButton1 || id == kBarButton2)
    return true;
  return ui::Dialog::OnCommand(id, code, control);
}

} // namespace editor
