/*
 * Tests looking up resources by request path and unpacking their Brotli data, first on the table
 * built into the program and then on a small one made here. Serving a path gives a type and a body
 * source that decompresses while it is read, so bad data shows up at reading and not at lookup.
 * Bodies are therefore drained, whole or in pieces, before anything is concluded about them.
 */
#include "resources/resource_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

using snipwell::ResourceTable;

namespace {

std::vector<std::uint8_t> bodyOf(const snipwell::ServedResource& served) { return snipwell::readAll(*served.body); }

// Reads a source in pieces of the given size, the way the web engine pulls a response.
std::vector<std::uint8_t> readInPieces(snipwell::BodySource& source, std::size_t pieceSize) {
  std::vector<std::uint8_t> all;
  // The last piece may be shorter than the buffer, whose tail then still holds older bytes, so
  // just the first got bytes are taken. A read of zero ends the loop.
  std::vector<std::uint8_t> piece(pieceSize);
  while (std::size_t got = source.read(piece)) all.insert(all.end(), piece.begin(), piece.begin() + got);
  return all;
}

TEST(EmbeddedResources, ServeTheEntryDocumentForRootAndQueryAndNothingForUnknownPaths) {
  const ResourceTable& table = ResourceTable::embedded();
  const auto index = table.serve("/index.html").value();
  EXPECT_EQ(index.contentType, "text/html");
  const auto indexBody = bodyOf(index);
  const std::string html(indexBody.begin(), indexBody.end());
  EXPECT_NE(html.find("<html"), std::string::npos);
  // What follows ? or # is cut off before the lookup, so "/?x=1" becomes "/", and both "/" and the
  // empty path lead to the entry document.
  for (const char* path : {"/", "", "/index.html?x=1", "/index.html#top", "/?x=1"}) {
    const auto served = table.serve(path);
    // Must stop the test when nothing is served, because the lines below dereference the result.
    ASSERT_TRUE(served.has_value()) << path;
    EXPECT_EQ(served->path, "/index.html") << path;
    EXPECT_EQ(served->contentType, "text/html") << path;
    EXPECT_EQ(bodyOf(*served), indexBody) << path;
  }
  // "/index.htm" is a prefix of a real path and must still find nothing.
  for (const char* path : {"/no/such/file.js", "/frame", "/index.htm", "/ipc"}) {
    EXPECT_FALSE(table.serve(path).has_value()) << path;
  }
}

TEST(EmbeddedResources, HoldTheRuntimeAndModelsWithTheirTypesAndSizes) {
  const ResourceTable& table = ResourceTable::embedded();
  const auto wasm = table.serve("/mediapipe/wasm/vision_wasm_internal.wasm?v=1").value();
  EXPECT_EQ(wasm.contentType, "application/wasm");
  const auto wasmBody = bodyOf(wasm);
  ASSERT_GE(wasmBody.size(), 4u);
  // The length is given because the text starts with a zero byte; without it the string would end
  // there and be empty.
  EXPECT_EQ(std::string(wasmBody.begin(), wasmBody.begin() + 4), std::string("\0asm", 4));
  EXPECT_EQ(table.serve("/mediapipe/wasm/vision_wasm_internal.js")->contentType, "text/javascript");

  struct Model {
    const char* path;
    std::size_t size;
  };
  // The sizes are exact byte counts, so replacing a model file means changing its number here.
  for (const Model& model :
       {Model{"/mediapipe/face_landmarker.task", 3758596}, Model{"/mediapipe/blaze_face_short_range.tflite", 229746},
        Model{"/mediapipe/selfie_segmenter.tflite", 249537}}) {
    const auto served = table.serve(model.path).value();
    EXPECT_EQ(served.path, model.path);
    EXPECT_EQ(served.body->size(), model.size) << model.path;
    // The line above checks the size the source states, this one the number of bytes it really
    // delivers.
    EXPECT_EQ(bodyOf(served).size(), model.size) << model.path;
  }
}

TEST(EmbeddedResources, EveryEntryDecompressesToItsSizeWithATypeTheEngineAccepts) {
  const ResourceTable& table = ResourceTable::embedded();
  // The type checks below run only for entries with these endings. Without the flags a table that
  // had lost its scripts or styles would still pass.
  bool sawScript = false, sawStyle = false;
  for (const auto& entry : table.entries()) {
    EXPECT_EQ(entry.path.front(), '/');
    // Decompressing in one go gives the reference for the reads in pieces. Of the two piece sizes,
    // 7777 is no power of two, so its pieces end at other offsets than those of 8192.
    const auto whole = snipwell::brotliDecompress(entry.compressed, entry.originalSize);
    EXPECT_EQ(whole.size(), entry.originalSize);
    // Piece by piece it gives the same bytes, whatever the piece size.
    for (std::size_t pieceSize : {std::size_t{8192}, std::size_t{7777}}) {
      EXPECT_EQ(readInPieces(*snipwell::brotliSource(entry.compressed, entry.originalSize), pieceSize), whole)
          << entry.path << " in pieces of " << pieceSize;
    }
    if (entry.path.ends_with(".js")) {
      sawScript = true;
      EXPECT_EQ(snipwell::contentTypeFor(entry.path), "text/javascript") << entry.path;
    }
    if (entry.path.ends_with(".css")) {
      sawStyle = true;
      EXPECT_EQ(snipwell::contentTypeFor(entry.path), "text/css") << entry.path;
    }
  }
  EXPECT_TRUE(sawScript);
  EXPECT_TRUE(sawStyle);
}

struct TypeCase {
  const char* path;
  const char* type;
};

class ContentTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeTest, FollowsTheFileKind) { EXPECT_EQ(snipwell::contentTypeFor(GetParam().path), GetParam().type); }

