// The inside of a surface, for the drawing code of this library and for the
// windowing layer that shows surfaces.
#pragma once

#include "platform/gdi/surface.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace gdi {

struct Surface::Impl {
  // Guards image and the dirty area.
  mutable std::mutex mutex;
  QImage image; // Format_RGB32, alpha byte always 0xFF
  Rect dirty;
  bool dirtyFlag = false;
  // The part of the dirty area that drawing made dirty (not a resize).
  std::optional<Rect> drawn;
  std::atomic<bool> visible{true};
  std::atomic<bool> closed{false};
  std::mutex callbackMutex;
  std::function<void()> onDirty;

  // With mutex held: adds area to the dirty area; true when it was clean.
  // Drawing also adds it to the drawn area.
  bool MarkDirtyLocked(const Rect& area, bool drawing = true);
  // Without mutex held: tells the owner.
  void NotifyDirty();
};

namespace detail {

inline uint32_t PixelOf(Colour c) {
  return 0xFF000000u | (static_cast<uint32_t>(RedOf(c)) << 16) |
         (static_cast<uint32_t>(GreenOf(c)) << 8) | BlueOf(c);
}
inline Colour ColourOfPixel(uint32_t p) {
  return Rgb(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
}
inline uint32_t* RowOf(QImage& image, int y) {
  return reinterpret_cast<uint32_t*>(image.scanLine(y));
}
inline const uint32_t* RowOf(const QImage& image, int y) {
  return reinterpret_cast<const uint32_t*>(image.constScanLine(y));
}

// Sets count pixels from row to pixel, four at a time (a plain loop stores
// one pixel at a time). Long spans are filled by doubling copies of their
// start, which the C library copies in wider strides still.
inline void FillPixels(uint32_t* row, ptrdiff_t count, uint32_t pixel) {
  using Four = uint32_t __attribute__((vector_size(16)));
  const Four four = {pixel, pixel, pixel, pixel};
  constexpr ptrdiff_t kShort = 256;
  const ptrdiff_t stepped = std::min(count, kShort) & ~ptrdiff_t{3};
  for (ptrdiff_t i = 0; i < stepped; i += 4)
    std::memcpy(row + i, &four, sizeof four);
  if (count <= kShort) {
    for (ptrdiff_t i = stepped; i < count; ++i)
      row[i] = pixel;
    return;
  }
  for (ptrdiff_t done = kShort; done < count;) {
    const ptrdiff_t n = std::min(done, count - done);
    std::memcpy(row + done, row, static_cast<size_t>(n) * sizeof *row);
    done += n;
  }
}

} // namespace detail

} // namespace gdi
