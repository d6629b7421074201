// The play-position mark of the notes controls: one vertical line drawn
// inverting, so that drawing it again takes it away. Owner's thread only.
#pragma once

#include "platform/gdi/dc.h"

#include <cstdint>

namespace editor {

class PlayMark {
public:
  int32_t X() const { return x_; }
  int32_t Tick() const { return tick_; }
  bool Shown() const { return shown_; }

  // With a tick the mark moves there, at xOf(tick) clamped to 16 bits; with
  // -1 it stays. False when there is nothing to draw: taking away a mark
  // that is not there.
  template <class XOf> bool Aim(long tick, XOf xOf) {
    if (tick == -1)
      return shown_;
    tick_ = static_cast<int32_t>(tick);
    x_ = Clamp(xOf(int64_t{tick}));
    return true;
  }
  // After a repaint that wiped the line: false when it was not shown;
  // otherwise the mark is taken as gone and moved to xOf of its tick, to be
  // drawn again.
  template <class XOf> bool Wiped(XOf xOf) {
    if (!shown_)
      return false;
    shown_ = false;
    x_ = Clamp(xOf(int64_t{tick_}));
    return true;
  }
  // Inverts the line from top to bottom when it lies right of left.
  void Invert(gdi::Dc& dc, int32_t left, int32_t top, int32_t bottom);

private:
  static int32_t Clamp(int64_t x);

  int32_t x_ = 0, tick_ = 0;
  bool shown_ = false;
};

} // namespace editor
