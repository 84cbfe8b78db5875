#pragma once

#include <string_view>

namespace snipwell {

// The scheme and host under which the page is served; the page uses only absolute paths on it.
inline constexpr std::string_view kAppScheme = "snipwell";
inline constexpr std::string_view kAppOrigin = "snipwell://app";

// True for a URI on the app's own origin. Everything else is refused: the page never loads or
// sends anything elsewhere.
constexpr bool isAppOriginUri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace snipwell
