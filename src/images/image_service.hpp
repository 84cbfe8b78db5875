#pragma once

#include <nlohmann/json.hpp>

#include "images/decoded_photos.hpp"
#include "services/host_services.hpp"

namespace snipwell {

// A photo's preview as RGBA pixels, and its output: the crop scaled to the output size as a JPEG.
HostService imageService();

// The preview call: the picture's pixels, its size in headers. Its decode is kept for the output
// unless the call says {"keep": false}, as a picture wanted only for the analysis does: it must
// not push out the photo on screen, whose output is rendered from its decode.
HostReply previewReply(const nlohmann::json& args, DecodedPhotos& decodedPhotos);

}  // namespace snipwell
