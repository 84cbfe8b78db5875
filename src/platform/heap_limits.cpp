#include "platform/heap_limits.hpp"

#include <malloc.h>

#include <cstdlib>
#include <string>

namespace snipwell::platform {

namespace {

// Pixel buffers of a photo are megabytes each; anything this large gets a mapping of its own.
constexpr int kOwnMappingFrom = 1024 * 1024;

// The threads of a process share this many heaps between them.
constexpr int kHeaps = 2;

}  // namespace

// glibc quirk: after the first large block is freed it raises its mapping threshold to that
// block's size (up to 32 MiB), so every later decode, preview and canvas was carved out of a heap,
// and each thread that allocates has a heap of its own. A walk through a folder left their holes
// behind in one heap after another: the host grew by about half a megabyte a photo for good, and
// the web process's own heap by 80 MiB over the first photos. A fixed threshold maps and unmaps
// each picture whole; a few heaps keep the small allocations' slack from multiplying by the
// threads. The web and network processes read the same settings from the environment they
// inherit; a value the user set is left as it is.
void returnLargeBlocksToTheSystem() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  mallopt(M_ARENA_MAX, kHeaps);
  setenv("MALLOC_MMAP_THRESHOLD_", std::to_string(kOwnMappingFrom).c_str(), 0);
  setenv("MALLOC_ARENA_MAX", std::to_string(kHeaps).c_str(), 0);
#endif
}

}  // namespace snipwell::platform