// The type follows the ending of the path, whatever comes before it. The .task model gets the
// general binary type.
INSTANTIATE_TEST_SUITE_P(Table, ContentTypeTest,
                         testing::Values(TypeCase{"/index.html", "text/html"},
                                         TypeCase{"/assets/index-1a2b.js", "text/javascript"},
                                         TypeCase{"/assets/index-1a2b.css", "text/css"},
                                         TypeCase{"/_app/version.json", "application/json"},
                                         TypeCase{"/favicon.png", "image/png"},
                                         TypeCase{"/mediapipe/wasm/vision_wasm_internal.wasm", "application/wasm"},
                                         TypeCase{"/mediapipe/face_landmarker.task", "application/octet-stream"}));

TEST(StripQueryAndFragment, CutsAtTheFirstQuestionMarkOrHash) {
  EXPECT_EQ(snipwell::stripQueryAndFragment("/a.js?x=1#y"), "/a.js");
  // The mark that comes first decides: here the ? belongs to the fragment and goes with it.
  EXPECT_EQ(snipwell::stripQueryAndFragment("/a.js#y?x"), "/a.js");
  EXPECT_EQ(snipwell::stripQueryAndFragment("/a.js"), "/a.js");
  EXPECT_EQ(snipwell::stripQueryAndFragment("?x"), "");
}

TEST(ResourceTable, LooksUpByExactPathAndRejectsACorruptEntry) {
  const std::string text = "<html>tiny</html>";
  std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(text.size()));
  // Goes in as the room available and comes back as the length written. The resize below must
  // follow, or unused zero bytes would count as part of the stream.
  size_t size = compressed.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, text.size(), reinterpret_cast<const uint8_t*>(text.data()),
                                    &size, compressed.data()));
  compressed.resize(size);
  const std::vector<std::uint8_t> garbage = {1, 2, 3, 4};
  const snipwell::ResourceEntry entries[] = {
      {"/broken.js", garbage, 10},
      {"/index.html", compressed, text.size()},
  };
  // Building the table over the broken entry must succeed, and the other entry must stay usable
  // beside it.
  ResourceTable table(entries);
  EXPECT_NE(table.find("/index.html"), nullptr);
  EXPECT_EQ(table.find("/index.htm"), nullptr);
  EXPECT_EQ(table.find("/INDEX.HTML"), nullptr);
  const auto root = bodyOf(table.serve("/").value());
  EXPECT_EQ(std::string(root.begin(), root.end()), text);
  // A corrupt entry fails when it is read, and so does one cut short or stating the wrong size.
  EXPECT_THROW(bodyOf(table.serve("/broken.js").value()), std::runtime_error);
  // The text is 17 bytes, so pieces of 4 take several reads. Losing the last two compressed bytes
  // has to end in an exception, not in what looks like a normal end of the body.
  const std::span<const std::uint8_t> whole(compressed);
  EXPECT_THROW(readInPieces(*snipwell::brotliSource(whole.first(whole.size() - 2), text.size()), 4),
               std::runtime_error);
  // A stated size of 16 is less than the stream yields and 18 is more; both must be refused.
  EXPECT_THROW(readInPieces(*snipwell::brotliSource(whole, text.size() - 1), 4), std::runtime_error);
  EXPECT_THROW(readInPieces(*snipwell::brotliSource(whole, text.size() + 1), 4), std::runtime_error);
}

}  // namespace
