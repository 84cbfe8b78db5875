/*
 * Turns a crop of a photo into output pixels and those into JPEG bytes, once at the set quality or
 * as often as the file-size search asks. The request is checked before any rendering; renderCrop
 * then picks a decode, crops and scales it, and returns an image whose pixels are computed only
 * when it is encoded or copied to memory. With limits set, fitFileSize chooses sizes and qualities
 * and calls back here for each file. Kept decodes are only looked up here; one made for an output
 * is not added to them.
 */
#include "images/output_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "images/picture_file.hpp"

namespace snipwell {

namespace {

void checkRequest(const OutputRequest& request) {
  if (!isRequestedSize(request.width, request.height)) {
    throw std::invalid_argument("the output size must be 1 to 10000 pixels each way");
  }
  if (request.quality < 1 || request.quality > 100) throw std::invalid_argument("the quality must be 1 to 100");
  if (request.dpi && (*request.dpi < 1 || *request.dpi > kMaxDensity)) {
    throw std::invalid_argument("the print resolution must be 1 to 65535 dpi");
  }
  // Written as a negation so that a NaN width or height is refused too, since it fails every
  // comparison. One sum tests both positions: an infinite or NaN x or y leaves it not finite.
  if (!(request.crop.width > 0 && request.crop.height > 0) || !std::isfinite(request.crop.x + request.crop.y)) {
    throw std::invalid_argument("the crop must have a size");
  }
  for (const std::optional<int>& kb : {request.limits.minKB, request.limits.maxKB}) {
    if (kb && (*kb < kMinFileKB || *kb > kMaxFileKB)) throw std::invalid_argument("a file-size limit must be 10 to 10000 KB");
  }
  if (request.limits.minKB && request.limits.maxKB && *request.limits.minKB > *request.limits.maxKB) {
    throw std::invalid_argument("the smallest file size must not be larger than the largest");
  }
  if (request.smallest && (request.smallest->width < 1 || request.smallest->height < 1)) {
    throw std::invalid_argument("the smallest accepted size must be at least one pixel each way");
  }
}

}  // namespace

std::vector<std::uint8_t> renderOutput(const OutputRequest& request, DecodedPhotos* decodedPhotos) {
  // Checked before the photo is opened, so a bad request fails as invalid_argument even when the
  // file is missing.
  checkRequest(request);
  return renderOutput(PhotoFile::open(request.photo), request, decodedPhotos);
}

std::vector<std::uint8_t> renderOutput(const PhotoFile& photo, const OutputRequest& request,
                                       DecodedPhotos* decodedPhotos) {
  checkRequest(request);
  VipsImagePtr output = renderCrop(photo, request, decodedPhotos);
  return encodeJpeg(output.get(), request.quality, request.dpi);
}

FittedOutput renderFittedOutput(const PhotoFile& photo, const OutputRequest& request, DecodedPhotos* decodedPhotos) {
  checkRequest(request);
  const PixelSize asked{request.width, request.height};
  // Without limits one encode is the whole job, so the pixels need no copy in memory.
  if (!request.limits.any()) return {renderOutput(photo, request, decodedPhotos), request.quality, asked, request.dpi, 1};
  // The pixels of the size tried last, kept in memory: the search encodes them several times.
  VipsImagePtr pixels;
  PixelSize pixelsSize;
  const JpegEncoder encode = [&](const JpegAttempt& attempt) {
    // Rendered again only when the size changes: tries at qualities 92, 66 and 53 of one size
    // share a single render.
    if (!pixels || !(pixelsSize == attempt.size)) {
      OutputRequest sized = request;
      sized.width = attempt.size.width;
      sized.height = attempt.size.height;
      VipsImagePtr rendered = renderCrop(photo, sized, decodedPhotos);
      // The rendered image is still a recipe; without this copy each encode would crop and scale
      // again.
      pixels.reset(vips_image_copy_memory(rendered.get()));
      if (!pixels) throwVipsError("cannot render the output");
      pixelsSize = attempt.size;
    }
    return encodeJpegUpTo(pixels.get(), attempt.quality, attempt.dpi, attempt.stopAbove);
  };
  return fitFileSize({asked, request.smallest.value_or(asked), request.quality, request.dpi, request.limits}, encode);
}

// The crop is given in upright photo pixels while the decode may be smaller by a whole factor, so
// positions are divided by that factor and the rest is left to the scaler. For a JPEG, a 3000 ×
// 4000 crop to 600 × 800 has 5 photo pixels per output pixel and decodes at shrink 4; the crop is
// then 750 × 1000, scaled by 0.8.
VipsImagePtr renderCrop(const PhotoFile& photo, const OutputRequest& request, DecodedPhotos* decodedPhotos) {
  checkRequest(request);
  startVips();

  const PictureHeader header = readPictureHeader(photo);
  // As much detail as leaves the crop at least the output's size.
  int shrink = decodeShrink(header, std::min(request.crop.width / request.width, request.crop.height / request.height));
  // The photo's decode for its preview serves when it holds at least the detail needed.
  VipsImagePtr image;
  std::optional<DecodedPhoto> kept = decodedPhotos != nullptr ? decodedPhotos->find(photo) : std::nullopt;
  // A smaller shrink means more detail, so a decode kept at 2 serves a need of 4 but not the
  // reverse. It was turned upright before it was kept.
  if (kept && kept->shrink <= shrink) {
    // The extra reference is for this pointer to release; the kept decode holds its own.
    image.reset(static_cast<VipsImage*>(g_object_ref(kept->image.get())));
    // The crop must be measured at the scale of the decode really used.
    shrink = kept->shrink;
  } else {
    image = decodePicture(photo, header, shrink);
    VipsImage* turned = nullptr;
    image = checked(vips_autorot(image.get(), &turned, nullptr), &turned, "cannot turn the photo upright");
  }
  VipsImage* out = nullptr;

  // The crop in whole pixels of the decoded picture; what lies outside the photo is white.
  const double scale = 1.0 / shrink;
  const int left = static_cast<int>(std::lround(request.crop.x * scale));
  const int top = static_cast<int>(std::lround(request.crop.y * scale));
  // Both edges are rounded and the width is their difference, which keeps the right edge within
  // half a pixel. At shrink 1, x 10.4 and width 20.4 give edges 10 and 31, so 21 columns, where
  // rounding the width alone gives 20. A crop thinner than a pixel still gets one.
  const int cropWidth =
      std::max(1, static_cast<int>(std::lround((request.crop.x + request.crop.width) * scale)) - left);
  const int cropHeight =
      std::max(1, static_cast<int>(std::lround((request.crop.y + request.crop.height) * scale)) - top);
  VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
  // The offsets are where the picture lands on the white canvas: a crop starting at -50 puts it 50
  // columns in, and one starting at 50 cuts off its first 50.
  const int embedded = vips_embed(image.get(), &out, -left, -top, cropWidth, cropHeight, "extend",
                                  VIPS_EXTEND_BACKGROUND, "background", white, nullptr);
  // Released before the result is checked, so that a failure does not leak it.
  vips_area_unref(VIPS_AREA(white));
  image = checked(embedded, &out, "cannot crop");

  // Each direction has its own factor, because rounding the crop can shift its proportions
  // slightly.
  const double horizontal = static_cast<double>(request.width) / cropWidth;
  const double vertical = static_cast<double>(request.height) / cropHeight;
  image =
      checked(vips_resize(image.get(), &out, horizontal, "vscale", vertical, "kernel", VIPS_KERNEL_LANCZOS3, nullptr),
              &out, "cannot scale");
  // Rounding in the scaler may leave a pixel more or less; the output has exactly the size asked.
  if (image->Xsize != request.width || image->Ysize != request.height) {
    // Copying the edge pixels outwards keeps a missing row or column from showing as a line.
    image =
        checked(vips_embed(image.get(), &out, 0, 0, request.width, request.height, "extend", VIPS_EXTEND_COPY, nullptr),
                &out, "cannot scale");
  }

  return image;
}

namespace {

// The JPEG with its print resolution in a JFIF header (version 1.01, dots per inch, no
// thumbnail) right after the start of the image: one already there gets the density, otherwise
// one is put there. The library writes none for a picture stripped of its metadata.
void recordDensity(std::vector<std::uint8_t>& jpeg, int dpi) {
  // JPEG stores numbers high byte first: 300 dpi is 0x012c, written as 01 2c. The two bytes hold
  // at most 65535.
  const auto high = static_cast<std::uint8_t>(dpi >> 8);
  const auto low = static_cast<std::uint8_t>(dpi & 0xff);
  const std::uint8_t segment[] = {0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
                                  0x01, high, low,  high, low, 0x00, 0x00};
  // The segment would start at byte 2, after the start marker, so its name is at byte 6. The 18
  // bytes required also cover the five overwritten below, at 13 to 17.
  const bool hasJfif = jpeg.size() >= 18 && jpeg[2] == 0xff && jpeg[3] == 0xe0 &&
                       std::equal(segment + 4, segment + 9, jpeg.begin() + 6);
  if (hasJfif) {
    // Units and densities sit at the same places in every JFIF version.
    std::copy(segment + 11, segment + 16, jpeg.begin() + 13);
  } else {
    // Needs the two bytes of the start marker, which both encoders check for first. The file grows
    // by 18 bytes.
    jpeg.insert(jpeg.begin() + 2, std::begin(segment), std::end(segment));
  }
}

}  // namespace

namespace {

// Where an encode that may stop early writes: the bytes so far, until there are too many.
struct BoundedSink {
  std::vector<std::uint8_t> bytes;
  std::size_t stopAbove = 0;
  // Tells a stop made on purpose from a real failure, as the save reports an error for both.
  bool gaveUp = false;
};

gint64 writeBounded(VipsTargetCustom*, const void* data, gint64 length, gpointer user) {
  auto* sink = static_cast<BoundedSink*>(user);
  // Tested before the bytes are added, so the sink never holds more than the limit; a file of
  // exactly that size passes.
  if (sink->bytes.size() + static_cast<std::size_t>(length) > sink->stopAbove) {
    sink->gaveUp = true;
    return -1;
  }
  const auto* from = static_cast<const std::uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), from, from + length);
  return length;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeJpegUpTo(VipsImage* image, int quality, std::optional<int> dpi,
                                                        std::optional<std::size_t> stopAbove) {
  if (!stopAbove) return encodeJpeg(image, quality, dpi);
  startVips();
  BoundedSink sink{{}, *stopAbove, false};
  VipsTargetCustom* target = vips_target_custom_new();
  g_signal_connect(target, "write", G_CALLBACK(writeBounded), &sink);
  // The same options as in encodeJpeg, so that a quality gives the same picture with or without a
  // limit.
  const int result = vips_jpegsave_target(image, VIPS_TARGET(target), "Q", quality, "strip", TRUE, nullptr);
  g_object_unref(target);
  // Looked at before the result. The error text is cleared, or it would turn up in the message of
  // a later failure.
  if (sink.gaveUp) {
    vips_error_clear();
    return std::nullopt;
  }
  if (result != 0) throwVipsError("cannot encode the output");
  std::vector<std::uint8_t>& bytes = sink.bytes;
  if (bytes.size() < 2 || bytes[0] != 0xff || bytes[1] != 0xd8) throw std::runtime_error("cannot encode the output");
  if (dpi) recordDensity(bytes, *dpi);
  // The name is a reference, so without the move the whole file would be copied.
  return std::move(bytes);
}

std::vector<std::uint8_t> encodeJpeg(VipsImage* image, int quality, std::optional<int> dpi) {
  startVips();
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0) {
    throwVipsError("cannot encode the output");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  // The library allocated the buffer with GLib, so it is freed with GLib once copied.
  g_free(buffer);
  if (bytes.size() < 2 || bytes[0] != 0xff || bytes[1] != 0xd8) throw std::runtime_error("cannot encode the output");
  if (dpi) recordDensity(bytes, *dpi);
  return bytes;
}

}  // namespace snipwell
