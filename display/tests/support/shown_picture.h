// Pictures of the display in the tests: the one Kivo32 keeps of its frame
// with the views as they show (VEXO_SHOWN_PICTURE), a picture of the
// project's own, and the folder of artefacts the tests keep pictures in.
#pragma once

#include <QImage>

#include <string>

namespace displaytest {

inline constexpr const char* kShownPictureVariable = "VEXO_SHOWN_PICTURE";

// The next picture Kivo32 writes to path (VEXO_SHOWN_PICTURE): one taken
// after this call, or a null image after timeoutMs.
QImage NextShownPicture(const std::string& path, int timeoutMs = 5000);

// A picture of the project's own, 400 x 300: a sky, a sun and hills.
QImage SkyPicture();

// Keeps the picture as name in the tests' artefacts folder; its path, or
// empty when it cannot be written.
std::string SaveArtefact(const QImage& picture, const std::string& name);

} // namespace displaytest
