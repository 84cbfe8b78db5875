/*
 * Checks how the path in a host call becomes a folder to open, and how a starting folder is
 * chosen. folderToOpen gives one of two things, the accepted path or a finished HostReply that
 * refuses, so its tests first ask which one they hold and then read it. The arguments travel as
 * JSON bytes in the call's body, and the paths name real files, folders and links in a TestFolder.
 * startingFolder has no refusal: text that names no folder gives the home folder.
 */
#include "platform/folder_opener.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "services/bridge_text.hpp"
#include "test_folder.hpp"

namespace {

using nlohmann::json;
using snipwell::HostCall;
using snipwell::HostReply;

HostCall openFolderCall(const json& args) {
  const std::string text = args.dump();
  return {"openFolder", {text.begin(), text.end()}, {}};
}

std::string textOf(const HostReply& reply) { return {reply.body.begin(), reply.body.end()}; }

TEST(FolderToOpen, TakesAnExistingFolderAndAFolderNamedThroughALink) {
  TestFolder folder;
  std::filesystem::create_directory(folder / "photos");
  std::filesystem::create_directory_symlink(folder / "photos", folder / "link");
  for (const char* name : {"photos", "link"}) {
    auto checked = snipwell::platform::folderToOpen(openFolderCall({{"path", (folder / name).string()}}));
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(checked)) << name;
    // The link must come back under its own path, not its target's, so a resolved path would fail
    // here.
    EXPECT_EQ(std::get<std::filesystem::path>(checked), folder / name);
  }
}

// A lone 0xE9 is not valid UTF-8, and json's dump() throws on such text. The name therefore goes
// in as bridge text, and the check must give back the original bytes.
TEST(FolderToOpen, TakesAFolderWhoseNameIsNotUtf8) {
  TestFolder folder;
  const std::string bytes = (folder / "caf\xE9").string();
  std::filesystem::create_directory(bytes);
  auto checked = snipwell::platform::folderToOpen(openFolderCall({{"path", snipwell::toBridgeText(bytes)}}));
  ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(checked));
  EXPECT_EQ(std::get<std::filesystem::path>(checked).string(), bytes);
}

struct Refusal {
  std::string what;
  json args;  // "@" in a path stands for the test's folder
  int status;
  std::string code;
};

class FolderToOpenRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(FolderToOpenRefuses, WithAStatusAndACode) {
  TestFolder folder;
  writeText(folder / "a.jpg", "jpeg");
  json args = GetParam().args;
  // Rows without a text path go through unchanged, since their wrong shape is what they test.
  if (args.is_object() && args.contains("path") && args["path"].is_string()) {
    std::string path = args["path"].get<std::string>();
    // Only the "@" is replaced: "@/a.jpg" becomes the folder's path followed by "/a.jpg".
    if (path.starts_with("@")) args["path"] = folder.path().string() + path.substr(1);
  }
  auto checked = snipwell::platform::folderToOpen(openFolderCall(args));
  ASSERT_TRUE(std::holds_alternative<HostReply>(checked)) << GetParam().what;
  const HostReply& reply = std::get<HostReply>(checked);
  EXPECT_EQ(reply.status, GetParam().status) << GetParam().what << ": " << textOf(reply);
  EXPECT_EQ(reply.errorCode, GetParam().code) << GetParam().what;
}

// A usable path that names no folder gives 422 with an errno name; arguments without a usable path
// give 400 and no code. The NUL row states its length of 4 because the literal would otherwise end
// at the NUL.
INSTANTIATE_TEST_SUITE_P(Table, FolderToOpenRefuses,
                         testing::Values(Refusal{"a file", {{"path", "@/a.jpg"}}, 422, "ENOTDIR"},
                                         Refusal{"nothing there", {{"path", "@/gone"}}, 422, "ENOENT"},
                                         Refusal{"below a file", {{"path", "@/a.jpg/inside"}}, 422, "ENOENT"},
                                         Refusal{"a NUL byte", {{"path", std::string("@\0/x", 4)}}, 400, ""},
                                         Refusal{"an empty path", {{"path", ""}}, 400, ""},
                                         Refusal{"no path", {{"folder", "/"}}, 400, ""},
                                         Refusal{"a number", {{"path", 7}}, 400, ""},
                                         Refusal{"not an object", json::array({"/"}), 400, ""}));

TEST(StartingFolder, IsTheOneAskedForWhenItIsAFolderElseHome) {
  TestFolder folder;
  writeText(folder / "a.jpg", "jpeg");
  const std::filesystem::path home = g_get_home_dir();
  EXPECT_EQ(snipwell::platform::startingFolder(folder.path().string()), folder.path());
  // Cut at its NUL, the last entry would name an existing folder, so getting home shows that the
  // whole text is judged.
  for (const std::string& asked : {std::string(), (folder / "a.jpg").string(), (folder / "gone").string(),
                                   folder.path().string() + std::string("\0", 1)}) {
    EXPECT_EQ(snipwell::platform::startingFolder(asked), home) << asked;
  }
}

}  // namespace
