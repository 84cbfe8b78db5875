/*
 * Keeps decoded photos in a list guarded by one mutex, under a key made anew from the file's path,
 * size and modification time at each call. A changed file thus gets another key and misses, while
 * its old entry stays until newer ones push it out.
 */
#include "services/decoded_photos.hpp"

#include <system_error>
#include <utility>

namespace snipwell {

std::optional<std::string> photoFileKey(const std::filesystem::path& photo) {
  std::error_code error;
  const auto size = std::filesystem::file_size(photo, error);
  if (error) return std::nullopt;
  const auto modified = std::filesystem::last_write_time(photo, error);
  if (error) return std::nullopt;
  return photo.string() + '\n' + std::to_string(size) + '\n' + std::to_string(modified.time_since_epoch().count());
}

void DecodedPhotos::keep(const std::filesystem::path& photo, DecodedPhoto decoded) {
  std::optional<std::string> key = photoFileKey(photo);
  if (!key) return;
  std::lock_guard lock(mutex_);
  // A photo kept again replaces its entry and moves to the front instead of taking a second place.
  entries_.remove_if([&](const Entry& entry) { return entry.key == *key; });
  entries_.push_front({std::move(*key), std::move(decoded)});
  while (entries_.size() > capacity_) entries_.pop_back();
}

std::optional<DecodedPhoto> DecodedPhotos::find(const std::filesystem::path& photo) {
  std::optional<std::string> key = photoFileKey(photo);
  if (!key) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    if (entry.key == *key) return entry.decoded;
  }
  return std::nullopt;
}

}  // namespace snipwell
