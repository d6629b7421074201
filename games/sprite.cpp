/*
 * Implements CSprite over CDIB by splitting the bitmap into frameCount_ equal horizontal bands,
 * with the key colour taken as the index of the top-left pixel. Each CDIB load or palette mapping
 * is followed by TakeKey, which rereads the key and fits the frame count and current frame to the
 * new height. Render and HitTest both reach the current frame at row offset frame_ * frameHeight_
 * within the bitmap.
 */
#include "games/sprite.h"

#include <algorithm>

namespace games {

// Without a pixel at (0, 0) the old key stays. A frame count the height can't hold falls back to
// 1. For example, height 104 with 4 frames gives 26 rows each, but height 3 with 4 frames gives
// one frame of 3 rows.
void CSprite::TakeKey() {
  if (const uint8_t* p = GetPixelAddress(0, 0))
    key_ = *p;
  if (frameCount_ < 1 || GetHeight() / frameCount_ < 1)
    frameCount_ = 1;
  frameHeight_ = GetHeight() / frameCount_;
  if (frame_ >= frameCount_)
    frame_ = 0;
}

int CSprite::Load(const std::string& path) {
  const int r = CDIB::Load(path);
  TakeKey();
  return r;
}

int CSprite::ReadFromFile(std::FILE* file) {
  const int r = CDIB::ReadFromFile(file);
  TakeKey();
  return r;
}

int CSprite::MatchToPalette(const gdi::Palette* palette) {
  const int r = CDIB::MatchToPalette(palette);
  TakeKey();
  return r;
}

void CSprite::GetRect(gdi::Rect* rect) const {
  *rect = {x_, y_, x_ + GetWidth(), y_ + frameHeight_};
}

// The sprite rectangle is cut first to the destination and then to clip. The source offsets are
// the cut rectangle's distance from the sprite's corner inside the current frame: a sprite at x -5
// gets r.left 0 and source column 5.
int CSprite::Render(CDIB& destination, const gdi::Rect* clip) const {
  gdi::Rect r;
  GetRect(&r);
  gdi::Rect limit{0, 0, destination.GetWidth(), destination.GetHeight()};
  if (clip)
    limit = {std::max(limit.left, clip->left), std::max(limit.top, clip->top),
             std::min(limit.right, clip->right), std::min(limit.bottom, clip->bottom)};
  r = {std::max(r.left, limit.left), std::max(r.top, limit.top), std::min(r.right, limit.right),
       std::min(r.bottom, limit.bottom)};
  if (r.left >= r.right || r.top >= r.bottom)
    return 0;
  BlitRect(destination, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left - x_,
           frame_ * frameHeight_ + r.top - y_, key_);
  return 1;
}

int CSprite::HitTest(int32_t px, int32_t py) const {
  // The right and bottom edges are excluded, so the last inside pixel is at x_ + width - 1.
  if (px < x_ || px >= x_ + GetWidth() || py < y_ || py >= y_ + frameHeight_)
    return 0;
  const uint8_t* p = GetPixelAddress(px - x_, frame_ * frameHeight_ + py - y_);
  return p && *p != key_ ? 1 : 0;
}

void CSprite::SetPosition(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
}

int CSprite::SetFrameCount(int n) {
  if (n < 1 || GetHeight() / n < 1)
    return 0;
  frameCount_ = n;
  frameHeight_ = GetHeight() / n;
  frame_ = 0;
  return 1;
}

int CSprite::SetFrame(int i) {
  if (i < 0 || i >= frameCount_ || i == frame_)
    return 0;
  frame_ = i;
  return 1;
}

} // namespace games
