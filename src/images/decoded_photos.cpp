/*
 * Keeps recent decodes under a key of path and content stamp, so a changed file misses and its old
 * entry stays until newer ones push it out.
 */
#include "images/decoded_photos.hpp"

#include <utility>

namespace snipwell {

std::string DecodedPhotos::keyOf(const PhotoFile& photo) { return photo.path().string() + '\n' + photo.stamp(); }

void DecodedPhotos::keep(const PhotoFile& photo, DecodedPhoto decoded) {
  std::string key = keyOf(photo);
  std::lock_guard lock(mutex_);
  entries_.remove_if([&](const Entry& entry) { return entry.key == key; });
  entries_.push_front({std::move(key), std::move(decoded)});
  while (entries_.size() > capacity_) entries_.pop_back();
}

std::optional<DecodedPhoto> DecodedPhotos::find(const PhotoFile& photo) {
  const std::string key = keyOf(photo);
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    // The returned copy shares the image, which stays alive even if the entry is dropped later.
    if (entry.key == key) return entry.decoded;
  }
  return std::nullopt;
}

}  // namespace snipwell
