// What the piano-roll view and the staff view share: one notes control made
// by class name (id 10) over one "CLyricEdit" (id 11), with a track selector
// and its "Trk: %i" label in a strip above. The horizontal bar scrolls by
// ticks, the vertical bar zooms (pixels per measure); Space plays and stops,
// Left and Right scroll both controls; while the song plays the view follows
// it page by page with the play mark. Each view says where its children go
// and what its control does besides. Owner's thread only.
#pragma once

#include "editor/editor.h"
#include "editor/lyric_edit.h"
#include "platform/ui/docview/view.h"
#include "platform/ui/frame/label.h"
#include "platform/ui/frame/spin_button.h"

#include <cstdint>

namespace editor {

inline constexpr uint32_t kNotesControlId = 10;
inline constexpr uint32_t kNotesLyricId = 11;
inline constexpr uint32_t kTrackSelectorId = 20;
inline constexpr uint32_t kTrackLabelId = 21;
// Child, visible, clipping its children, a tab stop.
inline constexpr uint32_t kNotesChildStyle = 0x52010000;
inline constexpr int32_t kNotesStripHeight = 20;
inline constexpr int32_t kNotesLyricHeight = 50;
inline constexpr int32_t kTrackSelectorHeight = 21;
inline constexpr int32_t kTrackLabelWidth = 72;
inline constexpr short kZoomMin = 8, kZoomMax = 960, kZoomPage = 48;
inline constexpr short kNotesInitialZoom = 240;
// A child control's report that it changed the song.
inline constexpr ui::WParam kSongChangedCommand = 0x1100;
// Left and Right move both controls by this many ticks.
inline constexpr long kNotesKeyTicks = 100;

// Control is the notes control's class (CPRoll or CStaff); field the
// document's member that keeps the track the view shows.
template <class Control> class CNotesView : public ui::View {
public:
  ~CNotesView() override;

  void OnInitialUpdate() override;
  void OnUpdate(ui::View* sender, intptr_t hint) override;
  void OnDraw(gdi::Dc& dc) override;

  Control* Notes() const { return notes_; }
  win::Hwnd NotesWindow() const { return notesHwnd_; }
  // The lyric editor's object; null while its class is not registered.
  CLyricEdit* LyricEdit() const { return lyric_; }
  win::Hwnd LyricWindow() const { return lyricHwnd_; }
  ui::SpinButton& TrackSelector() { return selector_; }
  ui::Label& TrackLabel() { return label_; }
  int16_t Track() const { return track_; }
  short PixelsPerMeasure() const { return pixelsPerMeasure_; }
  // The rectangles the children take for the view's present size.
  gdi::Rect NotesRect() const;
  gdi::Rect LyricRect() const;

protected:
  CNotesView(const char* className, uint16_t CTambloDoc::*field)
      : className_(className), field_(field) {}
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

  // The differences between the views.
  // Set up the control just made.
  virtual void Configure() {}
  // The gap between the strip and the control.
  virtual int32_t NotesGap() const { return 0; }
  // Where the lyric editor starts, in the control's coordinates.
  virtual int32_t LyricLeft() const = 0;
  // The track selector's width; the label follows it.
  virtual int32_t SelectorWidth() const = 0;
  // The rows placed for the first time (centred) or kept.
  virtual void PlaceRows(bool first) { (void)first; }
  // Up and Down.
  virtual void RowKey(bool up) { (void)up; }
  // Whether following play turns the page at tick.
  virtual bool TurnsPage(long tick, long start, long end) const = 0;
  // The measure length at the start tick, never 0.
  virtual int64_t MeasureTicks() const = 0;

  // The lyric editor moved to the control's notes start when that changed.
  void PlaceLyric();

private:
  bool MakeChildren();
  void Layout();
  // The song's tracks into the selector, the label and the controls.
  void ShowTrack();
  void SetTrack(int track);
  void ScrollTo(int64_t tick);
  void ScrollBy(long ticks);
  void Zoom(int pixels);
  void OnHScroll(uint32_t code, win::Hwnd from);
  void OnVScroll(uint32_t code);
  void Follow();
  void PlayOrStopHere();
  int16_t ClampedTrack(int track) const;
  void StoreTrack();

  const char* className_;
  uint16_t CTambloDoc::*field_;
  Control* notes_ = nullptr;
  CLyricEdit* lyric_ = nullptr;
  win::Hwnd notesHwnd_ = 0, lyricHwnd_ = 0;
  int32_t stripHeight_ = kNotesStripHeight;
  int32_t lyricHeight_ = kNotesLyricHeight;
  int16_t track_ = 0;
  short pixelsPerMeasure_ = kNotesInitialZoom;
  ui::SpinButton selector_;
  ui::Label label_;
};

} // namespace editor
