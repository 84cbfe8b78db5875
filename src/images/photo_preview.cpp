/*
 * Decodes a photo once, offers that decode to the store that outputs draw on, and scales it on to
 * the preview's size as RGBA bytes. The decode is stored before the scaling, so an output can use
 * all its detail.
 */
#include "images/photo_preview.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "images/picture_file.hpp"

namespace snipwell {

PhotoPreview previewPhoto(const std::filesystem::path& photo, int maxWidth, int maxHeight,
                          DecodedPhotos* decodedPhotos) {
  if (!isRequestedSize(maxWidth, maxHeight)) {
    throw std::invalid_argument("the preview size must be 1 to 10000 pixels each way");
  }
  startVips();
  const PhotoFile file = PhotoFile::open(photo);
  const PictureHeader header = readPictureHeader(file);

  PhotoPreview preview;
  preview.photoWidth = header.uprightWidth();
  preview.photoHeight = header.uprightHeight();
  // The 1.0 keeps a small photo from being enlarged. A 6000 × 4000 JPEG in 1200 × 1200 gives 0.2,
  // so it is decoded at shrink 4 to 1500 × 1000 and then scaled to 1200 × 800.
  const double factor = std::min(
      {1.0, static_cast<double>(maxWidth) / preview.photoWidth, static_cast<double>(maxHeight) / preview.photoHeight});

  // The whole file is decoded here, top to bottom, at the smallest scale that still covers the
  // preview. A picture cut short or broken fails here.
  const int shrink = decodeShrink(header, 1.0 / factor);
  VipsImagePtr image = decodePicture(file, header, shrink);
  VipsImage* out = nullptr;
  image = checked(vips_autorot(image.get(), &out, nullptr), &out, "cannot turn the photo upright");
  if (decodedPhotos != nullptr && file.unchanged()) {
    // The store gets a reference of its own, since this image is still used below. The shrink goes
    // with it, because crops are placed by it.
    decodedPhotos->keep(
        file,
        {std::shared_ptr<VipsImage>(static_cast<VipsImage*>(g_object_ref(image.get())), g_object_unref), shrink});
  }

  // A very long, thin photo could round to zero on its short side, hence at least 1.
  const int width = std::max(1, static_cast<int>(std::lround(preview.photoWidth * factor)));
  const int height = std::max(1, static_cast<int>(std::lround(preview.photoHeight * factor)));
  if (image->Xsize != width || image->Ysize != height) {
    image = checked(vips_resize(image.get(), &out, static_cast<double>(width) / image->Xsize, "vscale",
                                static_cast<double>(height) / image->Ysize, "kernel", VIPS_KERNEL_LINEAR, nullptr),
                    &out, "cannot scale the photo");
  }
  // The decode has three opaque bands; a constant fourth makes it RGBA.
  image = checked(vips_bandjoin_const1(image.get(), &out, 255.0, nullptr), &out, "cannot convert");

  size_t length = 0;
  void* pixels = vips_image_write_to_memory(image.get(), &length);
  if (pixels == nullptr) throwVipsError("cannot convert");
  // Read from the final image, so that the size matches the bytes: width × height × 4.
  preview.width = image->Xsize;
  preview.height = image->Ysize;
  preview.rgba.assign(static_cast<std::uint8_t*>(pixels), static_cast<std::uint8_t*>(pixels) + length);
  g_free(pixels);
  return preview;
}

}  // namespace snipwell
