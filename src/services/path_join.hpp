#pragma once

#include <string>
#include <vector>

namespace snipwell {

// Joins path parts with the platform's separator, adding none after a part that already ends
// in one, then resolves "." and ".." without touching the disk. The result never ends in a
// separator, except for the root itself.
std::string joinPath(const std::vector<std::string>& parts);

}  // namespace snipwell
