#include "editor/piano_roll_view.h"

#include "core/player/tambloapp.h"
#include "core/player/transport_exports.h"
#include "core/songdata.h"
#include "editor/editor.h"
#include "editor/player_state.h"
#include "platform/ui/controls/up_down.h"
#include "platform/ui/dialog/dialog_template.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/scroll_bar.h"
#include "platform/win/dispatch.h"

#include <algorithm>
#include <cstdio>

namespace editor {
namespace {

constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);

const wendra::MplayTable& Link() {
  return core::TheApp().linkTable;
}

int32_t LastTick() {
  return std::max<int32_t>(core::TheSong().endTick, 0);
}

// Makes a control window by class name and asks it for its object; 0 and
// null when the class is not there.
win::Hwnd MakeControl(win::Hwnd parent, const char* className, uint32_t id,
                      controls::CControlBase** object) {
  win::CreateParams p;
  p.className = className;
  p.style = kRollChildStyle;
  p.parent = parent;
  p.id = id;
  p.width = 1;
  p.height = 1;
  const win::Hwnd hwnd = win::CreateWindow(p);
  *object = nullptr;
  if (hwnd)
    win::SendMessage(hwnd, win::WM_COMMAND, controls::kQueryControlObject,
                     reinterpret_cast<win::LParam>(object));
  return hwnd;
}

} // namespace

CPRollView::~CPRollView() = default;

bool CPRollView::MakeChildren() {
  controls::CControlBase* roll = nullptr;
  rollHwnd_ = MakeControl(GetHwnd(), kPianoRollClass, kRollControlId, &roll);
  roll_ = dynamic_cast<CPRoll*>(roll);
  if (!roll_)
    return false;
  // The lyric editor comes with its own class; without it the roll takes its
  // room.
  controls::CControlBase* lyric = nullptr;
  lyricHwnd_ = MakeControl(GetHwnd(), kLyricEditClass, kRollLyricId, &lyric);
  lyric_ = dynamic_cast<CLyricEdit*>(lyric);
  if (!lyric_) {
    if (lyricHwnd_)
      win::DestroyWindow(lyricHwnd_);
    lyricHwnd_ = 0;
    lyricHeight_ = 0;
  } else {
    lyric_->SetEditable(1, 0);
    lyric_->SetGrid(1);
  }
  const int32_t kb = roll_->KeyboardWidth();
  if (!selector_.Create(GetHwnd(), kTrackSelectorId, gdi::MakeRect(0, 0, kb + 1, 21), ui::UDS_HORZ,
                        0, 0, 0))
    return false;
  return label_.Create(GetHwnd(), kTrackLabelId, gdi::MakeRect(kb + 1, 0, kTrackLabelWidth, 21),
                       ui::SS_CENTER, ui::WS_EX_CLIENTEDGE, "Trk: 0");
}

gdi::Rect CPRollView::RollRect() const {
  const gdi::Rect c = ui::ScrollClientRect(GetHwnd());
  return gdi::Rect{c.left, c.top + stripHeight_, c.right,
                   std::max(c.top + stripHeight_, c.bottom - lyricHeight_)};
}

gdi::Rect CPRollView::LyricRect() const {
  const gdi::Rect c = ui::ScrollClientRect(GetHwnd());
  const int32_t kb = roll_ ? roll_->KeyboardWidth() : 0;
  const gdi::Rect roll = RollRect();
  return gdi::Rect{std::min(c.left + kb, c.right), roll.bottom, c.right, c.bottom};
}

void CPRollView::Layout() {
  if (!GetHwnd() || !roll_)
    return;
  ui::LayoutScrollBars(GetHwnd());
  const gdi::Rect roll = RollRect();
  ui::MoveWindow(rollHwnd_, roll.left, roll.top, roll.Width(), roll.Height());
  if (lyricHwnd_) {
    const gdi::Rect lyric = LyricRect();
    ui::MoveWindow(lyricHwnd_, lyric.left, lyric.top, lyric.Width(), lyric.Height());
  }
  ui::InvalidateRect(GetHwnd(), nullptr, false);
}

int16_t CPRollView::ClampedTrack(int track) const {
  const int tracks = core::TheSong().TrackCount();
  return static_cast<int16_t>(std::clamp(track, 0, std::max(0, tracks - 1)));
}

void CPRollView::StoreTrack() {
  if (auto* doc = dynamic_cast<CTambloDoc*>(GetDocument()))
    doc->rollTrack = static_cast<uint16_t>(track_);
}

void CPRollView::ShowTrack() {
  const int tracks = core::TheSong().TrackCount();
  selector_.SetRange(0, std::max(0, tracks - 1));
  selector_.SetPosition(track_);
  char text[32];
  std::snprintf(text, sizeof text, "Trk: %i", static_cast<int>(track_));
  label_.SetText(text);
}

