/*
 * Drives the host services through handle() and checks the status, error code and content of their
 * replies. Arguments travel as JSON in the call's body, except for writeFile: its body is the
 * file's content, so the path goes percent-encoded in one header and the options as JSON text in
 * another. Paths cross as bridge text, which also carries names that are not UTF-8, and a path
 * from one reply can go into the next call. A store is opened first, later calls name it by the
 * handle from that reply, and with autoSave off the tests find it on disk after storeSave or
 * onExit.
 */
#include "services/host_services.hpp"

#include <gtest/gtest.h>

#include "services/bridge_text.hpp"
#include "test_folder.hpp"

using nlohmann::json;
using snipwell::HostCall;
using snipwell::HostReply;

namespace {

// A path in args must be valid UTF-8 or bridge text, because dump() throws on other bytes.
HostCall callOf(const std::string& operation, const json& args) {
  std::string text = args.dump();
  return {operation, {text.begin(), text.end()}, {}};
}

json jsonOf(const HostReply& reply) { return json::parse(reply.body.begin(), reply.body.end()); }
std::string textOf(const HostReply& reply) { return {reply.body.begin(), reply.body.end()}; }

// What the page's encodeURIComponent makes of a path.
std::string encodeUriComponent(const std::string& text) {
  std::string encoded;
  // The bytes are taken as unsigned because isalnum is undefined for negative values and %02X
  // needs 0 to 255. "Ä" is the two bytes C3 84 and becomes "%C3%84"; a space becomes "%20", while
  // parentheses stay.
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string("-_.!~*'()").find(static_cast<char>(c)) != std::string::npos) {
      encoded += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  return encoded;
}

TEST(FileSystemService, ListsReadsWritesAndJoins) {
  TestFolder folder;
  auto service = snipwell::fileSystemService();
  // The "./" must be gone from the joined path; simply appending the second part would keep it.
  auto joined = service.handle(callOf("joinPath", {{"parts", {folder.path().string(), "./Änna (2).jpg"}}}));
  ASSERT_EQ(joined.status, 200) << textOf(joined);
  const std::string path = jsonOf(joined).get<std::string>();
  EXPECT_EQ(path, (folder / "Änna (2).jpg").string());

  // A file that does not exist has the identity null, which is an answer and not a failure.
  EXPECT_EQ(jsonOf(service.handle(callOf("fileIdentity", {{"path", path}}))), json(nullptr));
  // The zero byte in the content shows that the write goes by length and does not stop at a NUL.
  HostCall write{"writeFile", {'J', 'P', 'G', 0, 1}, {{"path", encodeUriComponent(path)}, {"options", "{}"}}};
  auto written = service.handle(write);
  ASSERT_EQ(written.status, 200);
  EXPECT_EQ(readText(path), std::string("JPG\0\1", 5));

  auto exists = service.handle(callOf("fileExists", {{"path", path}}));
  EXPECT_EQ(jsonOf(exists), json(true));
  // The write answers with the identity the file has afterwards.
  EXPECT_EQ(jsonOf(service.handle(callOf("fileIdentity", {{"path", path}}))), jsonOf(written));

  auto read = service.handle(callOf("readFile", {{"path", path}}));
  EXPECT_EQ(read.contentType, "application/octet-stream");
  // The content comes as a stream and not in the body, so it has to be drained before it can be
  // compared.
  ASSERT_TRUE(read.stream);
  EXPECT_EQ(snipwell::readAll(*read.stream), (std::vector<std::uint8_t>{'J', 'P', 'G', 0, 1}));

  auto listed = service.handle(callOf("listDirectory", {{"path", folder.path().string()}}));
  // The outermost braces make an array of one object, so the listing must hold exactly this entry
  // and the write may leave no other file beside it.
  EXPECT_EQ(jsonOf(listed), json({{{"name", "Änna (2).jpg"},
                                   {"path", path},
                                   {"isFile", true},
                                   {"isDirectory", false},
                                   {"isSymlink", false}}}));
}

TEST(FileSystemService, WritesOnlyAFreeNameWhenAskedNotToReplace) {
  TestFolder folder;
  auto service = snipwell::fileSystemService();
  writeText(folder / "taken.jpg", "earlier");
  // Each write sends the single byte "J", so the content afterwards tells whether "earlier" was
  // replaced.
  const auto write = [&](const std::string& name, const std::string& options) {
    return service.handle(HostCall{"writeFile", {'J'}, {{"path", encodeUriComponent((folder / name).string())}, {"options", options}}});
  };
  auto refused = write("taken.jpg", R"({"replace":false})");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.errorCode, "EEXIST");
  EXPECT_EQ(readText(folder / "taken.jpg"), "earlier");
  EXPECT_EQ(write("free.jpg", R"({"replace":false})").status, 200);
  EXPECT_EQ(readText(folder / "free.jpg"), "J");
  // Without the option, or with it true, a write replaces as it always has.
  EXPECT_EQ(write("taken.jpg", R"({"replace":true})").status, 200);
  EXPECT_EQ(readText(folder / "taken.jpg"), "J");
  // An array, a replace that is not a boolean and broken JSON are all refused before the file is
  // created, which the next check confirms.
  for (const char* bad : {"[]", "{\"replace\":0}", "{"}) EXPECT_EQ(write("bad.jpg", bad).status, 400) << bad;
  EXPECT_FALSE(std::filesystem::exists(folder / "bad.jpg"));
}

