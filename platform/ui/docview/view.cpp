/*
 * Makes a view's window either inside a multiple-document child frame or as the client of a
 * single-document frame, then joins the view to its document. Painting goes to OnDraw, a document
 * change repaints the whole window, and a click in an inactive child activates that child first.
 * On WM_DESTROY the view clears itself from its frame's active view, from the main frame's client
 * and from its document, in that order.
 */
#include "platform/ui/docview/view.h"

#include "platform/ui/docview/document.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"

namespace ui {

bool View::MakeWindow(Hwnd parent, const gdi::Rect& r) {
  // The screen class is registered only on the first call; later calls skip the lambda.
  static const bool registered = [] {
    return RegisterScreenClass({kViewClass, CS_DBLCLKS,
                                [] { return std::make_unique<ScreenWindow>(); }, nullptr,
                                gdi::Rgb(255, 255, 255)});
  }();
  (void)registered;
  win::CreateParams p;
  p.className = kViewClass;
  p.style = win::WS_CHILD | win::WS_VISIBLE;
  p.parent = parent;
  p.id = kPaneId;
  p.x = r.left;
  p.y = r.top;
  p.width = r.Width();
  p.height = r.Height();
  p.object = this;
  return win::CreateWindow(p) != 0;
}

bool View::Create(MdiChildWnd& frame, Document& document) {
  // frame_ is set before the window is made and cleared again if that fails, so a view without a
  // window has no frame.
  frame_ = &frame;
  if (!MakeWindow(frame.GetHwnd(), frame.ViewArea())) {
    frame_ = nullptr;
    return false;
  }
  document.AddView(this);
  return true;
}

bool View::Create(FrameWnd& frame, Document& document) {
  mainFrame_ = &frame;
  if (!MakeWindow(frame.GetHwnd(), frame.ClientArea())) {
    mainFrame_ = nullptr;
    return false;
  }
  frame.SetClient(GetHwnd());
  document.AddView(this);
  return true;
}

void View::OnUpdate(View* sender, intptr_t hint) {
  (void)sender;
  (void)hint;
  if (GetHwnd())
    InvalidateRect(GetHwnd(), nullptr, true);
}

void View::OnActivateView(bool active) {
  if (active && GetHwnd())
    SetFocus(GetHwnd());
}

LResult View::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_PAINT: {
    Paint paint(GetHwnd());
    if (paint.IsValid())
      OnDraw(paint.Dc());
    return 0;
  }
  case win::WM_LBUTTONDOWN:
  case win::WM_RBUTTONDOWN:
    // A click in an inactive child's view activates that child first.
    if (frame_ && !frame_->IsActive())
      frame_->Activate();
    return Default(message, wParam, lParam);
  case win::WM_DESTROY:
    if (frame_ && frame_->ActiveView() == this)
      frame_->SetActiveView(nullptr);
    if (mainFrame_ && mainFrame_->Client() == GetHwnd())
      mainFrame_->SetClient(0);
    // Kept last because RemoveView deletes the document when this was its last view that has a
    // template.
    if (document_)
      document_->RemoveView(this);
    return Default(message, wParam, lParam);
  default:
    return Default(message, wParam, lParam);
  }
}

} // namespace ui
