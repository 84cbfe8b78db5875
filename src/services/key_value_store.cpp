/*
 * Keeps each store as a JSON object in memory, backed by one file in the settings folder. Opening
 * reads the file once and hands out an index into stores_; reads and changes then work in memory,
 * and the file is written on save, on a change when autoSave is set, and at exit. Public methods
 * that touch stores_ take mutex_, while storeFor and writeLocked rely on their caller holding it.
 * A problem found at the first open stays with the store and decides whether it may be written.
 */
#include "services/key_value_store.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "services/file_service.hpp"

namespace fs = std::filesystem;

namespace snipwell {

std::string serializeStore(const nlohmann::json& content) {
  try {
    // The strict handler throws on text that is not valid UTF-8, so a save fails instead of
    // storing altered characters.
    return content.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error(std::string("Failed to serialize store. ") + error.what());
  }
}

nlohmann::json parseStore(const std::string& text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nlohmann::json::object();
  return parsed;
}

namespace {

// "settings.json.damaged-20261216-101500", with "-2", "-3", … when that name is taken.
fs::path damagedName(const fs::path& folder, const std::string& fileName) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = fileName + ".damaged-" + stamp;
  fs::path candidate = folder / base;
  // The search matters because rename replaces an existing file on POSIX systems. Links are not
  // followed, so a dangling one counts as a taken name too.
  for (int n = 2; fs::exists(fs::symlink_status(candidate)); ++n) candidate = folder / (base + "-" + std::to_string(n));
  return candidate;
}

// Why the file could not be read, in plain words.
std::string unreadableReason(const std::exception& error) {
  // Tested first so that a refusal keeps its own message, whatever else its type derives from.
  if (dynamic_cast<const FileRefused*>(&error) != nullptr) return error.what();
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  if (system == nullptr) return error.what();
  const int code = system->code().value();
  if (code == EISDIR) return "it is a folder";
  if (code == EACCES || code == EPERM) return "access is denied";
  if (code == ELOOP) return "it is a link that leads round in a circle";
  std::string words = std::strerror(code);
  // Lowers the first letter only: "Input/output error" becomes "input/output error".
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

// The store's content at its first open. A damaged file is renamed aside before anything can
// write over it, so the user's settings are never lost without a word.
std::pair<nlohmann::json, std::optional<StoreProblem>> readStoreFile(const fs::path& folder,
                                                                     const std::string& fileName) {
  const fs::path file = folder / fileName;
  std::error_code error;
  // Looks at the entry itself and not at a link's target, so a dangling link is not taken for a
  // missing file but goes on to readFile.
  if (!fs::exists(fs::symlink_status(file, error))) return {nlohmann::json::object(), std::nullopt};
  std::vector<std::uint8_t> bytes;
  try {
    bytes = readFile(file);
  } catch (const std::exception& failure) {
    // The false marks the store as not writable, which makes writeLocked refuse it for the rest of
    // the run.
    return {nlohmann::json::object(), StoreProblem{fileName, false, unreadableReason(failure)}};
  }
  nlohmann::json parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object()) return {std::move(parsed), std::nullopt};
  const fs::path aside = damagedName(folder, fileName);
  fs::rename(file, aside, error);
  // The damaged file still sits under its own name here, so a writable store would overwrite it.
  if (error) return {nlohmann::json::object(), StoreProblem{fileName, false, "it could not be moved aside"}};
  return {nlohmann::json::object(), StoreProblem{aside.filename().string(), true, "it is not a settings record"}};
}

}  // namespace

KeyValueStores::KeyValueStores(fs::path folder) : folder_(std::move(folder)) {}

KeyValueStores::Handle KeyValueStores::open(const std::string& fileName, bool autoSave) {
  // The page names a file inside the settings folder, never a path elsewhere.
  if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find_first_of("/\\") != std::string::npos) {
    throw std::invalid_argument("invalid store name: " + fileName);
  }
  std::lock_guard lock(mutex_);
  // The lock is held from this search to the append, so two threads opening the same name cannot
  // both add it. A later open gets the first one's index, and its autoSave argument has no effect.
  auto found = std::find_if(stores_.begin(), stores_.end(), [&](const Store& s) { return s.fileName == fileName; });
  if (found != stores_.end()) return static_cast<Handle>(found - stores_.begin());

  auto [content, problem] = readStoreFile(folder_, fileName);
  // Stores are appended and never removed, which keeps earlier handles valid. The vector may move
  // its elements here, so a reference from storeFor must not be kept past the lock.
  stores_.push_back(Store{fileName, std::move(content), autoSave, std::move(problem)});
  return static_cast<Handle>(stores_.size() - 1);
}

std::optional<StoreProblem> KeyValueStores::problem(Handle handle) const {
  std::lock_guard lock(mutex_);
  return storeFor(handle).problem;
}

std::pair<nlohmann::json, bool> KeyValueStores::get(Handle handle, const std::string& key) const {
  std::lock_guard lock(mutex_);
  const Store& store = storeFor(handle);
  auto it = store.content.find(key);
  if (it == store.content.end()) return {nullptr, false};
  // Hands out a copy, which stays valid once the lock is released.
  return {*it, true};
}

void KeyValueStores::set(Handle handle, const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  Store& store = storeFor(handle);
  // Memory changes before the file, so if the write throws, the new value is still there for get
  // and a later save.
  store.content[key] = std::move(value);
  if (store.autoSave) writeLocked(store);
}

void KeyValueStores::save(Handle handle) {
  std::lock_guard lock(mutex_);
  writeLocked(storeFor(handle));
}

void KeyValueStores::saveAllAtExit() noexcept {
  std::lock_guard lock(mutex_);
  for (const Store& store : stores_) {
    if (store.problem && !store.problem->writable) continue;
    // The try sits inside the loop so that one failing store does not keep the others from being
    // written.
    try {
      writeLocked(store);
    } catch (...) {  // NOLINT(bugprone-empty-catch): nothing can be reported once the window is gone
    }
  }
}

KeyValueStores::Store& KeyValueStores::storeFor(Handle handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= stores_.size()) throw std::invalid_argument("unknown store");
  return stores_[static_cast<std::size_t>(handle)];
}

const KeyValueStores::Store& KeyValueStores::storeFor(Handle handle) const {
  if (handle < 0 || static_cast<std::size_t>(handle) >= stores_.size()) throw std::invalid_argument("unknown store");
  return stores_[static_cast<std::size_t>(handle)];
}

// Needs mutex_ held by the caller and must not lock it again, as std::mutex is not recursive.
void KeyValueStores::writeLocked(const Store& store) {
  // A file that could not be read is never replaced: it may hold settings the user wants back.
  if (store.problem && !store.problem->writable) {
    throw std::runtime_error(store.fileName + " could not be read; it was left as it is");
  }
  // Serialized first, so content that cannot be written leaves the disk untouched. The variable
  // also keeps the text alive while the write reads through its pointer.
  const std::string text = serializeStore(store.content);
  fs::create_directories(folder_);
  writeFileAtomically(folder_ / store.fileName, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace snipwell