void CPRollView::OnInitialUpdate() {
  if (!roll_)
    return;
  ui::SetScrollBars(GetHwnd(), ui::WS_HSCROLL | ui::WS_VSCROLL);
  ui::ScrollInfo zoom;
  zoom.mask = ui::SIF_RANGE | ui::SIF_POS;
  zoom.min = kZoomMin;
  zoom.max = kZoomMax;
  zoom.pos = pixelsPerMeasure_;
  ui::SetScrollInfo(GetHwnd(), ui::SB_VERT, zoom);
  Layout();
  const auto* doc = dynamic_cast<const CTambloDoc*>(GetDocument());
  track_ = ClampedTrack(doc ? doc->rollTrack : 0);
  roll_->SetMeasureLen(pixelsPerMeasure_);
  roll_->InitPRoll(-1);
  roll_->SetTrackAndTick(track_, 0);
  if (lyric_) {
    lyric_->SetMeasureLen(pixelsPerMeasure_);
    lyric_->SetTrackAndTick(kSongsTrack, track_, 0);
  }
  OnUpdate(nullptr, kHintReloaded);
}

void CPRollView::OnUpdate(ui::View* sender, intptr_t hint) {
  (void)sender;
  (void)hint;
  if (!roll_)
    return;
  ui::ScrollInfo range;
  range.mask = ui::SIF_RANGE | ui::SIF_POS;
  range.min = 0;
  range.max = LastTick();
  range.pos = static_cast<int32_t>(std::min<long>(roll_->GetStartTick(), LastTick()));
  ui::SetScrollInfo(GetHwnd(), ui::SB_HORZ, range);
  track_ = ClampedTrack(track_);
  StoreTrack();
  ShowTrack();
  roll_->InitPRoll(roll_->TopNote());
  roll_->SetTrackAndTick(track_, std::min<long>(roll_->GetStartTick(), LastTick()));
  if (lyric_)
    lyric_->SetTrackAndTick(kSongsTrack, track_, roll_->GetStartTick());
}

void CPRollView::OnDraw(gdi::Dc& dc) {
  // What the children leave: the strip right of the label and the corner
  // left of the lyric editor.
  const gdi::Rect c = ui::ScrollClientRect(GetHwnd());
  dc.FillRect(gdi::Rect{c.left, c.top, c.right, c.top + stripHeight_}, kFace);
  if (lyricHeight_ > 0) {
    const gdi::Rect lyric = LyricRect();
    dc.FillRect(gdi::Rect{c.left, lyric.top, lyric.left, c.bottom}, kFace);
  }
}

void CPRollView::SetTrack(int track) {
  track_ = ClampedTrack(track);
  StoreTrack();
  if (roll_)
    roll_->SetTrackAndTick(track_, -1);
  if (lyric_)
    lyric_->SetTrackAndTick(kSongsTrack, track_, -1);
  ShowTrack();
}

void CPRollView::ScrollTo(int64_t tick) {
  if (!roll_)
    return;
  const long to = static_cast<long>(std::clamp<int64_t>(tick, 0, LastTick()));
  roll_->SetStartTick(to);
  if (lyric_)
    lyric_->SetStartTick(to);
  ui::SetScrollPos(GetHwnd(), ui::SB_HORZ, static_cast<int32_t>(to));
}

void CPRollView::Zoom(int pixels) {
  pixelsPerMeasure_ = static_cast<short>(std::clamp<int>(pixels, kZoomMin, kZoomMax));
  if (roll_)
    roll_->SetMeasureLen(pixelsPerMeasure_);
  if (lyric_)
    lyric_->SetMeasureLen(pixelsPerMeasure_);
  ui::SetScrollPos(GetHwnd(), ui::SB_VERT, pixelsPerMeasure_);
}

void CPRollView::OnHScroll(uint32_t code, win::Hwnd from) {
  if (from && from == selector_.GetHwnd()) {
    if (code == ui::SB_THUMBPOSITION)
      SetTrack(selector_.Position());
    return;
  }
  if (!roll_)
    return;
  const int64_t start = roll_->GetStartTick();
  const int64_t measure = roll_->MeasureTicks();
  const int64_t span = std::max<int64_t>(1, roll_->GetEndTick() - start);
  switch (code) {
  case ui::SB_LINEUP:
    ScrollTo(start - std::max<int64_t>(1, measure / 32));
    break;
  case ui::SB_LINEDOWN:
    ScrollTo(start + std::max<int64_t>(1, measure / 32));
    break;
  case ui::SB_PAGEUP:
    ScrollTo(start - span);
    break;
  case ui::SB_PAGEDOWN:
    ScrollTo(start + span);
    break;
  case ui::SB_THUMBTRACK:
  case ui::SB_THUMBPOSITION:
    // Ticks pass 16 bits: the 32-bit position of the drag.
    if (auto info = ui::GetScrollInfo(GetHwnd(), ui::SB_HORZ))
      ScrollTo(info->trackPos);
    break;
  case ui::SB_TOP:
    ScrollTo(0);
    break;
  case ui::SB_BOTTOM:
    ScrollTo(LastTick());
    break;
  default:
    break;
  }
}

