/*
 * Writes pictures of known size and colour into a test folder, has previewPhoto fit them into a
 * box, and checks the sizes and a few sampled pixels. The samples are compared with near, since
 * JPEG encoding and scaling shift colours slightly. Files that give no preview must raise a
 * PictureError whose code tells the kinds of failure apart.
 */
#include "images/photo_preview.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "images/picture_file.hpp"
#include "test_folder.hpp"
#include "test_pictures.hpp"

using snipwell::PhotoPreview;
using snipwell::PictureError;
using snipwell::previewPhoto;

namespace {

// Rows follow one another without padding, four bytes to a pixel, so in a preview 200 wide the
// pixel (4, 4) starts at (4 × 200 + 4) × 4 = 3216. The coordinates are not checked here; callers
// must keep them inside the preview.
Colour pixelAt(const PhotoPreview& preview, int x, int y) {
  const std::uint8_t* p = &preview.rgba[(static_cast<size_t>(y) * preview.width + x) * 4];
  EXPECT_EQ(p[3], 255) << "previews are opaque";
  return {p[0], p[1], p[2]};
}

struct Orientation {
  int tag;
  int uprightWidth, uprightHeight;
  bool redRight, redBottom;  // where the stored top-left corner shows once upright
};

class PreviewOrientation : public ::testing::TestWithParam<Orientation> {};

// The stored picture is 400 × 300 with a red top-left corner; the tag says how to show it.
TEST_P(PreviewOrientation, IsUprightAndGivesThePhotosUprightSize) {
  const Orientation o = GetParam();
  TestFolder folder;
  writePicture(
      folder / "turned.jpg", 400, 300, [](int x, int y) { return x < 100 && y < 100 ? kRed : kGrey; }, o.tag);
  const PhotoPreview preview = previewPhoto(folder / "turned.jpg", 200, 200);
  EXPECT_EQ(preview.photoWidth, o.uprightWidth);
  EXPECT_EQ(preview.photoHeight, o.uprightHeight);
  // The longer side, 400, has to fit 200, so both sides are halved: 200 × 150, or 150 × 200 for
  // the tags that turn the picture on its side.
  EXPECT_EQ(preview.width, o.uprightWidth / 2);
  EXPECT_EQ(preview.height, o.uprightHeight / 2);
  // Stops the test on a wrong buffer size, because pixelAt below indexes the buffer without a
  // check.
  ASSERT_EQ(preview.rgba.size(), static_cast<size_t>(preview.width) * preview.height * 4);
  // The red patch of 100 × 100 is 50 × 50 in the preview, so a point five pixels in from the
  // corner is well clear of its blurred edge.
  const int x = o.redRight ? preview.width - 5 : 4;
  const int y = o.redBottom ? preview.height - 5 : 4;
  EXPECT_TRUE(near(pixelAt(preview, x, y), kRed)) << "tag " << o.tag;
  // The point mirrored through the centre must be grey; for x = 4 in a width of 200 that is 195.
  // This catches a patch shown in the wrong corner.
  EXPECT_TRUE(near(pixelAt(preview, preview.width - 1 - x, preview.height - 1 - y), kGrey)) << "tag " << o.tag;
}

INSTANTIATE_TEST_SUITE_P(Tags, PreviewOrientation,
                         ::testing::Values(Orientation{1, 400, 300, false, false}, Orientation{3, 400, 300, true, true},
                                           Orientation{6, 300, 400, true, false},
                                           Orientation{8, 300, 400, false, true}));

TEST(Preview, ShrinksALargeJpegAndLeavesASmallPictureItsSizeOverWhite) {
  TestFolder folder;
  const auto halves = [](int x, int) { return x < 1600 ? kRed : kGrey; };
  writePicture(folder / "large.jpg", 3200, 2400, halves);
  // The box's height limits this one: 3200 × 2400 into 2000 × 750.
  const PhotoPreview large = previewPhoto(folder / "large.jpg", 2000, 750);
  EXPECT_EQ(large.photoWidth, 3200);
  EXPECT_EQ(large.photoHeight, 2400);
  EXPECT_EQ(large.width, 1000);
  EXPECT_EQ(large.height, 750);
  // The colours meet at 1600 of 3200, which is 500 of 1000 here, so 400 and 600 lie on either side
  // of the border.
  EXPECT_TRUE(near(pixelAt(large, 400, 375), kRed));
  EXPECT_TRUE(near(pixelAt(large, 600, 375), kGrey));
  // A box fits the photo upright: a turned one is limited by its upright height.
  writePicture(folder / "turned.jpg", 3200, 2400, halves, 6);
  // Upright the photo is 2400 × 3200, and 800 / 3200 gives a quarter: 600 × 800. Fitting the
  // stored 3200 × 2400 first would give a third instead, and a height beyond the box after
  // turning.
  const PhotoPreview turned = previewPhoto(folder / "turned.jpg", 2000, 800);
  EXPECT_EQ(turned.photoWidth, 2400);
  EXPECT_EQ(turned.photoHeight, 3200);
  EXPECT_EQ(turned.width, 600);
  EXPECT_EQ(turned.height, 800);

  // Transparent below the middle; a preview side beyond the photo's leaves it at its own size.
  writePicture(
      folder / "small.png", 60, 40, [](int, int) { return kRed; }, 1, [](int, int y) { return y < 20 ? 255 : 0; });
  const PhotoPreview small = previewPhoto(folder / "small.png", 2048, 2048);
  EXPECT_EQ(small.width, 60);
  EXPECT_EQ(small.height, 40);
  EXPECT_TRUE(near(pixelAt(small, 30, 10), kRed));
  // The colour stored here is red too, but with alpha 0, so white shows that the alpha was blended
  // and not just dropped.
  EXPECT_TRUE(near(pixelAt(small, 30, 30), kWhite));
}

TEST(Preview, TellsAnEmptyFileTextAndACutShortPictureApart) {
  TestFolder folder;
  const auto stripes = [](int x, int y) { return ((x + y) / 7) % 2 == 0 ? kRed : kGrey; };
  writePicture(folder / "whole.jpg", 300, 300, stripes);
  writePicture(folder / "whole.png", 300, 300, stripes);
  for (const char* name : {"whole.jpg", "whole.png"}) {
    const std::string bytes = readText(folder / name);
    // Two thirds of the bytes keep the start of the file, so it is still recognised as a picture,
    // but the pixel data ends early.
    writeText(folder / (std::string("cut-") + name), bytes.substr(0, bytes.size() * 2 / 3));
  }
  writeText(folder / "empty.jpg", "");
  writeText(folder / "text.jpg", "not a picture at all");
  // The length is given so that exactly these four bytes are written. They are how a JPEG begins,
  // which is why the file counts as damaged and not as something other than a picture.
  writeText(folder / "header-only.jpg", std::string("\xff\xd8\xff\xe0", 4));

  const struct {
    const char* name;
    const char* code;
  } cases[] = {{"empty.jpg", "PICTURE_EMPTY"},
               {"text.jpg", "NOT_A_PICTURE"},
               {"cut-whole.jpg", "PICTURE_DAMAGED"},
               {"cut-whole.png", "PICTURE_DAMAGED"},
               {"header-only.jpg", "PICTURE_DAMAGED"}};
  for (const auto& c : cases) {
    try {
      previewPhoto(folder / c.name, 100, 100);
      // Records the failure without leaving the loop, so the remaining files are still tried.
      ADD_FAILURE() << c.name << " gave a preview";
    } catch (const PictureError& error) {
      EXPECT_STREQ(error.code(), c.code) << c.name;
    }
  }
  // The file is a good one, so the zero width alone must cause the refusal, and it comes as
  // invalid_argument because the caller is at fault, not the picture.
  EXPECT_THROW(previewPhoto(folder / "whole.jpg", 0, 100), std::invalid_argument);
}

}  // namespace
