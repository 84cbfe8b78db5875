#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace snipwell {

// The text of a store file: pretty-printed with two spaces, members in byte order of their names,
// characters beyond ASCII as UTF-8, no line break at the end. Throws "Failed to serialize store."
// followed by the cause when the content cannot be written as JSON.
std::string serializeStore(const nlohmann::json& content);

// Reads a store file's text. Anything that is not a JSON object gives an empty store.
nlohmann::json parseStore(const std::string& text);

// What was wrong with a store file at its first open. A file that is not a JSON object was renamed
// aside (`keptAs` is its new name) and the store starts empty; a file that cannot be read at all (a
// folder, a named pipe, no access) is left as it is (`keptAs` is its own name) and the store is
// never written. `reason` says in plain words why it could not be used.
struct StoreProblem {
  std::string keptAs;
  bool writable = true;
  std::string reason;
};

// The host's key-value stores, each a JSON object persisted as one file in the settings folder.
// Thread-safe: file work runs on worker threads.
class KeyValueStores {
 public:
  using Handle = int;

  explicit KeyValueStores(std::filesystem::path folder);
  KeyValueStores(const KeyValueStores&) = delete;
  KeyValueStores& operator=(const KeyValueStores&) = delete;

  // Opens the store file with this plain file name; the same name gives the same handle, and the
  // file is read only at the first open. A missing file gives an empty store; a damaged or
  // unreadable one too, with a problem to tell (see StoreProblem).
  Handle open(const std::string& fileName, bool autoSave);
  std::optional<StoreProblem> problem(Handle handle) const;
  std::pair<nlohmann::json, bool> get(Handle handle, const std::string& key) const;
  void set(Handle handle, const std::string& key, nlohmann::json value);
  void save(Handle handle);

  // Writes every store opened during the run; a failure is passed over, since it happens at exit.
  void saveAllAtExit() noexcept;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Store {
    std::string fileName;
    nlohmann::json content;
    bool autoSave = false;
    std::optional<StoreProblem> problem;
  };

  Store& storeFor(Handle handle);
  const Store& storeFor(Handle handle) const;
  void writeLocked(const Store& store);

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::vector<Store> stores_;  // a handle is an index into this list
};

}  // namespace snipwell
