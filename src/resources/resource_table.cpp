#include "resources/resource_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace snipwell {

namespace {
constexpr std::string_view kEntryDocument = "/index.html";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
}  // namespace

ResourceTable::ResourceTable(std::span<const ResourceEntry> sortedEntries) : entries_(sortedEntries) {}

const ResourceEntry* ResourceTable::find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const ResourceEntry& entry, std::string_view key) { return entry.path < key; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<ServedResource> ResourceTable::serve(std::string_view requestPath) const {
  std::string_view path = stripQueryAndFragment(requestPath);
  if (path.empty() || path == "/") path = kEntryDocument;
  const ResourceEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return ServedResource{std::string(entry->path), std::string(contentTypeFor(entry->path)),
                        brotliDecompress(entry->compressed, entry->originalSize)};
}

std::string_view stripQueryAndFragment(std::string_view requestPath) {
  auto end = requestPath.find_first_of("?#");
  return end == std::string_view::npos ? requestPath : requestPath.substr(0, end);
}

std::string_view contentTypeFor(std::string_view path) {
  struct Rule {
    std::string_view suffix;
    std::string_view type;
  };
  // Module scripts are refused under any other type than text/javascript, and application/wasm
  // lets the loader compile the WebAssembly module while it streams in.
  static constexpr Rule kRules[] = {
      {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},      {".json", "application/json"}, {".png", "image/png"},
      {".svg", "image/svg+xml"}, {".wasm", "application/wasm"},
  };
  for (const Rule& rule : kRules) {
    if (endsWith(path, rule.suffix)) return rule.type;
  }
  return "application/octet-stream";
}

std::vector<std::uint8_t> brotliDecompress(std::span<const std::uint8_t> compressed, std::size_t originalSize) {
  std::vector<std::uint8_t> out(originalSize);
  size_t decodedSize = out.size();
  auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decodedSize, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != originalSize) {
    throw std::runtime_error("corrupt embedded resource");
  }
  return out;
}

}  // namespace snipwell
