#pragma once

#include "services/host_services.hpp"

namespace snipwell {

// A photo's preview as RGBA pixels, and its output: the crop scaled to the output size as a JPEG.
HostService imageService();

}  // namespace snipwell
