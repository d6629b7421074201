/*
 * Shows each track of the current song as a grid row and turns keys, double clicks and in-place
 * editor commits into changes to the song and to the sequencer link. The rows are the play mark,
 * the melody and lyric marks, then name, channel, device, instrument, volume and pan. Activate
 * picks the action for a cell. Mute, melody and lyric change at once, name and the number columns
 * open an in-place edit, the instrument column opens a list, and the device column opens a dialog.
 * Edits and list choices come back through OnCommit, which fills one field of a summary from
 * UnchangedSummary, hands it to SetTrackSummary and calls Edited so every view of the document
 * updates. Activate, OnCommit and the Insert, Delete and solo keys all do nothing while Playing()
 * is true, and link functions that are not installed are skipped.
 */
#include "editor/track_view.h"

#include "core/player/mididevices.h"
#include "core/player/notifywnd.h"
#include "core/player/tambloapp.h"
#include "core/player/transport_exports.h"
#include "editor/device_dlg.h"
#include "editor/editor.h"
#include "editor/player_state.h"
#include "platform/sys/codepage.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

#include <charconv>
#include <cstdio>

namespace editor {
namespace {

// The key code that OnMessage treats as solo for the current row.
constexpr uint32_t kSlashKey = 0xBF;
// Shown for a column with no value. The matching in-place edit opens empty instead of showing it.
constexpr const char* kUnset = "...";

const wendra::MplayTable& Link() {
  return core::TheApp().linkTable;
}

// A track counts as unmuted when the link has no GetTrackMute.
bool Muted(int track) {
  return Link().GetTrackMute && Link().GetTrackMute(static_cast<uint16_t>(track)) != 0;
}

void SetMute(int track, bool muted) {
  if (Link().SetTrackMute)
    Link().SetTrackMute(static_cast<uint16_t>(track), muted ? 1 : 0);
}

// The channel of a track's channel messages, none without any.
std::optional<uint8_t> ChannelOf(const core::CSongData& song, int track) {
  if (!song.HasTrack(track))
    return std::nullopt;
  for (const core::SongEvent& e : song.tracks[track].events)
    if (e.kind == core::kKindChannel)
      return static_cast<uint8_t>(e.Status() & 0x0F);
  return std::nullopt;
}

// Called only when muting, before SetMute. It does nothing for a track without channel messages or
// when the link lacks TurnOffChannel.
void TurnOff(const core::CSongData& song, int track) {
  if (auto channel = ChannelOf(song, track); channel && Link().TurnOffChannel)
    Link().TurnOffChannel(*channel);
}

// A whole number of the text, nullopt for anything else.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || text.empty())
    return std::nullopt;
  return value;
}

} // namespace

// Channel, program, volume and pan are set to 255, the name is empty and both offsets are zero.
// OnCommit overwrites only the field of the column being committed.
core::TrackSummary UnchangedSummary() {
  core::TrackSummary s;
  s.name.clear();
  s.channel = 255;
  s.program = 255;
  s.volume = 255;
  s.pan = 255;
  s.velocityOffset = 0;
  s.keyOffset = 0;
  return s;
}

CTrackView::CTrackView() {
  SetColumns(kTrackColumns);
}

// Bundle strings are UTF-8 and are converted lossily for the grid. The result is empty when there
// is no bundle or no such string.
std::string CTrackView::String(uint32_t id) const {
  const EditorApp& app = TheEditor();
  const std::string utf8 = app.bundle ? app.bundle->String(id).value_or("") : std::string();
  return sys::FromUtf8Lossy(utf8);
}

void CTrackView::MakeFont() {
  if (!Font())
    SetFont(MakeGridFont(GetHwnd()));
}

