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
#include "images/print_sheet.hpp"
#include "images/rendered_outputs.hpp"
#include "services/call_arguments.hpp"

namespace snipwell {

namespace {


// What the image calls keep between them: the photos' decodes and the output rendered last.
struct KeptImages {
  DecodedPhotos decodedPhotos{2};  // the photo on screen and the one prepared ahead
  RenderedOutputs renderedOutputs;
};

// An optional whole number of the arguments; absent and null are none.
std::optional<int> optionalInt(const nlohmann::json& args, const char* name) {
  if (!args.contains(name) || args[name].is_null()) return std::nullopt;
  const double value = argument<double>(args, name);
  if (!std::isfinite(value) || std::abs(value) > 1e9) throw BadCall(std::string("argument ") + name + " out of range");
  return static_cast<int>(std::lround(value));
}

OutputRequest outputRequestOf(const nlohmann::json& args) {
  OutputRequest request;
  request.photo = pathArgument(args, "path");
  const auto crop = argument<nlohmann::json>(args, "crop");
  if (!crop.is_object()) throw BadCall("wrong type of argument crop");
  request.crop = {argument<double>(crop, "x"), argument<double>(crop, "y"), argument<double>(crop, "width"),
                  argument<double>(crop, "height")};
  // Absent is upright, as every crop was before crops could turn.
  if (crop.contains("angle") && !crop["angle"].is_null()) {
    request.crop.angle = argument<double>(crop, "angle");
    if (!(std::abs(request.crop.angle) <= kMaxCropAngle)) throw BadCall("argument angle out of range");
  }
  request.width = static_cast<int>(std::lround(argument<double>(args, "width")));
  request.height = static_cast<int>(std::lround(argument<double>(args, "height")));
  request.quality = static_cast<int>(std::lround(argument<double>(args, "quality")));
  request.dpi = optionalInt(args, "dpi");
  request.limits = {optionalInt(args, "minFileKB"), optionalInt(args, "maxFileKB")};
  const std::optional<int> smallestWidth = optionalInt(args, "smallestWidth");
  const std::optional<int> smallestHeight = optionalInt(args, "smallestHeight");
  if (smallestWidth.has_value() != smallestHeight.has_value()) throw BadCall("the smallest size needs both sides");
  if (smallestWidth) request.smallest = PixelSize{*smallestWidth, *smallestHeight};
  return request;
}

HostReply renderReply(const nlohmann::json& args, KeptImages& kept) {
  const OutputRequest request = outputRequestOf(args);
  // Rendered ahead: kept for the save that may follow, and answered with no body.
  const bool ahead = args.contains("ahead") && argument<bool>(args, "ahead");
  try {
    // Opened once: the stamp in the key is of the very content rendered. A photo that cannot be
    // opened fails with the system's reason and code, as a read does.
    const PhotoFile photo = PhotoFile::open(request.photo);
    const std::string key = RenderedOutputs::keyOf(request, photo);
    std::optional<FittedOutput> output = kept.renderedOutputs.find(key);
    const bool renderedBefore = output.has_value();
    if (!output) {
      output = renderFittedOutput(photo, request, &kept.decodedPhotos);
      // A render made while the file changed is of no one content: when in doubt, render from the file.
      if (photo.unchanged()) kept.renderedOutputs.keep(key, *output);
    }
    HostReply reply = HostReply::bytes(ahead ? std::vector<std::uint8_t>{} : std::move(output->jpeg));
    reply.contentType = "image/jpeg";
    // Says when the render kept from before answered, so that its use can be seen from outside;
    // and what a file-size limit made of the output.
    reply.headers = {{"X-Rendered-Before", renderedBefore ? "yes" : "no"},
                     {"X-Output-Quality", std::to_string(output->quality)},
                     {"X-Output-Width", std::to_string(output->size.width)},
                     {"X-Output-Height", std::to_string(output->size.height)}};
    if (output->dpi) reply.headers.emplace_back("X-Output-Dpi", std::to_string(*output->dpi));
    return reply;
  } catch (const std::invalid_argument& error) {
    throw BadCall(error.what());
  }
}

// The output's own bytes come as the body, so the sheet holds exactly what was saved; the sheet's
// figures come in the "options" header.
HostReply sheetReply(const HostCall& call) {
  nlohmann::json args = nlohmann::json::parse(headerOf(call, "options"), nullptr, false);
  if (!args.is_object()) throw BadCall("renderSheet: options must be a JSON object");
  const std::optional<PaperSize> paper = paperNamed(argument<std::string>(args, "paper"));
  if (!paper) throw BadCall("renderSheet: unknown paper");
  SheetRequest request{*paper};
  request.gapMm = argument<double>(args, "gapMm");
  request.dpi = optionalInt(args, "dpi").value_or(kSheetDpiWithoutResolution);
  request.quality = static_cast<int>(std::lround(argument<double>(args, "quality")));
  try {
    HostReply reply = HostReply::bytes(renderSheet(call.body, request));
    reply.contentType = "image/jpeg";
    return reply;
  } catch (const std::invalid_argument& error) {
    throw BadCall(error.what());
  }
}

HostReply dispatchImage(const HostCall& call, KeptImages& kept) {
  if (call.operation == "previewPhoto") return previewReply(argumentsOf(call), kept.decodedPhotos);
  if (call.operation == "renderOutput") return renderReply(argumentsOf(call), kept);
  if (call.operation == "renderSheet") return sheetReply(call);
  throw BadCall("unknown operation " + call.operation);
}

HostReply plainRefusal(const std::exception& error, const char* code) {
  HostReply reply = HostReply::error(422, error.what());
  reply.errorCode = code;
  return reply;
}

// A picture that cannot be shown, a file that cannot be kept within its limits and a sheet that
// cannot be made are the page's to say, in its words from the code or in the plain text given.
HostReply pictureGuarded(const HostCall& call, KeptImages& kept) {
  try {
    return dispatchImage(call, kept);
  } catch (const PictureError& error) {
    return plainRefusal(error, error.code());
  } catch (const FileSizeUnreachable& error) {
    return plainRefusal(error, FileSizeUnreachable::code());
  } catch (const SheetRefused& error) {
    return plainRefusal(error, SheetRefused::code());
  }
}

}  // namespace

HostReply previewReply(const nlohmann::json& args, DecodedPhotos& decodedPhotos) {
  const std::string photo = pathArgument(args, "path");
  // Out of range or not finite becomes -1, which the preview refuses.
  const auto size = [&](const char* name) {
    const double value = argument<double>(args, name);
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0, 1e5)) : -1;
  };
  const int maxWidth = size("maxWidth");
  const int maxHeight = size("maxHeight");
  const bool keep = !args.contains("keep") || argument<bool>(args, "keep");
  // A photo that cannot be opened fails with the system's reason and code, as a read does.
  PhotoPreview preview;
  try {
    preview = previewPhoto(photo, maxWidth, maxHeight, keep ? &decodedPhotos : nullptr);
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

HostService imageService() {
  auto kept = std::make_shared<KeptImages>();
  return {"images",
          {"previewPhoto", "renderOutput", "renderSheet"},
          [kept](const HostCall& call) {
            return guarded(call, [&](const HostCall& c) { return pictureGuarded(c, *kept); });
          },
          {}};
}

}  // namespace snipwell
