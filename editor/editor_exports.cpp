// The song editor's entry points for a host, and its share of the player
// core's start: the five document templates.
#include "editor/editor.h"

#include "editor/event_view.h"
#include "editor/if2_grid.h"
#include "editor/info_view.h"
#include "editor/lyric_edit.h"
#include "editor/piano_roll.h"
#include "editor/piano_roll_view.h"
#include "editor/song_led.h"
#include "editor/staff.h"
#include "editor/staff_view.h"
#include "editor/tempo_led.h"
#include "editor/track_view.h"

#include "core/player/tambloapp.h"
#include "core/player/transport_exports.h"
#include "platform/ui/modal/modal_hook.h"
#include "platform/ui/resource/cursor_resource.h"
#include "platform/ui/resource/menu_resource.h"
#include "platform/ui/window/screen.h"
#include "platform/win/dispatch.h"

#include <cstdio>

namespace editor {

// Before a bundle is set the resources are empty. Otherwise the string lookup captures its own
// copy of the bundle rather than referring to app.bundle, which EndEditor resets.
ui::FrameResources EditorApp::Resources() const {
  if (!bundle)
    return {};
  const res::Bundle b = *bundle;
  return {b.Files(), [b](uint32_t id) { return b.String(id); }};
}

EditorApp& TheEditor() {
  // The app is allocated once on first use and is not deleted, so every later call, including
  // calls from the modal hook and from PostNcDestroy, reaches the same object.
  static EditorApp* app = new EditorApp;
  return *app;
}

// The templates are built in kTemplateIds order: track list, event list, staff, piano roll, info.
// Index 0 is therefore the track list, and indexes 0 to 4 match the OpenView calls in
// CEditorFrame::OnCommand.
bool StartEditor(const res::Bundle& bundle, std::string* error) {
  EditorApp& app = TheEditor();
  app.bundle = bundle;
  app.templates.clear();
  app.manager = ui::DocManager();
  const ui::FrameResources resources = app.Resources();
  for (uint32_t id : kTemplateIds) {
    // The view factory matches four ids. Any other id gets the info view, which only kInfoTemplate
    // reaches.
    auto t = std::make_unique<ui::DocTemplate>(
        id, resources,
        ui::DocTemplate::Factories{[] { return std::make_unique<CTambloDoc>(); },
                                   [] { return std::make_unique<CChildFrame>(); },
                                   [id]() -> std::unique_ptr<ui::View> {
                                     if (id == kTrackTemplate)
                                       return std::make_unique<CTrackView>();
                                     if (id == kEventTemplate)
                                       return std::make_unique<CEListView>();
                                     if (id == kPianoRollTemplate)
                                       return std::make_unique<CPRollView>();
                                     if (id == kStaffTemplate)
                                       return std::make_unique<CStaffView>();
                                     return std::make_unique<CInfoView>();
                                   }});
    ui::ResourceError failure;
    // A template that fails to load drops those already loaded, so templates stays empty;
    // OpenEditor takes an empty list to mean the editor was never started.
    if (!t->Load(&failure)) {
      if (error)
        *error = "editor template " + std::to_string(id) + ": " + failure.reason;
      app.templates.clear();
      return false;
    }
    app.templates.push_back(std::move(t));
  }
  // Only the track list is registered: the new-document command opens it
  // without asking.
  app.manager.AddDocTemplate(app.templates[0].get());

  // The editor's cursors and pop-up menu.
  app.cursors.clear();
  for (uint32_t id : kCursorIds) {
    ui::ResourceError failure;
    auto image = ui::LoadCursorResource(resources.files, id, &failure);
    // A cursor image may load but still fail to be created; failure then carries no reason, which
    // is why the message falls back to "cannot be made".
    ui::CursorHandle cursor = image ? ui::CreateCursor(*image) : nullptr;
    if (!cursor) {
      if (error)
        *error = "editor cursor " + std::to_string(id) + ": " +
                 (failure.reason.empty() ? "cannot be made" : failure.reason);
      app.templates.clear();
      app.cursors.clear();
      return false;
    }
    app.cursors[id] = std::move(cursor);
  }
  ui::ResourceError failure;
  app.popupMenu = ui::LoadMenuResource(resources.files, kPopupMenu, &failure);
  // The menu is loaded after every cursor, so its failure clears both the templates and the
  // cursors made before it.
  if (!app.popupMenu) {
    if (error)
      *error = "editor menu 316: " + failure.reason;
    app.templates.clear();
    app.cursors.clear();
    return false;
  }
  if (!RegisterIF2GridClass() || !RegisterLedClasses() || !RegisterPianoRollClass() ||
      !RegisterStaffClass() || !RegisterSongLedClass() || !RegisterLyricEditClass()) {
    if (error)
      *error = "the editor's window classes cannot be registered";
    app.templates.clear();
    app.cursors.clear();
    app.popupMenu.reset();
    return false;
  }
  return true;
}

// The frame is destroyed before the templates, manager and bundle it was built from are dropped.
// The modal counters are reset so that a later OpenEditor starts with no close pending.
void EndEditor() {
  EditorApp& app = TheEditor();
  if (app.frame && win::IsWindow(app.frame->GetHwnd()))
    win::DestroyWindow(app.frame->GetHwnd());
  if (app.modalHook)
    ui::RemoveModalHook(app.modalHook);
  app.modalHook = 0;
  app.modalDepth = 0;
  app.closePending = false;
  app.templates.clear();
  app.cursors.clear();
  app.popupMenu.reset();
  app.manager = ui::DocManager();
  app.bundle.reset();
  // Its code goes with the library.
  UnregisterIF2GridClass();
  UnregisterLedClasses();
  UnregisterPianoRollClass();
  UnregisterLyricEditClass();
  UnregisterStaffClass();
  UnregisterSongLedClass();
}

// Returns 1 in every case. An open frame, or an editor whose templates are empty, makes the call
// do nothing.
int32_t OpenEditor() {
  EditorApp& app = TheEditor();
  if (app.frame && win::IsWindow(app.frame->GetHwnd()))
    return 1;
  if (app.templates.empty())
    return 1;
  auto* frame = new CEditorFrame;
  ui::ResourceError error;
  if (!frame->LoadFrame(app.Resources(), kFrameResource, kFrameStyle, 0, &error)) {
    std::fprintf(stderr, "song editor: %s\n", error.reason.c_str());
    // No window exists after a failed LoadFrame, so the object is deleted directly; after a failed
    // CreateParts the window exists and is destroyed instead.
    delete frame;
    return 1;
  }
  if (!frame->CreateParts()) {
    std::fprintf(stderr, "song editor: its tool bar cannot be made\n");
    win::DestroyWindow(frame->GetHwnd());
    return 1;
  }
  // app.frame is set only after every part is made, so FrameFor and Repaint never see a half-built
  // frame.
  app.frame = frame;
  app.closePending = false;
  // The hook is added once and kept until EndEditor. It counts nested modals; when the outermost
  // one ends with a close pending, kDestroyLater is posted rather than destroying at once.
  // Example: a message box over a file dialog moves depth 1, 2, 1, 0, and the post happens only at
  // 0.
  if (!app.modalHook)
    app.modalHook = ui::AddModalHook([](bool entering) {
      EditorApp& editor = TheEditor();
      editor.modalDepth += entering ? 1 : -1;
      if (!entering && editor.modalDepth == 0 && editor.closePending && editor.frame)
        win::PostMessage(editor.frame->GetHwnd(), kDestroyLater);
    });
  frame->SetDocManager(&app.manager);
  ui::ShowWindow(frame->GetHwnd(), ui::SW_SHOW);
  // Only the track template is registered with the manager, so the first document opens in a track
  // list.
  app.manager.OnFileNew(*frame);
  return 1;
}

int32_t CloseEditor() {
  EditorApp& app = TheEditor();
  if (!app.frame || !win::IsWindow(app.frame->GetHwnd()))
    return 1;
  // Destroying the frame while a modal loop is still running would remove it from under the
  // handler that started the loop. The close is marked pending instead; handlers such as
  // ImportTrack check closePending when the modal returns.
  if (app.modalDepth > 0) {
    // A dialog or box of the editor is up: it ends as cancelled, and the
    // frame goes after the handler that showed it has returned.
    app.closePending = true;
    ui::CancelModalsOwnedBy(app.frame->GetHwnd());
    return 1;
  }
  win::DestroyWindow(app.frame->GetHwnd());
  return 1;
}

namespace {

// The frame of a message for the frame or a window inside it.
CEditorFrame* FrameFor(const void* msg) {
  // Returns null when there is no editor, no message, or the frame's window is gone. Otherwise the
  // frame is returned only for messages aimed at the frame or a window inside it.
  CEditorFrame* frame = TheEditor().frame;
  if (!frame || !msg || !win::IsWindow(frame->GetHwnd()))
    return nullptr;
  const auto* m = static_cast<const win::Msg*>(msg);
  return ui::IsWithin(m->hwnd, frame->GetHwnd()) ? frame : nullptr;
}

} // namespace

} // namespace editor

