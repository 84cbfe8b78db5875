#include "services/key_value_store.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "services/file_service.hpp"

namespace fs = std::filesystem;

namespace snipwell {

std::string serializeStore(const nlohmann::json& content) {
  try {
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

KeyValueStores::KeyValueStores(fs::path folder) : folder_(std::move(folder)) {}

KeyValueStores::Handle KeyValueStores::open(const std::string& fileName, bool autoSave) {
  // The page names a file inside the settings folder, never a path elsewhere.
  if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find_first_of("/\\") != std::string::npos) {
    throw std::invalid_argument("invalid store name: " + fileName);
  }
  std::lock_guard lock(mutex_);
  auto found = std::find_if(stores_.begin(), stores_.end(), [&](const Store& s) { return s.fileName == fileName; });
  if (found != stores_.end()) return static_cast<Handle>(found - stores_.begin());

  nlohmann::json content = nlohmann::json::object();
  std::ifstream in(folder_ / fileName, std::ios::binary);
  if (in) content = parseStore({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  stores_.push_back(Store{fileName, std::move(content), autoSave});
  return static_cast<Handle>(stores_.size() - 1);
}

std::pair<nlohmann::json, bool> KeyValueStores::get(Handle handle, const std::string& key) const {
  std::lock_guard lock(mutex_);
  const Store& store = storeFor(handle);
  auto it = store.content.find(key);
  if (it == store.content.end()) return {nullptr, false};
  return {*it, true};
}

void KeyValueStores::set(Handle handle, const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  Store& store = storeFor(handle);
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

void KeyValueStores::writeLocked(const Store& store) {
  const std::string text = serializeStore(store.content);
  fs::create_directories(folder_);
  writeFileAtomically(folder_ / store.fileName, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace snipwell
