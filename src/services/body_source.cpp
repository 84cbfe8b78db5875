/*
 * Collects a body in one buffer allocated from its announced size; a source that ends sooner
 * leaves a shorter result.
 */
#include "services/body_source.hpp"

namespace snipwell {

std::vector<std::uint8_t> readAll(BodySource& source) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.size()));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    std::size_t got = source.read(std::span(bytes).subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace snipwell
