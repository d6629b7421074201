/*
 * Runs a dialog from its template. Open creates the dialog window, the Qt view when the backend
 * shows widgets, and one child window per template item; it then sends WM_INITDIALOG with the
 * first usable tab stop. DoModal and Create both build on Open, and Close or WM_DESTROY tear down
 * in the reverse order. AdoptControl, ForgetControl and ControlChanged keep controls_ and the view
 * in step. Input calls such as Click and Choose act only while ready_ is set and the dialog has
 * not ended. WindowProc passes messages to OnMessage only while ready_ is set, then to
 * DefaultHandling. The free functions reach the object from a window handle through GetDialog.
 */
#include "platform/ui/dialog/dialog.h"

#include "platform/sys/log.h"
#include "platform/ui/modal/modal_hook.h"
#include "platform/ui/controls/control_table.h"
#include "platform/ui/dialog/dialog_view.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"
#include "platform/win/loop.h"

#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ui {
namespace {

} // namespace

void detail::RegisterDialogClasses() {
  static std::once_flag once;
  // The dialog class and the child host are set up only once per process, even when several
  // threads open dialogs.
  std::call_once(once, [] {
    // A dialog window is only ever made by its object.
    win::RegisterClass({kDialogClass, 0, [] { return std::unique_ptr<win::Window>(); }});
    // Controls of registered screen classes (custom controls) show inside
    // the dialog's Qt window.
    SetChildHost([](Hwnd parent) -> QWidget* {
      // A parent that is not a dialog has no host widget, so a custom control under it gets
      // nullptr.
      Dialog* d = GetDialog(parent);
      return d ? d->Widget() : nullptr;
    });
  });
  RegisterControlClasses();
}

