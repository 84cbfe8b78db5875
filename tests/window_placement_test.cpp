/*
 * Checks how a window's rectangle is fitted to the monitors' work areas and how a placement is
 * turned into JSON and back. Two tables drive parameterised tests, one expecting an exact
 * rectangle for each row, the other a refusal. Separate tests cover the size-only fit, the round
 * trip and the maximized flag.
 */
#include "app/window_placement.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace snipwell {
// It sits in ScreenRect's namespace so that GoogleTest finds it by argument-dependent lookup and
// prints a mismatch as, say, 1100x743+0+0.
std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
}  // namespace snipwell

namespace {

using nlohmann::json;
using snipwell::FrameMargins;
using snipwell::ScreenRect;

constexpr int kMinWidth = 900;
constexpr int kMinHeight = 680;
const ScreenRect kLaptop{0, 0, 1366, 768};
const FrameMargins kNoFrame{};
const FrameMargins kTitleBar{1, 1, 24, 1};

struct FitCase {
  std::string what;
  ScreenRect window;
  FrameMargins frame;
  std::vector<ScreenRect> workAreas;
  ScreenRect expected;
};

class FitIntoWorkAreaTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitIntoWorkAreaTest, KeepsTheFrameInsideAWorkArea) {
  const FitCase& c = GetParam();
  EXPECT_EQ(snipwell::fitIntoWorkArea(c.window, c.frame, c.workAreas, kMinWidth, kMinHeight), c.expected) << c.what;
}

// Sizes exclude the frame but positions are its outer corner: with the title bar the height is 768
// - 24 - 1 = 743 while y stays 0. A window past the right and bottom edges moves back before it
// shrinks, to x = 1366 - 1000 = 366 and y = 768 - 700 = 68. On the second monitor the limit is x =
// 1366 + 1920 - 1000 = 2286. The smallest size wins over the work area, and an empty list changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FitIntoWorkAreaTest,
    testing::Values(
        FitCase{"fits already", {100, 50, 1100, 700}, kNoFrame, {kLaptop}, {100, 50, 1100, 700}},
        FitCase{"taller than the screen", {0, 0, 1100, 800}, kNoFrame, {kLaptop}, {0, 0, 1100, 768}},
        FitCase{"the title bar counts", {0, 0, 1100, 800}, kTitleBar, {kLaptop}, {0, 0, 1100, 743}},
        FitCase{"hangs off the right and bottom", {1000, 600, 1000, 700}, kNoFrame, {kLaptop}, {366, 68, 1000, 700}},
        FitCase{"off every monitor", {5000, -3000, 1000, 700}, kNoFrame, {kLaptop}, {366, 0, 1000, 700}},
        FitCase{"never below the smallest size", {0, 0, 1100, 800}, kNoFrame, {{0, 0, 800, 600}}, {0, 0, 900, 680}},
        FitCase{"a panel at the top", {0, 0, 1100, 800}, kNoFrame, {{0, 32, 1366, 736}}, {0, 32, 1100, 736}},
        FitCase{"stays on the second monitor it is mostly on",
                {1500, 100, 1000, 700},
                kNoFrame,
                {kLaptop, {1366, 0, 1920, 1080}},
                {1500, 100, 1000, 700}},
        FitCase{"pulled into the second monitor it overlaps most",
                {3000, 900, 1000, 700},
                kNoFrame,
                {kLaptop, {1366, 0, 1920, 1080}},
                {2286, 380, 1000, 700}},
        FitCase{"a monitor left of the first",
                {-1800, 10, 1000, 700},
                kNoFrame,
                {kLaptop, {-1920, 0, 1920, 1080}},
                {-1800, 10, 1000, 700}},
        FitCase{"no monitor known", {5000, 5000, 1000, 700}, kNoFrame, {}, {5000, 5000, 1000, 700}}));

// The position 7, 9 comes back untouched even where the 1366 wide result then reaches past the
// right edge.
TEST(FitSizeIntoWorkArea, ShrinksOnlyTheSize) {
  EXPECT_EQ(snipwell::fitSizeIntoWorkArea({7, 9, 1100, 800}, kTitleBar, kLaptop, kMinWidth, kMinHeight),
            (ScreenRect{7, 9, 1100, 743}));
  EXPECT_EQ(snipwell::fitSizeIntoWorkArea({7, 9, 1400, 700}, kNoFrame, kLaptop, kMinWidth, kMinHeight),
            (ScreenRect{7, 9, 1366, 700}));
}

TEST(WindowPlacementJson, RoundTrips) {
  const snipwell::WindowPlacement placement{{-20, 40, 1000, 700}, true};
  const json stored = snipwell::placementToJson(placement);
  // Pins the stored key names and types, which the round trip alone would miss if both functions
  // changed together.
  EXPECT_EQ(stored, (json{{"x", -20}, {"y", 40}, {"width", 1000}, {"height", 700}, {"maximized", true}}));
  EXPECT_EQ(snipwell::placementFromJson(stored), placement);
}

struct BadPlacement {
  std::string what;
  json value;
};

class WindowPlacementRefused : public testing::TestWithParam<BadPlacement> {};

TEST_P(WindowPlacementRefused, GivesNone) {
  EXPECT_FALSE(snipwell::placementFromJson(GetParam().value).has_value()) << GetParam().what;
}

// Each row breaks one rule. 1LL << 40 is a valid JSON integer but too large for a 32-bit int, so
// it must be refused, not cut down.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowPlacementRefused,
    testing::Values(BadPlacement{"not an object", json::array({1, 2, 3, 4})},
                    BadPlacement{"a figure missing", {{"x", 0}, {"y", 0}, {"width", 900}}},
                    BadPlacement{"a text", {{"x", "0"}, {"y", 0}, {"width", 900}, {"height", 700}}},
                    BadPlacement{"a fraction", {{"x", 0.5}, {"y", 0}, {"width", 900}, {"height", 700}}},
                    BadPlacement{"no width", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 700}}},
                    BadPlacement{"a negative height", {{"x", 0}, {"y", 0}, {"width", 900}, {"height", -1}}},
                    BadPlacement{"beyond int", {{"x", 1LL << 40}, {"y", 0}, {"width", 900}, {"height", 700}}}));

// A missing or non-boolean flag counts as false and doesn't cost the user the rest of the
// placement.
TEST(WindowPlacementJson, ReadsMaximizedOnlyAsTrue) {
  const json base{{"x", 1}, {"y", 2}, {"width", 900}, {"height", 700}};
  EXPECT_FALSE(snipwell::placementFromJson(base)->maximized);
  json yes = base;
  yes["maximized"] = "yes";
  EXPECT_FALSE(snipwell::placementFromJson(yes)->maximized);
}

}  // namespace
