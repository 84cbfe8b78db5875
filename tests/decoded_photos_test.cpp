/*
 * Checks the two stores that spare repeated image work: DecodedPhotos for decoded pixels and
 * RenderedOutputs for finished JPEG bytes. To tell a kept decode from a fresh read, a test plants
 * one whose colour differs from the file's and looks at the centre of the output. Lookups go
 * through PhotoFile::open, so a file whose modification time has moved must no longer match what
 * was kept for it.
 */
#include "images/decoded_photos.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "images/output_render.hpp"
#include "images/image_service.hpp"
#include "services/host_services.hpp"
#include "images/photo_preview.hpp"
#include "images/rendered_outputs.hpp"
#include "test_folder.hpp"
#include "test_pictures.hpp"

using snipwell::DecodedPhoto;
using snipwell::DecodedPhotos;
using snipwell::PhotoFile;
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
  // Black times 1 plus the colour gives that colour in each band; `uchar` keeps the result at 8
  // bits, where vips_linear would otherwise produce floats.
  EXPECT_EQ(vips_linear(black, &coloured, times, add, 3, "uchar", TRUE, nullptr), 0);
  // The new image holds its own reference to its input, so ours can go before any pixel is
  // computed.
  g_object_unref(black);
  coloured->Type = VIPS_INTERPRETATION_sRGB;
  return {std::shared_ptr<VipsImage>(coloured, g_object_unref), shrink};
}

// The image reads from the vector's memory without copying it, so it is released here while `jpeg`
// is still alive. Reading three values needs a picture of at least three bands.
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
  // Fitted into 2000 by 750, the photo becomes 1000 by 750. A decode at half size, 1600 by 1200,
  // still covers that; one at a quarter, 800 by 600, would be too small.
  snipwell::previewPhoto(folder / "a.jpg", 2000, 750, &kept);
  const auto found = kept.find(PhotoFile::open(folder / "a.jpg"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->shrink, 2);
  EXPECT_EQ(found->image->Xsize, 1600);
  EXPECT_EQ(found->image->Ysize, 1200);
}

TEST(DecodedPhotos, PicturesOpenedOnlyForTheAnalysisLeaveThePhotoOnScreenKept) {
  TestFolder folder;
  for (const char* name : {"screen.jpg", "b.jpg", "c.jpg"}) writePicture(folder / name, 800, 600, [](int, int) { return kGrey; });
  DecodedPhotos kept(2);
  const auto preview = [&](const char* name, nlohmann::json extra) {
    nlohmann::json args = {{"path", (folder / name).string()}, {"maxWidth", 400}, {"maxHeight", 400}};
    // An empty `extra` leaves `keep` out of the call altogether, which must act like true.
    args.update(extra);
    EXPECT_EQ(snipwell::previewReply(args, kept).status, 200);
  };
  preview("screen.jpg", nlohmann::json::object());
  // The store holds two photos, so keeping both b and c would push the one on screen out.
  preview("b.jpg", {{"keep", false}});
  preview("c.jpg", {{"keep", false}});
  EXPECT_TRUE(kept.find(PhotoFile::open(folder / "screen.jpg")).has_value());
  EXPECT_FALSE(kept.find(PhotoFile::open(folder / "b.jpg")).has_value());
  // Kept as before when the call does not say otherwise.
  preview("b.jpg", {{"keep", true}});
  EXPECT_TRUE(kept.find(PhotoFile::open(folder / "b.jpg")).has_value());
}

TEST(DecodedPhotos, AnOutputUsesTheKeptDecodeOnlyWhileTheFileIsUnchangedAndDetailedEnough) {
  TestFolder folder;
  const auto photo = folder / "a.jpg";
  writePicture(photo, 1200, 1600, [](int, int) { return kGrey; });
  // The whole photo at 600 by 800 is exactly half size, so a decode with shrink 2 has just enough
  // pixels.
  const snipwell::OutputRequest whole{photo, {0, 0, 1200, 1600}, 600, 800, 92};
  DecodedPhotos kept(2);

  kept.keep(PhotoFile::open(photo), solidDecode(600, 800, kGreen, 2));
  EXPECT_TRUE(near(centreOf(renderOutput(whole, &kept)), kGreen)) << "the kept decode serves the output";

  // A crop of a quarter of the photo needs every pixel: a decode at half size does not serve.
  const snipwell::OutputRequest zoomed{photo, {300, 400, 600, 800}, 600, 800, 92};
  // At half size the crop has 300 by 400 pixels for an output of 600 by 800, so the file's own
  // grey must appear.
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
  const auto opened = [&](const char* name) { return PhotoFile::open(folder / name); };
  kept.keep(opened("a.png"), solidDecode(8, 8, kRed, 1));
  kept.keep(opened("b.png"), solidDecode(8, 8, kRed, 1));
  // This look must not renew a. If finding counted as use, the next keep would drop b instead.
  ASSERT_TRUE(kept.find(opened("a.png")));
  kept.keep(opened("c.png"), solidDecode(8, 8, kRed, 1));
  EXPECT_FALSE(kept.find(opened("a.png")));
  EXPECT_TRUE(kept.find(opened("b.png")));
  EXPECT_TRUE(kept.find(opened("c.png")));
  writePicture(folder / "d.png", 8, 8, [](int, int) { return kGrey; });
  // Same size and colour as the others, yet a file of its own, so nothing is found for it.
  EXPECT_FALSE(kept.find(opened("d.png")));
}

}  // namespace