namespace {

std::shared_ptr<DialogBackend> ChooseBackend() {
  // Both backends are made on the first call. The Qt one is chosen only when a view can be built
  // and Qt dialogs can be shown.
  static const auto qt = std::make_shared<QtDialogs>();
  static const auto headless = std::make_shared<HeadlessDialogs>();
  if (detail::DialogView::CanBuild() && CanShowQtDialogs())
    return qt;
  return headless;
}

std::string_view CString(LParam lParam) {
  // A null lParam reads as an empty string; any other lParam is read up to its terminating zero.
  return lParam ? std::string_view(reinterpret_cast<const char*>(lParam)) : std::string_view();
}

bool Usable(const Control* c) {
  return c && c->Enabled() && c->Visible();
}

// Procedure-style dialogs: every message goes to the procedure, and only
// EndDialog ends them.
class ProcDialog : public Dialog {
public:
  ProcDialog(DialogTemplate t, int codePage, DialogProc proc)
      : Dialog(std::move(t), codePage), proc_(std::move(proc)) {}
  void OwnItself() { selfOwned_ = true; }
  // Only a dialog made by CreateDialogTemplate owns itself, and only such a dialog deletes itself
  // when Detached is called.
  void Detached() override {
    if (selfOwned_)
      delete this;
  }

protected:
  std::optional<LResult> OnMessage(uint32_t message, WParam wParam, LParam lParam) override {
    // Without a procedure, every message gets 0 and so falls through to the default handling.
    intptr_t r = proc_ ? proc_(GetHwnd(), message, wParam, lParam) : 0;
    // The answer to WM_INITDIALOG is always 0 or 1 and is never nullopt. Open reads it to decide
    // whether to set the focus.
    if (message == win::WM_INITDIALOG)
      return r ? 1 : 0;
    // A nonzero answer is taken as the result. A zero answer lets DefaultHandling run, so a
    // procedure cannot answer 0 in place of it.
    if (r)
      return r;
    return std::nullopt;
  }

private:
  DialogProc proc_;
  bool selfOwned_ = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Dialogs

Dialog::Dialog(DialogTemplate dialogTemplate, int codePage)
    : template_(std::move(dialogTemplate)), codePage_(codePage) {}

Dialog::~Dialog() {
  // The window goes before the view, so WM_DESTROY still finds widgets_ when DropWidgets runs.
  if (GetHwnd())
    win::DestroyWindow(GetHwnd());
  widgets_.reset();
}

gdi::Rect Dialog::MapDialogRect(const gdi::Rect& dialogUnits) const {
  return ui::MapDialogRect(dialogUnits, baseUnits_);
}

gdi::Size Dialog::ClientSize() const {
  // A size set by Resize wins; otherwise the template's size in dialog units is mapped with the
  // current base units.
  if (size_)
    return *size_;
  gdi::Rect r = MapDialogRect(gdi::MakeRect(0, 0, template_.width, template_.height));
  return gdi::Size{r.Width(), r.Height()};
}

Control* Dialog::FindItem(int32_t id) const {
  for (Control* c : controls_) {
    if (c->Id() == id)
      return c;
  }
  return nullptr;
}

int Dialog::DefaultId() const {
  // An id set by SetDefaultId wins. Otherwise the first BS_DEFPUSHBUTTON with a real id is the
  // default, and IDOK when there is none.
  if (defaultId_)
    return defaultId_;
  for (Control* c : controls_) {
    auto* button = dynamic_cast<Button*>(c);
    if (button && button->ButtonType() == BS_DEFPUSHBUTTON && c->Id() != IDC_STATIC)
      return c->Id();
  }
  return IDOK;
}

void Dialog::SetDefaultId(int id) {
  defaultId_ = id;
  if (widgets_)
    widgets_->SyncDefault();
}

DialogState Dialog::State() const {
  DialogState state;
  // Once the dialog is open, the window's live caption is read, since WM_SETTEXT may have changed
  // it; before that, the template's caption is used.
  state.caption = GetHwnd() ? win::GetWindowText(GetHwnd()).value_or("") : template_.caption;
  state.topMost = topMost_;
  state.place = place_;
  for (const Control* c : controls_) {
    ControlState s;
    c->Describe(s);
    state.controls.push_back(std::move(s));
  }
  return state;
}

bool Dialog::Open(Hwnd owner, LParam initParam, DialogBackend& backend) {
  // A dialog that is already open is left as it is, and nothing is reset.
  if (GetHwnd())
    return false;
  detail::RegisterDialogClasses();
  // Every per-run field is reset here, so one object can be opened again after Close.
  ended_ = false;
  ready_ = false;
  result_ = 0;
  defaultId_ = 0;
  topMost_ = false;
  place_.reset();
  size_.reset();
  owner_ = owner;
  initParam_ = initParam;
  controls_.clear();
  widgets_.reset();
  // The base units come from the template's font and must be set before any rect is mapped from
  // dialog units.
  baseUnits_ = BaseUnitsOfFont(template_.pointSize, template_.face);

  gdi::Rect frame =
      MapDialogRect(gdi::MakeRect(template_.x, template_.y, template_.width, template_.height));
  win::CreateParams p;
  p.className = kDialogClass;
  p.title = template_.caption;
  p.style = template_.style;
  p.x = frame.left;
  p.y = frame.top;
  p.width = frame.Width();
  p.height = frame.Height();
  p.object = this;
  // Only a child-style dialog gets the owner as its window parent; for others the owner is only
  // kept in owner_.
  if (template_.style & win::WS_CHILD)
    p.parent = owner;
  Hwnd hwnd = win::CreateWindow(p);
  if (!hwnd)
    return false;
  // The view is built before the items, so any AdoptControl that runs while they are made finds
  // widgets_ already set.
  if (backend.ShowsWidgets() && detail::DialogView::CanBuild())
    widgets_ = detail::DialogView::Build(*this, detail::OwnerWidget(owner));

  for (const DialogItemTemplate& item : template_.items) {
    gdi::Rect r = MapDialogRect(gdi::MakeRect(item.x, item.y, item.width, item.height));
    win::CreateParams c;
    // A class name given on the item wins over its kind's, which lets registered custom classes
    // through.
    c.className = item.className.empty() ? std::string(item.kind.className) : item.className;
    c.title = item.text;
    c.style = item.style | win::WS_CHILD;
    c.parent = hwnd;
    // Only the low 16 bits of the id are kept, the same width WM_COMMAND carries.
    c.id = static_cast<uint32_t>(item.id) & 0xFFFF;
    c.x = r.left;
    c.y = r.top;
    c.width = r.Width();
    c.height = r.Height();
    if (!win::CreateWindow(c)) {
      sys::Warn("ui", "dialog \"%s\": control %d could not be made", template_.caption.c_str(),
                item.id);
      // One item that cannot be made fails the whole open: Close destroys the window and any
      // controls already made.
      Close();
      return false;
    }
  }

  // ready_ is set only after every item exists, so messages sent while they were made skipped
  // OnMessage.
  ready_ = true;
  Hwnd focus = 0;
  // The first enabled, visible WS_TABSTOP control is offered as the focus in wParam, or 0 when
  // there is none.
  for (Control* c : controls_) {
    if (Usable(c) && (c->Style() & WS_TABSTOP)) {
      focus = c->GetHwnd();
      break;
    }
  }
  LResult setFocus = win::SendMessage(hwnd, win::WM_INITDIALOG, focus, initParam);
  // The procedure may destroy the dialog while it handles WM_INITDIALOG, and Open then reports
  // failure.
  if (!GetHwnd())
    return false; // destroyed while it initialised
  // A nonzero answer asks the dialog to set the focus itself.
  if (setFocus && widgets_)
    widgets_->FocusFirst();
  return true;
}

void Dialog::Close() {
  if (GetHwnd())
    win::DestroyWindow(GetHwnd());
  // The view is torn down even when there was no window left to destroy.
  DropWidgets();
  widgets_.reset();
  controls_.clear();
}

int Dialog::DoModal(Hwnd owner, LParam initParam) {
  if (GetHwnd())
    return -1;
  std::shared_ptr<DialogBackend> backend = DialogBackend::Slot().Current();
  modal_ = true;
  // The scope is given a way to end this dialog as cancelled.
  ModalScope scope(owner, [this] { EndDialog(IDCANCEL); });
  if (!Open(owner, initParam, *backend)) {
    Close();
    return -1;
  }
  // A dialog that ended during WM_INITDIALOG never enters the modal run.
  if (!ended_)
    backend->RunModal(*this);
  // If the run returns without anyone calling EndDialog, the result is IDCANCEL.
  if (!ended_)
    EndDialog(IDCANCEL);
  // The result is read before Close, which does not reset it.
  int result = result_;
  Close();
  return result;
}

bool Dialog::Create(Hwnd owner, LParam initParam) {
  if (GetHwnd())
    return false;
  std::shared_ptr<DialogBackend> backend = DialogBackend::Slot().Current();
  modal_ = false;
  if (!Open(owner, initParam, *backend)) {
    Close();
    return false;
  }
  // A dialog that ended while it initialised is not shown, but the backend is still told it
  // opened.
  if (widgets_ && !ended_)
    widgets_->ShowModeless();
  backend->Opened(*this);
  return true;
}

void Dialog::MoveChild(const gdi::Rect& rect) {
  // Only child-style dialogs can be moved this way.
  if (!(template_.style & win::WS_CHILD))
    return;
  if (QWidget* w = widgets_ ? widgets_->Window() : nullptr)
    w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

void Dialog::SetTopMost(std::optional<gdi::Point> at) {
  topMost_ = true;
  if (at)
    place_ = at;
  if (widgets_)
    widgets_->SetTopMost(at);
}

void Dialog::EndDialog(int result) {
  // The first EndDialog decides the result, and later calls are ignored. Ending does not destroy
  // the window; DoModal's Close does that.
  if (ended_)
    return;
  ended_ = true;
  result_ = result;
  if (widgets_)
    widgets_->Ended();
}

void Dialog::AdoptControl(Control* control) {
  controls_.push_back(control);
  if (widgets_)
    widgets_->Add(*control);
}

void Dialog::ForgetControl(Control* control) {
  if (widgets_)
    widgets_->Remove(*control);
  std::erase(controls_, control);
}

void Dialog::ControlChanged(Control& control, uint32_t what) {
  if (widgets_)
    widgets_->Sync(control, what);
  // Busy changes are shown only once the dialog is ready.
  if (busy_ && ready_)
    ShowBusyChange(control, what);
}

void Dialog::DropWidgets() {
  if (widgets_)
    widgets_->Teardown();
}

QWidget* Dialog::Widget() const {
  return widgets_ ? widgets_->Window() : nullptr;
}

QWidget* Dialog::ItemWidget(int32_t id) const {
  return widgets_ ? widgets_->WidgetOf(id) : nullptr;
}

bool Dialog::Click(int32_t id) {
  Control* c = Item(id);
  // Each input call checks the same gates first: ready, not ended, not busy (except DoubleClick),
  // and an enabled, visible control.
  return ready_ && !ended_ && !busy_ && Usable(c) && c->TakeClick();
}

bool Dialog::Type(int32_t id, std::string_view utf8) {
  Control* c = Item(id);
  return ready_ && !ended_ && !busy_ && Usable(c) && c->TakeTyping(utf8);
}

bool Dialog::Choose(int32_t id, int index) {
  Control* c = Item(id);
  return ready_ && !ended_ && !busy_ && Usable(c) && c->TakeChoice(index);
}

bool Dialog::DoubleClick(int32_t id, int index) {
  Control* c = Item(id);
  return ready_ && !ended_ && Usable(c) && c->TakeDoubleClick(index);
}

bool Dialog::Scroll(int32_t id, uint32_t code, int32_t position) {
  Control* c = Item(id);
  return ready_ && !ended_ && !busy_ && Usable(c) && c->TakeScroll(code, position);
}

void Dialog::PressEnter(int32_t focusedId) {
  if (!ready_ || ended_ || busy_ || !GetHwnd())
    return;
  int id = DefaultId();
  // A focused push button takes the place of the default id; a focusedId of 0 means none has the
  // focus.
  if (Button* f = focusedId ? Item<Button>(focusedId) : nullptr; f && f->IsPushButton())
    id = focusedId;
  Control* c = Item(id);
  // Enter does nothing when the target button is disabled or hidden. When no control has the id,
  // the command is still sent, with lParam 0.
  if (c && !Usable(c))
    return;
  win::SendMessage(GetHwnd(), win::WM_COMMAND,
                   MakeWParam(static_cast<uint16_t>(id & 0xFFFF), BN_CLICKED),
                   static_cast<LParam>(c ? c->GetHwnd() : 0));
}

void Dialog::PressEscape() {
  if (!ready_ || ended_ || busy_ || !GetHwnd())
    return;
  Control* c = Item(IDCANCEL);
  // Escape checks only that Cancel is enabled, not that it is visible.
  if (c && !c->Enabled())
    return;
  win::SendMessage(GetHwnd(), win::WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                   static_cast<LParam>(c ? c->GetHwnd() : 0));
}

void Dialog::PressClose() {
  if (!ready_ || ended_ || busy_ || !GetHwnd())
    return;
  // Unless OnMessage answers, WM_CLOSE reaches DefaultHandling, which turns it into an IDCANCEL
  // command.
  win::SendMessage(GetHwnd(), win::WM_CLOSE, 0, 0);
}

bool Dialog::Resize(gdi::Size client) {
  // Only a dialog with WS_THICKFRAME can be resized.
  if (!ready_ || ended_ || !GetHwnd() || !(template_.style & WS_THICKFRAME))
    return false;
  // Negative sizes become 0, and a size equal to the current one succeeds without sending WM_SIZE.
  client.cx = std::max(client.cx, 0);
  client.cy = std::max(client.cy, 0);
  if (client == ClientSize())
    return true;
  size_ = client;
  // The widget's own resize comes back here with the size already taken.
  if (QWidget* w = widgets_ ? widgets_->Window() : nullptr)
    w->resize(client.cx, client.cy);
  // WM_SIZE carries 16-bit words, so each side is capped: a width of 70000 goes out as 65535,
  // while size_ keeps 70000.
  win::SendMessage(GetHwnd(), win::WM_SIZE, SIZE_RESTORED,
                   MakeLParam(static_cast<uint16_t>(std::min(client.cx, 0xFFFF)),
                              static_cast<uint16_t>(std::min(client.cy, 0xFFFF))));
  return true;
}

std::optional<LResult> Dialog::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_INITDIALOG:
    return OnInitDialog() ? 1 : 0;
  case win::WM_COMMAND:
    // A command OnCommand handles is answered 0; any other goes on to the default handling.
    if (OnCommand(static_cast<uint16_t>(LowWord(wParam)), static_cast<uint16_t>(HighWord(wParam)),
                  static_cast<Hwnd>(lParam)))
      return 0;
    return std::nullopt;
  default:
    return std::nullopt;
  }
}

bool Dialog::OnCommand(uint16_t id, uint16_t code, Hwnd) {
  return detail::RouteOkCancel(id, code, [this] { OnOK(); }, [this] { OnCancel(); });
}

LResult Dialog::DefaultHandling(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
  case win::WM_CLOSE: {
    // The close box cancels, unless the Cancel button is disabled.
    Control* c = Item(IDCANCEL);
    // With the Cancel button present but disabled, the close box does nothing.
    if (c && !c->Enabled())
      return 0;
    win::SendMessage(GetHwnd(), win::WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                     static_cast<LParam>(c ? c->GetHwnd() : 0));
    return 0;
  }
  case DM_GETDEFID:
    // The high word DC_HASDEFID marks the low word as a real id.
    return MakeLParam(static_cast<uint16_t>(DefaultId() & 0xFFFF), DC_HASDEFID);
  case DM_SETDEFID:
    SetDefaultId(static_cast<int>(wParam & 0xFFFF));
    return 1;
  case win::WM_SETTEXT: {
    if (!lParam)
      return 0;
    // lParam holds bytes in the dialog's code page; they are converted to UTF-8 for both the
    // window and the view.
    std::string caption = sys::ToUtf8(CString(lParam), codePage_);
    win::SetWindowText(GetHwnd(), caption);
    if (widgets_)
      widgets_->SetCaption(caption);
    return 1;
  }
  default:
    return win::DefWindowProc(GetHwnd(), message, wParam, lParam);
  }
}

