/*
 * Checks the arithmetic of layOutSheet against a table, then follows real pixels through the steps
 * that make a sheet: renderOutput produces the photo as a JPEG, composeSheet places its decoded
 * pixels by the layout, and the image service does the same from a renderSheet call. The layout's
 * left, top and gap tell the tests where a copy must lie. Copies are compared exactly, so
 * composing may not resample or shift them.
 */
#include "images/print_sheet.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <array>
#include <string>
#include <vector>

#include "images/image_service.hpp"
#include "images/output_render.hpp"
#include "test_folder.hpp"
#include "test_pictures.hpp"

using snipwell::PaperSize;
using snipwell::PixelSize;
using snipwell::SheetLayout;
using snipwell::SheetRequest;

namespace {

// Throws with the key in the message, so a mistyped key in a test shows itself at once and an
// empty optional is never dereferenced.
PaperSize paper(const char* key) {
  const auto found = snipwell::paperNamed(key);
  if (!found) throw std::invalid_argument(std::string("no paper ") + key);
  return *found;
}

struct LayoutCase {
  const char* paper;
  PixelSize copy;
  int dpi;
  double gapMm;
  SheetLayout want;
};

class SheetLayoutOf : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SheetLayoutOf, PutsAsManyCopiesAsFitCentredOnThePaper) {
  const LayoutCase& c = GetParam();
  const SheetLayout got = snipwell::layOutSheet(c.copy, {paper(c.paper), c.gapMm, c.dpi, 92});
  EXPECT_EQ(got.sheet, c.want.sheet);
  EXPECT_EQ(std::make_pair(got.columns, got.rows), std::make_pair(c.want.columns, c.want.rows));
  EXPECT_EQ(std::make_pair(got.left, got.top), std::make_pair(c.want.left, c.want.top));
  EXPECT_EQ(got.gap, c.want.gap);
  EXPECT_EQ(got.guide, c.want.guide);
  // Every copy lies on the paper with at least the gap round it.
  EXPECT_GE(got.left, got.gap);
  // The product counts a gap after the last column as well, so this tests the right margin. In the
  // first case 330 + 2 × (827 + 47) = 2078, within 2362.
  EXPECT_LE(got.left + got.columns * (c.copy.width + got.gap), got.sheet.width);
  EXPECT_LE(got.top + got.rows * (c.copy.height + got.gap), got.sheet.height);
}

// The gap is needed outside the copies too. On a4, four copies of 600 with three gaps of 24 take
// 2472 of 2480, but the two outer gaps make it 2520, so three columns are right. What remains is
// halved, rounding down: (2480 − 3 × 600 − 2 × 24) / 2 = 316, and on 13x18 the 827 left over in
// height give a top of 413.
INSTANTIATE_TEST_SUITE_P(Papers, SheetLayoutOf,
                         ::testing::Values(
                             // 35 × 45 mm at 600 dpi on 10 × 15 cm: 2 × 3, 2 mm (47 px) apart, guides 0.1 mm (2 px).
                             LayoutCase{"10x15", {827, 1063}, 600, 2, {{2362, 3543}, 2, 3, 330, 130, 47, 2}},
                             // 2 × 2 in at 300 dpi: 10 cm is less than two of them across.
                             LayoutCase{"10x15", {600, 600}, 300, 2, {{1181, 1772}, 1, 2, 290, 274, 24, 1}},
                             LayoutCase{"13x18", {827, 1063}, 600, 5, {{3071, 4252}, 3, 3, 177, 413, 118, 2}},
                             LayoutCase{"a4", {600, 800}, 300, 2, {{2480, 3508}, 3, 4, 316, 118, 24, 1}},
                             // Without a gap the copies meet and there is no room for guides.
                             LayoutCase{"letter", {600, 800}, 300, 0, {{2550, 3300}, 4, 4, 75, 50, 0, 0}}));

