// The picture controls of a live source: which V4L2 control each picture
// value is, values brought onto a control's range and steps, and a clean
// refusal where no video device is.
#include "platform/media/picture_controls.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <climits>
#include <fstream>

using namespace media;

namespace {

TEST(PictureControlsTest, EachPictureValueIsItsV4l2Control) {
  struct Row {
    const char* name;
    uint32_t id;
  } rows[] = {
      {"brightness", V4L2_CID_BRIGHTNESS}, {"contrast", V4L2_CID_CONTRAST},
      {"saturation", V4L2_CID_SATURATION}, {"hue", V4L2_CID_HUE},
      {"Brightness", V4L2_CID_BRIGHTNESS}, {"HUE", V4L2_CID_HUE},
      {"video key correct", 0},            {"gamma", 0},
      {"", 0},                             {"brightness ", 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(V4l2ControlId(r.name), r.id) << '"' << r.name << '"';
}

TEST(PictureControlsTest, AValueComesOntoTheControlsRangeAndSteps) {
  struct Row {
    int64_t value;
    ControlRange range;
    int32_t want;
  } rows[] = {
      {128, {0, 255, 1}, 128},     {300, {0, 255, 1}, 255},     {-5, {0, 255, 1}, 0},
      {128, {-64, 64, 1}, 64},     {-100, {-64, 64, 1}, -64},   {0, {-180, 180, 1}, 0},
      {13, {0, 100, 5}, 15},       {12, {0, 100, 5}, 10},       {99, {0, 98, 4}, 96},
      {7, {1, 10, 3}, 7},          {8, {1, 10, 3}, 7},          {9, {1, 10, 3}, 10},
      {INT64_MAX, {0, INT32_MAX, 1}, INT32_MAX},                {5, {10, 3, 1}, 10},
      {42, {0, 255, 0}, 42}, // a step of 0 counts as 1
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.value << " in " << r.range.min << ".." << r.range.max
                                      << " step " << r.range.step);
    EXPECT_EQ(FitToControl(r.value, r.range), r.want);
  }
}

TEST(PictureControlsTest, NoVideoDeviceIsRefusedWithItsReason) {
  const std::string plain = ::testing::TempDir() + "not-a-device";
  std::ofstream(plain) << "x";
  struct Row {
    std::string path;
    const char* reason;
  } rows[] = {
      {"/dev/vexo-no-such-video", "No such file"},
      {"/dev/null", "not a video device"},
      {plain, "not a video device"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    std::string error;
    EXPECT_EQ(OpenV4l2Controls(r.path, &error), nullptr);
    EXPECT_NE(error.find(r.path), std::string::npos) << error;
    EXPECT_NE(error.find(r.reason), std::string::npos) << error;
  }
  // Through the overlay device's default: none for a capture device that
  // is not there, none for a graph or a file.
  EXPECT_EQ(OpenPictureControls(true, "/dev/vexo-no-such-video"), nullptr);
  EXPECT_EQ(OpenPictureControls(false, "testsrc2"), nullptr);
}

} // namespace
