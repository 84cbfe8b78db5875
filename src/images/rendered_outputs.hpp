#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "images/output_render.hpp"

namespace snipwell {

// The output rendered last, so that a save of a crop the page had rendered ahead, while the user
// looked at the photo, is answered without rendering it again. Found only for the very same
// request on the very same file content (path and stamp, see contentStamp). Safe to use from
// several threads.
class RenderedOutputs {
 public:
  // The key of everything a render of the file as it is open depends on.
  static std::string keyOf(const OutputRequest& request, const PhotoFile& photo);

  void keep(std::string key, FittedOutput output);
  std::optional<FittedOutput> find(const std::string& key);

 private:
  std::mutex mutex_;
  std::string key_;
  FittedOutput output_;
};

}  // namespace snipwell
