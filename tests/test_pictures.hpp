#pragma once

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using Colour = std::array<int, 3>;
inline constexpr Colour kRed{220, 30, 30};
inline constexpr Colour kGrey{120, 120, 120};
inline constexpr Colour kWhite{255, 255, 255};

// Writes a picture whose pixel (x, y) has the colour the function gives, with `bands` 3 or 4
// (the fourth is the alpha the function's alpha gives), and an EXIF orientation for JPEGs.
inline void writePicture(const std::filesystem::path& file, int width, int height,
                         const std::function<Colour(int, int)>& colour, int orientation = 1,
                         const std::function<int(int, int)>& alpha = nullptr) {
  ASSERT_EQ(VIPS_INIT("snipwell_test"), 0);
  const int bands = alpha ? 4 : 3;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * bands);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = colour(x, y);
      unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * bands];
      for (int b = 0; b < 3; ++b) p[b] = static_cast<unsigned char>(c[b]);
      if (alpha) p[3] = static_cast<unsigned char>(alpha(x, y));
    }
  }
  VipsImage* image =
      vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, bands, VIPS_FORMAT_UCHAR);
  ASSERT_NE(image, nullptr);
  image->Type = VIPS_INTERPRETATION_sRGB;
  int result = 0;
  if (file.extension() == ".png") {
    result = vips_pngsave(image, file.c_str(), nullptr);
  } else {
    vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
    result = vips_jpegsave(image, file.c_str(), "Q", 95, nullptr);
  }
  g_object_unref(image);
  ASSERT_EQ(result, 0) << vips_error_buffer();
}

// Whether each channel is within the tolerance of the wanted colour.
inline ::testing::AssertionResult near(const Colour& got, const Colour& want, int tolerance = 12) {
  for (int b = 0; b < 3; ++b) {
    if (std::abs(got[b] - want[b]) > tolerance) {
      return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ") want ("
                                           << want[0] << ", " << want[1] << ", " << want[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}
