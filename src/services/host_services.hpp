#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/body_source.hpp"
#include "services/key_value_store.hpp"

namespace snipwell {

// One call of the page on the bridge: the operation named in the path, the body, and the
// request headers (lower-case names) that carry a file write's path and options.
struct HostCall {
  std::string operation;
  std::vector<std::uint8_t> body;
  std::map<std::string, std::string> headers;
};

// The answer: JSON or raw bytes with status 200, or an error status with the error's text.
struct HostReply {
  int status = 200;
  std::string contentType;
  std::vector<std::uint8_t> body;
  // The system's error code (ENOENT, ENOSPC, …) of a failure that came from the system, sent in
  // the X-Error-Code header: the text is in the user's language, the code is not.
  std::string errorCode;
  // When set, the body is read from here piece by piece instead of `body`.
  std::shared_ptr<BodySource> stream;
  // Further response headers, such as the sizes of a picture sent as bare pixels.
  std::vector<std::pair<std::string, std::string>> headers;

  static HostReply json(const nlohmann::json& value);
  static HostReply bytes(std::vector<std::uint8_t> content);
  static HostReply streamed(std::string contentType, std::shared_ptr<BodySource> source);
  static HostReply error(int status, std::string_view message);
};

// A service of the bridge whose calls block on the disk and so run on worker threads.
struct HostService {
  std::string name;
  std::vector<std::string> operations;
  std::function<HostReply(const HostCall&)> handle;  // never throws
  std::function<void()> onExit;                      // may be empty
};

// Listing, reading, writing and testing files, and joining paths.
HostService fileSystemService();

// The key-value stores; at exit it writes every store opened during the run.
HostService keyValueStoreService(KeyValueStores& stores);

// What the page asks a chooser for: its title, the folder it starts in (the system's bytes; empty
// when none was given) and, when it picks a file, the kinds of file it offers (patterns such as
// "*.csv"; any other pattern is left out).
struct ChooserQuestion {
  std::string title;
  std::string filterName;
  std::vector<std::string> patterns;
  std::string folder;
};
ChooserQuestion chooserQuestion(const HostCall& call);

// The symbolic name of an errno value the page tells in plain words, or empty for others.
std::string errorCodeName(int value);

// Decodes a percent-encoded URI component.
std::string percentDecode(std::string_view text);

}  // namespace snipwell
