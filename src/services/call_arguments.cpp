#include "services/call_arguments.hpp"

#include <system_error>
#include <utility>

#include "services/bridge_text.hpp"
#include "services/file_service.hpp"

namespace snipwell {

namespace {
// Deeper JSON than any call needs is refused before it is built: a value nested without bound
// would make every later walk over it (writing it out, freeing it) recurse until the stack ends.
constexpr int kMaxJsonDepth = 64;

}  // namespace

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

// Exceptions stop here: a failure becomes the call's rejection.
HostReply guarded(const HostCall& call, const std::function<HostReply(const HostCall&)>& dispatch) {
  try {
    return dispatch(call);
  } catch (const BadCall& error) {
    return HostReply::error(400, error.what());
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

}  // namespace snipwell
