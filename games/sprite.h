// A sprite for the games: an 8-bit bitmap whose frames are stacked from the
// top, all of one height, drawn at a position with the colour of its
// top-left pixel left out.
#pragma once

#include "games/dib.h"

namespace games {

class CSprite : public CDIB {
public:
  // The blank bitmap of CDIB as one frame.
  CSprite() { TakeKey(); }
  // Each reads or maps the bitmap as CDIB does, then takes the key colour.
  int Load(const std::string& path) override;
  int ReadFromFile(std::FILE* file) override;
  int MatchToPalette(const gdi::Palette* palette) override;
  // The current frame's rectangle at the sprite's position.
  void GetRect(gdi::Rect* rect) const override;

  virtual int32_t GetX() const { return x_; }
  virtual int32_t GetY() const { return y_; }
  virtual int32_t GetZ() const { return z_; }
  // Draws the current frame into destination, within clip when given (and
  // always within the destination). 0 when nothing lies inside.
  virtual int Render(CDIB& destination, const gdi::Rect* clip) const;
  // 1 when (px, py) lies on the current frame, low edges included, on a
  // pixel that is not the key colour.
  virtual int HitTest(int32_t px, int32_t py) const;
  virtual void SetPosition(int32_t x, int32_t y);
  // n frames of height / n rows each (at least 1), frame 0 current; 0 when
  // n is below 1 or the frames would be empty.
  virtual int SetFrameCount(int n);
  // 0 when i is out of range or already current.
  virtual int SetFrame(int i);
  virtual int32_t GetFrameHeight() const { return frameHeight_; }
  virtual int GetFrameCount() const { return frameCount_; }
  virtual int GetFrame() const { return frame_; }

  int Key() const { return key_; }

private:
  void TakeKey();

  int32_t x_ = 28;
  int32_t y_ = 13;
  int32_t z_ = 50;
  int key_ = 0;
  int frameCount_ = 1;
  int frame_ = 0;
  int32_t frameHeight_ = 0;
};

} // namespace games
