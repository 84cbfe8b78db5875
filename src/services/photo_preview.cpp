/*
 * Makes a small upright RGBA picture of a photo and reports the photo's full size. The photo is
 * opened once for its sizes, reopened at a coarser JPEG scale where that is enough, then decoded
 * into memory, turned and scaled. The decoded picture can be handed to a DecodedPhotos before the
 * final scaling.
 */
#include "services/photo_preview.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "services/picture_file.hpp"

namespace snipwell {

PhotoPreview previewPhoto(const std::filesystem::path& photo, int maxWidth, int maxHeight,
                          DecodedPhotos* decodedPhotos) {
  constexpr int kMaxSide = 10000;
  if (maxWidth < 1 || maxHeight < 1 || maxWidth > kMaxSide || maxHeight > kMaxSide) {
    throw std::invalid_argument("the preview size must be 1 to 10000 pixels each way");
  }
  startVips();
  const PictureFormat format = pictureFormatOf(photo);
  VipsImagePtr image = openPicture(photo, format, 1, VIPS_ACCESS_SEQUENTIAL);

  // Sizes below are of the picture as stored, before it is turned upright.
  PhotoPreview preview;
  // An orientation that turns the picture by a quarter swaps its sides: stored as 4000 by 3000, it
  // is reported as 3000 by 4000.
  const bool turned = vips_image_get_orientation_swap(image.get()) != FALSE;
  const int storedWidth = image->Xsize;
  const int storedHeight = image->Ysize;
  preview.photoWidth = turned ? storedHeight : storedWidth;
  preview.photoHeight = turned ? storedWidth : storedHeight;
  // The 1.0 keeps a small photo from being enlarged.
  const double factor = std::min(
      {1.0, static_cast<double>(maxWidth) / preview.photoWidth, static_cast<double>(maxHeight) / preview.photoHeight});
  const double storedWidthWanted = storedWidth * factor;
  const double storedHeightWanted = storedHeight * factor;

  // A JPEG decodes at 1/2, 1/4 or 1/8 for a fraction of the work, as long as that still covers the preview.
  int shrink = 1;
  // For 6000 by 4000 stored and a 1000 by 1000 limit, about 1000 by 667 is wanted: 3000 and 1500
  // wide still cover it, 750 does not, so shrink ends at 4.
  while (format == PictureFormat::Jpeg && shrink < 8 && storedWidth / (shrink * 2) >= storedWidthWanted &&
         storedHeight / (shrink * 2) >= storedHeightWanted) {
    shrink *= 2;
  }
  if (shrink > 1) image = openPicture(photo, format, shrink, VIPS_ACCESS_SEQUENTIAL);

  // The whole file is decoded here, top to bottom, at that scale. A picture cut short or broken
  // fails here.
  image = asOpaqueSrgb(std::move(image));
  // Sequential access allows one pass from the top, while turning may read in another order, so
  // the pixels must be in memory first.
  VipsImage* decoded = vips_image_copy_memory(image.get());
  if (decoded == nullptr) {
    std::string reason = vips_error_buffer();
    vips_error_clear();
    throw PictureError(PictureError::Kind::Damaged, "the picture is damaged: " + reason);
  }
  image.reset(decoded);
  VipsImage* out = nullptr;
  image = checked(vips_autorot(image.get(), &out, nullptr), &out, "cannot turn the photo upright");
  if (decodedPhotos != nullptr) {
    // The extra reference keeps the picture alive after image moves on to the scaled one; shrink
    // goes along because the kept pixels are at that reduced scale.
    decodedPhotos->keep(
        photo,
        {std::shared_ptr<VipsImage>(static_cast<VipsImage*>(g_object_ref(image.get())), g_object_unref), shrink});
  }

  // A very flat photo could round to nothing: 10000 by 30 at factor 0.01 gives a height of 0.3,
  // raised to 1.
  const int width = std::max(1, static_cast<int>(std::lround(preview.photoWidth * factor)));
  const int height = std::max(1, static_cast<int>(std::lround(preview.photoHeight * factor)));
  if (image->Xsize != width || image->Ysize != height) {
    image = checked(vips_resize(image.get(), &out, static_cast<double>(width) / image->Xsize, "vscale",
                                static_cast<double>(height) / image->Ysize, "kernel", VIPS_KERNEL_LINEAR, nullptr),
                    &out, "cannot scale the photo");
  }
  image = checked(vips_bandjoin_const1(image.get(), &out, 255.0, nullptr), &out, "cannot convert");

  size_t length = 0;
  void* pixels = vips_image_write_to_memory(image.get(), &length);
  if (pixels == nullptr) throwVipsError("cannot convert");
  preview.width = image->Xsize;
  preview.height = image->Ysize;
  preview.rgba.assign(static_cast<std::uint8_t*>(pixels), static_cast<std::uint8_t*>(pixels) + length);
  g_free(pixels);
  return preview;
}

}  // namespace snipwell
