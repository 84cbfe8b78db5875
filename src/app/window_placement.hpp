#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace snipwell {

// A rectangle of the screen, in logical pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Where the window was and how large: the position of its frame's top-left corner, the size of
// its inside, and whether it was maximized (then the rectangle is the one it goes back to).
struct WindowPlacement {
  ScreenRect rect;
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

// What the window manager adds around the window: title bar and borders.
struct FrameMargins {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The stored placement ({"x", "y", "width", "height", "maximized"}), or none when the value is not
// one: a missing or non-integer figure, or a size that is not positive.
std::optional<WindowPlacement> placementFromJson(const nlohmann::json& value);
nlohmann::json placementToJson(const WindowPlacement& placement);

// The window moved and shrunk, never below the smallest size, until its frame lies in the work
// area of the monitor it overlaps most, or of the first monitor when it overlaps none.
ScreenRect fitIntoWorkArea(ScreenRect window, const FrameMargins& frame, const std::vector<ScreenRect>& workAreas,
                           int minWidth, int minHeight);

// Only the size fitted, for a window whose position the window manager chooses.
ScreenRect fitSizeIntoWorkArea(ScreenRect window, const FrameMargins& frame, const ScreenRect& workArea, int minWidth,
                               int minHeight);

}  // namespace snipwell