// Column -1 is the number column, 0 to 2 are the one-letter mark columns, 3 to 8 take their
// captions from kTrackCaptionStrings in order, and 9 is a blank filler. The font is made before
// the rows are counted, and there are no rows without a loaded song.
void CTrackView::OnInitialUpdate() {
  SetColumn(-1, 50, String(kTrackNumberCaption));
  SetColumn(0, 18, "P");
  SetColumn(1, 18, "M");
  SetColumn(2, 18, "L");
  const int widths[] = {150, 40, 100, 150, 40, 40};
  for (int i = 0; i < 6; ++i)
    SetColumn(3 + i, widths[i], String(kTrackCaptionStrings[i]));
  SetColumn(9, 40, " ");
  MakeFont();
  SetRowCount(core::TheSong().loaded ? core::TheSong().TrackCount() : 0);
  CGridView::OnInitialUpdate();
}

// Rows are recounted on every hint. Edited sends with a null sender, so this view's own edits
// still invalidate it here.
void CTrackView::OnUpdate(ui::View* sender, intptr_t hint) {
  (void)hint;
  const core::CSongData& song = core::TheSong();
  SetRowCount(song.loaded ? song.TrackCount() : 0);
  if (sender != this && GetHwnd())
    ui::InvalidateRect(GetHwnd(), nullptr, false);
}

bool CTrackView::IsTrackRow(int row) const {
  const core::CSongData& song = core::TheSong();
  return song.loaded && song.HasTrack(row);
}

// Off-track rows give empty text, so the grid draws nothing for them.
std::string CTrackView::TrackCellText(int row, int column) const {
  const core::CSongData& song = core::TheSong();
  if (!IsTrackRow(row))
    return {};
  const core::Track& t = song.tracks[row];
  switch (column) {
  case 0:
    return Muted(row) ? "" : ">";
  case 1:
    // Track 0, the conductor track, as melody track means none.
    return row > 0 && row == song.melodyTrack ? "M" : "";
  case 2:
    return song.lyricsPresent && row > 0 && row == song.lyricTrack ? "L" : "";
  case 3:
    return t.summary.name;
  case 4: {
    auto channel = ChannelOf(song, row);
    return channel ? std::to_string(*channel + 1) : kUnset;
  }
  // When a port is set but the track did not match its wanted device, this shows "wanted -->
  // actual". The actual name comes from slot device + 1, so device -1 reads slot 0.
  case 5: {
    const core::CMidiOutDeviceList& devices = core::MidiOutDevices();
    const std::string wanted = sys::FromUtf8Lossy(devices.DisplayName(t.port));
    if (t.port != 0 && !devices.TrackMatched(row)) {
      const int16_t device = devices.TrackDevice(row);
      const std::string actual = sys::FromUtf8Lossy(devices.Slot(device + 1).Name());
      return wanted + " --> " + actual;
    }
    return wanted;
  }
  case 6:
    // Values above 127, such as the 255 that UnchangedSummary uses, show as "...".
    return t.summary.program <= 127 ? std::string(core::InstrumentName(t.summary.program)) : kUnset;
  case 7:
    return t.summary.volume <= 127 ? std::to_string(t.summary.volume) : kUnset;
  case 8:
    return t.summary.pan <= 127 ? std::to_string(t.summary.pan) : kUnset;
  default:
    return {};
  }
}

std::optional<std::string> CTrackView::CellText(int row, int column) {
  return TrackCellText(row, column);
}

// The mark columns (and the number column, -1) are centred. Channel, volume, pan and the filler
// column 9 are right-aligned, and name, device and instrument are left-aligned.
uint32_t CTrackView::CellAlign(int column) {
  return column <= 2 ? gdi::kDtCenter : column == 4 || column >= 7 ? gdi::kDtRight : gdi::kDtLeft;
}

// Passing a null sender makes UpdateAllViews reach this view too, with kHintEdited.
void CTrackView::Edited() {
  if (ui::Document* doc = GetDocument())
    doc->UpdateAllViews(nullptr, kHintEdited);
}

void CTrackView::OnCellDoubleClick(int row, int column) {
  Activate(row, column);
}

