#include "platform/heap_limits.hpp"

#include <malloc.h>

namespace snipwell::platform {

namespace {

// Pixel buffers of a photo are megabytes each; anything this large gets a mapping of its own.
constexpr int kOwnMappingFrom = 1024 * 1024;

// The worker threads that decode and render share this many heaps between them.
constexpr int kHeaps = 2;

}  // namespace

// glibc quirk: after the first large block is freed it raises its mapping threshold to that
// block's size (up to 32 MiB), so every later decode and preview was carved out of a heap, and
// each worker thread has a heap of its own. A walk through a folder left their holes behind in
// one heap after another: the host grew by about half a megabyte a photo, for good. A fixed
// threshold maps and unmaps each picture whole; a few heaps keep the small allocations' slack
// from multiplying by the threads.
void returnLargeBlocksToTheSystem() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  mallopt(M_ARENA_MAX, kHeaps);
#endif
}

}  // namespace snipwell::platform
