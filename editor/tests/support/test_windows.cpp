/*
 * Gives the editor tests plain parent windows to host controls, finds children by control id and
 * places them in the parent's client coordinates, drains pending messages so sent messages take
 * full effect, and writes grabbed images into an artefacts folder under the tests directory.
 */
#include "editor/tests/support/test_windows.h"

#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <memory>

namespace editortest {

namespace {
constexpr const char* kParentClass = "EditorTestParent";
} // namespace

void Pump() {
  // Repeats until a pass handles nothing, since handling one message can post others.
  while (win::ProcessPendingMessages() > 0) {
  }
}

bool RegisterParentClass() {
  // A static local registers the class once per process; a failed registration is remembered, so
  // later calls return false without retrying.
  static const bool registered = [] {
    ui::ScreenClass c;
    c.name = kParentClass;
    // The factory makes no object; MakeParent passes the caller's window through p.object instead.
    c.factory = [] { return std::unique_ptr<ui::ScreenWindow>(); };
    return ui::RegisterScreenClass(c);
  }();
  return registered;
}

win::Hwnd MakeParent(ui::ScreenWindow& parent, int32_t width, int32_t height) {
  // A class that can't be registered returns 0, the same as a failed create.
  if (!RegisterParentClass())
    return 0;
  win::CreateParams p;
  p.className = kParentClass;
  p.width = width;
  p.height = height;
  p.object = &parent;
  const win::Hwnd hwnd = win::CreateWindow(p);
  if (hwnd)
    ui::ShowWindow(hwnd, ui::SW_SHOW);
  return hwnd;
}

win::Hwnd ChildWithId(win::Hwnd parent, uint32_t id) {
  for (win::Hwnd h : win::GetChildWindows(parent))
    if (win::GetDlgCtrlId(h) == id)
      return h;
  // 0 when no child carries the id.
  return 0;
}

gdi::Rect PlaceIn(win::Hwnd parent, win::Hwnd h) {
  const gdi::Rect r = *ui::GetWindowRect(h);
  // Only the top-left is converted; the size is kept. A child at screen (110, 221) in a parent
  // whose client origin is at screen (110, 200) gives (0, 21, width, height).
  const gdi::Point at = ui::ScreenToClient(parent, {r.left, r.top});
  return gdi::MakeRect(at.x, at.y, r.Width(), r.Height());
}

bool SaveArtefact(const QImage& image, const char* name) {
  const std::filesystem::path dir = std::filesystem::path(VEXO_TESTS_DIR) / "artefacts";
  // The folder is made when missing; save reports false when the image can't be written.
  std::filesystem::create_directories(dir);
  return image.save(QString::fromStdString((dir / name).string()));
}

} // namespace editortest
