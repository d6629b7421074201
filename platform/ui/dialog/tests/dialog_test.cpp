// Dialogs: controls by id and the helpers, the order of the dialog's
// messages, modal runs through Qt widgets (offscreen) and through the
// scripted backend.
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/progress.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/tests/support/dialog_form.h"
#include "platform/ui/window/paint.h"
#include "platform/ui/window/screen.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

using uitest::DialogTest;
using uitest::Form;
using uitest::LogDialog;
using uitest::Logged;
using uitest::QtDialogTest;

// With an empty script the backend cancels the run, so everything is checked inside onInit while
// the window and its controls exist.
TEST_F(DialogTest, ControlsByIdAndTheHelpers) {
  auto script = std::make_shared<ScriptedDialogs>();
  ScopedDialogBackend scoped(script);
  LogDialog dialog(Form());
  bool checked = false;
  dialog.onInit = [&](LogDialog& d) {
    checked = true;
    Hwnd h = d.GetHwnd();
    EXPECT_EQ(win::GetClassName(h), std::optional<std::string>(kDialogClass));
    EXPECT_EQ(win::GetWindowText(h), std::optional<std::string>("Song Details"));
    Hwnd edit = GetDlgItem(h, 1001);
    ASSERT_NE(edit, 0u);
    EXPECT_EQ(win::GetParent(edit), h);
    EXPECT_EQ(win::GetDlgCtrlId(edit), 1001u);
    EXPECT_EQ(win::GetClassName(edit), std::optional<std::string>("Edit"));
    EXPECT_EQ(win::GetClassName(GetDlgItem(h, 1008)),
              std::optional<std::string>("msctls_progress32"));
    EXPECT_EQ(GetDlgItem(h, 4242), 0u);
    EXPECT_EQ(GetDlgItemText(h, 1001), "Twinkle");

    // One case for GetDlgItemInt: the text put into control 1002, whether it is read as signed,
    // and the expected flag and value.
    struct IntRow {
      const char* text;
      bool isSigned;
      bool translated;
      uint32_t value;
    };
    // Leading blanks are skipped ("  7" gives 7); unsigned reads refuse "-5" and overflow past
    // 4294967295; signed reads take -2147483648 to 2147483647; trailing letters, an empty text and
    // a lone "-" fail with 0.
    const IntRow ints[] = {
        {"42", false, true, 42},
        {"  7", false, true, 7},
        {"-5", true, true, uint32_t(-5)},
        {"-5", false, false, 0},
        {"4294967295", false, true, ~0u},
        {"4294967296", false, false, 0},
        {"2147483647", true, true, 0x7FFFFFFFu},
        {"2147483648", true, false, 0},
        {"-2147483648", true, true, 0x80000000u},
        {"12a", false, false, 0},
        {"", false, false, 0},
        {"-", true, false, 0},
    };
    for (const IntRow& row : ints) {
      SCOPED_TRACE(row.text);
      SetDlgItemTextUtf8(h, 1002, row.text);
      // Starting from the opposite of the expected flag proves GetDlgItemInt writes it in every
      // case.
      bool translated = !row.translated;
      EXPECT_EQ(GetDlgItemInt(h, 1002, &translated, row.isSigned), row.value);
      EXPECT_EQ(translated, row.translated);
    }
    // A signed write of uint32_t(-12) shows as "-12", not as its unsigned value.
    ASSERT_TRUE(SetDlgItemInt(h, 1002, uint32_t(-12), true));
    EXPECT_EQ(GetDlgItemText(h, 1002), "-12");

    // The high word DC_HASDEFID marks that the template named a default button, here IDOK.
    EXPECT_EQ(win::SendMessage(h, DM_GETDEFID), MakeLParam(IDOK, DC_HASDEFID));
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL); // the empty script cancels
  EXPECT_TRUE(checked);
  // The window is gone once DoModal returns.
  EXPECT_EQ(dialog.GetHwnd(), 0u);
  ASSERT_EQ(script->Runs().size(), 1u);
  // cancelledAtEnd marks a run the backend cancelled because its steps ran out.
  EXPECT_TRUE(script->Runs()[0].cancelledAtEnd);
}

