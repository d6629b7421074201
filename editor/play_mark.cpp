/*
 * Clamps the mark's x to 16 bits and inverts its line with a NOT pen, so each call flips whether
 * it shows.
 */
#include "editor/play_mark.h"

#include <algorithm>

namespace editor {

int32_t PlayMark::Clamp(int64_t x) {
  return static_cast<int32_t>(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX));
}

void PlayMark::Invert(gdi::Dc& dc, int32_t left, int32_t top, int32_t bottom) {
  // A line at or left of the left edge is not drawn, and its shown flag stays as it was.
  if (x_ <= left)
    return;
  const int old = dc.SetRop2(gdi::kR2Not);
  dc.MoveTo(x_, top);
  dc.LineTo(x_, bottom);
  dc.SetRop2(old);
  shown_ = !shown_;
}

} // namespace editor
