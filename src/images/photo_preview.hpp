#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "images/decoded_photos.hpp"

namespace snipwell {

// A photo as the crop view and the analysis see it: turned upright, made sRGB over white, and
// scaled down to fit the asked size, as 8-bit RGBA rows ready to draw. The photo's own
// upright size comes along, since crops are measured in its pixels.
struct PhotoPreview {
  int photoWidth = 0;
  int photoHeight = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The preview of the photo file, as large as fits maxWidth × maxHeight upright but never larger
// than the photo. The photo is decoded at the smallest scale that still covers the preview (see
// decodeShrink). Throws std::invalid_argument on a size outside 1–10000, FileRefused when it is
// not a regular file, PictureError when the file is empty, holds no JPEG or PNG, its picture is
// cut short or broken or of a size refused, and std::runtime_error otherwise. The decode is kept
// in `decodedPhotos` when given and the file did not change while it was decoded, for the
// photo's output.
PhotoPreview previewPhoto(const std::filesystem::path& photo, int maxWidth, int maxHeight,
                          DecodedPhotos* decodedPhotos = nullptr);

}  // namespace snipwell
