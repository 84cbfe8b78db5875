#include "images/picture_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

namespace snipwell {

const char* PictureError::code() const {
  switch (kind_) {
    case Kind::Empty:
      return "PICTURE_EMPTY";
    case Kind::NotAPicture:
      return "NOT_A_PICTURE";
    case Kind::TooLarge:
      return "PICTURE_TOO_LARGE";
    case Kind::TooSmall:
      return "PICTURE_TOO_SMALL";
    case Kind::Damaged:
      break;
  }
  return "PICTURE_DAMAGED";
}

void startVips() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("snipwell") != 0) throw std::runtime_error("the image library could not start");
    // One photo at a time per call; the cache of operations would only hold on to old photos.
    vips_cache_set_max(0);
    // All cores but one, so a decode never leaves the page's thread without a core: with one
    // worker per core, the models' calls on a two-core laptop took up to a third longer during each decode.
    vips_concurrency_set(std::max(1, static_cast<int>(g_get_num_processors()) - 1));
    // A damaged photo fails its call and the page says why; the library's own warnings about it
    // on the terminal would only repeat that.
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

void throwVipsError(const std::string& what) {
  std::string reason = vips_error_buffer();
  vips_error_clear();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  throw std::runtime_error(what + (reason.empty() ? "" : ": " + reason));
}

VipsImagePtr checked(int result, VipsImage** out, const std::string& what) {
  if (result != 0) throwVipsError(what);
  return VipsImagePtr(*out);
}

PhotoFile::PhotoFile(std::filesystem::path path, OpenedFile opened)
    : path_(std::move(path)), opened_(std::move(opened)), stamp_(contentStamp(opened_.status)) {}

PhotoFile PhotoFile::open(const std::filesystem::path& photo) { return PhotoFile(photo, openRegularFile(photo)); }

bool PhotoFile::unchanged() const {
  struct stat now {};
  return ::fstat(opened_.fd.get(), &now) == 0 && contentStamp(now) == stamp_;
}

