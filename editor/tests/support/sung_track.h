// The track of a song that carries its sung melody, for pictures of it.
#pragma once

#include "core/songdata.h"

namespace editortest {

// The song's melody mark when that track has notes; otherwise the first
// track named for the melody ("melody" in any case) with notes; otherwise
// the track with most notes.
int SungTrack(const core::CSongData& song);

} // namespace editortest
