#include "images/output_render.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_folder.hpp"
#include "test_pictures.hpp"

using snipwell::OutputRequest;
using snipwell::renderOutput;

namespace {

// The decoded output with a way to read its pixels.
struct Output {
  int width = 0;
  int height = 0;
  VipsImage* image = nullptr;
  std::vector<std::uint8_t> bytes;  // the image reads from these as it decodes
  explicit Output(std::vector<std::uint8_t> jpeg) : bytes(std::move(jpeg)) {
    image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
    if (image == nullptr) throw std::runtime_error(vips_error_buffer());
    width = image->Xsize;
    height = image->Ysize;
  }
  ~Output() { g_object_unref(image); }
  Colour at(int x, int y) const {
    double* values = nullptr;
    int count = 0;
    if (vips_getpoint(image, &values, &count, x, y, nullptr) != 0) throw std::runtime_error(vips_error_buffer());
    Colour colour{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2])};
    g_free(values);
    return colour;
  }
};

struct Orientation {
  int tag;
  int uprightWidth, uprightHeight;
  int redX, redY;  // where the stored top-left corner shows once upright, in a 40 × 40 output
};

class OutputOrientation : public ::testing::TestWithParam<Orientation> {};

// The stored picture is 400 × 300 with a red top-left corner; the tag says how to show it.
TEST_P(OutputOrientation, ShowsThePhotoUprightAsTheTagSays) {
  const Orientation o = GetParam();
  TestFolder folder;
  writePicture(
      folder / "turned.jpg", 400, 300, [](int x, int y) { return x < 100 && y < 100 ? kRed : kGrey; }, o.tag);
  Output out(
      renderOutput({folder / "turned.jpg", {0, 0, double(o.uprightWidth), double(o.uprightHeight)}, 40, 40, 92}));
  ASSERT_EQ(out.width, 40);
  ASSERT_EQ(out.height, 40);
  EXPECT_TRUE(near(out.at(o.redX, o.redY), kRed)) << "tag " << o.tag;
  EXPECT_TRUE(near(out.at(39 - o.redX, 39 - o.redY), kGrey)) << "tag " << o.tag;
}

INSTANTIATE_TEST_SUITE_P(Tags, OutputOrientation,
                         ::testing::Values(Orientation{1, 400, 300, 3, 3}, Orientation{3, 400, 300, 36, 36},
                                           Orientation{6, 300, 400, 36, 3}, Orientation{8, 300, 400, 3, 36}));

TEST(Output, CropsExactlyAndIsWhiteOutsideThePhotoAndWhereItIsTransparent) {
  TestFolder folder;
  // Left half red, right half grey; the bottom quarter is transparent.
  writePicture(
      folder / "a.png", 800, 800, [](int x, int) { return x < 400 ? kRed : kGrey; }, 1,
      [](int, int y) { return y < 600 ? 255 : 0; });
  // From 200 left of the photo to its middle: a white third, a red third and a grey third.
  Output out(renderOutput({folder / "a.png", {-200, 0, 900, 800}, 90, 80, 92}));
  ASSERT_EQ(out.width, 90);
  ASSERT_EQ(out.height, 80);
  EXPECT_TRUE(near(out.at(10, 20), kWhite));
  EXPECT_TRUE(near(out.at(40, 20), kRed));
  EXPECT_TRUE(near(out.at(75, 20), kGrey));
  EXPECT_TRUE(near(out.at(40, 75), kWhite)) << "transparent parts come out white";
}

TEST(Output, DecodesALargeJpegSmallerWithTheSameResult) {
  TestFolder folder;
  // Diagonal bands wide enough to survive the scale; the JPEG is decoded at a quarter, the PNG whole.
  const auto bands = [](int x, int y) { return ((x + y) / 160) % 2 == 0 ? kRed : kGrey; };
  writePicture(folder / "large.jpg", 2400, 3200, bands);
  writePicture(folder / "large.png", 2400, 3200, bands);
  const OutputRequest fromJpeg{folder / "large.jpg", {0, 0, 2400, 3200}, 600, 800, 92};
  OutputRequest fromPng = fromJpeg;
  fromPng.photo = folder / "large.png";
  Output shrunk(renderOutput(fromJpeg));
  Output whole(renderOutput(fromPng));
  double difference = 0;
  for (int y = 20; y < 800; y += 37) {
    for (int x = 20; x < 600; x += 31) {
      const Colour a = shrunk.at(x, y), b = whole.at(x, y);
      for (int c = 0; c < 3; ++c) difference += std::abs(a[c] - b[c]);
    }
  }
  EXPECT_LT(difference / (22 * 19 * 3), 6.0);
}

TEST(Output, RefusesARequestOutOfRangeAndFailsOnAFileThatIsNoPicture) {
  TestFolder folder;
  writePicture(folder / "a.png", 40, 40, [](int, int) { return kGrey; });
  for (const OutputRequest& bad : {OutputRequest{folder / "a.png", {0, 0, 40, 40}, 0, 800, 92},
                                   OutputRequest{folder / "a.png", {0, 0, 40, 40}, 600, 10001, 92},
                                   OutputRequest{folder / "a.png", {0, 0, 40, 40}, 600, 800, 0},
                                   OutputRequest{folder / "a.png", {0, 0, 0, 40}, 600, 800, 92}}) {
    EXPECT_THROW(renderOutput(bad), std::invalid_argument);
  }
  writeText(folder / "text.jpg", "not a picture");
  EXPECT_THROW(renderOutput({folder / "text.jpg", {0, 0, 40, 40}, 60, 80, 92}), std::runtime_error);
}

