#pragma once

// What every dispatcher of the bridge does with a call: reads its JSON arguments and headers,
// refuses a call made wrongly, and turns what was thrown into the call's rejection.

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/host_services.hpp"

namespace snipwell {

// A call the page made wrongly, answered with 400 instead of 500.
struct BadCall : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The call's body as a JSON object; BadCall when it is none, or nested deeper than any call needs.
nlohmann::json argumentsOf(const HostCall& call);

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

// A path from the page; BadCall when it holds a NUL byte, which would end it early in every
// system call so that another file than the one named would be used.
std::string checkedPath(std::string path);

// Paths cross the bridge as bridge texts; the system gets their bytes.
std::string pathArgument(const nlohmann::json& args, const char* name);
std::vector<std::string> pathPartsArgument(const nlohmann::json& args, const char* name);

std::string headerOf(const HostCall& call, const std::string& name);

// Runs the dispatch; exceptions stop here: a call made wrongly is 400, a file refused 413 or 422,
// a system error 500 with its code, anything else 500.
HostReply guarded(const HostCall& call, const std::function<HostReply(const HostCall&)>& dispatch);

}  // namespace snipwell