TEST_F(DialogTest, ScriptDrivesTheDialogAndRecordsWhatItShowed) {
  auto script = std::make_shared<ScriptedDialogs>();
  ScopedDialogBackend scoped(script);
  script->Expect({
      DialogStep::TypeInto(1001, "Little Star"), // 0: EN_CHANGE
      DialogStep::TypeInto(1003, "no"),          // 1: read-only
      DialogStep::TypeInto(1002, "12x"),         // 2: a number field
      DialogStep::ClickOn(1004),                 // 3: checks itself
      DialogStep::ClickOn(1005),                 // 4: its owner checks it
      DialogStep::ClickOn(1009),                 // 5: disabled
      DialogStep::ChooseIn(1007, 1),             // 6
      DialogStep::ClickOn(4242),                 // 7: no such control
      DialogStep::PressEnter(),                  // 8: the default button ends it
      DialogStep::ClickOn(IDCANCEL),             // never runs
  });
  LogDialog dialog(Form());
  dialog.onInit = [](LogDialog& d) {
    d.Item<ComboBox>(1007)->AddString("one");
    d.Item<ComboBox>(1007)->AddString("two");
  };
  dialog.onCommand = [](LogDialog& d, uint16_t id, uint16_t code) {
    // BST_INDETERMINATE on this two-state box reads back as BST_CHECKED in states[5].
    if (id == 1005 && code == BN_CLICKED)
      CheckDlgButton(d.GetHwnd(), 1005, BST_INDETERMINATE); // a two-state box: checked
    return false;
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);

  auto runs = script->Runs();
  ASSERT_EQ(runs.size(), 1u);
  const DialogRun& run = runs[0];
  EXPECT_EQ(run.caption, "Song Details");
  EXPECT_TRUE(run.modal);
  // One flag per step run: the read-only edit, the refused "12x", the disabled button and the
  // missing id are not accepted; step 9 never runs.
  EXPECT_EQ(run.accepted,
            (std::vector<bool>{true, false, false, true, true, false, true, false, true}));
  EXPECT_EQ(run.stepsLeft, 1u);
  EXPECT_FALSE(run.cancelledAtEnd);
  EXPECT_EQ(run.result, IDOK);
  // Ten states: the one before the first step, then one after each of the nine steps run.
  ASSERT_EQ(run.states.size(), 10u);
  EXPECT_EQ(run.states[0].Text(1001), "Twinkle");
  EXPECT_EQ(run.states[1].Text(1001), "Little Star");
  // The refused "12x" leaves the number field empty.
  EXPECT_EQ(run.states[3].Text(1002), "");
  EXPECT_EQ(run.states[4].Find(1004)->check, BST_CHECKED);
  EXPECT_EQ(run.states[5].Find(1005)->check, BST_CHECKED);
  EXPECT_EQ(run.states[7].Find(1007)->selection, 1);
  EXPECT_EQ(run.states[7].Text(1007), "two");
  EXPECT_FALSE(run.states[0].Find(1009)->enabled);

  // The commands in the order they happened, each from its control.
  std::vector<std::pair<uint16_t, uint16_t>> commands;
  // Steps that were not accepted produce no command, so only five remain, in step order.
  for (const Logged& m : dialog.Only({win::WM_COMMAND}))
    commands.emplace_back(LowWord(m.wParam), HighWord(m.wParam));
  EXPECT_EQ(commands, (std::vector<std::pair<uint16_t, uint16_t>>{{1001, EN_CHANGE},
                                                                  {1004, BN_CLICKED},
                                                                  {1005, BN_CLICKED},
                                                                  {1007, CBN_SELCHANGE},
                                                                  {IDOK, BN_CLICKED}}));
}

TEST_F(DialogTest, InitDialogFirstThenCommandsThenDestroy) {
  auto script = std::make_shared<ScriptedDialogs>();
  ScopedDialogBackend scoped(script);
  script->Expect({DialogStep::ClickOn(IDCANCEL)});
  LogDialog dialog(Form());
  Hwnd cancel = 0;
  dialog.onInit = [&](LogDialog& d) { cancel = GetDlgItem(d.GetHwnd(), IDCANCEL); };
  EXPECT_EQ(dialog.DoModal(0, 1234), IDCANCEL);
  std::vector<uint32_t> order;
  for (const Logged& m : dialog.log)
    order.push_back(m.message);
  // WM_INITDIALOG comes before any command, and the window's destruction comes last, ending with
  // WM_NCDESTROY.
  EXPECT_EQ(order, (std::vector<uint32_t>{win::WM_INITDIALOG, win::WM_COMMAND, win::WM_DESTROY,
                                          win::WM_NCDESTROY}));
  // WM_INITDIALOG: the first control that takes focus, and the caller's value.
  EXPECT_NE(dialog.log[0].wParam, 0u);
  EXPECT_EQ(dialog.log[0].lParam, 1234);
  EXPECT_EQ(dialog.log[1].wParam, MakeWParam(IDCANCEL, BN_CLICKED));
  // The command's lParam is the Cancel button's own window, captured during WM_INITDIALOG.
  EXPECT_EQ(dialog.log[1].lParam, static_cast<LParam>(cancel));
}