LResult Dialog::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  try {
    switch (message) {
    case win::WM_NCCREATE:
      // Answering 1 to WM_NCCREATE lets the window's creation go on.
      return 1;
    case win::WM_CREATE:
      return 0;
    case win::WM_DESTROY: {
      // A dialog destroyed before it was ready never sends OnMessage its WM_DESTROY, but OnDestroy
      // and the teardown still run.
      if (ready_)
        OnMessage(message, wParam, lParam);
      OnDestroy();
      // A modal dialog whose window goes away has been cancelled.
      if (!ended_)
        EndDialog(IDCANCEL);
      DropWidgets();
      return 0;
    }
    case win::WM_NCDESTROY:
      if (ready_)
        OnMessage(message, wParam, lParam);
      // After WM_NCDESTROY, the dialog takes no more messages through OnMessage and forgets its
      // controls.
      ready_ = false;
      controls_.clear();
      return 0;
    default:
      break;
    }
    // Until the dialog is ready, every message gets only the default handling.
    if (ready_) {
      if (auto r = OnMessage(message, wParam, lParam))
        return *r;
    }
    return DefaultHandling(message, wParam, lParam);
  } catch (const std::exception& e) {
    sys::Warn("ui", "dialog \"%s\" threw on message 0x%04x: %s", template_.caption.c_str(), message,
              e.what());
    return 0;
  } catch (...) {
    sys::Warn("ui", "dialog \"%s\" threw on message 0x%04x", template_.caption.c_str(), message);
    return 0;
  }
}

