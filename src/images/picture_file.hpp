#pragma once

#include <vips/vips.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "services/file_service.hpp"

namespace snipwell {

// Why a photo file cannot be shown: it is empty, it holds no JPEG or PNG, the picture in it is cut
// short or broken, or its size is beyond what a photo can be. `code()` is the same in every locale,
// for the page to tell in its words; the text of a size refused is already plain words.
class PictureError : public std::runtime_error {
 public:
  enum class Kind { Empty, NotAPicture, Damaged, TooLarge, TooSmall };
  PictureError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }
  const char* code() const;

 private:
  Kind kind_;
};

enum class PictureFormat { Jpeg, Png };

struct VipsImageUnref {
  void operator()(VipsImage* image) const {
    if (image != nullptr) g_object_unref(image);
  }
};
using VipsImagePtr = std::unique_ptr<VipsImage, VipsImageUnref>;

// Starts the image library once per process; throws std::runtime_error when it cannot start.
void startVips();

// The library's last error as a std::runtime_error with `what` in front; clears the error.
[[noreturn]] void throwVipsError(const std::string& what);

// Takes the operation's output once it has run: `*out` is read only after `result` is known.
VipsImagePtr checked(int result, VipsImage** out, const std::string& what);

// The largest picture decoded, in pixels: far beyond any camera's photo, and small enough that its
// decode at the scale a crop needs stays within the memory of an ordinary desktop.
inline constexpr double kMaxPicturePixels = 250e6;
// The smallest side a photo may have; a narrower strip holds no face and cannot be scaled.
inline constexpr int kMinPictureSide = 16;

// The largest side the page may ask of a preview or an output, in pixels: beyond any screen or
// document, and small enough that the picture made fits in memory.
inline constexpr int kMaxRequestedSide = 10000;

// Whether a preview's or an output's width and height are both 1 to kMaxRequestedSide pixels.
inline bool isRequestedSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxRequestedSide && height <= kMaxRequestedSide;
}

// A photo file opened once: every read of it goes through this descriptor, so the file cannot be
// swapped for another between the checks and the decode. Its stamp (see contentStamp) is taken at
// the open, before any decode.
class PhotoFile {
 public:
  // FileRefused when it is not a regular file, std::system_error when it cannot be opened.
  static PhotoFile open(const std::filesystem::path& photo);

  const std::filesystem::path& path() const { return path_; }
  int descriptor() const { return opened_.fd.get(); }
  const std::string& stamp() const { return stamp_; }
  // Whether the file still has the stamp it had at the open, read again from the descriptor: a
  // decode made while it changed is handed over but kept for nothing.
  bool unchanged() const;

 private:
  PhotoFile(std::filesystem::path path, OpenedFile opened);
  std::filesystem::path path_;
  OpenedFile opened_;
  std::string stamp_;
};

// What a picture's header says, checked before anything is decoded: a picture larger than
// kMaxPicturePixels or with a side under kMinPictureSide is refused (PictureError TooLarge,
// TooSmall) in plain words.
struct PictureHeader {
  PictureFormat format = PictureFormat::Jpeg;
  int storedWidth = 0;  // as stored, before it is turned upright
  int storedHeight = 0;
  bool turned = false;  // the EXIF orientation swaps width and height
  int uprightWidth() const { return turned ? storedHeight : storedWidth; }
  int uprightHeight() const { return turned ? storedWidth : storedHeight; }
};

// The format the file's content starts with, whatever it is called; PictureError when it is empty
// or neither a JPEG nor a PNG. Other formats the library knows are never opened: photos are
// outside input, and only these two loaders face it.
PictureFormat pictureFormatOf(const PhotoFile& photo);

// The picture's header, read and checked (see PictureHeader); PictureError when it is damaged.
PictureHeader readPictureHeader(const PhotoFile& photo);

// The largest decode scale 1/shrink that still leaves at least `detail` stored pixels for every
// pixel wanted (detail 3.2: up to 3.2 photo pixels may become one). A JPEG decodes at 1/2, 1/4 or
// 1/8 for a fraction of the work. A large PNG has no such shortcut, but is shrunk by any whole
// factor while it is read top to bottom, so that it is never held at full size; a smaller PNG is
// decoded whole, since that costs little and the scaler then sees every pixel.
int decodeShrink(const PictureHeader& header, double detail);

// The picture decoded into memory at 1/shrink of its size (shrink from decodeShrink), as sRGB over
// white with 8 bits a channel, not yet turned upright. The file is read once from the top down. A
// picture that is cut short or whose data ends before its header's size fails with PictureError
// Damaged rather than showing grey.
VipsImagePtr decodePicture(const PhotoFile& photo, const PictureHeader& header, int shrink);

// The picture as sRGB with 8 bits a channel and no alpha: transparent parts laid over white.
VipsImagePtr asOpaqueSrgb(VipsImagePtr image);

}  // namespace snipwell
