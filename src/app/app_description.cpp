/*
 * Assembles the app's description from the embedded resources and answers which host operations a
 * window may call. The resources are checked first, so a description is returned only when each
 * required file is in the table. Permissions start empty and are filled per window label; a label
 * or operation that was not added is refused.
 */
#include "app/app_description.hpp"

#include <array>
#include <stdexcept>

#include "app/identity.hpp"
#include "services/host_services.hpp"

namespace snipwell {

void PermissionTable::allow(std::string label, std::string operation) {
  allowed_[std::move(label)].insert(std::move(operation));
}

// The map's transparent comparator finds the label without copying it; the inner set has none, so
// the operation is turned into a string.
bool PermissionTable::allows(std::string_view label, std::string_view operation) const {
  auto it = allowed_.find(label);
  return it != allowed_.end() && it->second.contains(std::string(operation));
}

AppDescription buildAppDescription(const ResourceTable& resources) {
  static constexpr std::array<std::string_view, 6> kRequired = {
      "/index.html",
      "/mediapipe/wasm/vision_wasm_internal.js",
      "/mediapipe/wasm/vision_wasm_internal.wasm",
      "/mediapipe/face_landmarker.task",
      "/mediapipe/blaze_face_short_range.tflite",
      "/mediapipe/selfie_segmenter.tflite",
  };
  for (std::string_view path : kRequired) {
    if (resources.find(path) == nullptr) throw std::runtime_error("embedded resource missing: " + std::string(path));
  }

  AppDescription description;
  description.identity = {std::string(identity::kProductName), std::string(identity::kVersion),
                          std::string(identity::kIdentifier), std::string(identity::kDescription)};
  description.window = {.label = "main",
                        .page = "/index.html",
                        .title = std::string(identity::kProductName),
                        .width = 1100,
                        .height = 800,
                        .minWidth = 900,
                        .minHeight = 680,
                        .resizable = true,
                        .zoomKeys = false,
                        .backgroundColor = "#191b1f"};
  // Only the address is kept, so the table must outlive the description and its copies.
  description.resources = &resources;
  // Granted under the window's own label; under another one, the window would be refused
  // everything.
  for (std::string_view operation :
       {"pickFolder", "pickFile", "listDirectory", "readFile", "writeFile", "fileExists", "fileIdentity", "joinPath",
        "previewPhoto", "renderOutput", "renderSheet", "storeOpen", "storeGet", "storeSet", "storeSave", "storeProblem", "openFolder"}) {
    description.permissions.allow("main", std::string(operation));
  }
  return description;
}

}  // namespace snipwell
