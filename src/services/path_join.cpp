/*
 * Glues the non-empty parts into one string, normalizes it purely as text and trims what trails.
 */
#include "services/path_join.hpp"

#include <filesystem>

namespace snipwell {

std::string joinPath(const std::vector<std::string>& parts) {
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty() && joined.back() != '/' && joined.back() != separator) joined += separator;
    joined += part;
  }
  if (joined.empty()) return joined;
  std::string normal = std::filesystem::path(joined).lexically_normal().string();
  // Trimming stops at the root's length: "/a/." normalizes to "/a/" and ends as "/a", while "/"
  // stays whole.
  const std::string root = std::filesystem::path(normal).root_path().string();
  while (normal.size() > root.size() && (normal.back() == '/' || normal.back() == separator)) normal.pop_back();
  return normal;
}

}  // namespace snipwell
