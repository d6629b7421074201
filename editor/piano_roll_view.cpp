#include "editor/piano_roll_view.h"

namespace editor {

int32_t CPRollView::LyricLeft() const {
  return Roll()->KeyboardWidth();
}

int32_t CPRollView::SelectorWidth() const {
  return Roll()->KeyboardWidth() + 1;
}

void CPRollView::PlaceRows(bool first) {
  // Centred on the first show; later the top row stays where it was.
  Roll()->InitPRoll(first ? -1 : Roll()->TopNote());
}

void CPRollView::RowKey(bool up) {
  if (up)
    Roll()->ScrollRowUp();
  else
    Roll()->ScrollRowDown();
}

bool CPRollView::TurnsPage(long tick, long start, long end) const {
  return tick <= start || tick >= end;
}

int64_t CPRollView::MeasureTicks() const {
  return Roll()->MeasureTicks();
}

} // namespace editor
