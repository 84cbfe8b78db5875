#pragma once

#include "platform/window_state.hpp"

namespace snipwell::platform {

// In the test build, lets WebKitWebDriver drive the main web view; elsewhere does nothing.
// Gives whether the web view is to be made for automation.
bool enableAutomation(State& state);

}  // namespace snipwell::platform