TEST_F(DialogTest, EscapeCloseAndTheDefaultButton) {
  struct Row {
    DialogStep step;
    int result;
  };
  const Row rows[] = {{DialogStep::PressEscape(), IDCANCEL},
                      {DialogStep::PressClose(), IDCANCEL},
                      {DialogStep::PressEnter(), IDOK},
                      {DialogStep::ClickOn(IDOK), IDOK}};
  // Each row gets a new backend and dialog; cancelledAtEnd stays false because the step itself
  // ended the run.
  for (const Row& row : rows) {
    auto script = std::make_shared<ScriptedDialogs>();
    ScopedDialogBackend scoped(script);
    script->Expect({row.step});
    LogDialog dialog(Form());
    EXPECT_EQ(dialog.DoModal(), row.result);
    EXPECT_FALSE(script->Runs().at(0).cancelledAtEnd);
  }
  // A dialog that moves the default button; Enter follows it.
  auto script = std::make_shared<ScriptedDialogs>();
  ScopedDialogBackend scoped(script);
  script->Expect({DialogStep::PressEnter()});
  LogDialog dialog(Form());
  // DM_SETDEFID moves the default to IDCANCEL; onCommand ends with id + 100, so the result proves
  // which id Enter sent.
  dialog.onInit = [](LogDialog& d) { win::SendMessage(d.GetHwnd(), DM_SETDEFID, IDCANCEL); };
  dialog.onCommand = [](LogDialog& d, uint16_t id, uint16_t) {
    d.EndDialog(id + 100);
    return true;
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL + 100);
}

TEST_F(DialogTest, ProcedureDialogsEndOnlyByEndDialog) {
  auto script = std::make_shared<ScriptedDialogs>();
  ScopedDialogBackend scoped(script);
  // Two scripts are queued; each DoModal consumes the next.
  script->Expect({DialogStep::PressEscape(), DialogStep::ClickOn(1009)});
  script->Expect({DialogStep::ClickOn(IDOK)});
  std::vector<uint32_t> seen;
  // The procedure ends the dialog only on IDOK; for any other command it returns 0 and the dialog
  // stays open.
  auto proc = [&](Hwnd dialog, uint32_t message, WParam wParam, LParam) -> intptr_t {
    seen.push_back(message);
    if (message == win::WM_COMMAND && LowWord(wParam) == IDOK)
      return EndDialog(dialog, 77);
    return message == win::WM_INITDIALOG;
  };
  DialogTemplate t = Form();
  // Escape reaches the procedure, which ignores it; the script runs out.
  EXPECT_EQ(DialogBoxTemplate(t, 0, proc), IDCANCEL);
  EXPECT_TRUE(script->Runs().at(0).cancelledAtEnd);
  EXPECT_EQ(seen.front(), win::WM_INITDIALOG);
  // The second script clicks OK, which reaches EndDialog with 77.
  EXPECT_EQ(DialogBoxTemplate(t, 0, proc), 77);

  // Modeless: runs its script when made, lives until destroyed, object and
  // all.
  script->Expect({DialogStep::TypeInto(1001, "x")});
  Hwnd modeless = CreateDialogTemplate(t, 0, proc);
  ASSERT_NE(modeless, 0u);
  // The modeless script has already run when CreateDialogTemplate returns.
  EXPECT_EQ(GetDlgItemTextUtf8(modeless, 1001), "x");
  EXPECT_FALSE(script->Runs().back().modal);
  EXPECT_TRUE(win::IsWindow(modeless));
  EXPECT_TRUE(win::DestroyWindow(modeless));
  EXPECT_FALSE(win::IsWindow(modeless));
  // Destroying the window also drops its Dialog object, so the handle no longer finds it.
  EXPECT_EQ(GetDialog(modeless), nullptr);
}

