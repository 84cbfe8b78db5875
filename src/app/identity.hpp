#pragma once

#include <string_view>

namespace snipwell::identity {

inline constexpr std::string_view kProductName = "Snipwell";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "dev.orlenby.snipwell";
inline constexpr std::string_view kDescription = "Crop & rename ID-card photos";

}  // namespace snipwell::identity
