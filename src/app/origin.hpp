#pragma once

#include <string_view>

namespace snipwell {

// The scheme and host under which the page is served; the page uses only absolute paths on it.
inline constexpr std::string_view kAppScheme = "snipwell";
inline constexpr std::string_view kAppOrigin = "snipwell://app";

// Sent with every response of the app's origin. The page, its styles, the runtime and the models
// come from the origin itself; WebAssembly may be compiled; photos are drawn from blob: and data:
// URLs. The one worker is the page's own analysis, loaded from the origin; no other worker, frame or
// plugin may run, and the page may not be framed: only the one top-level document calls the host.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' blob: data:; connect-src 'self' blob: data:; font-src 'self'; "
    "worker-src 'self'; child-src 'none'; frame-src 'none'; object-src 'none'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// True for a URI on the app's own origin. Everything else is refused: the page never loads or
// sends anything elsewhere.
constexpr bool isAppOriginUri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace snipwell
