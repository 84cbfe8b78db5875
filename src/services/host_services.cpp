/*
 * Turns calls from the page into file and key-value store work and packs each result as a
 * HostReply. The two service factories tie a list of operation names to a dispatcher run through
 * guarded; the dispatcher picks a branch by the operation's name, reads its arguments and returns
 * JSON or a stream. A name without a branch ends in BadCall. The store branches share the
 * KeyValueStores passed to their factory. The remaining functions read a chooser request, name
 * error codes and undo percent-encoding.
 */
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
#include "services/call_arguments.hpp"
#include "services/file_service.hpp"
#include "services/path_join.hpp"

namespace snipwell {

namespace {

}  // namespace

HostReply HostReply::json(const nlohmann::json& value) {
  // Bytes that are not valid UTF-8 become the replacement character, where the strict handler
  // would throw and cost the page the whole answer. The string needs a name because both iterators
  // below must come from the same object.
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return {200, "application/json", {text.begin(), text.end()}, {}, {}, {}};
}

HostReply HostReply::bytes(std::vector<std::uint8_t> content) {
  return {200, "application/octet-stream", std::move(content), {}, {}, {}};
}

HostReply HostReply::streamed(std::string contentType, std::shared_ptr<BodySource> source) {
  // The fields are set by position, so this list must follow the order of HostReply's members:
  // body and error code stay empty and the source comes fifth.
  return {200, std::move(contentType), {}, {}, std::move(source), {}};
}

HostReply HostReply::error(int status, std::string_view message) {
  return {status, "text/plain; charset=utf-8", {message.begin(), message.end()}, {}, {}, {}};
}

namespace {

// A write's options header, {"replace": false} to keep a file that is there; a write without
// the header replaces, as it always has.
ExistingFile existingFileOption(const HostCall& call) {
  auto header = call.headers.find("options");
  if (header == call.headers.end() || header->second.empty()) return ExistingFile::Replace;
  // With exceptions off, malformed JSON comes back as a discarded value, which is not an object
  // and so ends in the same BadCall as an array or a number.
  const nlohmann::json options = nlohmann::json::parse(header->second, nullptr, false);
  if (!options.is_object()) throw BadCall("the options of writeFile are not a JSON object");
  auto replace = options.find("replace");
  if (replace == options.end()) return ExistingFile::Replace;
  if (!replace->is_boolean()) throw BadCall("wrong type of option replace");
  return replace->get<bool>() ? ExistingFile::Replace : ExistingFile::Keep;
}

HostReply dispatchFileSystem(const HostCall& call) {
  const std::string& op = call.operation;
  // Comes before argumentsOf because the body of writeFile is the file's content, not JSON
  // arguments. The path is decoded before checkedPath gets it, so the check meets the real
  // characters: %2F is already a slash by then.
  if (op == "writeFile")
    return HostReply::json(writeFileAtomically(fromBridgeText(checkedPath(percentDecode(headerOf(call, "path")))),
                                               call.body, writeAllToDescriptor, existingFileOption(call)));
  const nlohmann::json args = argumentsOf(call);
  if (op == "listDirectory") {
    const std::string folder = pathArgument(args, "path");
    // Starts as an array so that an empty folder answers [] and not null.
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
      // Written as a negation so that NaN is refused along with negative numbers.
      if (!(limit >= 0)) throw BadCall("maxBytes must be a number of bytes");
      // Converting a double beyond the range of uint64_t is undefined, and 2^64 is about 1.845e19,
      // so limits from 1.8e19 up become UINT64_MAX. Fractions are cut off: 1500.7 gives 1500.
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
    // Only a literal true turns saving on; a missing member or another type, such as 1, leaves it
    // off without an error.
    bool enabled = autoSave != args.end() && autoSave->is_boolean() && autoSave->get<bool>();
    return HostReply::json(stores.open(argument<std::string>(args, "fileName"), enabled));
  }
  // storeOpen has to stay above this line, since its caller has no handle yet.
  const auto store = argument<KeyValueStores::Handle>(args, "store");
  if (op == "storeGet") {
    auto [value, exists] = stores.get(store, argument<std::string>(args, "key"));
    // The flag tells a missing key from a stored null: [null, false] against [null, true].
    return HostReply::json(nlohmann::json::array({value, exists}));
  }
  if (op == "storeSet") {
    auto value = args.find("value");
    // A call without a value stores null under the key; it does not remove the key.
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

}  // namespace

HostService fileSystemService() {
  // These names must match the branches of dispatchFileSystem. The exit hook stays empty because a
  // write is finished within its own call.
  return {"file system",
          {"listDirectory", "readFile", "writeFile", "fileExists", "fileIdentity", "joinPath"},
          [](const HostCall& call) { return guarded(call, dispatchFileSystem); },
          {}};
}

HostService keyValueStoreService(KeyValueStores& stores) {
  // Both outer lambdas hold stores by reference, so it must outlive the last call and the exit
  // hook. The inner one gives dispatchStore the one-argument form that guarded takes.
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
  // The prefix takes two characters, which leaves one to ten for the extension: "*.jpeg" has six
  // in all and passes, "*." is too short, and "*.tar.gz" fails below at its second dot.
  if (pattern.size() < 3 || pattern.size() > 12 || pattern.rfind("*.", 0) != 0) return false;
  return std::all_of(pattern.begin() + 2, pattern.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string textField(const nlohmann::json& args, const char* name) {
  // The test with contains comes first because [] on a const object with an absent name is
  // undefined. A field of another type counts as absent.
  if (args.contains(name) && args[name].is_string()) return args[name].get<std::string>();
  return {};
}
}  // namespace

ChooserQuestion chooserQuestion(const HostCall& call) {
  nlohmann::json args = nlohmann::json::parse(call.body.begin(), call.body.end(), nullptr, false);
  ChooserQuestion question;
  // A body that is not a JSON object gives an empty question instead of an error.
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
  // EDQUOT joins the table only where the platform defines it.
  static const std::pair<int, const char*> names[] = {
      {ENOENT, "ENOENT"}, {ENOTDIR, "ENOTDIR"}, {EISDIR, "EISDIR"}, {EACCES, "EACCES"},
      {EPERM, "EPERM"},   {ENOSPC, "ENOSPC"},   {EROFS, "EROFS"},   {EIO, "EIO"},
      {EFBIG, "EFBIG"},   {EMFILE, "EMFILE"},   {ENFILE, "ENFILE"}, {ENAMETOOLONG, "ENAMETOOLONG"},
      {EEXIST, "EEXIST"},
#ifdef EDQUOT
      {EDQUOT, "EDQUOT"},
#endif
  };
  for (const auto& [code, name] : names) {
    if (code == value) return name;
  }
  return {};
}

// Makes a single pass, so decoded output is not decoded again: "%2541" gives "%41". A plus sign
// stays a plus sign.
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
    // The bound keeps both digits inside the text, so a "%4" at the end falls through to BadCall,
    // as "%zz" does. "%41" gives 4 * 16 + 1 = 65, the letter A.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      // Skips the two digits; the loop's own step passes the percent sign.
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