PictureFormat pictureFormatOf(const PhotoFile& photo) {
  std::array<unsigned char, 8> start{};
  ssize_t length = -1;
  do {
    length = ::pread(photo.descriptor(), start.data(), start.size(), 0);
  } while (length < 0 && errno == EINTR);
  if (length < 0) throw std::system_error(errno, std::generic_category(), "cannot read " + photo.path().string());
  if (length == 0) throw PictureError(PictureError::Kind::Empty, "the file is empty");
  if (length >= 3 && start[0] == 0xff && start[1] == 0xd8 && start[2] == 0xff) return PictureFormat::Jpeg;
  constexpr std::array<unsigned char, 8> kPngSignature{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
  if (length == 8 && start == kPngSignature) return PictureFormat::Png;
  throw PictureError(PictureError::Kind::NotAPicture, "not a JPEG or PNG picture");
}

namespace {

struct VipsSourceUnref {
  void operator()(VipsSource* source) const { g_object_unref(source); }
};

[[noreturn]] void throwDamaged() {
  std::string reason = vips_error_buffer();
  vips_error_clear();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  throw PictureError(PictureError::Kind::Damaged, "the picture is damaged: " + reason);
}

// The picture read from the start of the opened file, lazily: only its header until pixels are
// asked for, and those once from the top down.
VipsImagePtr loadPicture(const PhotoFile& photo, PictureFormat format, int shrink, VipsFailOn failOn) {
  // The library reads through a copy of the descriptor, which shares its offset with this one.
  if (::lseek(photo.descriptor(), 0, SEEK_SET) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot read " + photo.path().string());
  }
  std::unique_ptr<VipsSource, VipsSourceUnref> source(vips_source_new_from_descriptor(photo.descriptor()));
  if (!source) throwVipsError("cannot read " + photo.path().string());
  VipsImage* image = nullptr;
  const int result =
      format == PictureFormat::Jpeg
          ? vips_jpegload_source(source.get(), &image, "shrink", shrink, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                 failOn, nullptr)
          : vips_pngload_source(source.get(), &image, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", failOn, nullptr);
  if (result != 0) throwDamaged();
  return VipsImagePtr(image);
}

// libvips (8.14) counts only input that runs out as truncation. A JPEG whose scan data stops at a
// marker (its end marker, say) before the header's last row is to libjpeg a mere warning, "Corrupt
// JPEG data: premature end of data segment", and the rows never decoded come out flat grey. So a
// JPEG is decoded failing on any warning, and one that failed on a harmless warning (extraneous
// bytes before a marker, common in cameras' files) is decoded again as before. libjpeg's messages
// are fixed English texts. This can go once libvips fails such a scan under fail_on=truncated.
namespace jpeg_warnings {

bool lostPictureData(const std::string& reason) {
  return reason.find("premature end") != std::string::npos || reason.find("Premature end") != std::string::npos;
}

}  // namespace jpeg_warnings

// The rows of a decode asked for at a time: a few hundred kilobytes of intermediate buffers.
constexpr int kDecodeBandRows = 64;

// The image's pixels computed on this thread alone, a band of rows at a time, into a new image in
// memory; null with the library's reason when the decode fails. Not vips_image_copy_memory: when a
// decode fails in its thread pool, the thread that ends the pool sets the pool's stop flag without
// the lock the workers check it under, and a worker between its check and libvips 8.14's assertion
// of the same flag aborts the whole program. A first decode fails on purpose for every JPEG with a
// warning, so that was a crash waiting for a busy machine (it took the host tests down once).
struct RegionUnref {
  void operator()(VipsRegion* region) const {
    if (region != nullptr) g_object_unref(region);
  }
};
using VipsRegionPtr = std::unique_ptr<VipsRegion, RegionUnref>;

VipsImagePtr decodedIntoMemory(VipsImage* image) {
  VipsImagePtr memory(vips_image_new_memory());
  if (!memory || vips_image_pipelinev(memory.get(), VIPS_DEMAND_STYLE_THINSTRIP, image, nullptr) != 0 ||
      vips_image_write_prepare(memory.get()) != 0) {
    return nullptr;
  }
  VipsRegionPtr from(vips_region_new(image));
  VipsRegionPtr to(vips_region_new(memory.get()));
  const VipsRect whole{0, 0, image->Xsize, image->Ysize};
  if (!from || !to || vips_region_image(to.get(), &whole) != 0) return nullptr;
  for (int top = 0; top < image->Ysize; top += kDecodeBandRows) {
    const VipsRect band{0, top, image->Xsize, std::min(kDecodeBandRows, image->Ysize - top)};
    if (vips_region_prepare_to(from.get(), to.get(), &band, 0, top) != 0) return nullptr;
  }
  return memory;
}

// The picture in memory, or the library's reason why not.
VipsImagePtr decodeOnce(const PhotoFile& photo, const PictureHeader& header, int shrink, VipsFailOn failOn) {
  VipsImagePtr image = loadPicture(photo, header.format, header.format == PictureFormat::Jpeg ? shrink : 1, failOn);
  image = asOpaqueSrgb(std::move(image));
  if (header.format == PictureFormat::Png && shrink > 1) {
    VipsImage* out = nullptr;
    image = checked(vips_shrink(image.get(), &out, shrink, shrink, nullptr), &out, "cannot scale the photo");
  }
  return decodedIntoMemory(image.get());
}

}  // namespace

PictureHeader readPictureHeader(const PhotoFile& photo) {
  PictureHeader header;
  header.format = pictureFormatOf(photo);
  VipsImagePtr image = loadPicture(photo, header.format, 1, VIPS_FAIL_ON_TRUNCATED);
  header.storedWidth = image->Xsize;
  header.storedHeight = image->Ysize;
  header.turned = vips_image_get_orientation_swap(image.get()) != FALSE;
  const double pixels = static_cast<double>(header.storedWidth) * header.storedHeight;
  if (pixels > kMaxPicturePixels) {
    throw PictureError(PictureError::Kind::TooLarge,
                       "it is " + std::to_string(static_cast<long long>(std::ceil(pixels / 1e6))) +
                           " megapixels; the largest accepted is " +
                           std::to_string(static_cast<long long>(kMaxPicturePixels / 1e6)));
  }
  if (header.storedWidth < kMinPictureSide || header.storedHeight < kMinPictureSide) {
    throw PictureError(PictureError::Kind::TooSmall, "it is " + std::to_string(header.uprightWidth()) + " \u00d7 " +
                                                         std::to_string(header.uprightHeight()) +
                                                         " pixels; a photo must be at least " +
                                                         std::to_string(kMinPictureSide) + " pixels on each side");
  }
  return header;
}

int decodeShrink(const PictureHeader& header, double detail) {
  // Above this a PNG's whole decode (three bytes a pixel) would be larger than any preview needs.
  constexpr double kLargePngPixels = 40e6;
  if (!(detail >= 1)) return 1;
  if (header.format == PictureFormat::Jpeg) {
    int shrink = 1;
    while (shrink < 8 && shrink * 2 <= detail) shrink *= 2;
    return shrink;
  }
  const double pixels = static_cast<double>(header.storedWidth) * header.storedHeight;
  if (pixels <= kLargePngPixels) return 1;
  return static_cast<int>(std::floor(detail));
}

VipsImagePtr decodePicture(const PhotoFile& photo, const PictureHeader& header, int shrink) {
  const bool jpeg = header.format == PictureFormat::Jpeg;
  VipsImagePtr decoded = decodeOnce(photo, header, shrink, jpeg ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_TRUNCATED);
  if (decoded) return decoded;
  if (!jpeg || jpeg_warnings::lostPictureData(vips_error_buffer())) throwDamaged();
  vips_error_clear();
  decoded = decodeOnce(photo, header, shrink, VIPS_FAIL_ON_TRUNCATED);
  if (!decoded) throwDamaged();
  return decoded;
}

VipsImagePtr asOpaqueSrgb(VipsImagePtr image) {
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

}  // namespace snipwell
