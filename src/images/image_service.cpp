#include "images/image_service.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "images/decoded_photos.hpp"
#include "images/output_render.hpp"
#include "images/photo_preview.hpp"
#include "images/picture_file.hpp"
#include "images/rendered_outputs.hpp"
#include "services/call_arguments.hpp"

namespace snipwell {

namespace {

HostReply previewReply(const nlohmann::json& args, DecodedPhotos& decodedPhotos) {
  const std::string photo = pathArgument(args, "path");
  // Out of range or not finite becomes -1, which the preview refuses.
  const auto size = [&](const char* name) {
    const double value = argument<double>(args, name);
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0, 1e5)) : -1;
  };
  const int maxWidth = size("maxWidth");
  const int maxHeight = size("maxHeight");
  // A photo that cannot be opened fails with the system's reason and code, as a read does.
  PhotoPreview preview;
  try {
    preview = previewPhoto(photo, maxWidth, maxHeight, &decodedPhotos);
  } catch (const std::invalid_argument& error) {
    throw BadCall(error.what());
  }
  HostReply reply = HostReply::bytes(std::move(preview.rgba));
  reply.headers = {{"X-Photo-Width", std::to_string(preview.photoWidth)},
                   {"X-Photo-Height", std::to_string(preview.photoHeight)},
                   {"X-Picture-Width", std::to_string(preview.width)},
                   {"X-Picture-Height", std::to_string(preview.height)}};
  return reply;
}

// What the image calls keep between them: the photos' decodes and the output rendered last.
struct KeptImages {
  DecodedPhotos decodedPhotos{2};  // the photo on screen and the one prepared ahead
  RenderedOutputs renderedOutputs;
};

HostReply dispatchImage(const HostCall& call, KeptImages& kept) {
  DecodedPhotos& decodedPhotos = kept.decodedPhotos;
  if (call.operation == "previewPhoto") return previewReply(argumentsOf(call), decodedPhotos);
  if (call.operation != "renderOutput") throw BadCall("unknown operation " + call.operation);
  const nlohmann::json args = argumentsOf(call);
  OutputRequest request;
  request.photo = pathArgument(args, "path");
  const auto crop = argument<nlohmann::json>(args, "crop");
  if (!crop.is_object()) throw BadCall("wrong type of argument crop");
  request.crop = {argument<double>(crop, "x"), argument<double>(crop, "y"), argument<double>(crop, "width"),
                  argument<double>(crop, "height")};
  request.width = static_cast<int>(std::lround(argument<double>(args, "width")));
  request.height = static_cast<int>(std::lround(argument<double>(args, "height")));
  request.quality = static_cast<int>(std::lround(argument<double>(args, "quality")));
  if (args.contains("dpi") && !args["dpi"].is_null()) request.dpi = static_cast<int>(std::lround(argument<double>(args, "dpi")));
  // Rendered ahead: kept for the save that may follow, and answered with no body.
  const bool ahead = args.contains("ahead") && argument<bool>(args, "ahead");
  try {
    // Opened once: the stamp in the key is of the very content rendered. A photo that cannot be
    // opened fails with the system's reason and code, as a read does.
    const PhotoFile photo = PhotoFile::open(request.photo);
    const std::string key = RenderedOutputs::keyOf(request, photo);
    std::optional<std::vector<std::uint8_t>> output = kept.renderedOutputs.find(key);
    const bool renderedBefore = output.has_value();
    if (!output) {
      output = renderOutput(photo, request, &decodedPhotos);
      // A render made while the file changed is of no one content: when in doubt, render from the file.
      if (photo.unchanged()) kept.renderedOutputs.keep(key, *output);
    }
    HostReply reply = HostReply::bytes(ahead ? std::vector<std::uint8_t>{} : std::move(*output));
    reply.contentType = "image/jpeg";
    // Says when the render kept from before answered, so that its use can be seen from outside.
    reply.headers = {{"X-Rendered-Before", renderedBefore ? "yes" : "no"}};
    return reply;
  } catch (const std::invalid_argument& error) {
    throw BadCall(error.what());
  }
}

// A picture that cannot be shown is the page's to say, in its words from the code.
HostReply pictureGuarded(const HostCall& call, KeptImages& kept) {
  try {
    return dispatchImage(call, kept);
  } catch (const PictureError& error) {
    HostReply reply = HostReply::error(422, error.what());
    reply.errorCode = error.code();
    return reply;
  }
}

}  // namespace

HostService imageService() {
  auto kept = std::make_shared<KeptImages>();
  return {"images",
          {"previewPhoto", "renderOutput"},
          [kept](const HostCall& call) {
            return guarded(call, [&](const HostCall& c) { return pictureGuarded(c, *kept); });
          },
          {}};
}

}  // namespace snipwell
