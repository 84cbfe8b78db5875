#include "services/host_services.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "services/bridge_text.hpp"
#include "services/file_service.hpp"
#include "services/output_render.hpp"
#include "services/path_join.hpp"
#include "services/photo_preview.hpp"
#include "services/picture_file.hpp"
#include "services/rendered_outputs.hpp"

namespace snipwell {

namespace {

// A call the page made wrongly, answered with 400 instead of 500.
struct BadCall : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Deeper JSON than any call needs is refused before it is built: a value nested without bound
// would make every later walk over it (writing it out, freeing it) recurse until the stack ends.
constexpr int kMaxJsonDepth = 64;

nlohmann::json argumentsOf(const HostCall& call) {
  const auto limitDepth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      throw BadCall("arguments nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    return true;
  };
  nlohmann::json args = nlohmann::json::parse(call.body.begin(), call.body.end(), limitDepth, false);
  if (args.is_discarded() || !args.is_object()) throw BadCall(call.operation + ": arguments must be a JSON object");
  return args;
}

template <typename T>
T argument(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end()) throw BadCall(std::string("missing argument ") + name);
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    throw BadCall(std::string("wrong type of argument ") + name);
  }
}

// A path from the page. A NUL byte would end it early in every system call, so that another file
// than the one named would be used: such a path is refused.
std::string checkedPath(std::string path) {
  if (path.find('\0') != std::string::npos) throw BadCall("a path cannot hold a NUL character");
  return path;
}

// Paths cross the bridge as bridge texts; the system gets their bytes.
std::string pathArgument(const nlohmann::json& args, const char* name) {
  return fromBridgeText(checkedPath(argument<std::string>(args, name)));
}

std::vector<std::string> pathPartsArgument(const nlohmann::json& args, const char* name) {
  auto parts = argument<std::vector<std::string>>(args, name);
  for (std::string& part : parts) part = fromBridgeText(checkedPath(std::move(part)));
  return parts;
}

std::string headerOf(const HostCall& call, const std::string& name) {
  auto it = call.headers.find(name);
  if (it == call.headers.end()) throw BadCall("missing header " + name);
  return it->second;
}

}  // namespace

HostReply HostReply::json(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return {200, "application/json", {text.begin(), text.end()}, {}, {}, {}};
}

HostReply HostReply::bytes(std::vector<std::uint8_t> content) {
  return {200, "application/octet-stream", std::move(content), {}, {}, {}};
}

HostReply HostReply::streamed(std::string contentType, std::shared_ptr<BodySource> source) {
  return {200, std::move(contentType), {}, {}, std::move(source), {}};
}

HostReply HostReply::error(int status, std::string_view message) {
  return {status, "text/plain; charset=utf-8", {message.begin(), message.end()}, {}, {}, {}};
}

namespace {

// Exceptions stop here: a failure becomes the call's rejection.
HostReply guarded(const HostCall& call, const std::function<HostReply(const HostCall&)>& dispatch) {
  try {
    return dispatch(call);
  } catch (const BadCall& error) {
    return HostReply::error(400, error.what());
  } catch (const PictureError& error) {
    HostReply reply = HostReply::error(422, error.what());
    reply.errorCode = error.code();
    return reply;
  } catch (const FileRefused& error) {
    HostReply reply = HostReply::error(error.kind() == FileRefused::Kind::TooLarge ? 413 : 422, error.what());
    reply.errorCode = error.code();
    return reply;
  } catch (const std::system_error& error) {
    HostReply reply = HostReply::error(500, error.what());
    const auto& category = error.code().category();
    if (category == std::generic_category() || category == std::system_category()) {
      reply.errorCode = errorCodeName(error.code().value());
    }
    return reply;
  } catch (const std::exception& error) {
    return HostReply::error(500, error.what());
  }
}

HostReply dispatchFileSystem(const HostCall& call) {
  const std::string& op = call.operation;
  if (op == "writeFile")
    return HostReply::json(
        writeFileAtomically(fromBridgeText(checkedPath(percentDecode(headerOf(call, "path")))), call.body));
  const nlohmann::json args = argumentsOf(call);
  if (op == "listDirectory") {
    const std::string folder = pathArgument(args, "path");
    nlohmann::json entries = nlohmann::json::array();
    for (const DirectoryEntry& entry : listDirectory(folder)) {
      // The joined path comes along, so a folder of thousands of photos needs no call per photo.
      entries.push_back({{"name", toBridgeText(entry.name)},
                         {"path", toBridgeText(joinPath({folder, entry.name}))},
                         {"isFile", entry.isFile},
                         {"isDirectory", entry.isDirectory},
                         {"isSymlink", entry.isSymlink}});
    }
    return HostReply::json(entries);
  }
  if (op == "readFile") {
    // The page says how large a file it takes, so a huge one is refused before it is read.
    std::optional<std::uint64_t> maxBytes;
    if (args.contains("maxBytes")) {
      const double limit = argument<double>(args, "maxBytes");
      if (!(limit >= 0)) throw BadCall("maxBytes must be a number of bytes");
      maxBytes = limit >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(limit);
    }
    return HostReply::streamed("application/octet-stream", openForReading(pathArgument(args, "path"), maxBytes));
  }
  if (op == "fileExists") return HostReply::json(fileExists(pathArgument(args, "path")));
  if (op == "fileIdentity") {
    std::optional<FileIdentity> identity = fileIdentity(pathArgument(args, "path"));
    return identity ? HostReply::json(*identity) : HostReply::json(nullptr);
  }
  if (op == "joinPath") return HostReply::json(toBridgeText(joinPath(pathPartsArgument(args, "parts"))));
  throw BadCall("unknown operation " + op);
}

HostReply dispatchStore(KeyValueStores& stores, const HostCall& call) {
  const std::string& op = call.operation;
  const nlohmann::json args = argumentsOf(call);
  if (op == "storeOpen") {
    auto autoSave = args.find("autoSave");
    bool enabled = autoSave != args.end() && autoSave->is_boolean() && autoSave->get<bool>();
    return HostReply::json(stores.open(argument<std::string>(args, "fileName"), enabled));
  }
  const auto store = argument<KeyValueStores::Handle>(args, "store");
  if (op == "storeGet") {
    auto [value, exists] = stores.get(store, argument<std::string>(args, "key"));
    return HostReply::json(nlohmann::json::array({value, exists}));
  }
  if (op == "storeSet") {
    auto value = args.find("value");
    stores.set(store, argument<std::string>(args, "key"), value == args.end() ? nlohmann::json() : *value);
    return HostReply::json(nullptr);
  }
  if (op == "storeProblem") {
    std::optional<StoreProblem> problem = stores.problem(store);
    if (!problem) return HostReply::json(nullptr);
    return HostReply::json({{"keptAs", problem->keptAs},
                            {"writable", problem->writable},
                            {"reason", problem->reason}});
  }
  if (op == "storeSave") {
    stores.save(store);
    return HostReply::json(nullptr);
  }
  throw BadCall("unknown operation " + op);
}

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

}  // namespace

