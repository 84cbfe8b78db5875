#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/body_source.hpp"

namespace snipwell {

// One file of the page, compressed with Brotli when the executable was built.
struct ResourceEntry {
  std::string_view path;  // served path, starting with "/"
  std::span<const std::uint8_t> compressed;
  std::size_t originalSize;
};

// What the web view gets back for one request on the app's own origin.
struct ServedResource {
  std::string path;  // the entry actually served
  std::string contentType;
  // Decompressed as it is read: the 11 MB WebAssembly module is never held whole, and a request
  // given up stops its decompression.
  std::unique_ptr<BodySource> body;
};

// The read-only table of embedded files, sorted by path.
class ResourceTable {
 public:
  explicit ResourceTable(std::span<const ResourceEntry> sortedEntries);

  // The table compiled into this executable.
  static const ResourceTable& embedded();

  const ResourceEntry* find(std::string_view path) const;
  std::size_t size() const { return entries_.size(); }
  std::span<const ResourceEntry> entries() const { return entries_; }

  // Serves a request path: query and fragment are ignored and "/" is the entry document. An
  // unknown path gives none: the page is one document, and a second copy of it must not run at
  // any other address. A corrupt entry fails when its body is read.
  std::optional<ServedResource> serve(std::string_view requestPath) const;

 private:
  std::span<const ResourceEntry> entries_;
};

// The request path without its query and fragment.
std::string_view stripQueryAndFragment(std::string_view requestPath);

// The content type the web engine accepts for a served path.
std::string_view contentTypeFor(std::string_view path);

// Decompresses one Brotli stream whose decompressed size is known, piece by piece as it is read.
// The compressed bytes must outlive the source.
std::unique_ptr<BodySource> brotliSource(std::span<const std::uint8_t> compressed, std::size_t originalSize);

// Decompresses one Brotli stream whose decompressed size is known.
std::vector<std::uint8_t> brotliDecompress(std::span<const std::uint8_t> compressed, std::size_t originalSize);

}  // namespace snipwell