// Reached by Enter, keypad plus and a double click. It does nothing while playing or on a row that
// is not a track.
void CTrackView::Activate(int row, int column) {
  if (Playing() || !IsTrackRow(row))
    return;
  core::CSongData& song = core::TheSong();
  const core::Track& t = song.tracks[row];
  switch (column) {
  case 0:
    ToggleMute(row);
    return;
  case 1:
    song.SetMelodyTrack(static_cast<int16_t>(row));
    Edited();
    return;
  case 2:
    song.SetLyricTrack(static_cast<int16_t>(row));
    Edited();
    return;
  case 3:
    OpenEdit(row, column, t.summary.name);
    return;
  case 4: {
    auto channel = ChannelOf(song, row);
    OpenEdit(row, column, channel ? std::to_string(*channel + 1) : "", ui::ES_RIGHT);
    return;
  }
  case 5:
    ChooseDevice(row);
    return;
  case 6: {
    std::vector<std::string> names;
    for (int p = 0; p < 128; ++p)
      names.emplace_back(core::InstrumentName(p));
    // The list holds 128 names and opens at the track's program, or at 0 when the program is above
    // 127.
    OpenList(row, column, t.summary.program <= 127 ? t.summary.program : 0, 128, names);
    return;
  }
  case 7:
  case 8: {
    const uint8_t value = column == 7 ? t.summary.volume : t.summary.pan;
    OpenEdit(row, column, value <= 127 ? std::to_string(value) : "", ui::ES_RIGHT);
    return;
  }
  default:
    return;
  }
}

// Unmuting only clears the flag. Muting first turns off the track's channel, then sets the flag.
// Either way the grid is repainted.
void CTrackView::ToggleMute(int track) {
  if (Muted(track)) {
    SetMute(track, false);
  } else {
    TurnOff(core::TheSong(), track);
    SetMute(track, true);
  }
  if (GetHwnd())
    ui::InvalidateRect(GetHwnd(), nullptr, false);
}

// If the track is unmuted and every other track is already muted, solo unmutes all tracks.
// Otherwise it unmutes the track and mutes the rest, turning off their channels. For example, with
// 4 tracks where only track 2 plays, soloing 2 unmutes 0 to 3; pressing again mutes 0, 1 and 3.
void CTrackView::Solo(int track) {
  const core::CSongData& song = core::TheSong();
  bool othersMuted = !Muted(track);
  for (int t = 0; t < song.TrackCount() && othersMuted; ++t)
    othersMuted = t == track || Muted(t);
  for (int t = 0; t < song.TrackCount(); ++t) {
    if (othersMuted || t == track) {
      SetMute(t, false);
    } else {
      TurnOff(song, t);
      SetMute(t, true);
    }
  }
  if (GetHwnd())
    ui::InvalidateRect(GetHwnd(), nullptr, false);
}

// Without a loaded song it makes a new song named by the bundle's kUntitled string, or "Untitled",
// and titles the document with the song's path. Otherwise it inserts a track at the current row.
void CTrackView::InsertTrack() {
  core::CSongData& song = core::TheSong();
  if (!song.loaded) {
    const EditorApp& app = TheEditor();
    const std::string untitled =
        app.bundle ? app.bundle->String(kUntitled).value_or("Untitled") : "Untitled";
    song.NewSong(sys::FromUtf8Lossy(untitled));
    if (ui::Document* doc = GetDocument())
      doc->SetTitle(song.path);
  } else {
    song.InsertTrack(static_cast<int16_t>(CurrentRow()));
  }
  Edited();
}

void CTrackView::DeleteTrack(int track) {
  const EditorApp& app = TheEditor();
  const std::string text = app.bundle ? app.bundle->String(kAskDeleteTrack).value_or("") : "";
  const std::string caption = app.bundle ? app.bundle->String(kFrameResource).value_or("") : "";
  const win::Hwnd self = GetHwnd();
  // After the modal box returns, the editor may be closing or this window gone, so the deletion
  // goes ahead only on Yes with the editor open and the window alive.
  if (ui::MessageBox(text, caption, ui::MB_YESNO | ui::MB_ICONQUESTION, self) != ui::IDYES ||
      app.closePending || !win::IsWindow(self))
    return;
  core::CSongData& song = core::TheSong();
  // Views are told only when DeleteTrack reports a change.
  if (song.DeleteTrack(static_cast<int16_t>(track)))
    Edited();
}