void CPRollView::OnVScroll(uint32_t code) {
  switch (code) {
  case ui::SB_LINEUP:
    Zoom(pixelsPerMeasure_ - 1);
    break;
  case ui::SB_LINEDOWN:
    Zoom(pixelsPerMeasure_ + 1);
    break;
  case ui::SB_PAGEUP:
    Zoom(pixelsPerMeasure_ - kZoomPage);
    break;
  case ui::SB_PAGEDOWN:
    Zoom(pixelsPerMeasure_ + kZoomPage);
    break;
  case ui::SB_THUMBTRACK:
  case ui::SB_THUMBPOSITION:
    if (auto info = ui::GetScrollInfo(GetHwnd(), ui::SB_VERT))
      Zoom(info->trackPos);
    break;
  default:
    break;
  }
}

void CPRollView::Follow() {
  if (!roll_ || !Link().GetCurTime)
    return;
  const core::CSongData& song = core::TheSong();
  if (!song.loaded)
    return;
  const long tick = song.MsToTick(std::max<int32_t>(0, Link().GetCurTime()));
  const long start = roll_->GetStartTick();
  if (tick <= start || tick >= roll_->GetEndTick())
    ScrollTo(tick);
  roll_->DrawPPosMark(-1);
  roll_->DrawPPosMark(tick);
}

void CPRollView::PlayOrStopHere() {
  if (Playing()) {
    tamblo_Stop();
  } else if (roll_) {
    const int32_t ms = core::TheSong().TickToMs(static_cast<int32_t>(roll_->GetStartTick()));
    if (tamblo_Play() == 1 && Link().JumpToPosition)
      Link().JumpToPosition(static_cast<uint32_t>(std::max<int32_t>(0, ms)));
  }
  PostPositionChanged();
}

ui::LResult CPRollView::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_CREATE: {
    const ui::LResult r = ui::View::OnMessage(message, wParam, lParam);
    if (r == -1 || !MakeChildren())
      return -1;
    return r;
  }
  case win::WM_SIZE: {
    const ui::LResult r = ui::View::OnMessage(message, wParam, lParam);
    // Every new size lays the children out again.
    Layout();
    return r;
  }
  case ui::WM_HSCROLL:
    OnHScroll(ui::LowWord(wParam), static_cast<win::Hwnd>(lParam));
    return 0;
  case ui::WM_VSCROLL:
    OnVScroll(ui::LowWord(wParam));
    return 0;
  case win::WM_TIMER:
    if (wParam == kFollowTimer) {
      Follow();
      return 0;
    }
    break;
  case win::WM_COMMAND:
    if (wParam == kSongChangedCommand) {
      if (ui::Document* doc = GetDocument())
        doc->UpdateAllViews(nullptr, kHintEdited);
      return 0;
    }
    if (wParam == ID_AUTOSYNC) {
      if (lyric_)
        lyric_->AutoSync();
      return 0;
    }
    break;
  case win::WM_KEYDOWN:
    switch (wParam) {
    case ui::VK_SPACE:
      PlayOrStopHere();
      return 0;
    case ui::VK_LEFT:
    case ui::VK_RIGHT:
      if (roll_) {
        roll_->ScrollTicks(wParam == ui::VK_LEFT ? -kRollKeyTicks : kRollKeyTicks);
        if (lyric_)
          lyric_->ScrollTicks(wParam == ui::VK_LEFT ? -kRollKeyTicks : kRollKeyTicks);
        ui::SetScrollPos(GetHwnd(), ui::SB_HORZ, static_cast<int32_t>(roll_->GetStartTick()));
      }
      return 0;
    case ui::VK_UP:
      if (roll_)
        roll_->ScrollRowUp();
      return 0;
    case ui::VK_DOWN:
      if (roll_)
        roll_->ScrollRowDown();
      return 0;
    case ui::VK_DELETE:
      if (lyricHwnd_)
        win::SendMessage(lyricHwnd_, win::WM_KEYDOWN, wParam, lParam);
      return 0;
    default:
      break;
    }
    break;
  default:
    break;
  }
  return ui::View::OnMessage(message, wParam, lParam);
}

} // namespace editor
