// The pictures a display started with VEXO_DUMP_DIR leaves of its windows,
// one PNG file per window class and picture.
#pragma once

#include <QImage>

#include <filesystem>
#include <set>
#include <string>

namespace displaytest {

// The newest picture of a window class in folder, or a null image.
inline QImage PictureOf(const std::string& folder, const std::string& className) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(className + "-") && name.ends_with(".png"))
      return QImage(QString::fromStdString(entry.path().string()));
  }
  return {};
}

// How many colours a picture has on a grid of every fourth pixel: a moving
// pattern has many, an empty window one.
inline int Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      seen.insert(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

// Pixels of text: the backgrounds behind the lines are dark, the lyric
// colours light.
inline int LightPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 160 || qGreen(p) > 160)
        ++n;
    }
  return n;
}

} // namespace displaytest
