#pragma once

// A print sheet for a photo lab: as many copies of an output as fit on the paper at the output's
// print size, with thin grey cut guides outside them. The sheet has the output's own density, so
// every copy holds the output's very pixels and a lab printing the sheet at the paper's size
// gives photos of exactly the document's size.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "images/file_size_fit.hpp"
#include "images/picture_file.hpp"

namespace snipwell {

struct PaperSize {
  std::string_view label;  // as the user knows it: "10 × 15 cm"
  double widthMm = 0;      // upright: the shorter side
  double heightMm = 0;
};

// The paper a settings key names: "10x15", "13x18", "a4" or "letter"; none for any other.
std::optional<PaperSize> paperNamed(std::string_view key);

// The density of a sheet for an output that records none.
inline constexpr int kSheetDpiWithoutResolution = 300;
inline constexpr double kMaxSheetGapMm = 5;

struct SheetRequest {
  PaperSize paper;
  double gapMm = 2;                      // between copies, and at least that much between a copy and the paper's edge
  int dpi = kSheetDpiWithoutResolution;  // the output's
  int quality = 92;
};

// Where the copies go on the sheet, in its pixels.
struct SheetLayout {
  PixelSize sheet;
  int columns = 0;
  int rows = 0;
  int left = 0;  // of the first copy
  int top = 0;
  int gap = 0;    // between copies
  int guide = 0;  // the width of the cut guides round each copy; 0 leaves them out
  int copies() const { return columns * rows; }
};

// The output does not fit on the paper even once: too large, or at too low a density.
class SheetRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static const char* code() { return "SHEET_TOO_SMALL"; }
};

// The copies in a grid centred on the upright paper, as many as fit with the gap between them and
// round them. Throws std::invalid_argument on a request out of range and SheetRefused when not
// one copy fits.
SheetLayout layOutSheet(PixelSize copy, const SheetRequest& request);

// The sheet's pixels: white paper, the copies at the layout's places, each framed just outside
// by a grey guide. Built lazily, so a large sheet costs little memory until it is encoded.
VipsImagePtr composeSheet(VipsImage* output, const SheetLayout& layout);

// The sheet of the output JPEG, as a JPEG at the request's quality and density.
std::vector<std::uint8_t> renderSheet(std::span<const std::uint8_t> outputJpeg, const SheetRequest& request);

}  // namespace snipwell
