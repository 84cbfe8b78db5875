/*
 * Checks the description of the app and the test for its own origin, which together decide who may
 * reach the host. buildAppDescription runs once on the embedded resources and once on a table that
 * lacks files, and isAppOriginUri is fed addresses of both kinds.
 */
#include "app/app_description.hpp"

#include <gtest/gtest.h>

#include "app/origin.hpp"

namespace {

TEST(AppDescription, DescribesTheOneWindowAndWhoMayCallTheHost) {
  const auto description = snipwell::buildAppDescription(snipwell::ResourceTable::embedded());
  EXPECT_EQ(description.identity.productName, "Snipwell");
  EXPECT_EQ(description.identity.version, "0.1.0");
  EXPECT_EQ(description.identity.identifier, "dev.orlenby.snipwell");
  EXPECT_EQ(description.window.label, "main");
  EXPECT_EQ(description.window.title, "Snipwell");
  EXPECT_EQ(description.window.page, "/index.html");
  EXPECT_EQ(std::make_pair(description.window.width, description.window.height), std::make_pair(1100, 800));
  EXPECT_EQ(std::make_pair(description.window.minWidth, description.window.minHeight), std::make_pair(900, 680));
  EXPECT_FALSE(description.window.zoomKeys);
  for (const char* operation :
       {"pickFolder", "pickFile", "listDirectory", "readFile", "writeFile", "fileExists", "fileIdentity", "joinPath",
        "previewPhoto", "renderOutput", "renderSheet", "storeOpen", "storeGet", "storeSet", "storeSave", "storeProblem", "openFolder"}) {
    EXPECT_TRUE(description.permissions.allows("main", operation)) << operation;
    // Permission goes by the window label as well as the operation: an empty or unknown label is
    // refused what main may call.
    EXPECT_FALSE(description.permissions.allows("", operation)) << operation;
    EXPECT_FALSE(description.permissions.allows("other", operation)) << operation;
  }
  EXPECT_FALSE(description.permissions.allows("main", "runCommand"));
}

TEST(AppDescription, RefusesATableWithoutTheFilesThePageNeeds) {
  // The page itself is in the table, so finding /index.html must not be enough.
  const snipwell::ResourceEntry onlyIndex[] = {{"/index.html", {}, 0}};
  EXPECT_THROW(snipwell::buildAppDescription(snipwell::ResourceTable(onlyIndex)), std::runtime_error);
}

TEST(AppOrigin, AcceptsOnlyTheAppsOwnOrigin) {
  EXPECT_TRUE(snipwell::isAppOriginUri("snipwell://app/index.html"));
  EXPECT_TRUE(snipwell::isAppOriginUri("snipwell://app"));
  EXPECT_TRUE(snipwell::isAppOriginUri("snipwell://app/ipc/readFile"));
  for (const char* uri : {"snipwell://apple/index.html", "snipwell://app.evil.com/", "https://example.com/",
                          "http://127.0.0.1/", "file:///etc/passwd", "about:blank", "snipwell:/app/x"}) {
    EXPECT_FALSE(snipwell::isAppOriginUri(uri)) << uri;
  }
}

}  // namespace
