#include "services/photo_preview.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "services/picture_file.hpp"

namespace snipwell {

PhotoPreview previewPhoto(const std::filesystem::path& photo, int maxSide) {
  if (maxSide < 1 || maxSide > 10000) throw std::invalid_argument("the preview side must be 1 to 10000 pixels");
  startVips();
  const PictureFormat format = pictureFormatOf(photo);
  VipsImagePtr image = openPicture(photo, format, 1, VIPS_ACCESS_SEQUENTIAL);

  PhotoPreview preview;
  const bool turned = vips_image_get_orientation_swap(image.get()) != FALSE;
  preview.photoWidth = turned ? image->Ysize : image->Xsize;
  preview.photoHeight = turned ? image->Xsize : image->Ysize;

  // A JPEG decodes at 1/2, 1/4 or 1/8 for a fraction of the work, as long as that still covers the side.
  const int longSide = std::max(image->Xsize, image->Ysize);
  int shrink = 1;
  while (format == PictureFormat::Jpeg && shrink < 8 && longSide / (shrink * 2) >= maxSide) shrink *= 2;
  if (shrink > 1) image = openPicture(photo, format, shrink, VIPS_ACCESS_SEQUENTIAL);

  image = asOpaqueSrgb(std::move(image));
  VipsImage* out = nullptr;
  const double factor = static_cast<double>(maxSide) / std::max(image->Xsize, image->Ysize);
  if (factor < 1) {
    image = checked(vips_resize(image.get(), &out, factor, "kernel", VIPS_KERNEL_LANCZOS3, nullptr), &out,
                    "cannot scale the photo");
  }
  // The whole file is decoded here, top to bottom; only the small result is kept. A picture cut
  // short or broken fails here.
  VipsImage* decoded = vips_image_copy_memory(image.get());
  if (decoded == nullptr) {
    std::string reason = vips_error_buffer();
    vips_error_clear();
    throw PictureError(PictureError::Kind::Damaged, "the picture is damaged: " + reason);
  }
  image.reset(decoded);
  image = checked(vips_autorot(image.get(), &out, nullptr), &out, "cannot turn the photo upright");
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
