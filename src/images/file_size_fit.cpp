#include "images/file_size_fit.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <variant>

namespace snipwell {

namespace {

// The scale of libjpeg's base quantisation tables at a quality, in percent (its
// jpeg_quality_scaling), on which a file's size depends roughly as a power. Tables are never
// finer than 1, which a scale under 1 % would ask for.
double tableScale(double quality) { return std::max(1.0, quality < 50 ? 5000.0 / quality : 200.0 - 2.0 * quality); }
double qualityAtScale(double scale) { return scale > 100 ? 5000.0 / scale : (200.0 - scale) / 2.0; }

// How a portrait's file shrinks with the tables' scale before anything else is known of it:
// log size against log scale, as measured on the labelled portraits at 600 × 800.
constexpr double kPriorSlope = -0.6;
// From this quality up libvips keeps the colour at full resolution, so files are a step larger
// than the curve below it foretells.
constexpr int kWholeChromaQuality = 90;
// How much larger a file is just above the step than just below it: 1.31 from quality 89 to 90 on
// the labelled portraits at 600 × 800, of which one quality step is 1.03.
constexpr double kChromaStep = 1.27;

// Where the line through `points` (log scale, log size) reaches `goal`: through the two nearest
// it, or along the prior slope from the only one.
double alongLine(std::vector<std::pair<double, double>> points, double goal) {
  std::sort(points.begin(), points.end(),
            [&](const auto& a, const auto& b) { return std::abs(a.second - goal) < std::abs(b.second - goal); });
  double slope = kPriorSlope;
  if (points.size() >= 2 && points[0].first != points[1].first) {
    slope = (points[1].second - points[0].second) / (points[1].first - points[0].first);
  }
  // A flat or rising line tells nothing of where the target lies.
  if (!(slope < -0.05)) slope = kPriorSlope;
  return qualityAtScale(std::exp(points[0].first + (goal - points[0].second) / slope));
}

// The quality at which the file would have `target` bytes, from the files of known size; not a
// number while none is known. Files below the chroma step are used when there are any, since the
// prior slope fits them closely and the targets a cap sets mostly lie there; until then, files
// above the step are taken down by the step to place a target below it.
double estimateQuality(const std::map<int, std::size_t>& known, std::size_t target) {
  const double goal = std::log(static_cast<double>(target));
  std::vector<std::pair<double, double>> below;
  std::vector<std::pair<double, double>> above;
  for (const auto& [quality, bytes] : known) {
    (quality < kWholeChromaQuality ? below : above)
        .emplace_back(std::log(tableScale(quality)), std::log(static_cast<double>(bytes)));
  }
  if (!below.empty()) return std::min(alongLine(below, goal), kWholeChromaQuality - 0.5);
  if (above.empty()) return std::nan("");
  const double onWholeChroma = alongLine(above, goal);
  if (onWholeChroma >= kWholeChromaQuality) return onWholeChroma;
  for (auto& point : above) point.second -= std::log(kChromaStep);
  return std::min(alongLine(above, goal), kWholeChromaQuality - 0.5);
}

// How far below its estimate the first probe goes, in quality steps.
constexpr double kFirstProbeMargin = 4;

// The boundary between qualities: the highest q in (lo, hi) whose file is on the low-quality side
// (`below`), where lo counts as below and hi does not, either of them possibly a quality no
// encode may use. Each probe goes where the known files put the boundary; after two probes that
// missed above it, the second too far over to be made whole, it goes to the middle. Every probe is kept
// near enough the middle that bisection could still finish within the encodes left, so the search
// never takes more than `budget` and mostly far fewer.
template <typename Probe>
int findBoundary(int lo, int hi, int budget, std::size_t target, const std::map<int, std::size_t>& known,
                 const Probe& probe) {
  std::optional<bool> lastBelow;
  bool leaning = false;
  while (hi - lo > 1) {
    if (budget <= 0) throw std::logic_error("the quality search ran out of encodes");
    const int reach = 1 << (budget - 1);  // outcomes the encodes after this one can still tell apart
    const int first = std::max(lo + 1, hi - reach);
    const int last = std::min(hi - 1, lo + reach);
    // Until a probe has landed below the boundary, one that misses above leaves all the way down
    // to `lo` open, so the estimate is taken a little low.
    const double estimate = estimateQuality(known, target) - (lastBelow.has_value() ? 0 : kFirstProbeMargin);
    const int middle = lo + (hi - lo) / 2;
    const int at =
        std::clamp(leaning || !std::isfinite(estimate) ? middle : static_cast<int>(std::floor(estimate)), first, last);
    --budget;
    const bool below = probe(at);
    // A miss whose size is known moves the next estimate; one given up on early does not.
    leaning = lastBelow == false && !below && !known.contains(at);
    lastBelow = below;
    (below ? lo : hi) = at;
  }
  return lo;
}

std::string kb(int value) { return std::to_string(value) + " KB"; }

// Why no file fits, in the user's words.
[[noreturn]] void overTheCap(const FileSizeLimits& limits) {
  throw FileSizeUnreachable("it cannot be made smaller than " + kb(*limits.maxKB) + " at an acceptable quality");
}
[[noreturn]] void underTheFloor(const FileSizeLimits& limits) {
  throw FileSizeUnreachable("it stays under " + kb(*limits.minKB) + " even at quality 100");
}
[[noreturn]] void outsideTheBand(const FileSizeLimits& limits) {
  throw FileSizeUnreachable("no quality puts it between " + std::to_string(*limits.minKB) + " and " +
                            kb(*limits.maxKB));
}

// Probes that let bisection tell `outcomes` boundaries apart.
int bisectionSteps(int outcomes) {
  int steps = 0;
  while ((1 << steps) < outcomes) ++steps;
  return steps;
}

// What one pixel size gave: the file, or the size of the smallest file made when even the lowest
// quality is over the cap.
using SizeOutcome = std::variant<FittedOutput, std::size_t>;

class Fitter {
 public:
  Fitter(const FitRequest& request, const JpegEncoder& encode) : request_(request), encode_(encode) {
    if (request.limits.maxKB) cap_ = capBytesOf(*request.limits.maxKB);
    if (request.limits.minKB) floor_ = floorBytesOf(*request.limits.minKB);
  }

