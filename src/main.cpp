// Process entry: registers the host services, builds the application description on a worker
// thread with a large stack, then runs the window until the user closes it.

#include <exception>
#include <iostream>
#include <optional>

#include "app/app_description.hpp"
#include "app/identity.hpp"
#include "platform/desktop_application.hpp"
#include "platform/heap_limits.hpp"
#include "platform/known_folders.hpp"
#include "platform/worker_thread.hpp"
#include "resources/resource_table.hpp"
#include "images/image_service.hpp"
#include "services/host_services.hpp"
#include "services/key_value_store.hpp"

namespace {
constexpr int kFailureExitCode = 101;
// The message for a thread that cannot start spells out this size, so change both together.
constexpr std::size_t kDescriptionThreadStack = std::size_t{8} * 1024 * 1024;
}  // namespace

int main() {
  using namespace snipwell;
  // Comes ahead of the stores, the application and the services, so that it is in force before
  // they allocate.
  platform::returnLargeBlocksToTheSystem();
  try {
    // Declared first, so the stores outlive the application and every job it ran.
    KeyValueStores stores(platform::roamingAppDataFolder() / identity::kIdentifier);
    platform::DesktopApplication application;
    application.registerChoosers();
    application.rememberWindowIn(stores, "settings.json");
    application.registerService(fileSystemService());
    application.registerService(imageService());
    application.registerService(keyValueStoreService(stores));

    // The worker fills these two through references, and they are read as soon as the call
    // returns, so the thread must have finished by then.
    std::optional<AppDescription> description;
    std::string buildFailure;
    auto threadFailure = platform::runOnThreadWithStack(kDescriptionThreadStack, [&] {
      try {
        description = buildAppDescription(ResourceTable::embedded());
      } catch (const std::exception& error) {
        // An exception does not pass from one thread to another by itself, so its text is carried
        // out in a string.
        buildFailure = error.what();
      }
    });
    if (threadFailure) {
      std::cerr << "unable to create thread with 8MiB stack: " << *threadFailure << '\n';
      return kFailureExitCode;
    }
    // The thread ran but the build threw: description is still empty and buildFailure says why.
    if (!description) {
      std::cerr << "error: the generated application description failed during its creation: " << buildFailure << '\n';
      return kFailureExitCode;
    }

    try {
      // The description stays in main's own frame, so it outlasts the whole run of the window.
      application.run(*description);
    } catch (const std::exception& error) {
      std::cerr << "error while running the application: " << error.what() << '\n';
      return kFailureExitCode;
    }
    return 0;
  } catch (const std::exception& error) {
    // Failures in the setup above, such as opening the stores or registering a service, end here
    // with the same exit code.
    std::cerr << "error while running the application: " << error.what() << '\n';
    return kFailureExitCode;
  }
}