// The mean difference of two outputs of the same size over every channel of every pixel.
double meanDifference(const Output& a, const Output& b) {
  double sum = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const Colour p = a.at(x, y), q = b.at(x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
    }
  }
  return sum / (3.0 * a.width * a.height);
}

// Smooth shading that shows a crop half a pixel off or a turn the wrong way.
Colour shading(int x, int y) {
  return {static_cast<int>(127 + 100 * std::sin(x / 23.0)), static_cast<int>(127 + 100 * std::cos(y / 17.0)),
          static_cast<int>(127 + 100 * std::sin((x + y) / 29.0))};
}

TEST(TurnedOutput, AHairOfTurnGivesTheUprightRender) {
  TestFolder folder;
  writePicture(folder / "shaded.png", 500, 400, shading);
  const OutputRequest upright{folder / "shaded.png", {100, 60, 240, 300}, 40, 50, 95};
  OutputRequest turned = upright;
  turned.crop.angle = 1e-6;
  Output a(renderOutput(upright)), b(renderOutput(turned));
  ASSERT_EQ(b.width, 40);
  ASSERT_EQ(b.height, 50);
  // Bicubic against Lanczos on the same grid: about one level of difference, where pixel centres
  // taken half a decoded pixel off make two.
  EXPECT_LT(meanDifference(a, b), 1.5);
}

struct Turn {
  double angle;
  bool upright;  // whether the output shows the quarter upright
};

class TurnedOutputQuarter : public ::testing::TestWithParam<Turn> {};

// The photo is red in the top-left quarter of a square turned 12 degrees clockwise about the
// photo's centre, grey elsewhere; the crop is that square.
TEST_P(TurnedOutputQuarter, ShowsTheTurnedSquareUpright) {
  const Turn turn = GetParam();
  TestFolder folder;
  const double t = 12 * std::numbers::pi / 180;
  writePicture(folder / "turned.png", 600, 600, [t](int x, int y) {
    const double dx = x + 0.5 - 300, dy = y + 0.5 - 300;
    // Along the square's own axes: turned back by the angle.
    const double along = dx * std::cos(t) + dy * std::sin(t);
    const double down = -dx * std::sin(t) + dy * std::cos(t);
    return along < 0 && down < 0 && along > -150 && down > -150 ? kRed : kGrey;
  });
  OutputRequest request{folder / "turned.png", {150, 150, 300, 300}, 60, 60, 95};
  request.crop.angle = turn.angle;
  Output out(renderOutput(request));
  // Corners of the output, a few pixels in: only the top-left is red when the turn is right.
  int matches = 0;
  for (const auto& [x, y, colour] : {std::tuple{5, 5, kRed}, std::tuple{25, 5, kRed}, std::tuple{5, 25, kRed},
                                     std::tuple{54, 5, kGrey}, std::tuple{5, 54, kGrey}, std::tuple{54, 54, kGrey}}) {
    matches += near(out.at(x, y), colour, 30) ? 1 : 0;
  }
  EXPECT_EQ(matches == 6, turn.upright) << "angle " << turn.angle;
}

INSTANTIATE_TEST_SUITE_P(Angles, TurnedOutputQuarter,
                         ::testing::Values(Turn{12, true}, Turn{-12, false}, Turn{0, false}));

TEST(TurnedOutput, RepeatsThePhotosEdgeInsteadOfWhiteAndRefusesATurnOutOfRange) {
  TestFolder folder;
  writePicture(folder / "red.png", 300, 300, [](int, int) { return kRed; });
  OutputRequest request{folder / "red.png", {20, 20, 260, 260}, 50, 50, 95};
  request.crop.angle = 10;  // the corners reach past the photo
  Output out(renderOutput(request));
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{49, 0}, std::pair{0, 49}, std::pair{49, 49}}) {
    EXPECT_TRUE(near(out.at(x, y), kRed)) << x << ", " << y;
  }
  for (const double angle : {45.5, -46.0, std::nan("")}) {
    request.crop.angle = angle;
    EXPECT_THROW(renderOutput(request), std::invalid_argument) << angle;
  }
}

}  // namespace

// The JFIF header right after the start of the image: units (1 = dots per inch), X and Y density.
struct Density {
  int units, x, y;
  bool operator==(const Density&) const = default;
};
Density jfifDensity(const std::vector<std::uint8_t>& jpeg) {
  EXPECT_GE(jpeg.size(), 18u);
  EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
  return {jpeg[13], jpeg[14] << 8 | jpeg[15], jpeg[16] << 8 | jpeg[17]};
}

TEST(OutputEncoding, RecordsThePrintResolutionInTheJfifHeaderAndChangesNothingElse) {
  TestFolder folder;
  writePicture(folder / "photo.png", 300, 400, [](int x, int y) { return x < y ? kRed : kGrey; });
  OutputRequest plain{folder / "photo.png", {10, 20, 150, 200}, 60, 80, 92};
  OutputRequest printed = plain;
  printed.dpi = 600;
  const std::vector<std::uint8_t> without = renderOutput(plain);
  const std::vector<std::uint8_t> with = renderOutput(printed);
  EXPECT_EQ(jfifDensity(with), (Density{1, 600, 600}));
  // The output without a resolution, with only the JFIF header put after its start of image.
  std::vector<std::uint8_t> expected = without;
  const std::vector<std::uint8_t> header = {0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
                                            0x01, 0x02, 0x58, 0x02, 0x58, 0x00, 0x00};
  expected.insert(expected.begin() + 2, header.begin(), header.end());
  EXPECT_EQ(with, expected);
  printed.dpi = 0;
  EXPECT_THROW(renderOutput(printed), std::invalid_argument);
}
