#pragma once

#include <memory>
#include <string>

#include "app/app_description.hpp"
#include "services/host_services.hpp"

namespace snipwell::platform {

// The desktop side of the tool: one window with one web view that shows the embedded page and
// answers its bridge calls. Every toolkit and web-engine call stays behind this class.
class DesktopApplication {
 public:
  DesktopApplication();
  ~DesktopApplication();
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;
  DesktopApplication(DesktopApplication&&) = delete;
  DesktopApplication& operator=(DesktopApplication&&) = delete;

  // The native file and folder choosers, answered on the user-interface thread.
  void registerChoosers();
  // The window's size and place are kept in this store file between runs.
  void rememberWindowIn(KeyValueStores& stores, std::string fileName);
  // A service whose calls run on worker threads.
  void registerService(HostService service);

  // Opens the main window and runs the message loop until the window is closed, then runs the
  // services' exit steps. Throws when the window or its web view cannot be made.
  void run(const AppDescription& description);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace snipwell::platform