  FittedOutput fit() {
    PixelSize size = request_.size;
    // A few steps sized by how far the file is over the cap, then the smallest accepted size.
    constexpr int kEstimatedSteps = 3;
    for (int step = 0;; ++step) {
      SizeOutcome outcome = atSize(size);
      if (auto* done = std::get_if<FittedOutput>(&outcome)) return std::move(*done);
      if (size == smallest()) overTheCap(request_.limits);
      // A file's size follows its pixel count; a little more comes off for what does not.
      const double over = static_cast<double>(std::get<std::size_t>(outcome)) / static_cast<double>(*cap_);
      size = shrunk(size, step >= kEstimatedSteps ? 0.0 : std::min(0.95, 0.95 / std::sqrt(over)));
    }
  }

 private:
  // The files made at one pixel size.
  struct Files {
    PixelSize size;
    std::optional<int> dpi;
    std::map<int, std::size_t> sizes;  // of the whole files, by quality
    std::map<int, std::vector<std::uint8_t>> kept;
  };

  // A file at the quality, kept whole when it is; none when the encode gave up past `stopAbove`.
  const std::vector<std::uint8_t>* make(Files& files, int quality, std::optional<std::size_t> stopAbove) {
    ++encodes_;
    std::optional<std::vector<std::uint8_t>> jpeg = encode_({files.size, quality, files.dpi, stopAbove});
    if (!jpeg) return nullptr;
    files.sizes[quality] = jpeg->size();
    return &(files.kept[quality] = std::move(*jpeg));
  }

  FittedOutput result(Files& files, int quality) {
    return {std::move(files.kept.at(quality)), quality, files.size, files.dpi, encodes_};
  }

