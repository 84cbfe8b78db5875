#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "images/decoded_photos.hpp"
#include "images/file_size_fit.hpp"

namespace snipwell {

// A crop of a photo, in pixels of the photo turned upright by its EXIF orientation, as the page
// shows it. It may reach outside the photo.
struct PhotoCrop {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct OutputRequest {
  std::filesystem::path photo;
  PhotoCrop crop;
  int width = 0;  // of the output, in pixels
  int height = 0;
  int quality = 92;  // JPEG quality, 1–100
  std::optional<int> dpi;  // the print resolution recorded in the JPEG's JFIF header, when set
  FileSizeLimits limits;    // none: the file is whatever the quality gives
  // The smallest output the document accepts, down to which a file over its cap may be made
  // smaller in pixels; none accepts only the size asked.
  std::optional<PixelSize> smallest;
};

// The most dots per inch a JFIF header holds.
inline constexpr int kMaxDensity = 0xffff;

// The crop of the photo file as a JPEG of exactly width × height: decoded at the smallest scale
// that still holds the crop at the output size or more, turned upright, made sRGB, laid over
// white (outside the photo and where it is transparent), scaled with a Lanczos filter. Throws
// std::invalid_argument on a request out of range, FileRefused when it is not a regular file,
// PictureError when the file holds no whole JPEG or PNG of a size accepted, and std::runtime_error
// with the library's text when it cannot be read or encoded. The photo's decode kept in
// `decodedPhotos` of the file as it is now is used instead of the file when it is detailed enough.
std::vector<std::uint8_t> renderOutput(const OutputRequest& request, DecodedPhotos* decodedPhotos = nullptr);

// The same, of the photo file already open (whose path stands in for the request's).
std::vector<std::uint8_t> renderOutput(const PhotoFile& photo, const OutputRequest& request,
                                       DecodedPhotos* decodedPhotos = nullptr);

// The output kept within the request's file-size limits (see fitFileSize), with the quality,
// size and print resolution it was made at; without limits, exactly what renderOutput makes.
// Throws FileSizeUnreachable when no accepted quality and size keep within them.
FittedOutput renderFittedOutput(const PhotoFile& photo, const OutputRequest& request,
                                DecodedPhotos* decodedPhotos = nullptr);

// The rendering alone: the output's pixels, exactly width × height, before they are encoded.
VipsImagePtr renderCrop(const PhotoFile& photo, const OutputRequest& request, DecodedPhotos* decodedPhotos = nullptr);

// The picture as a JPEG at the quality, without metadata; with a print resolution, the JFIF
// header records it in dots per inch, otherwise the encoder's own density is left as it is.
std::vector<std::uint8_t> encodeJpeg(VipsImage* image, int quality, std::optional<int> dpi = std::nullopt);

// The same, or none as soon as the file grows past `stopAbove` bytes: an encode that is going to
// be too large stops there.
std::optional<std::vector<std::uint8_t>> encodeJpegUpTo(VipsImage* image, int quality, std::optional<int> dpi,
                                                        std::optional<std::size_t> stopAbove);

}  // namespace snipwell