namespace {

// Builds the call with its arguments as JSON bytes. `ahead` is left out when false, so a save is
// sent as a call without that key.
snipwell::HostCall renderCall(const std::filesystem::path& photo, double x, bool ahead) {
  nlohmann::json args = {{"path", photo.string()},
                         {"crop", {{"x", x}, {"y", 0}, {"width", 300}, {"height", 400}}},
                         {"width", 60},
                         {"height", 80},
                         {"quality", 90}};
  if (ahead) args["ahead"] = true;
  const std::string text = args.dump();
  return {"renderOutput", {text.begin(), text.end()}, {}};
}

}  // namespace

TEST(RenderedOutputs, KeepsTheLastRenderForTheSameRequestOnTheSameFileOnly) {
  TestFolder folder;
  const auto photo = folder / "a.png";
  writePicture(photo, 600, 400, [](int, int) { return kGreen; });
  const snipwell::OutputRequest request{photo, {10.25, 0, 300, 400}, 60, 80, 90};
  const auto key = snipwell::RenderedOutputs::keyOf(request, PhotoFile::open(photo));
  snipwell::RenderedOutputs kept;
  EXPECT_FALSE(kept.find(key).has_value());
  // These bytes are no JPEG: the store has to give back what it was handed without decoding it.
  kept.keep(key, {{1, 2, 3}, 90, {60, 80}});
  ASSERT_TRUE(kept.find(key).has_value());
  EXPECT_EQ(kept.find(key)->jpeg, (std::vector<std::uint8_t>{1, 2, 3}));

  // Any other crop, size or quality, or the file changed since, is another render.
  for (const snipwell::OutputRequest& other :
       {snipwell::OutputRequest{photo, {10.5, 0, 300, 400}, 60, 80, 90},
        snipwell::OutputRequest{photo, {10.25, 0, 300, 400}, 61, 80, 90},
        snipwell::OutputRequest{photo, {10.25, 0, 300, 400}, 60, 80, 91}}) {
    // Each request differs from the kept one in a single value: x by a quarter of a pixel, the
    // width by 1, the quality by 1. A key that rounded the crop to whole pixels would take 10.25
    // and 10.5 for the same.
    EXPECT_FALSE(kept.find(snipwell::RenderedOutputs::keyOf(other, PhotoFile::open(photo))).has_value());
  }
  std::filesystem::last_write_time(photo, std::filesystem::last_write_time(photo) + std::chrono::seconds(1));
  EXPECT_FALSE(kept.find(snipwell::RenderedOutputs::keyOf(request, PhotoFile::open(photo))).has_value());
}

TEST(RenderedOutputs, ARenderAheadAnswersNothingAndTheSaveGetsTheOutput) {
  TestFolder folder;
  const auto photo = folder / "a.png";
  writePicture(photo, 600, 400, [](int, int) { return kGreen; });
  const snipwell::HostService images = snipwell::imageService();
  const snipwell::HostReply ahead = images.handle(renderCall(photo, 10.25, true));
  EXPECT_EQ(ahead.status, 200);
  EXPECT_TRUE(ahead.body.empty());
  const snipwell::HostReply saved = images.handle(renderCall(photo, 10.25, false));
  EXPECT_EQ(saved.status, 200);
  EXPECT_TRUE(near(centreOf(saved.body), kGreen));
  // Rendered directly and without a kept decode, so equal bytes show that a save after a render
  // ahead gives the same file as a render from scratch.
  EXPECT_EQ(saved.body, renderOutput({photo, {10.25, 0, 300, 400}, 60, 80, 90}));
}
