#pragma once

#include <vips/vips.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace snipwell {

// Why a photo file cannot be shown: it is empty, it holds no JPEG or PNG, or the picture in it is
// cut short or broken. `code()` is the same in every locale, for the page to tell in its words.
class PictureError : public std::runtime_error {
 public:
  enum class Kind { Empty, NotAPicture, Damaged };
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

// The format the file's content starts with, whatever it is called; PictureError when it is empty
// or neither a JPEG nor a PNG. Other formats the library knows are never opened: photos are
// outside input, and only these two loaders face it.
PictureFormat pictureFormatOf(const std::filesystem::path& photo);

// The picture in the file, read lazily (a JPEG decoded at 1/shrink of its size); a picture cut
// short fails when its pixels are read rather than showing grey. Sequential access reads it once
// from the top down, for pipelines that never turn it before it is in memory.
VipsImagePtr openPicture(const std::filesystem::path& photo, PictureFormat format, int shrink = 1,
                         VipsAccess access = VIPS_ACCESS_RANDOM);

// The picture as sRGB with 8 bits a channel and no alpha: transparent parts laid over white.
VipsImagePtr asOpaqueSrgb(VipsImagePtr image);

}  // namespace snipwell