TEST(FileSystemService, ListsReadsAndWritesANameThatIsNotUtf8) {
  TestFolder folder;
  const std::string latin1 = "caf\xE9 4001.jpg";
  writeText(folder / latin1, "photo");
  auto service = snipwell::fileSystemService();
  auto listed = service.handle(callOf("listDirectory", {{"path", folder.path().string()}}));
  ASSERT_EQ(listed.status, 200);
  // The name makes the whole round: from the listing through joinPath into readFile, which must
  // find the file under its original bytes.
  const std::string name = jsonOf(listed)[0]["name"].get<std::string>();
  EXPECT_EQ(name, snipwell::toBridgeText(latin1));
  EXPECT_EQ(jsonOf(listed)[0]["path"], snipwell::toBridgeText((folder / latin1).string()));
  const std::string path =
      jsonOf(service.handle(callOf("joinPath", {{"parts", {folder.path().string(), name}}}))).get<std::string>();
  auto read = service.handle(callOf("readFile", {{"path", path}}));
  EXPECT_EQ(read.status, 200);
  ASSERT_TRUE(read.stream);
  const auto photo = snipwell::readAll(*read.stream);
  EXPECT_EQ(std::string(photo.begin(), photo.end()), "photo");
  // This path is wrapped twice, as bridge text and then percent-encoded, so the service has to
  // undo the percent-encoding first.
  const std::string out = snipwell::toBridgeText((folder / "out \xE9.jpg").string());
  HostCall write{"writeFile", {'J'}, {{"path", encodeUriComponent(out)}, {"options", "{}"}}};
  ASSERT_EQ(service.handle(write).status, 200);
  EXPECT_EQ(readText(folder / "out \xE9.jpg"), "J");
}

TEST(FileSystemService, AnswersFailuresWithTheirText) {
  TestFolder folder;
  auto service = snipwell::fileSystemService();
  auto missing = service.handle(callOf("readFile", {{"path", (folder / "missing.jpg").string()}}));
  EXPECT_EQ(missing.status, 500);
  EXPECT_NE(textOf(missing).find("No such file or directory"), std::string::npos) << textOf(missing);
  // The code goes along, the same whatever language the text is in.
  EXPECT_EQ(missing.errorCode, "ENOENT");
  // The error code has to be in the reply itself, before a stream is read.
  EXPECT_EQ(service.handle(callOf("readFile", {{"path", folder.path().string()}})).errorCode, "EISDIR");

  // This call has no options header, yet it gets as far as the file system: a missing header
  // counts as no options. The error text must show the decoded path.
  HostCall intoMissingFolder{"writeFile", {'x'}, {{"path", "%2Fnowhere%2Fhere%2Fout.jpg"}}};
  auto failedWrite = service.handle(intoMissingFolder);
  EXPECT_EQ(failedWrite.status, 500);
  EXPECT_NE(textOf(failedWrite).find("/nowhere/here/out.jpg"), std::string::npos) << textOf(failedWrite);
  EXPECT_EQ(failedWrite.errorCode, "ENOENT");

  // These calls are wrong in themselves and give 400, where a failed file operation gives 500. In
  // the last one "%00" becomes a NUL only on decoding, so the check has to look at the decoded
  // path.
  for (const HostCall& bad :
       {callOf("readFile", json::object()), callOf("readFile", {{"path", 5}}), HostCall{"fileExists", {'{'}, {}},
        HostCall{"writeFile", {'x'}, {}}, HostCall{"writeFile", {'x'}, {{"path", "%zz"}}},
        // A NUL would end the path early and name another file.
        callOf("readFile", {{"path", folder.path().string() + std::string("/a.jpg\0.txt", 10)}}),
        callOf("joinPath", {{"parts", {folder.path().string(), std::string("a\0b", 3)}}}),
        HostCall{"writeFile", {'x'}, {{"path", encodeUriComponent(folder.path().string()) + "%2Fa.jpg%00.txt"}}}}) {
    EXPECT_EQ(service.handle(bad).status, 400) << bad.operation;
  }
}

