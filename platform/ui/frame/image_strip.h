// Image lists of the list and tree controls: images side by side in one
// picture, each side x side pixels, made from a bitmap resource whose mask
// colour marks where the control's background shows through.
#pragma once

#include "platform/gdi/surface.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ui {

// The owner has given the images the background colour where they are to
// be see-through.
struct ImageStrip {
  std::shared_ptr<const gdi::Surface> images;
  int32_t side = 16;
  int Count() const { return images && side > 0 ? images->Width() / side : 0; }
};

// The images of a BMP file in square cells of the side (its height), the
// mask colour turned into the background; nullopt for a file that is no
// bitmap or a strip narrower than one cell.
std::optional<ImageStrip> LoadImageStrip(std::span<const uint8_t> bmpFile, gdi::Colour mask,
                                         gdi::Colour background);

} // namespace ui
