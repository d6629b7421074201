/*
 * Decodes a BMP into a strip of square images whose side is the bitmap's height, painting every
 * mask-coloured pixel with the background.
 */
#include "platform/ui/frame/image_strip.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"

namespace ui {

std::optional<ImageStrip> LoadImageStrip(std::span<const uint8_t> bmpFile, gdi::Colour mask,
                                         gdi::Colour background) {
  const std::optional<gdi::Dib> dib = gdi::Dib::FromBmpFile(bmpFile);
  if (!dib)
    return std::nullopt;
  std::shared_ptr<gdi::Surface> surface = gdi::Surface::FromDib(dib->View());
  // A 64 by 16 bitmap gives side 16 and four images; a bitmap narrower than it is high cannot hold
  // even one.
  if (!surface || surface->Height() <= 0 || surface->Width() < surface->Height())
    return std::nullopt;
  const int32_t w = surface->Width(), h = surface->Height();
  // The mask is tested against a copy taken before any pixel is painted.
  const std::vector<gdi::Colour> pixels = surface->CopyPixels();
  gdi::Dc dc(surface);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == mask)
        dc.SetPixel(x, y, background);
  return ImageStrip{std::move(surface), h};
}

} // namespace ui
