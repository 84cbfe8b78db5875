#pragma once

#include <gio/gio.h>

#include <memory>

#include "services/body_source.hpp"

namespace snipwell::platform {

// A GInputStream over a body source, read piece by piece as the web engine asks. A read whose
// bytes are in memory is answered on the calling thread; one that waits for the disk runs on a
// worker thread. A cancelled read stops before the source does any more work.
GInputStream* newSourceStream(std::shared_ptr<BodySource> source);

}  // namespace snipwell::platform
