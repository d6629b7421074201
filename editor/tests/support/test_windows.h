// Windows for the editor tests: the message queue emptied, a plain parent
// for the controls, controls made by class name and reached through their
// objects, children found by id and placed, pictures of them kept as
// artefacts, and a view that records the updates it is sent. Owner's thread only.
#pragma once

#include "platform/gdi/types.h"
#include "platform/ui/docview/view.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/window.h"
#include "score/controls/control_base.h"

#include <cstdint>
#include <vector>

class QImage;

namespace editortest {

// Handles every message waiting, those the handlers post too.
void Pump();

// Registers, once, the plain class the parents below are of; true when it
// is registered.
bool RegisterParentClass();
// Makes parent a shown top-level window, width x height, of a plain class
// that draws nothing; 0 when it cannot be made.
win::Hwnd MakeParent(ui::ScreenWindow& parent, int32_t width = 400, int32_t height = 300);

// A window of className with style, w x h, a child of parent when there is
// one; *hwnd gets it (0 when it cannot be made). The control's object, or
// nullptr when it is not a Control.
template <class Control>
Control* MakeControl(const char* className, uint32_t style, win::Hwnd parent, int32_t w, int32_t h,
                     win::Hwnd* hwnd) {
  win::CreateParams p;
  p.className = className;
  p.style = style;
  p.parent = parent;
  p.width = w;
  p.height = h;
  *hwnd = win::CreateWindow(p);
  if (!*hwnd)
    return nullptr;
  controls::CControlBase* object = nullptr;
  win::SendMessage(*hwnd, win::WM_COMMAND, controls::kQueryControlObject,
                   reinterpret_cast<win::LParam>(&object));
  return dynamic_cast<Control*>(object);
}

// The child of parent with id, 0 when there is none.
win::Hwnd ChildWithId(win::Hwnd parent, uint32_t id);
// The window rectangle of h in parent's client coordinates.
gdi::Rect PlaceIn(win::Hwnd parent, win::Hwnd h);

// Saves image as name in the tests' artefacts folder, for a look by eye;
// false when it cannot be saved.
bool SaveArtefact(const QImage& image, const char* name);

// A view that records every hint it is updated with.
class ProbeView : public ui::View {
public:
  static inline std::vector<intptr_t> hints;
  void OnUpdate(ui::View* sender, intptr_t hint) override {
    hints.push_back(hint);
    ui::View::OnUpdate(sender, hint);
  }
};

} // namespace editortest
