#include "services/output_render.hpp"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace snipwell {

namespace {

void startVips() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("snipwell") != 0) throw std::runtime_error("the image library could not start");
    // One photo at a time per call; the cache of operations would only hold on to old photos.
    vips_cache_set_max(0);
  });
}

struct ImageUnref {
  void operator()(VipsImage* image) const {
    if (image != nullptr) g_object_unref(image);
  }
};
using Image = std::unique_ptr<VipsImage, ImageUnref>;

// The library's last error as an exception; its error buffer is per process, so it is cleared.
[[noreturn]] void throwVipsError(const std::string& what) {
  std::string reason = vips_error_buffer();
  vips_error_clear();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  throw std::runtime_error(what + (reason.empty() ? "" : ": " + reason));
}

// Takes the operation's output once it has run: `*out` is read only after `result` is known.
Image checked(int result, VipsImage** out, const std::string& what) {
  if (result != 0) throwVipsError(what);
  return Image(*out);
}

bool isJpeg(const std::filesystem::path& photo) {
  const char* loader = vips_foreign_find_load(photo.c_str());
  return loader != nullptr && std::strcmp(loader, "VipsForeignLoadJpegFile") == 0;
}

// The largest JPEG decode scale (1, 2, 4 or 8) that still leaves the crop at least output size.
int decodeShrink(const OutputRequest& request, bool jpeg) {
  if (!jpeg) return 1;
  int shrink = 1;
  while (shrink < 8 && request.crop.width / (shrink * 2) >= request.width &&
         request.crop.height / (shrink * 2) >= request.height) {
    shrink *= 2;
  }
  return shrink;
}

Image openPhoto(const std::filesystem::path& photo, int shrink) {
  VipsImage* image = nullptr;
  if (shrink > 1) {
    return checked(vips_jpegload(photo.c_str(), &image, "shrink", shrink, nullptr), &image, "cannot read the photo");
  }
  image = vips_image_new_from_file(photo.c_str(), nullptr);
  if (image == nullptr) throwVipsError("cannot read the photo");
  return Image(image);
}

// sRGB with 8 bits a channel and no alpha: transparent parts over white.
Image asOpaqueSrgb(Image image) {
  VipsImage* out = nullptr;
  if (vips_image_get_interpretation(image.get()) != VIPS_INTERPRETATION_sRGB) {
    image = checked(vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr), &out, "cannot convert");
  }
  if (vips_image_hasalpha(image.get())) {
    VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
    const int result = vips_flatten(image.get(), &out, "background", white, nullptr);
    vips_area_unref(VIPS_AREA(white));
    image = checked(result, &out, "cannot flatten");
  }
  if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
    image = checked(vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr), &out, "cannot convert");
  }
  return image;
}

}  // namespace

std::vector<std::uint8_t> renderOutput(const OutputRequest& request) {
  constexpr int kMaxSide = 10000;
  if (request.width < 1 || request.height < 1 || request.width > kMaxSide || request.height > kMaxSide) {
    throw std::invalid_argument("the output size must be 1 to 10000 pixels each way");
  }
  if (request.quality < 1 || request.quality > 100) throw std::invalid_argument("the quality must be 1 to 100");
  if (!(request.crop.width > 0 && request.crop.height > 0) || !std::isfinite(request.crop.x + request.crop.y)) {
    throw std::invalid_argument("the crop must have a size");
  }
  startVips();

  const int shrink = decodeShrink(request, isJpeg(request.photo));
  Image image = openPhoto(request.photo, shrink);
  VipsImage* out = nullptr;
  image = checked(vips_autorot(image.get(), &out, nullptr), &out, "cannot turn the photo upright");
  image = asOpaqueSrgb(std::move(image));

  // The crop in whole pixels of the decoded picture; what lies outside the photo is white.
  const double scale = 1.0 / shrink;
  const int left = static_cast<int>(std::lround(request.crop.x * scale));
  const int top = static_cast<int>(std::lround(request.crop.y * scale));
  const int cropWidth =
      std::max(1, static_cast<int>(std::lround((request.crop.x + request.crop.width) * scale)) - left);
  const int cropHeight =
      std::max(1, static_cast<int>(std::lround((request.crop.y + request.crop.height) * scale)) - top);
  VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
  const int embedded = vips_embed(image.get(), &out, -left, -top, cropWidth, cropHeight, "extend",
                                  VIPS_EXTEND_BACKGROUND, "background", white, nullptr);
  vips_area_unref(VIPS_AREA(white));
  image = checked(embedded, &out, "cannot crop");

  const double horizontal = static_cast<double>(request.width) / cropWidth;
  const double vertical = static_cast<double>(request.height) / cropHeight;
  image =
      checked(vips_resize(image.get(), &out, horizontal, "vscale", vertical, "kernel", VIPS_KERNEL_LANCZOS3, nullptr),
              &out, "cannot scale");
  // Rounding in the scaler may leave a pixel more or less; the output has exactly the size asked.
  if (image->Xsize != request.width || image->Ysize != request.height) {
    image =
        checked(vips_embed(image.get(), &out, 0, 0, request.width, request.height, "extend", VIPS_EXTEND_COPY, nullptr),
                &out, "cannot scale");
  }

  void* buffer = nullptr;
  size_t length = 0;
  if (vips_jpegsave_buffer(image.get(), &buffer, &length, "Q", request.quality, "strip", TRUE, nullptr) != 0) {
    throwVipsError("cannot encode the output");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return bytes;
}

}  // namespace snipwell
