#pragma once

#include <string_view>

namespace snipwell::identity {

inline constexpr std::string_view kProductName = "Snipwell";
// From the build: the project's version number.
inline constexpr std::string_view kVersion = SNIPWELL_VERSION;
inline constexpr std::string_view kIdentifier = "dev.orlenby.snipwell";
inline constexpr std::string_view kDescription = "Crop & rename ID-card photos";

}  // namespace snipwell::identity
