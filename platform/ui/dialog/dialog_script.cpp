/*
 * Runs dialogs with no person at the screen. HeadlessDialogs either waits for a dialog to end (one
 * that ends itself, or any modal one when VEXO_DIALOGS_WAIT is set) or cancels it. ScriptedDialogs
 * gives each opening dialog the next queued script, performs its steps through the dialog's own
 * user actions, and records what it showed. The mutex guards only the queue and runs_ and is
 * released while steps run. A handler that opens another dialog therefore takes the following
 * script, and that inner run is recorded before the outer one.
 */
#include "platform/ui/dialog/dialog.h"

#include "platform/sys/log.h"
#include "platform/win/loop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ui {

void HeadlessDialogs::RunModal(Dialog& dialog) {
  if (dialog.EndsItself()) {
    dialog.SetBusy(true);
    // The loop is run in slices of 1000 ms and the window is rechecked after each, so a dialog
    // destroyed without ending stops the wait.
    while (!dialog.Ended() && dialog.GetHwnd())
      win::RunMessageLoopUntil([&] { return dialog.Ended(); }, 1000);
    dialog.SetBusy(false);
    return;
  }
  if (const char* wait = std::getenv("VEXO_DIALOGS_WAIT"); wait && *wait) {
    while (!dialog.Ended() && dialog.GetHwnd())
      win::RunMessageLoopUntil([&] { return dialog.Ended(); }, 1000);
    return;
  }
  sys::Warn("ui", "dialog \"%s\" has no display: cancelled", dialog.Template().caption.c_str());
  dialog.PressEscape();
  // Escape reaches OnCancel, which an override may keep from ending the dialog; this forces the
  // end.
  if (!dialog.Ended())
    dialog.EndDialog(IDCANCEL);
}

void ScriptedDialogs::Expect(std::vector<DialogStep> steps) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(std::move(steps));
}

std::vector<DialogRun> ScriptedDialogs::Runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

size_t ScriptedDialogs::Pending() const {
  std::lock_guard lock(mutex_);
  return scripts_.size();
}

DialogRun ScriptedDialogs::Run(Dialog& dialog) {
  std::vector<DialogStep> steps;
  {
    std::lock_guard lock(mutex_);
    if (!scripts_.empty()) {
      steps = std::move(scripts_.front());
      scripts_.pop_front();
    }
  }
  DialogRun run;
  run.caption = dialog.State().caption;
  run.modal = dialog.IsModal();
  // states[0] is the state just after WM_INITDIALOG. A later state is added only while the window
  // exists, so states can hold fewer entries than accepted plus one.
  run.states.push_back(dialog.State());
  size_t next = 0;
  for (; next < steps.size() && !dialog.Ended() && dialog.GetHwnd(); ++next) {
    const DialogStep& step = steps[next];
    bool accepted = true;
    switch (step.action) {
    case DialogStep::Action::Click:
      accepted = dialog.Click(step.id);
      break;
    case DialogStep::Action::Type:
      accepted = dialog.Type(step.id, step.text);
      break;
    case DialogStep::Action::Choose:
      accepted = dialog.Choose(step.id, step.index);
      break;
    case DialogStep::Action::DoubleClick:
      accepted = dialog.DoubleClick(step.id, step.index);
      break;
    case DialogStep::Action::Scroll:
      accepted = dialog.Scroll(step.id, step.code, step.index);
      break;
    case DialogStep::Action::Resize:
      accepted = dialog.Resize(
          gdi::Size{step.index, static_cast<int32_t>(std::min<uint32_t>(step.code, INT32_MAX))});
      break;
    // These three actions report nothing, so their steps count as accepted.
    case DialogStep::Action::Enter:
      dialog.PressEnter();
      break;
    case DialogStep::Action::Escape:
      dialog.PressEscape();
      break;
    case DialogStep::Action::Close:
      dialog.PressClose();
      break;
    case DialogStep::Action::WaitUntilEnded:
      accepted = win::RunMessageLoopUntil([&] { return dialog.Ended(); }, step.timeoutMs);
      break;
    }
    win::ProcessPendingMessages();
    run.accepted.push_back(accepted);
    if (dialog.GetHwnd())
      run.states.push_back(dialog.State());
  }
  // Counts the steps never run because the dialog ended or its window went.
  run.stepsLeft = steps.size() - next;
  if (dialog.IsModal() && !dialog.Ended()) {
    run.cancelledAtEnd = true;
    dialog.PressEscape();
    win::ProcessPendingMessages();
    if (!dialog.Ended())
      dialog.EndDialog(IDCANCEL);
  }
  // A modeless dialog records 0 whatever EndDialog was given.
  run.result = dialog.IsModal() ? dialog.Result() : 0;
  return run;
}

void ScriptedDialogs::RunModal(Dialog& dialog) {
  DialogRun run = Run(dialog);
  std::lock_guard lock(mutex_);
  runs_.push_back(std::move(run));
}

void ScriptedDialogs::Opened(Dialog& dialog) {
  DialogRun run = Run(dialog);
  std::lock_guard lock(mutex_);
  runs_.push_back(std::move(run));
}

} // namespace ui
