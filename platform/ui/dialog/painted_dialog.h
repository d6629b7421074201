// Dialogs that paint their own client area. One is made from a template as
// every dialog is (window class "#32770", the template's caption and style,
// its frame in dialog units of the template's font, WM_INITDIALOG), but its
// window is a window on screen (window/screen.h): it owns a surface, gets
// WM_PAINT for its update area, and GetDc draws on it from any thread. A
// picture, a splash or anything drawn by hand lives here; dialogs of
// controls are ui::Dialog's, whose controls live in a Qt dialog, so a
// template with controls is refused.
//
// Without controls the dialog answers the keys itself: Enter sends the
// command IDOK, Escape IDCANCEL, and the close box (WM_CLOSE) IDCANCEL.
// IDOK and IDCANCEL end the dialog (EndDialog, which hides a modeless one)
// unless the object handles them.
#pragma once

#include "platform/gdi/types.h"
#include "platform/sys/codepage.h"
#include "platform/ui/dialog/dialog_template.h"
#include "platform/ui/modal/messagebox.h"
#include "platform/ui/window/screen.h"

#include <cstdint>
#include <optional>

namespace ui {

class PaintedDialog : public ScreenWindow {
public:
  explicit PaintedDialog(DialogTemplate dialogTemplate, int codePage = sys::kDefaultCodePage);
  ~PaintedDialog() override;

  // Makes the window from the template, sends WM_INITDIALOG (lParam
  // initParam) and shows it, without waiting. DS_CENTER centres it in the
  // work area; otherwise the template's place is in screen coordinates.
  // False when it could not be made, the template holds controls, or the
  // dialog is open already; the object stays the caller's then.
  bool Create(Hwnd owner = 0, LParam initParam = 0);
  // Ends the dialog with result and hides its window; later calls change
  // nothing. The window lives on until DestroyWindow.
  void EndDialog(int result);
  bool Ended() const { return ended_; }
  int Result() const { return result_; }
  Hwnd Owner() const { return owner_; }

  const DialogTemplate& Template() const { return template_; }
  int CodePage() const { return codePage_; }
  DialogBaseUnits BaseUnits() const { return baseUnits_; }
  gdi::Rect MapDialogRect(const gdi::Rect& dialogUnits) const;

protected:
  // The dialog's default handling; a derived dialog answers what it wants
  // and passes the rest here.
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;
  virtual bool OnInitDialog() { return true; }
  // True when handled. The default ends the dialog on IDOK and IDCANCEL.
  virtual bool OnCommand(uint16_t id, uint16_t code);
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // The initParam of Create, during and after WM_INITDIALOG.
  LParam InitParam() const { return initParam_; }

private:
  DialogTemplate template_;
  int codePage_;
  DialogBaseUnits baseUnits_;
  Hwnd owner_ = 0;
  LParam initParam_ = 0;
  bool ended_ = false;
  int result_ = 0;
};

} // namespace ui
