/*
 * Builds a captioned top-level window of a host-registered class and fills it with child controls,
 * made by class name, from a loaded library. The window can then be shown or saved as an image.
 * Make registers the class and creates the window; MakeControls must come after it so the controls
 * have a parent. When the user closes the window, only the callback runs; the window lives until
 * its owner object is destroyed.
 */
#include "host/control_window.h"

#include "platform/ui/window/screen.h"
#include "platform/ui/window/snapshot.h"
#include "platform/win/dispatch.h"
#include "platform/win/window.h"

#include <mutex>
#include <set>

namespace host {
namespace {

// MakeControls expects each control to answer this WM_COMMAND with 1 and to write a non-null
// object pointer through the address carried in lParam.
constexpr win::WParam kQueryControlObject = 0x10000000;

// Each window class once per process.
bool RegisterOnce(const char* className) {
  // The mutex and the set are shared by every caller, so each class is registered once per
  // process. A failed registration is not recorded and is tried again on the next call.
  static std::mutex mutex;
  static std::set<std::string> registered;
  std::lock_guard lock(mutex);
  if (registered.count(className))
    return true;
  ui::ScreenClass c;
  c.name = className;
  c.factory = [] { return std::unique_ptr<ui::ScreenWindow>(); };
  c.background = 0; // black
  if (!ui::RegisterScreenClass(c))
    return false;
  registered.insert(className);
  return true;
}

} // namespace

class ControlWindow::Window : public ui::ScreenWindow {
public:
  std::function<void()> onClose;

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override {
    // Returning 0 without calling Default keeps the close from destroying the window; only onClose
    // runs, and the destructor does the destroying.
    if (message == win::WM_CLOSE) {
      if (onClose)
        onClose();
      return 0;
    }
    return Default(message, wParam, lParam);
  }
};

std::unique_ptr<ControlWindow> ControlWindow::Make(const char* className, const char* title,
                                                   int32_t width, int32_t height,
                                                   std::function<void()> onClose,
                                                   std::string* error) {
  if (!RegisterOnce(className)) {
    *error = std::string("the window class ") + className + " cannot be registered";
    return nullptr;
  }
  std::unique_ptr<ControlWindow> made(new ControlWindow);
  // The window object carries onClose before CreateWindow runs, because its address is handed to
  // the creation through p.object.
  made->window_ = std::make_unique<Window>();
  made->window_->onClose = std::move(onClose);
  win::CreateParams p;
  p.className = className;
  p.title = title;
  p.style = ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX;
  p.width = width;
  p.height = height;
  p.object = made->window_.get();
  // On failure the half-built object is dropped; its destructor finds no handle and destroys
  // nothing.
  if (!win::CreateWindow(p)) {
    *error = std::string("the window \"") + title + "\" cannot be made";
    return nullptr;
  }
  return made;
}

ControlWindow::~ControlWindow() {
  if (window_ && window_->GetHwnd())
    win::DestroyWindow(window_->GetHwnd());
}

win::Hwnd ControlWindow::Hwnd() const {
  // Callers asking before creation, or after a failed creation, get a null handle of 0.
  return window_ ? window_->GetHwnd() : 0;
}

bool ControlWindow::MakeControls(std::span<const ControlSlot> slots, sys::ModuleHandle library,
                                 const std::string& owner, std::string* error) {
  for (const ControlSlot& s : slots) {
    using Load = void (*)(void* self, const void* module, int32_t id);
    // Only slots that name LoadResources look it up; a symbol that is named but absent stops the
    // whole call.
    auto load =
        s.loadResources ? reinterpret_cast<Load>(sys::FindName(library, s.loadResources)) : nullptr;
    if (s.loadResources && !load) {
      *error = owner + " does not export " + s.className + "::LoadResources";
      return false;
    }
    win::CreateParams p;
    p.className = s.className;
    // A string number of 0 gives an empty window text; 12, for example, gives the text "12".
    p.title = s.string ? std::to_string(s.string) : std::string();
    p.exStyle = s.exStyle;
    p.style = win::WS_CHILD | win::WS_VISIBLE;
    p.parent = Hwnd();
    p.x = s.x;
    p.y = s.y;
    p.width = s.width;
    p.height = s.height;
    const win::Hwnd control = win::CreateWindow(p);
    void* object = nullptr;
    // A control counts as made only when creation worked, the query returned exactly 1, and the
    // pointer was filled. Controls made before a failing slot stay in the window.
    if (!control ||
        win::SendMessage(control, win::WM_COMMAND, kQueryControlObject,
                         reinterpret_cast<win::LParam>(&object)) != 1 ||
        !object) {
      *error = std::string("no control of class ") + s.className + " can be made";
      return false;
    }
    // The string whose number is the window text, from the library's bundle.
    if (load)
      load(object, nullptr, -1);
  }
  return true;
}

void ControlWindow::Show() {
  ui::ShowWindow(Hwnd(), ui::SW_SHOW);
}

bool ControlWindow::Save(const std::string& path) const {
  return ui::SaveWindowImage(Hwnd(), path);
}

} // namespace host