TEST(KeyValueStoreService, OpensGetsSetsAndSaves) {
  TestFolder folder;
  snipwell::KeyValueStores stores(folder.path());
  auto service = snipwell::keyValueStoreService(stores);
  auto opened = service.handle(callOf("storeOpen", {{"fileName", "settings.json"}, {"autoSave", false}}));
  ASSERT_EQ(opened.status, 200);
  const json handle = jsonOf(opened);

  // storeGet answers with the value and whether the key exists, so a missing key can be told from
  // a stored null.
  EXPECT_EQ(jsonOf(service.handle(callOf("storeGet", {{"store", handle}, {"key", "settings"}}))),
            json::parse("[null,false]"));
  ASSERT_EQ(
      service.handle(callOf("storeSet", {{"store", handle}, {"key", "settings"}, {"value", {{"outputWidth", 600}}}}))
          .status,
      200);
  EXPECT_FALSE(std::filesystem::exists(folder / "settings.json")) << "setting a key must not write the file";
  EXPECT_EQ(jsonOf(service.handle(callOf("storeGet", {{"store", handle}, {"key", "settings"}}))),
            json::parse(R"([{"outputWidth":600},true])"));
  ASSERT_EQ(service.handle(callOf("storeSave", {{"store", handle}})).status, 200);
  EXPECT_EQ(readText(folder / "settings.json"), "{\n  \"settings\": {\n    \"outputWidth\": 600\n  }\n}");

  // No store was opened with handle 7, and "../x.json" would lie outside the stores' folder. Both
  // give 500, not the 400 of malformed arguments.
  EXPECT_EQ(service.handle(callOf("storeGet", {{"store", 7}, {"key", "settings"}})).status, 500);
  EXPECT_EQ(service.handle(callOf("storeOpen", {{"fileName", "../x.json"}})).status, 500);
}

TEST(KeyValueStoreService, RefusesValuesNestedDeeperThan64Levels) {
  TestFolder folder;
  snipwell::KeyValueStores stores(folder.path());
  auto service = snipwell::keyValueStoreService(stores);
  service.handle(callOf("storeOpen", {{"fileName", "settings.json"}, {"autoSave", false}}));
  // The arguments object is the first level, "value" opens the second.
  const auto nested = [](std::size_t levels) {
    // One level is the arguments object, so 64 levels take 63 brackets. The calls name store 0,
    // the handle of the store opened above.
    const std::string open(levels - 1, '['), close(levels - 1, ']');
    std::string text = R"({"store":0,"key":"deep","value":)" + open + close + "}";
    return HostCall{"storeSet", {text.begin(), text.end()}, {}};
  };
  EXPECT_EQ(service.handle(nested(64)).status, 200);
  // Far past the limit the answer must still be an orderly 400; code that recurses once per level
  // could run out of stack here.
  auto deep = service.handle(nested(100000));
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(textOf(deep), "arguments nested deeper than 64 levels");
  auto refused = service.handle(nested(65));
  EXPECT_EQ(refused.status, 400);
  // What was stored stays readable.
  EXPECT_EQ(service.handle(callOf("storeGet", {{"store", 0}, {"key", "deep"}})).status, 200);
}

TEST(KeyValueStoreService, ItsExitStepWritesTheOpenedStores) {
  TestFolder folder;
  // The folder "nested" does not exist yet, so the exit step has to create it. A store in which
  // nothing was set is still written, as "{}".
  snipwell::KeyValueStores stores(folder / "nested");
  auto service = snipwell::keyValueStoreService(stores);
  service.handle(callOf("storeOpen", {{"fileName", "settings.json"}, {"autoSave", false}}));
  ASSERT_TRUE(service.onExit);
  service.onExit();
  EXPECT_EQ(readText(folder / "nested" / "settings.json"), "{}");
}

TEST(ChooserQuestion, KeepsTheTitleAndOnlyPlainExtensionPatterns) {
  const auto question = snipwell::chooserQuestion(callOf(
      "pickFile", {{"title", "Choose the roster"},
                   {"filterName", "Rosters"},
                   {"patterns", {"*.csv", "*.TSV", "*", "*.c;sv", "../*.csv", "*.averyveryverylong", 7}}}));
  EXPECT_EQ(question.title, "Choose the roster");
  EXPECT_EQ(question.filterName, "Rosters");
  EXPECT_EQ(question.patterns, (std::vector<std::string>{"*.csv", "*.TSV"}));
  // Arguments that are not an object give an empty question instead of an error.
  const auto bare = snipwell::chooserQuestion(callOf("pickFolder", json::array({1, 2})));
  EXPECT_EQ(bare.title, "");
  EXPECT_TRUE(bare.patterns.empty());
  EXPECT_EQ(bare.folder, "");
}

TEST(ChooserQuestion, TakesTheStartingFolderAsTheSystemsBytes) {
  const std::string bytes = "/photos/caf\xE9";
  EXPECT_EQ(snipwell::chooserQuestion(callOf("pickFolder", {{"title", "t"}, {"folder", snipwell::toBridgeText(bytes)}})).folder,
            bytes);
  // A folder that is not text counts as none given.
  EXPECT_EQ(snipwell::chooserQuestion(callOf("pickFolder", {{"title", "t"}, {"folder", 3}})).folder, "");
}

}  // namespace
