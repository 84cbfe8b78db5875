#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace snipwell::platform {

// Runs the job on a new thread with the given stack size and waits for it to finish.
// Gives the system's error text when the thread cannot be created.
std::optional<std::string> runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& job);

}  // namespace snipwell::platform
