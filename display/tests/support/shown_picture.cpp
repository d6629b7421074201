/*
 * Test helpers for pictures. NextShownPicture deletes any old file at the path, then polls it
 * every 20 ms until a loadable image appears or the deadline passes. SkyPicture draws a fixed
 * synthetic scene. SaveArtefact writes an image into the tests' artefacts folder.
 */
#include "display/tests/support/shown_picture.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace displaytest {

QImage NextShownPicture(const std::string& path, int timeoutMs) {
  std::error_code ec;
  // Removing first means any picture found later was written after this call; a missing file is no
  // error, since ec absorbs it.
  std::filesystem::remove(path, ec);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The file is renamed into place whole.
  while (std::chrono::steady_clock::now() < until) {
    if (std::filesystem::exists(path, ec)) {
      QImage image(QString::fromStdString(path));
      // A file that exists but does not load yet gives a null image, so polling goes on instead of
      // returning it.
      if (!image.isNull())
        return image;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

QImage SkyPicture() {
  QImage still(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      // Hill line: y 200 at x 0, swinging 30 pixels either way, with one period every 2π × 40 ≈
      // 251 pixels.
      const int hill = 200 + static_cast<int>(30 * std::sin(x / 40.0));
      const int dx = x - 300, dy = y - 80;
      QRgb c = qRgb(40 + y / 3, 90 + y / 4, 200 - y / 3);
      // The sun disc has radius 40 around (300, 80); the hill test comes after it, so hills paint
      // over any sun below the hill line.
      if (dx * dx + dy * dy < 40 * 40)
        c = qRgb(250, 200, 60);
      if (y > hill)
        c = qRgb(30, 110 + (y - hill) / 2, 50);
      still.setPixel(x, y, c);
    }
  return still;
}

std::string SaveArtefact(const QImage& picture, const std::string& name) {
  const std::string folder = std::string(VEXO_TESTS_DIR) + "/artefacts";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path = folder + "/" + name;
  // Returns empty both for a null picture and for a failed save; a create_directories error only
  // shows up here, as a failed save.
  return !picture.isNull() && picture.save(QString::fromStdString(path)) ? path : std::string();
}

} // namespace displaytest
