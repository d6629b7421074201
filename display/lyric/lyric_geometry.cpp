#include "display/lyric/lyric_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace display {

namespace {

// A product of factors as a whole number of pixels, truncated, and held to
// [0, limit] so that no factor read from a file makes an absurd view.
int32_t TruncatedPixels(double v, int32_t limit) {
  if (!(v > 0))
    return 0;
  if (v >= limit)
    return limit;
  return static_cast<int32_t>(v);
}

} // namespace

int16_t PadForHeight(int32_t height) {
  return height < 150 ? 1 : 2;
}

DockedPlacement PlaceDocked(int32_t frameRight, int32_t frameBottom, int32_t screenHeight,
                            float heightFactor, float gapFactor) {
  frameRight = std::max(frameRight, 0);
  frameBottom = std::max(frameBottom, 0);
  const int32_t s = std::max(screenHeight, 1);
  const float r = static_cast<float>(frameBottom) / static_cast<float>(s);
  const double base = r * 0.1425 + 0.0669;
  const double f1 = heightFactor;
  const double f2 = gapFactor;
  const int32_t height = TruncatedPixels(s * base * f1, frameBottom);
  const int32_t gap = TruncatedPixels(f2 * s * base, frameBottom - height);
  DockedPlacement p;
  p.view = gdi::MakeRect(2, frameBottom - height - gap, std::max(frameRight - 2, 0), height);
  p.pad = PadForHeight(height);
  return p;
}

int32_t LyricFontHeight(const gdi::Rect& r) {
  return static_cast<int32_t>(static_cast<int64_t>(r.bottom - r.top) * 5 / 12);
}

int32_t UsableWidth(const gdi::Rect& r) {
  return r.right - 2 * (r.right / 40);
}

SlotTops SlotTopsFor(int32_t height, int32_t fontHeight) {
  const int32_t u = (height - 2 * fontHeight) / 5;
  return SlotTops{2 * u - 2, fontHeight + 3 * u + 2};
}

namespace {

constexpr int32_t kLastStep = 21;

int32_t NextStep(int32_t k) {
  return k + (k < 5 ? 1 : k < 10 ? 2 : 3);
}

int32_t TrialWidth(int32_t usable, int32_t length, int32_t k) {
  int32_t w = std::max(usable, 0) / length;
  w += w / 3;
  w -= k;
  return std::max(w, 1);
}

} // namespace

LineFit FitLine(int32_t usable, int32_t lengthBytes, const LineMeasure& measure) {
  LineFit fit;
  fit.textWidth = measure(0);
  const int32_t length = std::max(lengthBytes, 1);
  int32_t k = 1;
  while (fit.textWidth > usable && k < kLastStep) {
    fit.charWidth = TrialWidth(usable, length, k);
    fit.textWidth = measure(fit.charWidth);
    ++fit.passes;
    k = NextStep(k);
  }
  return fit;
}

LineFit FitLineBisecting(int32_t usable, int32_t lengthBytes, const LineMeasure& measure,
                         int32_t ownCharWidth) {
  LineFit fit;
  fit.textWidth = measure(0);
  if (fit.textWidth <= usable)
    return fit;
  const int32_t length = std::max(lengthBytes, 1);
  std::vector<int32_t> widths; // never growing
  for (int32_t k = 1; k < kLastStep; k = NextStep(k))
    widths.push_back(TrialWidth(usable, length, k));
  std::vector<std::optional<int32_t>> measured(widths.size());
  // The first trial that fits lies in [low, high]; high = size: none does.
  size_t low = 0, high = widths.size();
  // Narrow lines repeat a trial width (never below 1): each is measured once.
  const auto measureAt = [&](size_t i) {
    for (size_t j = 0; j < widths.size() && !measured[i]; ++j)
      if (widths[j] == widths[i] && measured[j])
        measured[i] = measured[j];
    if (!measured[i])
      measured[i] = measure(widths[i]);
  };
  const auto probe = [&](size_t i) {
    measureAt(i);
    if (*measured[i] <= usable)
      high = i;
    else
      low = i + 1;
  };
  // A text's width goes nearly as its characters' width: from the face's own
  // width, and then from each trial measured, the width that would just fit
  // is estimated, and the first trial at or below it probed. A few such
  // probes mostly settle the fit in two or three; bisection finishes it.
  double fitting = ownCharWidth > 0 && fit.textWidth > 0
                       ? static_cast<double>(usable) * ownCharWidth / fit.textWidth
                       : 0;
  for (int guesses = 0; low < high; ++guesses) {
    size_t i = low + (high - low) / 2;
    if (fitting > 0 && guesses < 4) {
      i = low;
      while (i + 1 < high && widths[i] > fitting)
        ++i;
    }
    probe(i);
    if (*measured[i] > 0)
      fitting = static_cast<double>(widths[i]) * usable / *measured[i];
  }
  // None fitting leaves the narrowest trial, as the passes do.
  const size_t chosen = std::min(low, widths.size() - 1);
  measureAt(chosen);
  fit.charWidth = widths[chosen];
  fit.textWidth = *measured[chosen];
  fit.passes = static_cast<int>(chosen) + 1;
  return fit;
}

int32_t CentringMargin(const gdi::Rect& r, int32_t textWidth) {
  const int32_t margin = (UsableWidth(r) - textWidth) / 2 + (2 * (r.right / 40)) / 2;
  return std::max(margin, 0);
}

} // namespace display
