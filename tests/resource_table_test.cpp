#include "resources/resource_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

using snipwell::ResourceTable;

namespace {

TEST(EmbeddedResources, ServeTheEntryDocumentForRootAndQueryAndNothingForUnknownPaths) {
  const ResourceTable& table = ResourceTable::embedded();
  const auto index = table.serve("/index.html").value();
  EXPECT_EQ(index.contentType, "text/html");
  const std::string html(index.body.begin(), index.body.end());
  EXPECT_NE(html.find("<html"), std::string::npos);
  for (const char* path : {"/", "", "/index.html?x=1", "/index.html#top", "/?x=1"}) {
    const auto served = table.serve(path);
    ASSERT_TRUE(served.has_value()) << path;
    EXPECT_EQ(served->path, "/index.html") << path;
    EXPECT_EQ(served->contentType, "text/html") << path;
    EXPECT_EQ(served->body, index.body) << path;
  }
  for (const char* path : {"/no/such/file.js", "/frame", "/index.htm", "/ipc"}) {
    EXPECT_FALSE(table.serve(path).has_value()) << path;
  }
}

TEST(EmbeddedResources, HoldTheRuntimeAndModelsWithTheirTypesAndSizes) {
  const ResourceTable& table = ResourceTable::embedded();
  const auto wasm = table.serve("/mediapipe/wasm/vision_wasm_internal.wasm?v=1").value();
  EXPECT_EQ(wasm.contentType, "application/wasm");
  ASSERT_GE(wasm.body.size(), 4u);
  EXPECT_EQ(std::string(wasm.body.begin(), wasm.body.begin() + 4), std::string("\0asm", 4));
  EXPECT_EQ(table.serve("/mediapipe/wasm/vision_wasm_internal.js")->contentType, "text/javascript");

  struct Model {
    const char* path;
    std::size_t size;
  };
  for (const Model& model :
       {Model{"/mediapipe/face_landmarker.task", 3758596}, Model{"/mediapipe/blaze_face_short_range.tflite", 229746},
        Model{"/mediapipe/selfie_segmenter.tflite", 249537}}) {
    const auto served = table.serve(model.path).value();
    EXPECT_EQ(served.path, model.path);
    EXPECT_EQ(served.body.size(), model.size) << model.path;
  }
}

TEST(EmbeddedResources, EveryEntryDecompressesToItsSizeWithATypeTheEngineAccepts) {
  const ResourceTable& table = ResourceTable::embedded();
  bool sawScript = false, sawStyle = false;
  for (const auto& entry : table.entries()) {
    EXPECT_EQ(entry.path.front(), '/');
    EXPECT_EQ(snipwell::brotliDecompress(entry.compressed, entry.originalSize).size(), entry.originalSize);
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
  EXPECT_EQ(snipwell::stripQueryAndFragment("/a.js#y?x"), "/a.js");
  EXPECT_EQ(snipwell::stripQueryAndFragment("/a.js"), "/a.js");
  EXPECT_EQ(snipwell::stripQueryAndFragment("?x"), "");
}

TEST(ResourceTable, LooksUpByExactPathAndRejectsACorruptEntry) {
  const std::string text = "<html>tiny</html>";
  std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(text.size()));
  size_t size = compressed.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, text.size(), reinterpret_cast<const uint8_t*>(text.data()),
                                    &size, compressed.data()));
  compressed.resize(size);
  const std::vector<std::uint8_t> garbage = {1, 2, 3, 4};
  const snipwell::ResourceEntry entries[] = {
      {"/broken.js", garbage, 10},
      {"/index.html", compressed, text.size()},
  };
  ResourceTable table(entries);
  EXPECT_NE(table.find("/index.html"), nullptr);
  EXPECT_EQ(table.find("/index.htm"), nullptr);
  EXPECT_EQ(table.find("/INDEX.HTML"), nullptr);
  const auto root = table.serve("/").value();
  EXPECT_EQ(std::string(root.body.begin(), root.body.end()), text);
  EXPECT_THROW(table.serve("/broken.js"), std::runtime_error);
}

}  // namespace
