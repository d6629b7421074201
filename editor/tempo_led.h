// The tempo and key read-out a host places by class name: a bar of segments
// around a centre that shows the engine's tempo or key modifier and changes
// it by mouse. Every read-out of the table that shows the same modifier
// follows a change made on one of them.
//
// Configuration fields: 1 kind (0 tempo vertical, 1 tempo horizontal, 2 key
// vertical, 3 key horizontal), 2 segment size:gap, 3 background r:g:b,
// 4 lit colour, 5 unlit colour. A missing field keeps its default.
#pragma once

#include "core/player/modifier_leds.h"
#include "platform/gdi/dc.h"
#include "score/controls/control_base.h"

#include <cstdint>

#define TAMBLO_CONTROL __attribute__((visibility("default")))

namespace editor {

inline constexpr const char* kTempoLedClass = "CTempoLED";
inline constexpr uint32_t kTempoLedTimer = 10;
inline constexpr uint32_t kTempoLedRepeatMs = 100;
inline constexpr uint32_t kTempoLedCursor = 151;

// The tempo modifier (percent) as a position of a read-out and back, each
// rounded to the nearest whole number. A modifier of -100 or below shows as
// the lowest position, lowest.
int16_t TempoValueOfModifier(int32_t modifier, int16_t lowest);
int16_t TempoModifierOfValue(int32_t value);

class TAMBLO_CONTROL CTempoLED : public controls::CControlBase, public core::ModifierLed {
public:
  CTempoLED();
  ~CTempoLED() override;

  // The configuration string, its fields, the layout for the client size and
  // the value from the engine's current modifier.
  void LoadResources(const res::Bundle* module, int32_t id);
  // The fields of the configuration as it stands, the layout and the value.
  void ApplyConfiguration();
  // Lays out the segments for the client area as it is now.
  void Layout();

  int16_t Value() const { return value_; }
  int16_t Half() const { return half_; }
  // 0 when nothing fits: the read-out shows its background only.
  int16_t SegmentCount() const { return count_; }
  uint16_t Kind() const { return kind_; }
  // Segment i (from -half to +half) in client coordinates.
  gdi::Rect SegmentRect(int i) const;
  // The segment under a client point, clamped to the range.
  int16_t SegmentAt(gdi::Point at) const;

  bool ShowsKey() const override { return kind_ >= 2; }
  void ShowModifier(int16_t modifier) override;
  void ShowValue(int16_t value) override;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  bool Vertical() const { return kind_ == 0 || kind_ == 2; }
  // A change by the user: shown, sent to the engine and to the others.
  void Change(int16_t value);
  void StepTowards(gdi::Point at);
  void Draw(gdi::Dc& dc);
  void Redraw();

  int16_t value_ = 0;
  uint16_t kind_ = 0;
  int16_t size_ = 1, gap_ = 2;
  int16_t length_ = 0;
  int16_t marginX_ = 1, marginY_ = 1;
  gdi::Colour background_ = gdi::Rgb(0, 0, 0);
  gdi::Colour lit_ = gdi::Rgb(0, 255, 255);
  gdi::Colour unlit_ = gdi::Rgb(128, 128, 128);
  int16_t count_ = 0, half_ = 0;
  int16_t centreX_ = 0, centreY_ = 0, firstX_ = 0, firstY_ = 0;
  int16_t minimum_ = 0, maximum_ = 0;
  gdi::Point mouse_{};
  bool pressed_ = false;
};

bool RegisterLedClasses();
void UnregisterLedClasses();

} // namespace editor