TEST(SheetLayout, KnowsItsPapersAndRefusesWhatCannotBeLaidOut) {
  EXPECT_EQ(paper("10x15").label, "10 × 15 cm");
  EXPECT_EQ(paper("letter").label, "US Letter");
  // Keys must match exactly: the case counts, and so does a plain x as against the × used in
  // labels.
  for (const char* key : {"", "A4", "10×15", "legal"}) EXPECT_FALSE(snipwell::paperNamed(key).has_value()) << key;
  // An ID card at 50 dpi is 30 × 40 cm.
  try {
    // At 50 dpi the paper is about 197 × 295 pixels, so not even one copy of 600 × 800 fits.
    snipwell::layOutSheet({600, 800}, {paper("10x15"), 2, 50, 92});
    FAIL() << "laid out";
  } catch (const snipwell::SheetRefused& error) {
    EXPECT_STREQ(error.what(), "at 50 dpi the photo is larger than a 10 × 15 cm sheet");
  }
  // The copy itself fits on a4, so the gap alone is at fault in these two calls. The table above
  // shows that 0 and 5 mm are accepted.
  EXPECT_THROW(snipwell::layOutSheet({600, 800}, {paper("a4"), 5.5, 300, 92}), std::invalid_argument);
  EXPECT_THROW(snipwell::layOutSheet({600, 800}, {paper("a4"), -1, 300, 92}), std::invalid_argument);
  EXPECT_THROW(snipwell::layOutSheet({0, 800}, {paper("a4"), 2, 300, 92}), std::invalid_argument);
}

// A picture with detail everywhere, so a copy that is off by one pixel differs.
void writeNoise(const std::filesystem::path& file, int width, int height) {
  writePicture(file, width, height, [](int x, int y) {
    // The products exceed 32 bits for larger coordinates; unsigned arithmetic wraps there, where
    // signed overflow would be undefined. The values depend on the position alone, so each run
    // gets the same picture.
    const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
    return Colour{static_cast<int>(h % 256), static_cast<int>((h >> 8) % 256), static_cast<int>((x + y) % 256)};
  });
}

// Decodes a JPEG and owns the one reference to the result. Copying is deleted because two owners
// would both release it.
struct Decoded {
  VipsImage* image = nullptr;
  explicit Decoded(const std::vector<std::uint8_t>& jpeg) {
    VipsImage* loaded = vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr);
    if (loaded == nullptr) throw std::runtime_error(vips_error_buffer());
    // The loaded image decodes on demand and still refers to the JPEG bytes. Copying it to memory
    // decodes it all now, so the result does not depend on how long the caller keeps the buffer.
    image = vips_image_copy_memory(loaded);
    g_object_unref(loaded);
  }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  ~Decoded() { g_object_unref(image); }
};

// Whether the area of the sheet at (x, y) holds exactly the picture's pixels.
bool holdsExactly(VipsImage* sheet, int x, int y, VipsImage* picture) {
  VipsImage* area = nullptr;
  VipsImage* same = nullptr;
  double least = 0;
  const bool ok = vips_extract_area(sheet, &area, x, y, picture->Xsize, picture->Ysize, nullptr) == 0 &&
                  vips_equal(area, picture, &same, nullptr) == 0 && vips_min(same, &least, nullptr) == 0;
  // A later step can fail after an earlier one has made its image, so both are released whenever
  // they exist, not only on success.
  if (area) g_object_unref(area);
  if (same) g_object_unref(same);
  return ok && least == 255;
}

// vips_getpoint allocates one double per band and leaves it to the caller to free. Three values
// are read, so the image must have at least three bands.
Colour pixelAt(VipsImage* image, int x, int y) {
  double* values = nullptr;
  int count = 0;
  if (vips_getpoint(image, &values, &count, x, y, nullptr) != 0) throw std::runtime_error(vips_error_buffer());
  Colour colour{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2])};
  g_free(values);
  return colour;
}

