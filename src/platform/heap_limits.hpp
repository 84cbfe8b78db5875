#pragma once

namespace snipwell::platform {

// Makes the C library's allocator hand freed pictures back to the system. Called first in main,
// before any thread starts, so that every thread's allocations follow it.
void returnLargeBlocksToTheSystem();

}  // namespace snipwell::platform
