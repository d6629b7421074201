/*
 * Builds a self-painting dialog window from its template and gives it the dialog's keyboard and
 * ending rules. Create maps the template's frame through the base units of the template's font,
 * centres it on request, makes the window with this object attached, sends WM_INITDIALOG and shows
 * the window unless the dialog has already ended. OnMessage turns Enter, Escape and the close box
 * into BN_CLICKED commands for IDOK or IDCANCEL, which OnCommand routes to OnOK or OnCancel. Those
 * call EndDialog, which keeps the first result and only hides the window.
 */
#include "platform/ui/dialog/painted_dialog.h"

#include "platform/sys/log.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/dialog/dialog_view.h"
#include "platform/ui/window/input.h"
#include "platform/win/dispatch.h"

namespace ui {

PaintedDialog::PaintedDialog(DialogTemplate dialogTemplate, int codePage)
    : template_(std::move(dialogTemplate)), codePage_(codePage) {}

PaintedDialog::~PaintedDialog() {
  // The window was made with this object as its object (p.object), so a window still open is
  // destroyed here before the object goes.
  if (GetHwnd())
    win::DestroyWindow(GetHwnd());
}

gdi::Rect PaintedDialog::MapDialogRect(const gdi::Rect& dialogUnits) const {
  return ui::MapDialogRect(dialogUnits, baseUnits_);
}

bool PaintedDialog::Create(Hwnd owner, LParam initParam) {
  // A second Create while the window exists fails without touching the running dialog's state.
  if (GetHwnd())
    return false;
  // A template with items could only be drawn as controls by ui::Dialog, so it is refused with a
  // warning rather than silently ignoring them.
  if (!template_.items.empty()) {
    sys::Warn("ui", "dialog \"%s\": a dialog that paints itself holds no controls",
              template_.caption.c_str());
    return false;
  }
  detail::RegisterDialogClasses();
  // Per-run state is reset here, so an object that ended and was destroyed can be created again.
  ended_ = false;
  result_ = 0;
  owner_ = owner;
  initParam_ = initParam;
  // The base units must be set before MapDialogRect below, which scales by them.
  baseUnits_ = BaseUnitsOfFont(template_.pointSize, template_.face);

  gdi::Rect frame =
      MapDialogRect(gdi::MakeRect(template_.x, template_.y, template_.width, template_.height));
  if (template_.style & DS_CENTER) {
    const gdi::Rect work = WorkArea();
    // Example: a 1920x1040 work area at the origin and a 300x200 frame give left (1920-300)/2 =
    // 810 and top (1040-200)/2 = 420.
    frame = gdi::MakeRect(work.left + (work.Width() - frame.Width()) / 2,
                          work.top + (work.Height() - frame.Height()) / 2, frame.Width(),
                          frame.Height());
  }
  win::CreateParams p;
  p.className = kDialogClass;
  p.title = template_.caption;
  // Shown once initialised, whatever the template says.
  p.style = template_.style & ~(win::WS_VISIBLE | win::WS_CHILD);
  p.x = frame.left;
  p.y = frame.top;
  p.width = frame.Width();
  p.height = frame.Height();
  p.object = this;
  const Hwnd hwnd = win::CreateWindow(p);
  if (!hwnd)
    return false;
  // The WM_INITDIALOG handler may end the dialog or destroy the window, so both are checked before
  // showing.
  win::SendMessage(hwnd, win::WM_INITDIALOG, 0, initParam);
  if (!win::IsWindow(hwnd))
    return false; // destroyed while it initialised
  // A dialog ended during WM_INITDIALOG stays hidden, yet Create still reports success.
  if (!ended_)
    ShowWindow(hwnd, SW_SHOW);
  return true;
}

void PaintedDialog::EndDialog(int result) {
  // Only the first call counts: a later EndDialog keeps the earlier result.
  if (ended_)
    return;
  ended_ = true;
  result_ = result;
  if (GetHwnd())
    ShowWindow(GetHwnd(), SW_HIDE);
}

bool PaintedDialog::OnCommand(uint16_t id, uint16_t code) {
  return detail::RouteOkCancel(id, code, [this] { OnOK(); }, [this] { OnCancel(); });
}

LResult PaintedDialog::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_INITDIALOG:
    // OnInitDialog's bool becomes the message result, 1 or 0.
    return OnInitDialog() ? 1 : 0;
  case win::WM_COMMAND:
    // Low word is the control id, high word the notification code; an unhandled command falls
    // through to Default.
    if (OnCommand(static_cast<uint16_t>(LowWord(wParam)), static_cast<uint16_t>(HighWord(wParam))))
      return 0;
    break;
  case win::WM_KEYDOWN:
    if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
      // Example: VK_ESCAPE becomes MakeWParam(IDCANCEL, BN_CLICKED), so a derived OnCommand sees
      // the key exactly as a click on a Cancel button.
      const uint16_t id = wParam == VK_RETURN ? IDOK : IDCANCEL;
      win::SendMessage(GetHwnd(), win::WM_COMMAND, MakeWParam(id, BN_CLICKED), 0);
      return 0;
    }
    break;
  case win::WM_CLOSE:
    // The close box is answered here with a Cancel click and never reaches Default.
    win::SendMessage(GetHwnd(), win::WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
    return 0;
  default:
    break;
  }
  return Default(message, wParam, lParam);
}

} // namespace ui
