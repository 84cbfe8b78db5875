#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace snipwell {

// A reply body handed over piece by piece. The web engine asks for the next piece only once it has
// taken the last one, so a request the page gives up stops the reading or decompressing at the
// next piece instead of running to the end.
class BodySource {
 public:
  virtual ~BodySource() = default;

  // The size of the whole body in bytes.
  virtual std::uint64_t size() const = 0;

  // Copies the next bytes into `into`: how many, 0 at the end. Throws on failure. Never called
  // twice at once.
  virtual std::size_t read(std::span<std::uint8_t> into) = 0;

  // True when the next read finds its bytes in memory and so may run on the main thread; false
  // when it would wait for the disk.
  virtual bool readsWithoutWaiting() const = 0;
};

// The whole rest of the body in one buffer.
std::vector<std::uint8_t> readAll(BodySource& source);

}  // namespace snipwell
