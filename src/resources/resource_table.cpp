/*
 * Finds embedded files by request path and serves each as a body that is decompressed while it is
 * read. A request loses its query, the root becomes the entry document, and a binary search finds
 * the entry. Each served resource gets a decoder of its own, so requests for the same file do not
 * disturb each other. The table and the bodies hold views, so the entries and compressed bytes
 * must outlive them.
 */
#include "resources/resource_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace snipwell {

namespace {
constexpr std::string_view kEntryDocument = "/index.html";

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test comes first, as the subtraction would wrap around for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
}  // namespace

// The entries must be sorted by path, since find() bisects them and could miss one that is out of
// order.
ResourceTable::ResourceTable(std::span<const ResourceEntry> sortedEntries) : entries_(sortedEntries) {}

const ResourceEntry* ResourceTable::find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const ResourceEntry& entry, std::string_view key) { return entry.path < key; });
  // The search stops at the first path not below the key, which may be a neighbour: "/b" asked
  // among "/a" and "/c" lands on "/c".
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<ServedResource> ResourceTable::serve(std::string_view requestPath) const {
  // Stripping comes before the root test, so "/?x=1" is served as the entry document too.
  std::string_view path = stripQueryAndFragment(requestPath);
  if (path.empty() || path == "/") path = kEntryDocument;
  const ResourceEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return ServedResource{std::string(entry->path), std::string(contentTypeFor(entry->path)),
                        brotliSource(entry->compressed, entry->originalSize)};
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
  // The dot is part of each suffix, so "/a.mjs" does not match ".js" and the order of the rules
  // does not matter.
  for (const Rule& rule : kRules) {
    if (endsWith(path, rule.suffix)) return rule.type;
  }
  return "application/octet-stream";
}

namespace {

class BrotliBodySource final : public BodySource {
 public:
  BrotliBodySource(std::span<const std::uint8_t> compressed, std::size_t originalSize)
      : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)),
        next_(compressed.data()),
        left_(compressed.size()),
        size_(originalSize) {
    if (state_ == nullptr) throw std::bad_alloc();
  }
  BrotliBodySource(const BrotliBodySource&) = delete;
  BrotliBodySource& operator=(const BrotliBodySource&) = delete;
  ~BrotliBodySource() override { BrotliDecoderDestroyInstance(state_); }

  std::uint64_t size() const override { return size_; }
  // Decoding works from memory, so the asynchronous stream reads it on the calling thread.
  bool readsWithoutWaiting() const override { return true; }

  std::size_t read(std::span<std::uint8_t> into) override {
    if (finished_ || into.empty()) return 0;
    std::uint8_t* out = into.data();
    size_t room = into.size();
    // The decoder moves the input and output positions itself. A full buffer ends the loop, and
    // the next read goes on from the kept state.
    while (room > 0 && !finished_) {
      const BrotliDecoderResult result = BrotliDecoderDecompressStream(state_, &left_, &next_, &room, &out, nullptr);
      if (result == BROTLI_DECODER_RESULT_SUCCESS) {
        finished_ = true;
      } else if (result == BROTLI_DECODER_RESULT_ERROR ||
                 (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && left_ == 0)) {
        // Wanting more input when none is left means the data is cut short; without this case the
        // loop would never end.
        throw std::runtime_error("corrupt embedded resource");
      }
    }
    const std::size_t produced = static_cast<std::size_t>(out - into.data());
    produced_ += produced;
    // Excess bytes fail at once, a shortfall only at the end: for a size of 100, reaching 101
    // throws immediately, while 90 throws once the decoder has finished.
    if (produced_ > size_ || (finished_ && produced_ != size_)) throw std::runtime_error("corrupt embedded resource");
    return produced;
  }

 private:
  BrotliDecoderState* state_;
  const std::uint8_t* next_;
  size_t left_;
  std::size_t size_;
  std::size_t produced_ = 0;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<BodySource> brotliSource(std::span<const std::uint8_t> compressed, std::size_t originalSize) {
  return std::make_unique<BrotliBodySource>(compressed, originalSize);
}

std::vector<std::uint8_t> brotliDecompress(std::span<const std::uint8_t> compressed, std::size_t originalSize) {
  std::vector<std::uint8_t> out(originalSize);
  // Goes in as the room available and comes back as the bytes written, so a longer result fails in
  // the decoder and a shorter one in the comparison.
  size_t decodedSize = out.size();
  auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decodedSize, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != originalSize) {
    throw std::runtime_error("corrupt embedded resource");
  }
  return out;
}

}  // namespace snipwell
