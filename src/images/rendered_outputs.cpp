/*
 * Holds one finished render under a text key; a new one replaces it, and a look-up with any other
 * key finds nothing.
 */
#include "images/rendered_outputs.hpp"

#include <cstdio>
#include <utility>

namespace snipwell {

std::string RenderedOutputs::keyOf(const OutputRequest& request, const PhotoFile& photo) {
  // Every digit of the crop: a crop moved by a fraction of a pixel is another render.
  char text[240];
  const PixelSize smallest = request.smallest.value_or(PixelSize{request.width, request.height});
  // 17 significant digits tell any two doubles apart. The longest text is 4 * 24 + 8 * 11 + 12
  // separators = 196 characters, within the buffer.
  std::snprintf(text, sizeof text, "\n%.17g %.17g %.17g %.17g\n%d %d %d %d\n%d %d %d %d", request.crop.x,
                request.crop.y, request.crop.width, request.crop.height, request.width, request.height,
                request.quality, request.dpi.value_or(0), request.limits.minKB.value_or(0),
                request.limits.maxKB.value_or(0), smallest.width, smallest.height);
  return photo.path().string() + '\n' + photo.stamp() + text;
}

void RenderedOutputs::keep(std::string key, FittedOutput output) {
  std::lock_guard lock(mutex_);
  key_ = std::move(key);
  output_ = std::move(output);
}

std::optional<FittedOutput> RenderedOutputs::find(const std::string& key) {
  std::lock_guard lock(mutex_);
  // An empty key_ means nothing has been kept yet.
  if (key_.empty() || key_ != key) return std::nullopt;
  return output_;
}

}  // namespace snipwell
