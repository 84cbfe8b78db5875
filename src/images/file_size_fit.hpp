#pragma once

// Keeping an output's file within the size a receiving site accepts: the quality, and if need be
// the pixel size, that bring the JPEG between a floor and a cap. The search knows nothing of
// pictures; it asks an encoder for files and looks at their sizes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace snipwell {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The file-size limits of a save, in KB as the settings give them; either may be absent.
struct FileSizeLimits {
  std::optional<int> minKB;
  std::optional<int> maxKB;
  bool any() const { return minKB.has_value() || maxKB.has_value(); }
};

// The widest limits the page may ask for, in KB.
inline constexpr int kMinFileKB = 10;
inline constexpr int kMaxFileKB = 10000;

// A cap counts a KB as 1000 bytes and a floor as 1024, so that the file keeps within the limit
// whichever way the site that takes it counts.
constexpr std::size_t capBytesOf(int kb) { return static_cast<std::size_t>(kb) * 1000; }
constexpr std::size_t floorBytesOf(int kb) { return static_cast<std::size_t>(kb) * 1024; }

// Below this the picture shows its blocks; the cap is never met by going lower.
inline constexpr int kLowestFittingQuality = 40;
// The encodes the quality search makes at one pixel size, after the one at the set quality.
inline constexpr int kMaxSearchEncodes = 7;

// One encode the search asks for. With `stopAbove`, the encoder may give up once the file has
// grown past that many bytes: the search then only needs to know that it is too large.
struct JpegAttempt {
  PixelSize size;
  int quality = 0;
  std::optional<int> dpi;
  std::optional<std::size_t> stopAbove;
};

// The whole file, or none when it gave up past `stopAbove`.
using JpegEncoder = std::function<std::optional<std::vector<std::uint8_t>>(const JpegAttempt&)>;

struct FitRequest {
  PixelSize size;      // the output as the settings ask for it
  PixelSize smallest;  // the smallest the document accepts; the size itself when it names none
  int quality = 92;    // the set quality, 1–100
  std::optional<int> dpi;
  FileSizeLimits limits;
};

struct FittedOutput {
  std::vector<std::uint8_t> jpeg;
  int quality = 0;
  PixelSize size;
  std::optional<int> dpi;  // scaled with the size, so the photo prints at the document's size
  int encodes = 0;         // how many files the search had made
};

// No quality from 40 to 100 at any accepted size gives a file within the limits. The text is
// plain words for the user ("it cannot be made smaller than 240 KB at an acceptable quality");
// `code()` is the same in every locale.
class FileSizeUnreachable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static const char* code() { return "FILE_SIZE_UNREACHABLE"; }
};

// The file at the set quality when it keeps within the limits. Over the cap: the highest quality
// down to 40 that fits, found by bisection in at most 7 more encodes; when even 40 is too large, the
// same at smaller pixel sizes down to `smallest`. Under the floor: the lowest quality up to 100
// that reaches it. Never pads a file. Throws FileSizeUnreachable when nothing fits, and passes on
// what the encoder throws.
FittedOutput fitFileSize(const FitRequest& request, const JpegEncoder& encode);

// The density that keeps the print size of `asked` pixels at `dpi` for `size` pixels.
std::optional<int> densityAt(std::optional<int> dpi, PixelSize asked, PixelSize size);

}  // namespace snipwell
