/*
 * Builds the score panel as a fixed-size ControlWindow whose controls are made later from a loaded
 * module, following the kSlots table of class, rectangle, control id and resource export. Open
 * makes and shows the window; MakeControls must follow once the module is loaded, and
 * PlaceStatusWindow then moves the controller's child window into the space the slots leave free
 * at the right.
 */
#include "host/score_panel.h"

#include "platform/ui/window/screen.h"
#include "platform/win/window.h"

namespace host {
namespace {

constexpr const char* kPanelClass = "Vexo3ScorePanel";
constexpr int32_t kWidth = 540, kHeight = 330;

// Rectangles are x, y, width and height inside the 540 by 330 panel; the controls span x 10 to
// 320, leaving x 330 onward for the status window. The animation slot has no id and no export.
const ControlSlot kSlots[] = {
    {"CScoreLED", 10, 10, 250, 70, 1201, "_ZN5score9CScoreLED13LoadResourcesEPKN3res6BundleEi"},
    {"CScoreMeter", 270, 10, 20, 300, 1202,
     "_ZN5score11CScoreMeter13LoadResourcesEPKN3res6BundleEi"},
    {"CScoreMeter", 300, 10, 20, 300, 1206,
     "_ZN5score11CScoreMeter13LoadResourcesEPKN3res6BundleEi"},
    {"CScoreOscillo", 10, 90, 250, 110, 1203,
     "_ZN5score13CScoreOscillo13LoadResourcesEPKN3res6BundleEi"},
    {"CScoreWave", 10, 210, 250, 100, 1204,
     "_ZN5score10CScoreWave13LoadResourcesEPKN3res6BundleEi"},
    // The singing status as an animation, over the LED's left part.
    {"CScoreAnim", 14, 13, 64, 64, 0, nullptr, 0x20 /* WS_EX_TRANSPARENT */},
};

} // namespace

std::unique_ptr<ScorePanel> ScorePanel::Open(std::function<void()> onClose, std::string* error) {
  std::unique_ptr<ScorePanel> panel(new ScorePanel);
  panel->window_ =
      ControlWindow::Make(kPanelClass, "vexo3 score", kWidth, kHeight, std::move(onClose), error);
  if (!panel->window_) {
    *error = "the score panel cannot be made";
    return nullptr;
  }
  panel->window_->Show();
  return panel;
}

ScorePanel::~ScorePanel() = default;

win::Hwnd ScorePanel::Hwnd() const {
  // Gives 0 when no window was made, so callers can pass it on without a check.
  return window_ ? window_->Hwnd() : 0;
}

bool ScorePanel::MakeControls(sys::ModuleHandle nyvanta, std::string* error) {
  return window_ && window_->MakeControls(kSlots, nyvanta, "the singing score", error);
}

void ScorePanel::PlaceStatusWindow() {
  // Searches only the panel's children; nothing moves if the controller has not made its window
  // yet.
  if (const win::Hwnd controller = win::FindWindowEx(Hwnd(), "MSG_NYVANTA", std::nullopt))
    ui::MoveWindow(controller, 330, 10, 200, 300);
}

bool ScorePanel::Save(const std::string& path) const {
  return window_ && window_->Save(path);
}

} // namespace host
