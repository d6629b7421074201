/*
 * Implements the notes views' fixture: OpenEditorOn points the player's link table at two
 * functions that return the fixture's static playFlag and playMs, so a test drives the editor's
 * idea of playback by setting those fields, and TearDown restores the saved table. The helpers
 * send to or measure against hwnd, so Open must set hwnd and child first.
 */
#include "editor/tests/support/notes_view_fixture.h"

#include "editor/tests/support/test_windows.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

namespace editortest {
namespace {

uint8_t PlayFlag() {
  return NotesViewFixture::playFlag;
}

int32_t CurrentMs() {
  return NotesViewFixture::playMs;
}

} // namespace

void NotesViewFixture::OpenEditorOn(const std::vector<core::testing::NoteAt>& melody) {
  auto& link = core::TheApp().linkTable;
  // The player's own table is kept so TearDown can put it back after the editor closes.
  saved = link;
  link.GetcMidiPlayFlag = &PlayFlag;
  link.GetCurTime = &CurrentMs;
  playFlag = 0;
  playMs = 0;
  // A new song keeps the resolution of the one before it.
  Song().ticksPerQuarter = 120;
  core::testing::MakeEditSong(Song(), melody);
  ASSERT_EQ(editor::OpenEditor(), 1);
  frame = editor::TheEditor().frame;
}

void NotesViewFixture::TearDown() {
  editor::CloseEditor();
  Pump();
  core::TheApp().linkTable = saved;
  Song().FreeAll();
}

void NotesViewFixture::Key(uint32_t vk) {
  win::SendMessage(hwnd, win::WM_KEYDOWN, vk, 0);
}

void NotesViewFixture::Scroll(uint32_t message, uint32_t code) {
  win::SendMessage(hwnd, message, code, 0);
}

gdi::Rect NotesViewFixture::PlaceOf(win::Hwnd h) const {
  return PlaceIn(hwnd, h);
}

win::Hwnd NotesViewFixture::ChildWithId(uint32_t id) const {
  return editortest::ChildWithId(hwnd, id);
}

void NotesViewFixture::Resize(int32_t width, int32_t height) {
  // The frame stays larger than the child so the child fits in it; e.g. Resize(600, 400) gives a
  // 640x460 child in a 700x550 frame.
  ui::MoveWindow(frame->GetHwnd(), 0, 0, width + 100, height + 150);
  ui::MoveWindow(child->GetHwnd(), 0, 0, width + 40, height + 60);
  Pump();
}

} // namespace editortest
