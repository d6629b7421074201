// The piano-roll view: one "CPianoRoll" over one "CLyricEdit", both made by
// class name, with a track selector and its "Trk: %i" label in a strip
// above. The horizontal bar scrolls by ticks, the vertical bar zooms (pixels
// per measure); keys play and stop, scroll and move a row; while the song
// plays the view follows it page by page with the play mark. Owner's
// thread only.
#pragma once

#include "editor/lyric_edit.h"
#include "editor/piano_roll.h"
#include "platform/ui/docview/view.h"
#include "platform/ui/frame/label.h"
#include "platform/ui/frame/spin_button.h"

#include <cstdint>
#include <string>

namespace editor {

inline constexpr uint32_t kRollControlId = 10;
inline constexpr uint32_t kRollLyricId = 11;
inline constexpr uint32_t kTrackSelectorId = 20;
inline constexpr uint32_t kTrackLabelId = 21;
// Child, visible, clipping its children, a tab stop.
inline constexpr uint32_t kRollChildStyle = 0x52010000;
inline constexpr int32_t kRollStripHeight = 20;
inline constexpr int32_t kRollLyricHeight = 50;
inline constexpr int32_t kTrackLabelWidth = 72;
inline constexpr short kZoomMin = 8, kZoomMax = 960, kZoomPage = 48;
inline constexpr short kRollInitialZoom = 240;
// A child control's report that it changed the song.
inline constexpr ui::WParam kSongChangedCommand = 0x1100;
// Left and Right move both controls by this many ticks.
inline constexpr long kRollKeyTicks = 100;

class CPRollView : public ui::View {
public:
  CPRollView() = default;
  ~CPRollView() override;

  void OnInitialUpdate() override;
  void OnUpdate(ui::View* sender, intptr_t hint) override;
  void OnDraw(gdi::Dc& dc) override;

  CPRoll* Roll() const { return roll_; }
  // The lyric editor's object; null while its class is not registered.
  CLyricEdit* LyricEdit() const { return lyric_; }
  win::Hwnd RollWindow() const { return rollHwnd_; }
  win::Hwnd LyricWindow() const { return lyricHwnd_; }
  ui::SpinButton& TrackSelector() { return selector_; }
  ui::Label& TrackLabel() { return label_; }
  int16_t Track() const { return track_; }
  short PixelsPerMeasure() const { return pixelsPerMeasure_; }
  // The rectangles the children take for the view's present size.
  gdi::Rect RollRect() const;
  gdi::Rect LyricRect() const;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  bool MakeChildren();
  void Layout();
  // The song's tracks into the selector, the label and the controls.
  void ShowTrack();
  void SetTrack(int track);
  void ScrollTo(int64_t tick);
  void Zoom(int pixels);
  void OnHScroll(uint32_t code, win::Hwnd from);
  void OnVScroll(uint32_t code);
  void Follow();
  void PlayOrStopHere();
  int16_t ClampedTrack(int track) const;
  void StoreTrack();

  CPRoll* roll_ = nullptr;
  CLyricEdit* lyric_ = nullptr;
  win::Hwnd rollHwnd_ = 0, lyricHwnd_ = 0;
  int32_t stripHeight_ = kRollStripHeight;
  int32_t lyricHeight_ = kRollLyricHeight;
  int16_t track_ = 0;
  short pixelsPerMeasure_ = kRollInitialZoom;
  ui::SpinButton selector_;
  ui::Label label_;
};

} // namespace editor
