/*
 * Fills a sheet of paper with copies of one JPEG. renderSheet decodes the JPEG into memory, has
 * layOutSheet work out the grid from its pixel size, has composeSheet build the picture from that
 * grid, and encodes the result. The layout is plain arithmetic in whole pixels and holds the
 * checks on size, while composeSheet uses its numbers unchecked, so both must agree on what the
 * gap, the guide and the first copy's place mean.
 */
#include "images/print_sheet.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "images/output_render.hpp"

namespace snipwell {

namespace {

constexpr std::array<std::pair<std::string_view, PaperSize>, 4> kPapers{{
    {"10x15", {"10 × 15 cm", 100, 150}},
    {"13x18", {"13 × 18 cm", 130, 180}},
    {"a4", {"A4", 210, 297}},
    {"letter", {"US Letter", 215.9, 279.4}},
}};

// A cut guide is about a tenth of a millimetre wide: seen on the print, gone with the cut.
constexpr double kGuideMm = 0.1;
constexpr std::array<double, 3> kGuideGrey{170, 170, 170};
constexpr std::array<double, 3> kPaperWhite{255, 255, 255};
// The widest side a JPEG holds.
constexpr int kMaxJpegSide = 65500;

int pixelsOf(double millimetres, int dpi) { return static_cast<int>(std::lround(millimetres / 25.4 * dpi)); }

// How many copies fit along a side, each with the gap on both sides of it.
int copiesAlong(int side, int copy, int gap) { return std::max(0, (side - gap) / (copy + gap)); }

VipsArrayDouble* colourArray(const std::array<double, 3>& colour) {
  return vips_array_double_new(colour.data(), static_cast<int>(colour.size()));
}

VipsImagePtr embedded(VipsImage* image, int x, int y, int width, int height, const std::array<double, 3>& colour,
                      const char* what) {
  VipsArrayDouble* background = colourArray(colour);
  VipsImage* out = nullptr;
  const int result =
      vips_embed(image, &out, x, y, width, height, "extend", VIPS_EXTEND_BACKGROUND, "background", background, nullptr);
  // The operation holds its own reference to the array, so this one is dropped before the result
  // is looked at, and a failed call does not leak it.
  vips_area_unref(VIPS_AREA(background));
  return checked(result, &out, what);
}

// The output's pixels as three bands of sRGB, in memory, since every copy reads them again.
VipsImagePtr decodeOutput(std::span<const std::uint8_t> jpeg) {
  VipsImage* out = nullptr;
  // Sequential access allows a single pass from the top down, which the copy into memory below
  // uses up. The JPEG bytes are not copied here, so they must stay valid until then.
  VipsImagePtr image(
      vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (!image) throwVipsError("cannot read the output");
  // A grey JPEG has one band and a CMYK one four; the guide and paper colours have three numbers
  // and need three bands to match.
  if (image->Type != VIPS_INTERPRETATION_sRGB || image->Bands != 3) {
    image =
        checked(vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr), &out, "cannot read the output");
    if (image->Bands > 3) {
      image = checked(vips_extract_band(image.get(), &out, 0, "n", 3, nullptr), &out, "cannot read the output");
    }
  }
  VipsImagePtr pixels(vips_image_copy_memory(image.get()));
  if (!pixels) throwVipsError("cannot read the output");
  return pixels;
}

}  // namespace

std::optional<PaperSize> paperNamed(std::string_view key) {
  for (const auto& [name, paper] : kPapers) {
    if (name == key) return paper;
  }
  return std::nullopt;
}

SheetLayout layOutSheet(PixelSize copy, const SheetRequest& request) {
  // Put as a negation so that NaN, which fails every comparison, is refused too.
  if (!(request.gapMm >= 0 && request.gapMm <= kMaxSheetGapMm))
    throw std::invalid_argument("the gap must be 0 to 5 mm");
  if (request.dpi < 1 || request.dpi > kMaxDensity)
    throw std::invalid_argument("the print resolution must be 1 to 65535 dpi");
  if (copy.width < 1 || copy.height < 1) throw std::invalid_argument("the photo must have a size");
  SheetLayout layout;
  layout.sheet = {pixelsOf(request.paper.widthMm, request.dpi), pixelsOf(request.paper.heightMm, request.dpi)};
  // A4 passes up to 5601 dpi, where its long side is 65492 pixels; at 5602 dpi it would be 65504.
  if (layout.sheet.width > kMaxJpegSide || layout.sheet.height > kMaxJpegSide) {
    throw SheetRefused("at " + std::to_string(request.dpi) + " dpi a " + std::string(request.paper.label) +
                       " sheet is too large to make");
  }
  layout.gap = pixelsOf(request.gapMm, request.dpi);
  layout.columns = copiesAlong(layout.sheet.width, copy.width, layout.gap);
  layout.rows = copiesAlong(layout.sheet.height, copy.height, layout.gap);
  if (layout.copies() == 0) {
    throw SheetRefused("at " + std::to_string(request.dpi) + " dpi the photo is larger than a " +
                       std::string(request.paper.label) + " sheet");
  }
  // Two neighbours' guides must leave the gap between them; without a gap there is no room.
  layout.guide = std::min(std::max(1, pixelsOf(kGuideMm, request.dpi)), layout.gap / 2);
  // For a copy of 413 by 531 pixels on 10 × 15 cm at 300 dpi with a 2 mm gap (24 pixels), 2
  // columns and 3 rows fit. The block is 850 by 1641 on a sheet of 1181 by 1772, so left is 165
  // and top is 65.
  const int blockWidth = layout.columns * copy.width + (layout.columns - 1) * layout.gap;
  const int blockHeight = layout.rows * copy.height + (layout.rows - 1) * layout.gap;
  layout.left = (layout.sheet.width - blockWidth) / 2;
  layout.top = (layout.sheet.height - blockHeight) / 2;
  return layout;
}

VipsImagePtr composeSheet(VipsImage* output, const SheetLayout& layout) {
  startVips();
  const int guide = layout.guide;
  // One copy with its frame of guides; the grid repeats it.
  VipsImagePtr cell = guide > 0 ? embedded(output, guide, guide, output->Xsize + 2 * guide, output->Ysize + 2 * guide,
                                           kGuideGrey, "cannot frame the photo")
                                : VipsImagePtr(static_cast<VipsImage*>(g_object_ref(output)));
  // Every entry borrows the same pointer; cell alone owns it and must live until the join has
  // taken its own references.
  std::vector<VipsImage*> cells(static_cast<std::size_t>(layout.copies()), cell.get());
  VipsArrayDouble* white = colourArray(kPaperWhite);
  VipsImage* out = nullptr;
  // Each cell already carries a guide on both sides, so the shim is what remains of the gap: 24 -
  // 2 * 1 = 22 pixels. It cannot go negative, as the guide is at most half the gap.
  const int joined = vips_arrayjoin(cells.data(), &out, layout.copies(), "across", layout.columns, "shim",
                                    layout.gap - 2 * guide, "background", white, nullptr);
  vips_area_unref(VIPS_AREA(white));
  VipsImagePtr grid = checked(joined, &out, "cannot lay out the sheet");
  // The grid begins with the first copy's guide, so it is placed that much earlier and the copy
  // itself lands on left and top.
  return embedded(grid.get(), layout.left - guide, layout.top - guide, layout.sheet.width, layout.sheet.height,
                  kPaperWhite, "cannot lay out the sheet");
}

std::vector<std::uint8_t> renderSheet(std::span<const std::uint8_t> outputJpeg, const SheetRequest& request) {
  if (request.quality < 1 || request.quality > 100) throw std::invalid_argument("the quality must be 1 to 100");
  startVips();
  VipsImagePtr output = decodeOutput(outputJpeg);
  const SheetLayout layout = layOutSheet({output->Xsize, output->Ysize}, request);
  VipsImagePtr sheet = composeSheet(output.get(), layout);
  // The sheet's pixels are worked out only while this call reads them, so an error in composing
  // them can first show up here.
  return encodeJpeg(sheet.get(), request.quality, request.dpi);
}

}  // namespace snipwell
