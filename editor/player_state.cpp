/*
 * Answers the views' player questions through the app's link table and the exported transport
 * calls, then tells the host's notification window through a posted WM_USER message.
 */
#include "editor/player_state.h"

#include "core/player/notifywnd.h"
#include "core/player/tambloapp.h"
#include "core/player/transport_exports.h"
#include "editor/editor.h"
#include "platform/win/dispatch.h"

namespace editor {

bool Playing() {
  const auto& link = core::TheApp().linkTable;
  // A link table without this function counts as not playing.
  return link.GetcMidiPlayFlag && link.GetcMidiPlayFlag() == 1;
}

void PostPositionChanged() {
  if (const win::Hwnd host = core::HostNotifyWindow())
    win::PostMessage(host, win::WM_USER, kPositionChangedNotify, 0);
}

void PlayOrStop() {
  if (Playing())
    tamblo_Stop();
  else
    tamblo_Play();
  PostPositionChanged();
}

} // namespace editor