TEST_F(DialogTest, EndingInInitDialogSkipsTheRunAndAnOpenDialogCannotOpenAgain) {
  auto script = std::make_shared<ScriptedDialogs>();
  ScopedDialogBackend scoped(script);
  LogDialog dialog(Form());
  int nested = 0;
  dialog.onInit = [&](LogDialog& d) {
    // A dialog already open refuses a nested DoModal with -1.
    nested = d.DoModal();
    d.EndDialog(5);
  };
  EXPECT_EQ(dialog.DoModal(), 5);
  EXPECT_EQ(nested, -1);
  // Ending during WM_INITDIALOG means the backend never runs the dialog, so no run is recorded.
  EXPECT_TRUE(script->Runs().empty());
  // The object can run again afterwards.
  dialog.onInit = nullptr;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(QtDialogTest, WidgetsShowTheControlsAtTheirPlaces) {
  // The scripted backend here has a Qt window to check, as the d.Widget() checks below require.
  auto script = std::make_shared<ScriptedDialogs>(true);
  ScopedDialogBackend scoped(script);
  LogDialog dialog(Form());
  dialog.onInit = [](LogDialog& d) {
    Hwnd h = d.GetHwnd();
    CheckDlgButton(h, 1004, BST_CHECKED);
    // Added "b" then "a", the list shows "a" at row 0, so this list box sorts its items; selection
    // 1 is then "b".
    d.Item<ListBox>(1006)->AddString("b");
    d.Item<ListBox>(1006)->AddString("a");
    d.Item<ListBox>(1006)->SetSelection(1);
    d.Item<ProgressBar>(1008)->SetPosition(40);
    auto* window = d.Widget();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Song Details");
    gdi::Size size = d.ClientSize();
    EXPECT_EQ(window->size(), QSize(size.cx, size.cy));
    EXPECT_GT(d.BaseUnits().x, 0);

    auto* label = qobject_cast<QLabel*>(d.Widget()->findChildren<QLabel*>().value(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Title:");
    auto* edit = qobject_cast<QLineEdit*>(d.ItemWidget(1001));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Twinkle");
    gdi::Rect r = d.Item(1001)->Rect();
    // The control's rect is its template rect 50,7,100,12 in dialog units, mapped through the base
    // units; the widget has the same place.
    EXPECT_EQ(r, d.MapDialogRect(gdi::MakeRect(50, 7, 100, 12)));
    EXPECT_EQ(edit->geometry(), QRect(r.left, r.top, r.Width(), r.Height()));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(d.ItemWidget(1003))->isReadOnly());
    EXPECT_EQ(qobject_cast<QCheckBox*>(d.ItemWidget(1004))->checkState(), Qt::Checked);
    auto* list = qobject_cast<QListWidget*>(d.ItemWidget(1006));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "a");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(qobject_cast<QProgressBar*>(d.ItemWidget(1008))->value(), 40);
    EXPECT_FALSE(d.ItemWidget(1009)->isEnabled());
    EXPECT_TRUE(qobject_cast<QPushButton*>(d.ItemWidget(IDOK))->isDefault());

    // Changes made through the control reach its widget at once, without running the event loop.
    SetDlgItemTextUtf8(h, 1001, "changed");
    EXPECT_EQ(edit->text(), "changed");
    d.Item(1009)->Enable(true);
    EXPECT_TRUE(d.ItemWidget(1009)->isEnabled());
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // After the run the Qt window is gone.
  EXPECT_EQ(dialog.Widget(), nullptr);
}

TEST_F(QtDialogTest, TopMostDialogAtItsPlace) {
  auto script = std::make_shared<ScriptedDialogs>(true);
  ScopedDialogBackend scoped(script);
  // Once with no place and once at 120,80, each a new dialog.
  for (std::optional<gdi::Point> at :
       {std::optional<gdi::Point>(), std::optional(gdi::Point{120, 80})}) {
    LogDialog dialog(Form());
    dialog.onInit = [&](LogDialog& d) {
      const QSize size = d.Widget()->size();
      d.SetTopMost(at);
      EXPECT_TRUE(d.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
      // Changing the window flags must not resize the window.
      EXPECT_EQ(d.Widget()->size(), size);
      if (at)
        EXPECT_EQ(d.Widget()->pos(), QPoint(120, 80));
      EXPECT_TRUE(d.State().topMost);
      EXPECT_EQ(d.State().place, at);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
  // The recorded state keeps the place given, or none.
  EXPECT_FALSE(script->Runs().at(0).states.front().place);
  EXPECT_EQ(script->Runs().at(1).states.front().place, (gdi::Point{120, 80}));
}

TEST_F(QtDialogTest, ModalRunEndedByAButtonByEscapeAndByEnter) {
  // The real Qt backend: each row acts on the shown widgets and the modal loop ends through the
  // dialog.
  ScopedDialogBackend scoped(std::make_shared<QtDialogs>());
  using Commands = std::vector<std::pair<uint16_t, uint16_t>>;
  struct Row {
    const char* what;
    std::function<void(Dialog&, QWidget*)> act;
    int result;
    Commands commands;
  };
  const Row rows[] = {
      {"a click on Apply, then OK",
       [](Dialog& d, QWidget*) {
         d.Item(1009)->Enable(true);
         qobject_cast<QPushButton*>(d.ItemWidget(1009))->click();
         qobject_cast<QPushButton*>(d.ItemWidget(IDOK))->click();
       },
       IDOK,
       {{1009, BN_CLICKED}, {IDOK, BN_CLICKED}}},
      {"Escape",
       [](Dialog&, QWidget* w) { Key(w, Qt::Key_Escape); },
       IDCANCEL,
       {{IDCANCEL, BN_CLICKED}}},
      {"Enter", [](Dialog&, QWidget* w) { Key(w, Qt::Key_Return); }, IDOK, {{IDOK, BN_CLICKED}}},
      {"Enter on a focused button",
       [](Dialog& d, QWidget*) {
         // Enter with a push button focused sends that button's id, not the default IDOK.
         d.ItemWidget(IDCANCEL)->setFocus();
         Key(d.ItemWidget(IDCANCEL), Qt::Key_Return);
       },
       IDCANCEL,
       {{IDCANCEL, BN_CLICKED}}},
      {"the close box",
       [](Dialog&, QWidget* w) { w->close(); },
       IDCANCEL,
       {{IDCANCEL, BN_CLICKED}}},
      {"typing, then Enter in the field",
       [](Dialog& d, QWidget*) {
         // Typing produces EN_CHANGE before Enter, which in an edit goes to the default button.
         QWidget* edit = d.ItemWidget(1001);
         edit->setFocus();
         Key(edit, Qt::Key_A, "a");
         Key(edit, Qt::Key_Return);
       },
       IDOK,
       {{1001, EN_CHANGE}, {IDOK, BN_CLICKED}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LogDialog dialog(Form());
    // The action runs only once the dialog's widget is shown inside the modal loop.
    WhenShown(dialog, [&](QWidget* w) { row.act(dialog, w); });
    EXPECT_EQ(dialog.DoModal(), row.result);
    Commands commands;
    for (const Logged& m : dialog.Only({win::WM_COMMAND}))
      commands.emplace_back(LowWord(m.wParam), HighWord(m.wParam));
    EXPECT_EQ(commands, row.commands);
    EXPECT_EQ(dialog.log.front().message, win::WM_INITDIALOG);
  }
}

TEST_F(QtDialogTest, WidgetEditsGoThroughTheControl) {
  ScopedDialogBackend scoped(std::make_shared<QtDialogs>());
  LogDialog dialog(Form());
  std::string typed, number;
  uint32_t manual = 99;
  // The values are read when OK arrives, proving the widget edits reached the controls.
  dialog.onCommand = [&](LogDialog& d, uint16_t id, uint16_t) {
    if (id == IDOK) {
      typed = GetDlgItemTextUtf8(d.GetHwnd(), 1001);
      number = GetDlgItemTextUtf8(d.GetHwnd(), 1002);
      manual = IsDlgButtonChecked(d.GetHwnd(), 1005);
    }
    return false;
  };
  // A limit of 9 on the title field, enforced by the widget as characters are typed.
  dialog.onInit = [](LogDialog& d) { d.Item<Edit>(1001)->SetTextLimit(9); };
  WhenShown(dialog, [&](QWidget*) {
    auto* edit = qobject_cast<QLineEdit*>(dialog.ItemWidget(1001));
    edit->setFocus();
    edit->end(false);
    for (QChar c : QString("!!!"))
      Key(edit, Qt::Key_Exclam, c); // "Twinkle" is 7 bytes: only two more fit
    EXPECT_EQ(edit->text(), "Twinkle!!");
    auto* digits = qobject_cast<QLineEdit*>(dialog.ItemWidget(1002));
    digits->setFocus();
    Key(digits, Qt::Key_5, "5");
    // The number field refuses the letter, so only "5" remains.
    Key(digits, Qt::Key_X, "x"); // refused by the number field
    EXPECT_EQ(digits->text(), "5");
    auto* box = qobject_cast<QCheckBox*>(dialog.ItemWidget(1005));
    box->click(); // checked by its owner only: stays unchecked
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    qobject_cast<QPushButton*>(dialog.ItemWidget(IDOK))->click();
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(typed, "Twinkle!!");
  EXPECT_EQ(number, "5");
  // onCommand here never checks box 1005, so it still reads unchecked.
  EXPECT_EQ(manual, BST_UNCHECKED);
}

TEST_F(QtDialogTest, AModelessDialogThatDestroysItselfFromItsButton) {
  ScopedDialogBackend scoped(std::make_shared<QtDialogs>());
  bool destroyed = false;
  auto proc = [&](Hwnd dialog, uint32_t message, WParam wParam, LParam) -> intptr_t {
    if (message == win::WM_COMMAND && LowWord(wParam) == IDOK) {
      win::DestroyWindow(dialog);
      return 1;
    }
    if (message == win::WM_DESTROY)
      destroyed = true;
    return message == win::WM_INITDIALOG;
  };
  Hwnd h = CreateDialogTemplate(Form(), 0, proc);
  ASSERT_NE(h, 0u);
  Dialog* d = GetDialog(h);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->Widget() && d->Widget()->isVisible());
  // The click runs inside a Qt call into the dialog, so its widgets are deleted later;
  // sendPostedEvents below runs those deletions before the test ends.
  qobject_cast<QPushButton*>(d->ItemWidget(IDOK))->click();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(win::IsWindow(h));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A dialog with a sizing border hears of each new client size, from a
// script or from its frame sized by a person, and places its controls
// anew; the widgets follow. Without the border a size is refused.
TEST_F(QtDialogTest, ASizingBorderTellsTheDialogItsSizeAndItsControlsMoveWithIt) {
  ScopedDialogBackend scoped(std::make_shared<QtDialogs>());
  DialogTemplate sizable = Form();
  sizable.style |= WS_THICKFRAME;
  std::vector<gdi::Size> sizes;
  auto proc = [&](Hwnd dialog, uint32_t message, WParam wParam, LParam lParam) -> intptr_t {
    if (message == win::WM_SIZE) {
      EXPECT_EQ(wParam, SIZE_RESTORED);
      // lParam holds the width in its low word and the height in its high word.
      const auto size = static_cast<uintptr_t>(lParam);
      const gdi::Size s{static_cast<int32_t>(LowWord(size)), static_cast<int32_t>(HighWord(size))};
      sizes.push_back(s);
      // The title's edit fills the width less 10 pixels.
      Control* edit = GetDialog(dialog)->Item(1001);
      const gdi::Rect r = edit->Rect();
      // gdi::Rect is left, top, right, bottom: right becomes the width less 10.
      edit->Move(gdi::Rect{r.left, r.top, s.cx - 10, r.bottom});
      return 1;
    }
    return message == win::WM_INITDIALOG;
  };
  Hwnd h = CreateDialogTemplate(sizable, 0, proc);
  ASSERT_NE(h, 0u);
  Dialog* d = GetDialog(h);
  ASSERT_TRUE(d && d->Widget() && d->Widget()->isVisible());
  const gdi::Rect start = d->Item(1001)->Rect();
  // Showing the dialog at its template size sends no WM_SIZE.
  EXPECT_TRUE(sizes.empty()) << "showing is no new size";

  EXPECT_TRUE(d->Resize(gdi::Size{500, 300}));
  EXPECT_EQ(sizes, (std::vector<gdi::Size>{{500, 300}}));
  EXPECT_EQ(d->ClientSize(), (gdi::Size{500, 300}));
  EXPECT_EQ(d->Widget()->size(), QSize(500, 300));
  EXPECT_EQ(d->Item(1001)->Rect(), (gdi::Rect{start.left, start.top, 490, start.bottom}));
  // Example: width 500 gives right 490, so the widget is 490 - start.left wide.
  EXPECT_EQ(d->ItemWidget(1001)->geometry(),
            QRect(start.left, start.top, 490 - start.left, start.Height()));
  // The same size again returns true but sends no second WM_SIZE.
  EXPECT_TRUE(d->Resize(gdi::Size{500, 300}));
  EXPECT_EQ(sizes.size(), 1u) << "the same size again";

  // A person drags the border.
  d->Widget()->resize(420, 260);
  QCoreApplication::processEvents();
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes.back(), (gdi::Size{420, 260}));
  // 420 - 10 = 410: right() is inclusive, hence the + 1.
  EXPECT_EQ(d->ItemWidget(1001)->geometry().right() + 1, 410);
  // Too narrow for the edit: it is left empty where it starts.
  EXPECT_TRUE(d->Resize(gdi::Size{20, 20}));
  EXPECT_EQ(d->Item(1001)->Rect(), (gdi::Rect{start.left, start.top, start.left, start.bottom}));
  win::DestroyWindow(h);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A fixed frame keeps its size.
  sizes.clear();
  h = CreateDialogTemplate(Form(), 0, proc);
  ASSERT_NE(h, 0u);
  d = GetDialog(h);
  const gdi::Size fixed = d->ClientSize();
  // Without WS_THICKFRAME the window has a fixed size: Resize refuses and sends nothing.
  EXPECT_FALSE(d->Resize(gdi::Size{500, 300}));
  EXPECT_EQ(d->ClientSize(), fixed);
  EXPECT_TRUE(sizes.empty());
  win::DestroyWindow(h);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(QtDialogTest, DestroyingAModalDialogsWindowCancelsIt) {
  ScopedDialogBackend scoped(std::make_shared<QtDialogs>());
  LogDialog dialog(Form());
  WhenShown(dialog, [&](QWidget*) { win::DestroyWindow(dialog.GetHwnd()); });
  // Destroying the window ends the modal loop before the dialog ended, so the run is cancelled.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.log.back().message, win::WM_NCDESTROY);
}

// A custom control: a screen window that paints itself red.
class Swatch : public ScreenWindow {
protected:
  // Fills its client area red; message WM_USER + 5 answers 77, so a test can tell it received a
  // message by id.
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override {
    if (message == win::WM_PAINT) {
      Paint paint(GetHwnd());
      if (paint.IsValid())
        paint.Dc().FillRect(*GetClientRect(GetHwnd()), gdi::Rgb(255, 0, 0));
      return 0;
    }
    if (message == win::WM_USER + 5)
      return 77;
    return Default(message, wParam, lParam);
  }
};

TEST_F(QtDialogTest, CustomControlsPaintInsideTheDialogAndAreFoundById) {
  // The static initialiser registers the class once, however often the test body runs.
  static const bool registered = [] {
    ScreenClass c;
    c.name = "DialogTestSwatch";
    c.factory = [] { return std::unique_ptr<ScreenWindow>(new Swatch); };
    return RegisterScreenClass(c);
  }();
  ASSERT_TRUE(registered);
  DialogTemplateError error;
  auto t = ParseDialogTemplate("DIALOG 0 0 120 60\n"
                               "CONTROL \"DialogTestSwatch\" 1201 \"\" 20 10 40 20\n"
                               "DEFBUTTON IDOK \"OK\" 70 40 40 14\n",
                               &error);
  ASSERT_TRUE(t) << error.line << ": " << error.message;
  ScopedDialogBackend scoped(std::make_shared<ScriptedDialogs>(true));
  LogDialog dialog(*t);
  ASSERT_TRUE(dialog.Create());
  const Hwnd h = dialog.GetHwnd();
  const Hwnd swatch = GetDlgItem(h, 1201);
  ASSERT_NE(swatch, 0u);
  EXPECT_EQ(win::GetClassName(swatch), std::optional<std::string>("DialogTestSwatch"));
  EXPECT_EQ(win::GetParent(swatch), h);
  EXPECT_EQ(SendDlgItemMessage(h, 1201, win::WM_USER + 5), 77);
  EXPECT_EQ(GetDlgItem(h, 1202), 0u);
  EXPECT_NE(GetDlgItem(h, IDOK), 0u); // the built-in ones as before

  ASSERT_NE(dialog.Widget(), nullptr);
  ASSERT_NE(GetWidget(swatch), nullptr);
  // The swatch's widget is a child of the dialog's widget, so it paints inside it.
  EXPECT_EQ(GetWidget(swatch)->parentWidget(), dialog.Widget());
  UpdateWindow(swatch);
  const QImage image = dialog.Widget()->grab().toImage();
  // Pixels just inside the mapped rect must be red and pixels just outside must not.
  const gdi::Rect r = dialog.MapDialogRect(gdi::MakeRect(20, 10, 40, 20));
  const QColor red(255, 0, 0);
  EXPECT_EQ(image.pixelColor(r.left + 1, r.top + 1), red);
  EXPECT_EQ(image.pixelColor(r.right - 2, r.bottom - 2), red);
  EXPECT_NE(image.pixelColor(r.left - 2, r.top - 2), red);
  EXPECT_NE(image.pixelColor(r.right + 1, r.bottom + 1), red);

  // The control's widget leaves the dialog's before that goes.
  win::DestroyWindow(h);
  // The swatch window is destroyed along with the dialog's.
  EXPECT_FALSE(win::IsWindow(swatch));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(QtDialogTest, WithoutADisplayTheDialogIsCancelledAtOnce) {
  // No backend set, offscreen: nobody could answer a Qt dialog.
  ASSERT_FALSE(CanShowQtDialogs());
  LogDialog dialog(Form());
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_FALSE(dialog.log.empty());
  EXPECT_EQ(dialog.log.front().message, win::WM_INITDIALOG);
}

// A dialog whose work on another thread ends it: the worker posts its result.
class SelfEndingDialog : public LogDialog {
public:
  using LogDialog::LogDialog;
  // Posted by the worker with the result in wParam.
  static constexpr uint32_t kDone = win::WM_APP + 7;
  bool finish = true; // false: the work never ends
  int results = 0;    // the worker's results delivered
  // Joined here so the worker never outlives the dialog it posts to.
  ~SelfEndingDialog() override {
    if (worker_.joinable())
      worker_.join();
  }
  // Tells the backend this dialog ends by itself, so a run without a display waits for it instead
  // of cancelling.
  bool EndsItself() const override { return true; }

protected:
  std::optional<LResult> OnMessage(uint32_t message, WParam wParam, LParam lParam) override {
    if (message == win::WM_INITDIALOG && finish) {
      const Hwnd self = GetHwnd();
      // The worker sets the progress bar from its own thread, then posts kDone with IDOK.
      worker_ = std::thread([self] {
        ui::SendDlgItemMessage(self, 1008, PBM_SETPOS, 60);
        win::PostMessage(self, kDone, IDOK);
      });
    }
    if (message == kDone) {
      // Counts deliveries, so a doubled post would show as 2.
      ++results;
      EndDialog(static_cast<int>(wParam));
      return 0;
    }
    return LogDialog::OnMessage(message, wParam, lParam);
  }

private:
  std::thread worker_;
};

TEST_F(DialogTest, WithoutADisplayADialogThatEndsItselfRunsUntilItHas) {
  ScopedDialogBackend scoped(std::make_shared<HeadlessDialogs>());
  SelfEndingDialog dialog(Form());
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.results, 1);
  // Any other dialog is still cancelled at once.
  LogDialog plain(Form());
  EXPECT_EQ(plain.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, ScriptWaitsUntilTheDialogEndsItself) {
  auto script = std::make_shared<ScriptedDialogs>();
  ScopedDialogBackend scoped(script);
  // The wait ends when the dialog ends itself; the Cancel step never runs, leaving one step.
  script->Expect({DialogStep::WaitUntilEnded(10000), DialogStep::ClickOn(IDCANCEL)});
  SelfEndingDialog done(Form());
  EXPECT_EQ(done.DoModal(), IDOK);
  // A dialog that does not end: the bounded wait gives up, the script goes on.
  script->Expect({DialogStep::WaitUntilEnded(20), DialogStep::PressEscape()});
  SelfEndingDialog stuck(Form());
  stuck.finish = false;
  // The 20 ms wait gives up and is not accepted; Escape then ends the dialog, so the script, not
  // its end, cancels it.
  EXPECT_EQ(stuck.DoModal(), IDCANCEL);
  std::vector<DialogRun> runs = script->Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].accepted, std::vector<bool>{true});
  EXPECT_EQ(runs[0].stepsLeft, 1u);
  EXPECT_EQ(runs[1].accepted, (std::vector<bool>{false, true}));
  EXPECT_FALSE(runs[1].cancelledAtEnd);
}

} // namespace
} // namespace ui
