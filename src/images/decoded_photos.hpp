#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "images/picture_file.hpp"

namespace snipwell {

// A photo decoded for its preview: upright, sRGB over white, at 1/shrink of the photo's size.
struct DecodedPhoto {
  std::shared_ptr<VipsImage> image;  // in memory, shared read-only between threads
  int shrink = 1;
};

// The photos most recently decoded for their previews, so the output of the photo on screen is
// rendered without decoding its file a second time. A photo is found only while its file has the
// stamp it had when it was decoded (see contentStamp): a photo replaced by another of the same
// size with its times put back is decoded again. Safe to use from several threads.
class DecodedPhotos {
 public:
  explicit DecodedPhotos(std::size_t capacity) : capacity_(capacity) {}

  // Keeps the decode of the file as it was opened, dropping the one kept longest ago once more
  // than the capacity are kept. The photos previewed last are the one on screen and the one
  // ahead; an output rendered from a photo does not make it stay longer, or the photo ahead would
  // be dropped for the one just saved. The caller keeps only a decode made while the file stayed
  // unchanged.
  void keep(const PhotoFile& photo, DecodedPhoto decoded);

  // The decode kept of the file as it is open now.
  std::optional<DecodedPhoto> find(const PhotoFile& photo);

 private:
  struct Entry {
    std::string key;
    DecodedPhoto decoded;
  };

  static std::string keyOf(const PhotoFile& photo);

  std::size_t capacity_;
  std::mutex mutex_;
  std::list<Entry> entries_;  // the most recently kept first
};

}  // namespace snipwell