TEST(PrintSheet, APassportPhotoAt600DpiGivesSixCopiesOnTenByFifteenEachPixelIdenticalToTheOutput) {
  TestFolder folder;
  writeNoise(folder / "photo.png", 1000, 1300);
  const std::vector<std::uint8_t> output =
      snipwell::renderOutput({folder / "photo.png", {10, 20, 900, 1157}, 827, 1063, 92, 600});
  // The decoded output is the reference, not photo.png, because scaling and JPEG encoding have
  // already changed the pixels once.
  const Decoded pixels(output);
  ASSERT_EQ(std::make_pair(pixels.image->Xsize, pixels.image->Ysize), std::make_pair(827, 1063));

  const SheetRequest request{paper("10x15"), 2, 600, 92};
  const SheetLayout layout = snipwell::layOutSheet({827, 1063}, request);
  ASSERT_GE(layout.copies(), 6);
  snipwell::VipsImagePtr sheet = snipwell::composeSheet(pixels.image, layout);
  ASSERT_EQ(std::make_pair(sheet->Xsize, sheet->Ysize), std::make_pair(2362, 3543));
  for (int row = 0; row < layout.rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      // The step is a copy plus a gap: the second column starts at 330 + 827 + 47 = 1204 and the
      // second row at 130 + 1063 + 47 = 1240.
      const int x = layout.left + column * (827 + layout.gap);
      const int y = layout.top + row * (1063 + layout.gap);
      EXPECT_TRUE(holdsExactly(sheet.get(), x, y, pixels.image)) << "copy " << column << ", " << row;
      // A grey guide just outside each edge, white paper beyond it.
      const Colour grey{170, 170, 170};
      // With guides 2 pixels wide, x - 1 is the inner column of the left guide, and x + 827 + 1
      // the outer column of the right one, since x + 827 is the first pixel past the copy. At x -
      // 3 the paper must be white again.
      EXPECT_EQ(pixelAt(sheet.get(), x - 1, y + 500), grey);
      EXPECT_EQ(pixelAt(sheet.get(), x + 827 + layout.guide - 1, y + 500), grey);
      EXPECT_EQ(pixelAt(sheet.get(), x + 400, y - layout.guide), grey);
      EXPECT_EQ(pixelAt(sheet.get(), x + 400, y + 1063), grey);
      EXPECT_EQ(pixelAt(sheet.get(), x - layout.guide - 1, y + 500), kWhite);
    }
  }
  EXPECT_EQ(pixelAt(sheet.get(), 5, 5), kWhite);
  EXPECT_EQ(pixelAt(sheet.get(), 2361, 3542), kWhite);
}

TEST(PrintSheet, TheHostsSheetIsAJpegOfThePapersSizeAtTheOutputsDensity) {
  TestFolder folder;
  writeNoise(folder / "photo.png", 700, 700);
  const std::vector<std::uint8_t> output =
      snipwell::renderOutput({folder / "photo.png", {0, 0, 700, 700}, 600, 600, 92});
  const snipwell::HostService images = snipwell::imageService();
  // The options travel as JSON text in a parameter of the call, with the photo's JPEG as its body,
  // so parsing them is tested as well.
  const auto sheetCall = [&](const nlohmann::json& options) {
    return snipwell::HostCall{"renderSheet", output, {{"options", options.dump()}}};
  };
  // Without a resolution of its own the output prints at 300 dpi.
  const snipwell::HostReply reply = images.handle(sheetCall({{"paper", "13x18"}, {"gapMm", 2}, {"quality", 92}}));
  ASSERT_EQ(reply.status, 200) << std::string(reply.body.begin(), reply.body.end());
  EXPECT_EQ(reply.contentType, "image/jpeg");
  const Decoded sheet(reply.body);
  // 130 mm and 180 mm at 300 dpi are 1535.4 and 2125.98 pixels, rounded to the nearest.
  EXPECT_EQ(std::make_pair(sheet.image->Xsize, sheet.image->Ysize), std::make_pair(1535, 2126));
  // JFIF: dots per inch, 300 across and down.
  ASSERT_GE(reply.body.size(), 18u);
  // The density follows 13 bytes of markers, length, identifier and version: one byte for the
  // unit, then two numbers with the high byte first, where 0x012c is 300.
  EXPECT_EQ(std::vector<std::uint8_t>(reply.body.begin() + 13, reply.body.begin() + 18),
            (std::vector<std::uint8_t>{1, 0x01, 0x2c, 0x01, 0x2c}));

  const snipwell::HostReply tooLarge =
      images.handle(sheetCall({{"paper", "10x15"}, {"gapMm", 2}, {"dpi", 50}, {"quality", 92}}));
  // A well-formed request that cannot be met gets 422 and a code of its own, whereas an unknown
  // paper or absent options, below, get 400.
  EXPECT_EQ(tooLarge.status, 422);
  EXPECT_EQ(tooLarge.errorCode, "SHEET_TOO_SMALL");
  EXPECT_EQ(images.handle(sheetCall({{"paper", "legal"}, {"gapMm", 2}, {"quality", 92}})).status, 400);
  EXPECT_EQ(images.handle(snipwell::HostCall{"renderSheet", output, {}}).status, 400);
}

}  // namespace