const ControlState* DialogState::Find(int32_t id) const {
  for (const ControlState& c : controls) {
    if (c.id == id)
      return &c;
  }
  return nullptr;
}

std::string DialogState::Text(int32_t id) const {
  const ControlState* c = Find(id);
  return c ? c->text : std::string();
}

// ---------------------------------------------------------------------------
// Procedures and helpers

Dialog* GetDialog(Hwnd dialog) {
  // The result is nullptr when the handle's window object is not a Dialog.
  return dynamic_cast<Dialog*>(win::GetWindowObject(dialog));
}

int DialogBoxTemplate(const DialogTemplate& dialogTemplate, Hwnd owner, DialogProc proc,
                      LParam initParam, int codePage) {
  // The dialog lives on the stack for the modal run, so it is never made to own itself.
  ProcDialog dialog(dialogTemplate, codePage, std::move(proc));
  return dialog.DoModal(owner, initParam);
}

Hwnd CreateDialogTemplate(const DialogTemplate& dialogTemplate, Hwnd owner, DialogProc proc,
                          LParam initParam, int codePage) {
  auto dialog = std::make_unique<ProcDialog>(dialogTemplate, codePage, std::move(proc));
  // On failure the unique_ptr deletes the dialog. Only after success does it own itself, and
  // release then hands it over, to be deleted in Detached.
  if (!dialog->Create(owner, initParam) || !dialog->GetHwnd())
    return 0;
  dialog->OwnItself();
  return dialog.release()->GetHwnd();
}

