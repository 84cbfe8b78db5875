#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/picture_file.hpp"

namespace snipwell {

// A photo file as it is now: its path, size and modification time; none when it cannot be read.
std::optional<std::string> photoFileKey(const std::filesystem::path& photo);

// A photo decoded for its preview: upright, sRGB over white, at 1/shrink of the photo's size.
struct DecodedPhoto {
  std::shared_ptr<VipsImage> image;  // in memory, shared read-only between threads
  int shrink = 1;
};

// The photos most recently decoded for their previews, so the output of the photo on screen is
// rendered without decoding its file a second time. A photo is found only while its file is the
// same as when it was decoded (same size and modification time). Safe to use from several threads.
class DecodedPhotos {
 public:
  explicit DecodedPhotos(std::size_t capacity) : capacity_(capacity) {}

  // Keeps the photo, dropping the one kept longest ago once more than the capacity are kept. The
  // photos previewed last are the one on screen and the one ahead; an output rendered from a photo
  // does not make it stay longer, or the photo ahead would be dropped for the one just saved.
  void keep(const std::filesystem::path& photo, DecodedPhoto decoded);

  // The photo as it was kept, when its file has not changed since.
  std::optional<DecodedPhoto> find(const std::filesystem::path& photo);

 private:
  struct Entry {
    std::string key;
    DecodedPhoto decoded;
  };

  std::size_t capacity_;
  std::mutex mutex_;
  std::list<Entry> entries_;  // the most recently kept first
};

}  // namespace snipwell
