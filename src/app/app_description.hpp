#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "resources/resource_table.hpp"

namespace snipwell {

struct AppIdentity {
  std::string productName;
  std::string version;
  std::string identifier;  // names the settings folder
  std::string description;
};

struct WindowDescription {
  std::string label;
  std::string page;  // served path of the first document
  std::string title;
  int width = 0, height = 0;        // initial inner size, logical pixels
  int minWidth = 0, minHeight = 0;  // smallest inner size
  bool resizable = true;
  bool zoomKeys = false;  // page zoom by the web engine's own keys
  // Painted from the window's first frame, before the page draws: the page's own background.
  std::string backgroundColor = "#191b1f";
};

// Which window may call which host operation.
class PermissionTable {
 public:
  void allow(std::string label, std::string operation);
  bool allows(std::string_view label, std::string_view operation) const;

 private:
  std::map<std::string, std::set<std::string>, std::less<>> allowed_;
};

struct AppDescription {
  AppIdentity identity;
  WindowDescription window;
  const ResourceTable* resources = nullptr;
  PermissionTable permissions;
};

// Builds the whole description from the embedded table. Throws when the table lacks a file the
// page cannot run without.
AppDescription buildAppDescription(const ResourceTable& resources);

}  // namespace snipwell
