/*
 * Builds the player's strip window: a host control window of fixed size whose six controls are
 * made from the player core's classes, placed by the slot table and filled through the core's
 * exported loaders. Open returns the strip already shown, or nullptr with a reason.
 */
#include "host/led_strip.h"

namespace host {
namespace {

constexpr const char* kStripClass = "Vexo3LedStrip";
constexpr int32_t kWidth = 420, kHeight = 150;

constexpr const char* kTempoLoad = "_ZN6editor9CTempoLED13LoadResourcesEPKN3res6BundleEi";
constexpr const char* kSongLoad = "_ZN6editor10CTambloLED13LoadResourcesEPKN3res6BundleEi";

// Each slot gives a control's class, its position and size, its id and the export that loads its
// resources. The three tempo slots share one loader and the three song slots share another.
const ControlSlot kSlots[] = {
    {"CTempoLED", 10, 10, 16, 130, 12001, kTempoLoad},  // tempo, vertical
    {"CTempoLED", 40, 110, 250, 16, 12002, kTempoLoad}, // tempo, horizontal
    {"CTempoLED", 36, 10, 16, 90, 12003, kTempoLoad},   // key, vertical
    {"CTambloLED", 300, 10, 110, 40, 12004, kSongLoad}, // play time
    {"CTambloLED", 62, 10, 228, 40, 12005, kSongLoad},  // title
    {"CTambloLED", 62, 56, 228, 40, 12006, kSongLoad},  // singer
};

} // namespace

std::unique_ptr<LedStrip> LedStrip::Open(sys::ModuleHandle tamblo, std::function<void()> onClose,
                                         std::string* error) {
  std::unique_ptr<LedStrip> strip(new LedStrip);
  strip->window_ =
      ControlWindow::Make(kStripClass, "vexo3 player", kWidth, kHeight, std::move(onClose), error);
  // A window failure replaces whatever Make left in *error, while a failure in MakeControls
  // returns with the message it gave.
  if (!strip->window_) {
    *error = "the player's strip cannot be made";
    return nullptr;
  }
  if (!strip->window_->MakeControls(kSlots, tamblo, "the player core", error))
    return nullptr;
  strip->window_->Show();
  return strip;
}

LedStrip::~LedStrip() = default;

win::Hwnd LedStrip::Hwnd() const {
  return window_ ? window_->Hwnd() : 0;
}

bool LedStrip::Save(const std::string& path) const {
  return window_ && window_->Save(path);
}

} // namespace host