HostService imageService() {
  auto kept = std::make_shared<KeptImages>();
  return {"images",
          {"previewPhoto", "renderOutput"},
          [kept](const HostCall& call) {
            return guarded(call, [&](const HostCall& c) { return dispatchImage(c, *kept); });
          },
          {}};
}

HostService fileSystemService() {
  return {"file system",
          {"listDirectory", "readFile", "writeFile", "fileExists", "fileIdentity", "joinPath"},
          [](const HostCall& call) { return guarded(call, dispatchFileSystem); },
          {}};
}

HostService keyValueStoreService(KeyValueStores& stores) {
  return {"key-value store",
          {"storeOpen", "storeGet", "storeSet", "storeSave", "storeProblem"},
          [&stores](const HostCall& call) {
            return guarded(call, [&stores](const HostCall& c) { return dispatchStore(stores, c); });
          },
          [&stores] { stores.saveAllAtExit(); }};
}

namespace {
// A pattern the chooser can show and match: "*." and a short run of letters and digits.
bool isExtensionPattern(const std::string& pattern) {
  if (pattern.size() < 3 || pattern.size() > 12 || pattern.rfind("*.", 0) != 0) return false;
  return std::all_of(pattern.begin() + 2, pattern.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string textField(const nlohmann::json& args, const char* name) {
  if (args.contains(name) && args[name].is_string()) return args[name].get<std::string>();
  return {};
}
}  // namespace

ChooserQuestion chooserQuestion(const HostCall& call) {
  nlohmann::json args = nlohmann::json::parse(call.body.begin(), call.body.end(), nullptr, false);
  ChooserQuestion question;
  if (!args.is_object()) return question;
  question.title = textField(args, "title");
  question.filterName = textField(args, "filterName");
  question.folder = fromBridgeText(textField(args, "folder"));
  if (args.contains("patterns") && args["patterns"].is_array()) {
    for (const nlohmann::json& pattern : args["patterns"]) {
      if (pattern.is_string() && isExtensionPattern(pattern.get<std::string>())) question.patterns.push_back(pattern.get<std::string>());
    }
  }
  return question;
}

std::string errorCodeName(int value) {
  static const std::pair<int, const char*> names[] = {
      {ENOENT, "ENOENT"}, {ENOTDIR, "ENOTDIR"}, {EISDIR, "EISDIR"}, {EACCES, "EACCES"},
      {EPERM, "EPERM"},   {ENOSPC, "ENOSPC"},   {EROFS, "EROFS"},   {EIO, "EIO"},
      {EFBIG, "EFBIG"},   {EMFILE, "EMFILE"},   {ENFILE, "ENFILE"}, {ENAMETOOLONG, "ENAMETOOLONG"},
#ifdef EDQUOT
      {EDQUOT, "EDQUOT"},
#endif
  };
  for (const auto& [code, name] : names) {
    if (code == value) return name;
  }
  return {};
}

std::string percentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else if (text[i] == '%') {
      throw BadCall("malformed percent-encoding");
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace snipwell
