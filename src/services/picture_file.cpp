/*
 * Opens JPEG and PNG files through libvips and turns its failures into exceptions. A caller runs
 * startVips first, learns the format with pictureFormatOf, gives it to openPicture and may pass
 * the result through asOpaqueSrgb. A fault in the photo becomes a PictureError with a kind, a
 * failed operation a plain runtime_error. libvips gathers messages in one error buffer, so the
 * code that reads it also clears it.
 */
#include "services/picture_file.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <mutex>

namespace snipwell {

const char* PictureError::code() const {
  switch (kind_) {
    case Kind::Empty:
      return "PICTURE_EMPTY";
    case Kind::NotAPicture:
      return "NOT_A_PICTURE";
    case Kind::Damaged:
      break;
  }
  return "PICTURE_DAMAGED";
}

void startVips() {
  static std::once_flag started;
  // If the lambda throws, call_once does not count the call as done, and a later startVips tries
  // again.
  std::call_once(started, [] {
    if (VIPS_INIT("snipwell") != 0) throw std::runtime_error("the image library could not start");
    // One photo at a time per call; the cache of operations would only hold on to old photos.
    vips_cache_set_max(0);
    // A damaged photo fails its call and the page says why; the library's own warnings about it
    // on the terminal would only repeat that.
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

void throwVipsError(const std::string& what) {
  std::string reason = vips_error_buffer();
  // The buffer appends: left uncleared, this message would turn up again in the next failure.
  vips_error_clear();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  throw std::runtime_error(what + (reason.empty() ? "" : ": " + reason));
}

VipsImagePtr checked(int result, VipsImage** out, const std::string& what) {
  if (result != 0) throwVipsError(what);
  return VipsImagePtr(*out);
}

PictureFormat pictureFormatOf(const std::filesystem::path& photo) {
  std::ifstream file(photo, std::ios::binary);
  std::array<unsigned char, 8> start{};
  file.read(reinterpret_cast<char*>(start.data()), start.size());
  // A short read is no error here: gcount tells how many of the 8 bytes came from the file, and
  // the rest stay zero.
  const std::streamsize length = file.gcount();
  if (length == 0) throw PictureError(PictureError::Kind::Empty, "the file is empty");
  if (length >= 3 && start[0] == 0xff && start[1] == 0xd8 && start[2] == 0xff) return PictureFormat::Jpeg;
  constexpr std::array<unsigned char, 8> kPngSignature{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
  if (length == 8 && start == kPngSignature) return PictureFormat::Png;
  throw PictureError(PictureError::Kind::NotAPicture, "not a JPEG or PNG picture");
}

VipsImagePtr openPicture(const std::filesystem::path& photo, PictureFormat format, int shrink, VipsAccess access) {
  VipsImage* image = nullptr;
  // The JPEG loader alone takes `shrink`; a PNG comes back at full size whatever was asked.
  const int result = format == PictureFormat::Jpeg ? vips_jpegload(photo.c_str(), &image, "shrink", shrink, "access",
                                                                   access, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr)
                                                   : vips_pngload(photo.c_str(), &image, "access", access, "fail_on",
                                                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
  if (result != 0) {
    std::string reason = vips_error_buffer();
    vips_error_clear();
    throw PictureError(PictureError::Kind::Damaged, "the picture is damaged: " + reason);
  }
  return VipsImagePtr(image);
}

VipsImagePtr asOpaqueSrgb(VipsImagePtr image) {
  VipsImage* out = nullptr;
  // This conversion comes before the flatten so that 255 means white there; on a 16-bit scale it
  // would be nearly black.
  if (vips_image_get_interpretation(image.get()) != VIPS_INTERPRETATION_sRGB) {
    image = checked(vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr), &out, "cannot convert");
  }
  if (vips_image_hasalpha(image.get())) {
    VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
    const int result = vips_flatten(image.get(), &out, "background", white, nullptr);
    // Released before `checked` can throw, so a failed flatten does not leak the array.
    vips_area_unref(VIPS_AREA(white));
    image = checked(result, &out, "cannot flatten");
  }
  if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
    image = checked(vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr), &out, "cannot convert");
  }
  return image;
}

}  // namespace snipwell
