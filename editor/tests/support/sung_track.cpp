/*
 * Chooses the track of a loaded song to picture, judging each candidate by its count of sounding
 * note-ons.
 */
#include "editor/tests/support/sung_track.h"

#include "platform/sys/ascii.h"

#include <algorithm>

namespace editortest {

int SungTrack(const core::CSongData& song) {
  auto notes = [&](int track) {
    const auto& e = song.tracks[track].events;
    return std::count_if(e.begin(), e.end(),
                         [](const core::SongEvent& x) { return x.IsSoundingNoteOn(); });
  };
  // HasTrack guards the index before notes reads that track's events.
  if (song.HasTrack(song.melodyTrack) && notes(song.melodyTrack) > 0)
    return song.melodyTrack;
  for (int t = 0; t < song.TrackCount(); ++t)
    if (sys::AsciiLowered(song.tracks[t].summary.name).find("melody") != std::string::npos &&
        notes(t) > 0)
      return t;
  // Starting at track 0 and replacing only on a strictly larger count keeps the earlier track on a
  // tie; a song without notes gives 0.
  int most = 0;
  for (int t = 1; t < song.TrackCount(); ++t)
    if (notes(t) > notes(most))
      most = t;
  return most;
}

} // namespace editortest