  SizeOutcome atSize(PixelSize size) {
    Files files{size, densityAt(request_.dpi, request_.size, size), {}, {}};
    const int set = request_.quality;
    // Made whole even when it is over the cap: its size places the search's first probe.
    const std::size_t first = make(files, set, std::nullopt)->size();
    if (fits(first)) return result(files, set);

    if (cap_ && first > *cap_) {
      if (set <= kLowestFittingQuality) return first;
      // The lowest quality is made whole too: its size tells how far the pixel size must come
      // down when even it is over the cap.
      const int lo = kLowestFittingQuality - 1;
      // A probe a little over the cap is made whole as well, so the next estimate knows its size.
      const std::size_t stop = *cap_ + *cap_ / 4;
      const int quality = findBoundary(lo, set, kMaxSearchEncodes, *cap_, files.sizes, [&](int q) {
        const auto* jpeg = make(files, q, q == kLowestFittingQuality ? std::nullopt : std::optional(stop));
        return jpeg != nullptr && jpeg->size() <= *cap_;
      });
      if (quality == lo) return files.sizes.at(kLowestFittingQuality);
      if (!fits(files.sizes.at(quality))) outsideTheBand(request_.limits);
      return result(files, quality);
    }

    // Under the floor: the lowest quality that reaches it. One over the cap on the way reaches it
    // as well; the band between the two limits is then too narrow for any quality.
    const int below = findBoundary(set, 101, std::max(kMaxSearchEncodes, bisectionSteps(101 - set)), *floor_,
                                   files.sizes, [&](int q) {
                                     const auto* jpeg = make(files, q, cap_);
                                     return jpeg != nullptr && jpeg->size() < *floor_;
                                   });
    const int quality = below + 1;
    if (quality > 100) underTheFloor(request_.limits);
    if (!files.sizes.contains(quality) || !fits(files.sizes.at(quality))) outsideTheBand(request_.limits);
    return result(files, quality);
  }

  bool fits(std::size_t bytes) const { return (!cap_ || bytes <= *cap_) && (!floor_ || bytes >= *floor_); }

  // The smallest accepted size, never larger than the size asked.
  PixelSize smallest() const {
    return {std::min(request_.smallest.width, request_.size.width),
            std::min(request_.smallest.height, request_.size.height)};
  }

  // The size scaled by the factor, no smaller than the smallest accepted and no larger than before.
  PixelSize shrunk(PixelSize size, double factor) const {
    const PixelSize least = smallest();
    const int width = std::max(least.width, static_cast<int>(std::lround(size.width * factor)));
    const int height = std::max(least.height, static_cast<int>(std::lround(size.height * factor)));
    return {std::min(width, size.width), std::min(height, size.height)};
  }

  const FitRequest& request_;
  const JpegEncoder& encode_;
  std::optional<std::size_t> cap_;
  std::optional<std::size_t> floor_;
  int encodes_ = 0;
};

}  // namespace

std::optional<int> densityAt(std::optional<int> dpi, PixelSize asked, PixelSize size) {
  if (!dpi || size == asked || asked.width <= 0) return dpi;
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(*dpi) * size.width / asked.width)));
}

FittedOutput fitFileSize(const FitRequest& request, const JpegEncoder& encode) {
  if (request.quality < 1 || request.quality > 100) throw std::invalid_argument("the quality must be 1 to 100");
  for (const std::optional<int>& kb : {request.limits.minKB, request.limits.maxKB}) {
    if (kb && (*kb < kMinFileKB || *kb > kMaxFileKB))
      throw std::invalid_argument("a file-size limit must be 10 to 10000 KB");
  }
  if (request.limits.minKB && request.limits.maxKB && *request.limits.minKB > *request.limits.maxKB) {
    throw std::invalid_argument("the smallest file size must not be larger than the largest");
  }
  if (!request.limits.any()) {
    std::optional<std::vector<std::uint8_t>> jpeg = encode({request.size, request.quality, request.dpi, std::nullopt});
    return {std::move(*jpeg), request.quality, request.size, request.dpi, 1};
  }
  return Fitter(request, encode).fit();
}

}  // namespace snipwell
