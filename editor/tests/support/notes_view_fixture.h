// The notes views' tests (piano roll and staff): the editor opened on a
// song of 120 ticks a quarter, the player's play flag and time taken from
// the test, and the view's window with its children found, placed, and sent
// keys and scroll messages. Owner's thread only.
#pragma once

#include "core/player/tambloapp.h"
#include "core/songdata.h"
#include "core/tests/support/song_edit_support.h"
#include "editor/editor.h"
#include "platform/gdi/types.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace editortest {

class NotesViewFixture : public testing::Test {
public:
  // What the editor reads as the player's play flag and time.
  static inline uint8_t playFlag = 0;
  static inline int32_t playMs = 0;

protected:
  // Takes the player's flag and time from here (both 0) and opens the
  // editor on a new song of 120 ticks a quarter with melody on track 1.
  void OpenEditorOn(const std::vector<core::testing::NoteAt>& melody);
  // Closes the editor, gives the player back and frees the song.
  void TearDown() override;

  static core::CSongData& Song() { return core::TheSong(); }
  void Key(uint32_t vk);
  void Scroll(uint32_t message, uint32_t code);
  gdi::Rect PlaceOf(win::Hwnd h) const;
  win::Hwnd ChildWithId(uint32_t id) const;
  // The frame and the view's child frame sized for a view of about
  // width x height.
  void Resize(int32_t width, int32_t height);

  wendra::MplayTable saved;
  editor::CEditorFrame* frame = nullptr;
  ui::MdiChildWnd* child = nullptr;
  // The view's window.
  win::Hwnd hwnd = 0;
};

} // namespace editortest