extern "C" {

int32_t tamblo_OpenEditor(void) {
  return editor::OpenEditor();
}

int32_t tamblo_CloseEditor(void) {
  return editor::CloseEditor();
}

// Unlike the open and close exports, this always returns 0.
int32_t Tamblo_RepaintEditor(void) {
  if (editor::CEditorFrame* frame = editor::TheEditor().frame)
    frame->Repaint();
  return 0;
}

// The first argument is ignored; both filter exports return 1 only when the editor's frame handled
// the message.
int32_t tamblo_ProcessMessageFilter(int32_t, void* msg) {
  editor::CEditorFrame* frame = editor::FrameFor(msg);
  return frame && frame->PreTranslateMessage(*static_cast<const win::Msg*>(msg)) ? 1 : 0;
}

int32_t Tamblo_PreTranslateMessage(void* msg) {
  editor::CEditorFrame* frame = editor::FrameFor(msg);
  return frame && frame->PreTranslateMessage(*static_cast<const win::Msg*>(msg)) ? 1 : 0;
}

} // extern "C"

namespace {

// The player core starts the editor's templates with its own start.
const bool kHooked = [] {
  // The call runs during static initialization; the variable exists only to make it happen.
  core::SetEditorHooks({&editor::StartEditor, &editor::EndEditor});
  return true;
}();

} // namespace