void CTrackView::ChooseDevice(int track) {
  const win::Hwnd self = GetHwnd();
  int position = core::kNoListPosition;
  const win::Hwnd owner = TheEditor().frame ? TheEditor().frame->GetHwnd() : self;
  // It returns 1 on OK with position filled. Like DeleteTrack, it gives up if the editor began
  // closing or this window went away meanwhile.
  if (RunDeviceListDialog(track, &position, owner) != 1 || TheEditor().closePending ||
      !win::IsWindow(self))
    return;
  core::CMidiOutDeviceList& devices = core::MidiOutDevices();
  // kMapperListPosition sets the mapper as the port, and any other position goes to SetTrackPort.
  // Edited runs only when the port call succeeds.
  if (position == kMapperListPosition ? devices.SetTrackPortToMapper(core::TheSong(), track)
                                      : devices.SetTrackPort(core::TheSong(), track, position))
    Edited();
}

// Returns 0 for a refused commit and 1 for a taken one. Off-track rows and columns without that
// kind of commit return 1 and change nothing. A list commit's value is the program itself, so 40
// sets program 40.
int CTrackView::OnCommit(uint16_t code, win::LParam value) {
  if (Playing())
    return 0;
  const int row = CurrentRow(), column = CurrentColumn();
  core::CSongData& song = core::TheSong();
  if (!IsTrackRow(row))
    return 1;
  core::TrackSummary request = UnchangedSummary();
  if (code == kListCommit) {
    if (column != 6)
      return 1;
    if (value < 0 || value > 127)
      return 0;
    request.program = static_cast<uint8_t>(value);
  } else {
    // A null text commits as empty, so a name commit empties the name and a number commit is
    // refused.
    const std::string_view text = value ? reinterpret_cast<const char*>(value) : "";
    switch (column) {
    case 3:
      // A name keeps at most 31 bytes, never half a character.
      request.name = std::string(sys::CutBytes(text, kTrackNameBytes));
      break;
    case 4: {
      auto channel = Number(text);
      if (!channel || *channel < 1 || *channel > 16)
        return 0;
      // Channels are entered 1 to 16 and stored 0 to 15, so "16" stores 15.
      request.channel = static_cast<uint8_t>(*channel - 1);
      break;
    }
    case 7:
    case 8: {
      auto v = Number(text);
      if (!v || *v < 0 || *v > 127)
        return 0;
      (column == 7 ? request.volume : request.pan) = static_cast<uint8_t>(*v);
      break;
    }
    default:
      return 1;
    }
  }
  song.SetTrackSummary(static_cast<int16_t>(row), request);
  Edited();
  return 1;
}

ui::LResult CTrackView::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  // Key presses with Alt held go straight to the grid. Handled keys return 0 without reaching
  // CGridView.
  if (message == win::WM_KEYDOWN &&
      !(ui::HighWord(static_cast<uintptr_t>(lParam)) & ui::KF_ALTDOWN)) {
    const int row = CurrentRow();
    switch (wParam) {
    case ui::VK_RETURN:
    case ui::VK_ADD:
      Activate(row, CurrentColumn());
      return 0;
    case ui::VK_SPACE:
      PlayOrStop();
      return 0;
    case ui::VK_INSERT:
      if (!Playing())
        InsertTrack();
      return 0;
    case ui::VK_DELETE:
      if (!Playing() && IsTrackRow(row))
        DeleteTrack(row);
      return 0;
    case kSlashKey:
      if (!Playing() && IsTrackRow(row))
        Solo(row);
      return 0;
    default:
      break;
    }
  }
  // kFollowTimer messages are consumed here and never reach CGridView.
  if (message == win::WM_TIMER && wParam == kFollowTimer)
    return 0;
  return CGridView::OnMessage(message, wParam, lParam);
}

} // namespace editor
