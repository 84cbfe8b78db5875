/*
 * Turns a window's placement to and from JSON and fits it to the monitors' work areas. Each stored
 * figure is bounded before it becomes part of a rectangle; the fitting then picks one work area,
 * settles the size and only then the position. Positions are those of the frame and sizes those of
 * the inside, so the margins are added where the two meet.
 */
#include "app/window_placement.hpp"

#include <algorithm>
#include <cstdint>

namespace snipwell {

namespace {

// Far beyond any desktop, and small enough that sums of figures stay within int.
constexpr std::int64_t kLargestFigure = std::int64_t{1} << 24;

// A whole figure within the bounds; nlohmann would cut a larger one down to int without a word.
std::optional<int> screenFigure(const nlohmann::json& value, const char* name) {
  auto it = value.find(name);
  if (it == value.end() || !it->is_number_integer()) return std::nullopt;
  // Tested before the signed read, which would turn 18446744073709551615 into -1 and let it pass.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(kLargestFigure)) {
    return std::nullopt;
  }
  const auto figure = it->get<std::int64_t>();
  if (figure < -kLargestFigure || figure > kLargestFigure) return std::nullopt;
  return static_cast<int>(figure);
}

// The shared area. Both sides must be positive: two negative ones, from rectangles apart on both
// axes, would multiply to a positive area.
long long overlap(const ScreenRect& a, const ScreenRect& b) {
  const long long width = std::min<long long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const long long height = std::min<long long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

// Puts `start` so that a span of `length` lies in [areaStart, areaStart + areaLength]; a span
// longer than the area begins at its start.
int clampInto(int start, int length, int areaStart, int areaLength) {
  // In an area from 0 to 1920, a span of 800 at 1500 moves to 1120; one of 2000 gives -80, which
  // the outer max lifts to 0.
  return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

std::optional<WindowPlacement> placementFromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto x = screenFigure(value, "x");
  const auto y = screenFigure(value, "y");
  const auto width = screenFigure(value, "width");
  const auto height = screenFigure(value, "height");
  if (!x || !y || !width || !height) return std::nullopt;
  WindowPlacement placement;
  placement.rect = {*x, *y, *width, *height};
  if (placement.rect.width <= 0 || placement.rect.height <= 0) return std::nullopt;
  auto maximized = value.find("maximized");
  // A missing or non-boolean flag counts as not maximized and does not discard the rectangle.
  placement.maximized = maximized != value.end() && maximized->is_boolean() && maximized->get<bool>();
  return placement;
}

nlohmann::json placementToJson(const WindowPlacement& placement) {
  return {{"x", placement.rect.x},
          {"y", placement.rect.y},
          {"width", placement.rect.width},
          {"height", placement.rect.height},
          {"maximized", placement.maximized}};
}

ScreenRect fitSizeIntoWorkArea(ScreenRect window, const FrameMargins& frame, const ScreenRect& workArea, int minWidth,
                               int minHeight) {
  // The minimum is applied last and wins: an area 800 wide with borders of 8 leaves 784, yet a
  // minimum of 900 gives 900.
  window.width = std::max(minWidth, std::min(window.width, workArea.width - frame.left - frame.right));
  window.height = std::max(minHeight, std::min(window.height, workArea.height - frame.top - frame.bottom));
  return window;
}

ScreenRect fitIntoWorkArea(ScreenRect window, const FrameMargins& frame, const std::vector<ScreenRect>& workAreas,
                           int minWidth, int minHeight) {
  if (workAreas.empty()) return window;
  const ScreenRect outer{window.x, window.y, window.width + frame.left + frame.right,
                         window.height + frame.top + frame.bottom};
  // On a tie the earlier monitor in the list is taken.
  const auto most = std::max_element(workAreas.begin(), workAreas.end(), [&](const ScreenRect& a, const ScreenRect& b) {
    return overlap(outer, a) < overlap(outer, b);
  });
  const ScreenRect& area = overlap(outer, *most) > 0 ? *most : workAreas.front();
  // Size before position, since the clamping needs the final outer length.
  window = fitSizeIntoWorkArea(window, frame, area, minWidth, minHeight);
  window.x = clampInto(window.x, window.width + frame.left + frame.right, area.x, area.width);
  window.y = clampInto(window.y, window.height + frame.top + frame.bottom, area.y, area.height);
  return window;
}

}  // namespace snipwell
