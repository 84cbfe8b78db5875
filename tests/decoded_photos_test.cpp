#include "services/decoded_photos.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "services/output_render.hpp"
#include "services/photo_preview.hpp"
#include "test_folder.hpp"
#include "test_pictures.hpp"

using snipwell::DecodedPhoto;
using snipwell::DecodedPhotos;
using snipwell::renderOutput;

namespace {

constexpr Colour kGreen{30, 200, 40};

// A kept decode that is plainly not the file's picture: one colour all over.
DecodedPhoto solidDecode(int width, int height, const Colour& colour, int shrink) {
  VipsImage* black = nullptr;
  EXPECT_EQ(vips_black(&black, width, height, "bands", 3, nullptr), 0);
  const double add[3] = {double(colour[0]), double(colour[1]), double(colour[2])};
  const double times[3] = {1, 1, 1};
  VipsImage* coloured = nullptr;
  EXPECT_EQ(vips_linear(black, &coloured, times, add, 3, "uchar", TRUE, nullptr), 0);
  g_object_unref(black);
  coloured->Type = VIPS_INTERPRETATION_sRGB;
  return {std::shared_ptr<VipsImage>(coloured, g_object_unref), shrink};
}

Colour centreOf(const std::vector<std::uint8_t>& jpeg) {
  VipsImage* image = vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr);
  if (image == nullptr) throw std::runtime_error(vips_error_buffer());
  double* values = nullptr;
  int count = 0;
  vips_getpoint(image, &values, &count, image->Xsize / 2, image->Ysize / 2, nullptr);
  Colour colour{int(values[0]), int(values[1]), int(values[2])};
  g_free(values);
  g_object_unref(image);
  return colour;
}

TEST(DecodedPhotos, ThePreviewKeepsItsDecodeAtTheScaleItWasDecodedAt) {
  TestFolder folder;
  writePicture(folder / "a.jpg", 3200, 2400, [](int, int) { return kGrey; });
  DecodedPhotos kept(2);
  snipwell::previewPhoto(folder / "a.jpg", 2000, 750, &kept);
  const auto found = kept.find(folder / "a.jpg");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->shrink, 2);
  EXPECT_EQ(found->image->Xsize, 1600);
  EXPECT_EQ(found->image->Ysize, 1200);
}

TEST(DecodedPhotos, AnOutputUsesTheKeptDecodeOnlyWhileTheFileIsUnchangedAndDetailedEnough) {
  TestFolder folder;
  const auto photo = folder / "a.jpg";
  writePicture(photo, 1200, 1600, [](int, int) { return kGrey; });
  const snipwell::OutputRequest whole{photo, {0, 0, 1200, 1600}, 600, 800, 92};
  DecodedPhotos kept(2);

  kept.keep(photo, solidDecode(600, 800, kGreen, 2));
  EXPECT_TRUE(near(centreOf(renderOutput(whole, &kept)), kGreen)) << "the kept decode serves the output";

  // A crop of a quarter of the photo needs every pixel: a decode at half size does not serve.
  const snipwell::OutputRequest zoomed{photo, {300, 400, 600, 800}, 600, 800, 92};
  EXPECT_TRUE(near(centreOf(renderOutput(zoomed, &kept)), kGrey));

  // The file changed after its decode was kept: the file is read again.
  std::filesystem::last_write_time(photo, std::filesystem::last_write_time(photo) + std::chrono::seconds(5));
  EXPECT_TRUE(near(centreOf(renderOutput(whole, &kept)), kGrey));
}

TEST(DecodedPhotos, KeepsTheMostRecentlyKeptUpToItsCapacityWhateverWasFound) {
  TestFolder folder;
  for (const char* name : {"a.png", "b.png", "c.png"})
    writePicture(folder / name, 8, 8, [](int, int) { return kGrey; });
  DecodedPhotos kept(2);
  // a was shown and saved, b is the photo ahead, c the one after: a goes, not b.
  kept.keep(folder / "a.png", solidDecode(8, 8, kRed, 1));
  kept.keep(folder / "b.png", solidDecode(8, 8, kRed, 1));
  ASSERT_TRUE(kept.find(folder / "a.png"));
  kept.keep(folder / "c.png", solidDecode(8, 8, kRed, 1));
  EXPECT_FALSE(kept.find(folder / "a.png"));
  EXPECT_TRUE(kept.find(folder / "b.png"));
  EXPECT_TRUE(kept.find(folder / "c.png"));
  EXPECT_FALSE(kept.find(folder / "missing.png"));
}

}  // namespace
