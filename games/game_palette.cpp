/*
 * Builds the game palette from an 8-bit bitmap's colour table. On a palette screen it then
 * rebuilds the palette from the realised system palette. The palette messages realise it again
 * when a window is about to gain focus or when another window has changed the system palette.
 */
#include "games/game_palette.h"

#include "platform/gdi/surface.h"
#include "platform/gdi/system_palette.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"

#include <cstdio>
#include <vector>

namespace games {

int ScreenDepth() {
  gdi::Dc dc(gdi::Surface::Create(1, 1));
  return dc.DeviceCaps(gdi::DeviceCap::BitsPixel);
}

int CGamePalette::CreateFromDIB(const CDIB& dib) {
  const int n = dib.NumColors();
  // A bitmap without a colour table yields 0 and leaves any palette already held in place.
  if (n <= 0)
    return 0;
  const auto table = dib.ColourTable();
  std::vector<gdi::PaletteEntry> entries(static_cast<size_t>(n));
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i] = {table[i].red, table[i].green, table[i].blue, 0};
  auto palette = gdi::Palette::Create(entries);
  if (!palette)
    return 0;
  palette_ = std::move(palette);
  return 1;
}

int CGamePalette::MakeIdentity() {
  if (!palette_)
    return 0;
  // The screen's context: what a window's would report.
  gdi::Dc dc(gdi::Surface::Create(1, 1));
  const int statics = dc.DeviceCaps(gdi::DeviceCap::NumColors);
  const int size = dc.DeviceCaps(gdi::DeviceCap::SizePalette);
  // A true-colour screen reports -1 colours and no palette: nothing to match.
  if (!dc.DeviceCaps(gdi::DeviceCap::HasPalette) || statics < 0 || statics > 256 || size <= 0)
    return 0;
  // Switching to no-static use and back resets the system palette, so realising this palette fills
  // it from a known state.
  gdi::SetSystemPaletteUse(gdi::kSysPalNoStatic);
  gdi::SetSystemPaletteUse(gdi::kSysPalStatic);
  auto old = dc.SelectPalette(palette_, false);
  dc.RealizePalette();
  dc.SelectPalette(old, false);
  std::vector<gdi::PaletteEntry> entries = gdi::GetSystemPaletteEntries(0, size_t(size));
  // With 20 static colours in 256 entries, half is 10: entries 0 to 9 and 246 to 255 keep flags 0,
  // and 10 to 245 get PC_NOCOLLAPSE.
  const size_t half = size_t(statics / 2);
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].flags = i < half || i + half >= entries.size() ? 0 : gdi::kPcNoCollapse;
  // The palette takes the system palette's size, and all its entries are replaced by those read
  // back.
  if (!palette_->Resize(entries.size()))
    return 0;
  palette_->SetEntries(0, entries);
  return 1;
}

int CGamePalette::CreateForScreen(const CDIB& dib) {
  // Dropped first, so any failure below leaves no palette.
  palette_.reset();
  if (!CreateFromDIB(dib))
    return 0;
  // Above 8 bits the colour-table palette is kept as it is.
  if (ScreenDepth() <= 8 && !MakeIdentity()) {
    palette_.reset();
    return 0;
  }
  return 1;
}

int CGamePalette::CreateForScreen(const std::string& path) {
  palette_.reset();
  CDIB dib;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  const int read = file ? dib.ReadFromFile(file) : 0;
  if (file)
    std::fclose(file);
  // The file is closed before building; an unread file or any depth but 8 gives 0.
  return read && dib.Info().bitCount == 8 ? CreateForScreen(dib) : 0;
}

win::LResult OnQueryNewPalette(win::Hwnd window, const std::shared_ptr<gdi::Palette>& palette) {
  if (!palette)
    return 0;
  auto dc = ui::GetDc(window);
  if (!dc || dc->DeviceCaps(gdi::DeviceCap::BitsPixel) > 8)
    return 0;
  auto old = dc->SelectPalette(palette, false);
  const int changed = dc->RealizePalette();
  dc->SelectPalette(old, false);
  if (changed <= 0)
    return 0;
  ui::InvalidateRect(window, nullptr, true);
  return 1;
}

win::LResult OnPaletteChanged(win::Hwnd window, win::Hwnd changedBy,
                              const std::shared_ptr<gdi::Palette>& palette) {
  // A window that realised the palette itself is skipped, so it does not realise again in answer
  // to its own change.
  if (changedBy == window)
    return 0;
  return OnQueryNewPalette(window, palette);
}

std::optional<win::LResult> HandlePaletteMessage(win::Hwnd window, uint32_t message,
                                                 win::WParam wParam,
                                                 const std::shared_ptr<gdi::Palette>& palette) {
  if (message == win::WM_QUERYNEWPALETTE)
    return OnQueryNewPalette(window, palette);
  if (message == win::WM_PALETTECHANGED)
    return OnPaletteChanged(window, static_cast<win::Hwnd>(wParam), palette);
  return std::nullopt;
}

} // namespace games
