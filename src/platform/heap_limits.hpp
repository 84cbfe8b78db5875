#pragma once

namespace snipwell::platform {

// Makes the C library's allocator hand freed pictures back to the system, in the host and in the
// web engine's processes it starts. Called first in main, before any thread or process starts.
void returnLargeBlocksToTheSystem();

}  // namespace snipwell::platform
