// List boxes: a sorted list filled and read by messages.
#include "platform/ui/controls/list_box.h"
#include "platform/ui/tests/support/dialog_form.h"

#include <QListWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using uitest::DialogTest;
using uitest::LogDialog;

TEST_F(DialogTest, ASortedListBoxFilledByMessages) {
  uitest::WithForm([](LogDialog& d, Hwnd h) {
    // Added as "pear", "Apple", "fig", the items end up as "Apple", "fig", "pear": the sorted
    // style orders them without regard to case, so "Apple" goes first although 'A' and 'f' differ
    // in case.
    for (const char* item : {"pear", "Apple", "fig"})
      SendDlgItemMessage(h, 1006, LB_ADDSTRING, 0, reinterpret_cast<LParam>(item));
    EXPECT_EQ(SendDlgItemMessage(h, 1006, LB_GETCOUNT), 3);
    EXPECT_EQ(d.Item<ListBox>(1006)->Items(), (std::vector<std::string>{"Apple", "fig", "pear"}));
    // LB_SETCURSEL answers with the index it selected, here 2, which is "pear".
    EXPECT_EQ(SendDlgItemMessage(h, 1006, LB_SETCURSEL, 2), 2);
    EXPECT_EQ(SendDlgItemMessage(h, 1006, LB_GETCURSEL), 2);
    EXPECT_EQ(SendDlgItemMessage(h, 1006, LB_GETTEXTLEN, 1), 3);
    char item[8] = {};
    // The answer is the length without the terminating zero, 3 for "fig", so the eight-byte buffer
    // has room for the text and its zero.
    EXPECT_EQ(SendDlgItemMessage(h, 1006, LB_GETTEXT, 1, reinterpret_cast<LParam>(item)), 3);
    EXPECT_EQ(std::string(item), "fig");
    // Index 9 lies past the three items, so the length query gives LB_ERR rather than 0.
    EXPECT_EQ(SendDlgItemMessage(h, 1006, LB_GETTEXTLEN, 9), LB_ERR);
    // LB_DELETESTRING answers with the count left, 2; deleting "Apple" before the selection moves
    // the selection from 2 to 1, so it stays on "pear".
    EXPECT_EQ(SendDlgItemMessage(h, 1006, LB_DELETESTRING, 0), 2);
    EXPECT_EQ(SendDlgItemMessage(h, 1006, LB_GETCURSEL), 1); // still "pear"
  });
}

class QtListBoxTest : public uitest::QtDialogTest {
protected:
  void SetUp() override {
    QtDialogTest::SetUp();
    // The runtime is started after the base fixture's own set-up has run.
    uitest::StartRuntime();
  }
};

// The widget shows the list's items after every kind of change, single
// inserts taken one by one and batches as one change.
TEST_F(QtListBoxTest, TheWidgetFollowsEveryChange) {
  auto script = std::make_shared<ScriptedDialogs>(true);
  ScopedDialogBackend scoped(script);
  LogDialog dialog(uitest::Form());
  dialog.onInit = [](LogDialog& d) {
    auto* widget = qobject_cast<QListWidget*>(d.ItemWidget(1006));
    ASSERT_NE(widget, nullptr);
    auto* list = d.Item<ListBox>(1006);
    // Reads the rows the Qt widget actually shows, so they can be compared with the control's own
    // items.
    auto rows = [&] {
      std::vector<std::string> texts;
      for (int i = 0; i < widget->count(); ++i)
        texts.push_back(widget->item(i)->text().toStdString());
      return texts;
    };
    // The changes cover the kinds the widget must follow: inserting before and in the middle, a
    // batch, a delete, and a reset.
    const std::vector<std::function<void()>> changes = {
        [&] { list->AddString("pear"); },
        [&] { list->AddString("apple"); },           // before the first
        [&] { list->InsertString(1, "kiwi"); },      // in the middle
        [&] { list->AddStrings({"fig", "Zucchini", "banana"}); },
        [&] { list->DeleteString(0); },
        [&] { list->AddString("cherry"); },
        [&] { list->ResetContent(); },
        [&] { list->AddString("plum"); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
      changes[i]();
      // Each change is checked on its own, so a change that leaves the widget out of step is named
      // by its index.
      EXPECT_EQ(rows(), list->Items()) << "after change " << i;
    }
    list->AddStrings({"date", "lime"});
    ASSERT_TRUE(list->SetSelection(2));
    EXPECT_EQ(widget->currentRow(), 2);
    // After "date" and "lime", the items are date, lime, plum, and plum is selected at 2;
    // "apricot" sorts before it, so the selection follows "plum" to 3 in both the control and the
    // widget.
    list->AddStrings({"apricot"}); // before the selection: it moves with its item
    EXPECT_EQ(list->Selection(), 3);
    EXPECT_EQ(widget->currentRow(), 3);
    EXPECT_EQ(rows(), (std::vector<std::string>{"apricot", "date", "lime", "plum"}));
  };
  // Every check runs in onInit, while the dialog is open; the modal run is then expected to end as
  // cancelled.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

} // namespace
} // namespace ui