bool EndDialog(Hwnd dialog, int result) {
  Dialog* d = GetDialog(dialog);
  if (!d)
    return false;
  // The dialog is only marked as ended here; its window stays until it is closed.
  d->EndDialog(result);
  return true;
}

Hwnd GetDlgItem(Hwnd dialog, int32_t id) {
  Dialog* d = GetDialog(dialog);
  if (!d)
    return 0;
  if (Control* c = d->Item(id))
    return c->GetHwnd();
  // A control of another window class (a custom control): the child
  // window with the id.
  const uint32_t wanted = static_cast<uint32_t>(id) & 0xFFFF;
  for (Hwnd child : win::GetChildWindows(dialog))
    if (win::GetDlgCtrlId(child) == wanted)
      return child;
  return 0;
}

bool SetDlgItemText(Hwnd dialog, int32_t id, std::string_view bytes) {
  Dialog* d = GetDialog(dialog);
  Control* c = d ? d->Item(id) : nullptr;
  if (!c)
    return false;
  // The bytes are converted from the dialog's code page to UTF-8; GetDlgItemText converts back,
  // lossily.
  c->SetText(sys::ToUtf8(bytes, d->CodePage()));
  return true;
}

std::string GetDlgItemText(Hwnd dialog, int32_t id) {
  Dialog* d = GetDialog(dialog);
  Control* c = d ? d->Item(id) : nullptr;
  return c ? sys::FromUtf8Lossy(c->Text(), d->CodePage()) : std::string();
}

bool SetDlgItemTextUtf8(Hwnd dialog, int32_t id, std::string_view utf8) {
  Dialog* d = GetDialog(dialog);
  Control* c = d ? d->Item(id) : nullptr;
  if (!c)
    return false;
  c->SetText(utf8);
  return true;
}

std::string GetDlgItemTextUtf8(Hwnd dialog, int32_t id) {
  Dialog* d = GetDialog(dialog);
  Control* c = d ? d->Item(id) : nullptr;
  return c ? c->Text() : std::string();
}

uint32_t GetDlgItemInt(Hwnd dialog, int32_t id, bool* translated, bool isSigned) {
  if (translated)
    *translated = false;
  Dialog* d = GetDialog(dialog);
  Control* c = d ? d->Item(id) : nullptr;
  if (!c)
    return 0;
  std::string_view text = c->Text();
  // Leading spaces and tabs are skipped, but trailing ones are not, so "12 " is not read as a
  // number.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  bool negative = false;
  if (isSigned && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Only digits may follow an optional '-': "+5", "-" and "" all give 0 and leave translated
  // false.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return 0;
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large even for 64 bits fails here, before the limit check.
  if (ec != std::errc() || ptr != text.data() + text.size())
    return 0;
  // Signed text accepts -2147483648 to 2147483647, and unsigned text accepts up to 4294967295.
  // "-5" reads as 5 and is then negated into 0xFFFFFFFB.
  uint64_t limit = isSigned ? (negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1)
                            : std::numeric_limits<uint32_t>::max();
  if (value > limit)
    return 0;
  if (translated)
    *translated = true;
  if (negative)
    return static_cast<uint32_t>(-static_cast<int64_t>(value));
  return static_cast<uint32_t>(value);
}

bool SetDlgItemInt(Hwnd dialog, int32_t id, uint32_t value, bool isSigned) {
  // A signed value is printed through int32_t, so 0xFFFFFFFF is written as "-1".
  std::string text = isSigned ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value);
  return SetDlgItemTextUtf8(dialog, id, text);
}

bool CheckDlgButton(Hwnd dialog, int32_t id, uint32_t state) {
  Dialog* d = GetDialog(dialog);
  Button* c = d ? d->Item<Button>(id) : nullptr;
  // Only check boxes take a check state: any other button, or a missing one, gives false.
  if (!c || !c->IsCheckBox())
    return false;
  c->SetCheck(state);
  return true;
}

uint32_t IsDlgButtonChecked(Hwnd dialog, int32_t id) {
  Dialog* d = GetDialog(dialog);
  Button* c = d ? d->Item<Button>(id) : nullptr;
  return c && c->IsCheckBox() ? c->Check() : BST_UNCHECKED;
}

bool EnableDlgItem(Hwnd dialog, int32_t id, bool enabled) {
  Dialog* d = GetDialog(dialog);
  Control* c = d ? d->Item(id) : nullptr;
  if (!c)
    return false;
  c->Enable(enabled);
  return true;
}

LResult SendDlgItemMessage(Hwnd dialog, int32_t id, uint32_t message, WParam wParam,
                           LParam lParam) {
  Hwnd control = GetDlgItem(dialog, id);
  // When no control has the id, the message is not sent and the answer is 0.
  return control ? win::SendMessage(control, message, wParam, lParam) : 0;
}

// ---------------------------------------------------------------------------
// Choosing the backend

BackendSlot<DialogBackend>& DialogBackend::Slot() {
  // The slot is made on first use and is given ChooseBackend to supply a backend.
  static BackendSlot<DialogBackend> slot(&ChooseBackend);
  return slot;
}

std::shared_ptr<DialogBackend> SetDialogBackend(std::shared_ptr<DialogBackend> backend) {
  return DialogBackend::Slot().Set(std::move(backend));
}

} // namespace ui
