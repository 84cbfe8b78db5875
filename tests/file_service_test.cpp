/*
 * Checks listing, reading and atomic writing against the real file system, with each test working
 * in a TestFolder. Writes are judged by what they leave behind: the content, the mode, the links
 * and the number of entries, which a forgotten temporary file would raise. writeFileAtomically
 * takes its writing step as an argument, so tests can put in one that loses a race or fails
 * halfway. The identity a write returns is compared with what fileIdentity later reads from the
 * path.
 */
#include "services/file_service.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <stdexcept>

#include "test_folder.hpp"

namespace fs = std::filesystem;
using snipwell::DirectoryEntry;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Looks up by name, so the tests do not depend on the order of the listing. The result refers into
// `entries`, which must outlive it.
const DirectoryEntry& entryNamed(const std::vector<DirectoryEntry>& entries, const std::string& name) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const DirectoryEntry& e) { return e.name == name; });
  if (it == entries.end()) throw std::runtime_error("no entry " + name);
  return *it;
}

TEST(ListDirectory, ReportsTheKindOfEveryEntry) {
  TestFolder folder;
  writeText(folder / "a.jpg", "x");
  fs::create_directory(folder / "e.jpg");
  fs::create_symlink(folder / "a.jpg", folder / "link-to-file.jpg");
  fs::create_directory_symlink(folder / "e.jpg", folder / "link-to-folder");
  fs::create_symlink(folder / "missing", folder / "dangling");
  fs::create_directory(folder / "e.jpg" / "nested.jpg");  // only the folder itself is listed

  auto entries = snipwell::listDirectory(folder.path());
  ASSERT_EQ(entries.size(), 5u);
  struct Expected {
    std::string name;
    bool isFile, isDirectory, isSymlink;
  };
  // The file and folder flags follow a link to its target, while isSymlink describes the entry
  // itself. A link to a file therefore has two flags set, and a dangling link has isSymlink alone.
  for (const Expected& want :
       {Expected{"a.jpg", true, false, false}, Expected{"e.jpg", false, true, false},
        Expected{"link-to-file.jpg", true, false, true}, Expected{"link-to-folder", false, true, true},
        Expected{"dangling", false, false, true}}) {
    const DirectoryEntry& got = entryNamed(entries, want.name);
    EXPECT_EQ(got.isFile, want.isFile) << want.name;
    EXPECT_EQ(got.isDirectory, want.isDirectory) << want.name;
    EXPECT_EQ(got.isSymlink, want.isSymlink) << want.name;
  }
}

TEST(ListDirectory, FailsWithTheSystemsMessageForAMissingFolder) {
  TestFolder folder;
  try {
    snipwell::listDirectory(folder / "gone");
    FAIL() << "listing a missing folder succeeded";
  } catch (const fs::filesystem_error& error) {
    // A process starts in the C locale, so the system's text for ENOENT is this English one.
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos);
  }
}

TEST(ReadFile, GivesTheWholeContentOrFails) {
  TestFolder folder;
  std::string content(300000, '\0');
  // Since 7 is odd, i * 7 cut to a byte runs through all 256 values before it repeats, so zero
  // bytes and line ends are in the content too.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  writeText(folder / "photo.jpg", content);
  EXPECT_EQ(snipwell::readFile(folder / "photo.jpg"), bytesOf(content));
  writeText(folder / "empty", "");
  EXPECT_TRUE(snipwell::readFile(folder / "empty").empty());
  EXPECT_THROW(snipwell::readFile(folder / "missing.jpg"), std::system_error);
  // Linux lets a folder be opened for reading and fails at the read, so this is a different
  // failure from the missing file above.
  EXPECT_THROW(snipwell::readFile(folder.path()), std::system_error);
}

TEST(OpenForReading, HandsOverTheFileInPiecesAsItWasAtTheOpen) {
  TestFolder folder;
  // Larger than one block read from the disk, so a block boundary falls inside a piece.
  std::string content(2'500'000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13);
  writeText(folder / "photo.jpg", content);
  auto source = snipwell::openForReading(folder / "photo.jpg");
  EXPECT_EQ(source->size(), content.size());
  // Nothing has been read yet, so the first bytes still have to come from the disk.
  EXPECT_FALSE(source->readsWithoutWaiting());
  std::vector<std::uint8_t> piece(8192), all;
  // A read of 0 bytes is the end. `got` can be less than the piece: after 305 full pieces, 1,440
  // of the 2,500,000 bytes are left, and what lies behind them in the buffer is old.
  while (std::size_t got = source->read(piece)) {
    all.insert(all.end(), piece.begin(), piece.begin() + got);
    if (all.size() == 8192) {
      EXPECT_TRUE(source->readsWithoutWaiting()) << "the rest of the first block is in memory";
    }
  }
  EXPECT_EQ(all, bytesOf(content));

  // Bytes added after the open are not part of the body.
  auto growing = snipwell::openForReading(folder / "photo.jpg");
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before readAll starts.
  std::ofstream(folder / "photo.jpg", std::ios::app) << "more";
  EXPECT_EQ(snipwell::readAll(*growing).size(), content.size());
  // A file cut short while it is read fails the read instead of ending early.
  auto shrinking = snipwell::openForReading(folder / "photo.jpg");
  fs::resize_file(folder / "photo.jpg", 1000);
  // The size was taken at the open as 2,500,004 bytes, counting the four added above, and 1,000
  // are left to read.
  EXPECT_THROW(snipwell::readAll(*shrinking), std::runtime_error);

  writeText(folder / "empty", "");
  EXPECT_TRUE(snipwell::readAll(*snipwell::openForReading(folder / "empty")).empty());
  for (const fs::path& unreadable : {folder / "missing.jpg", folder.path()}) {
    EXPECT_THROW(snipwell::openForReading(unreadable), std::system_error) << unreadable;
  }
}

TEST(FileExists, IsTrueForAnythingAtThePath) {
  TestFolder folder;
  writeText(folder / "a.jpg", "x");
  fs::create_directory(folder / "dir");
  fs::create_symlink(folder / "missing", folder / "dangling");
  EXPECT_TRUE(snipwell::fileExists(folder / "a.jpg"));
  EXPECT_TRUE(snipwell::fileExists(folder / "dir"));
  // The entry itself counts, not where it leads; a check that followed the link would say false.
  EXPECT_TRUE(snipwell::fileExists(folder / "dangling"));
  EXPECT_FALSE(snipwell::fileExists(folder / "b.jpg"));
  EXPECT_FALSE(snipwell::fileExists(folder / "gone" / "b.jpg"));
  // Here a.jpg is a file, so the path cannot be walked. That must read as "not there" and not as
  // an error.
  EXPECT_FALSE(snipwell::fileExists(folder / "a.jpg" / "b.jpg"));
}

TEST(WriteFileAtomically, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
  TestFolder folder;
  const fs::path target = folder / "out.jpg";
  snipwell::writeFileAtomically(target, bytesOf("first version, longer"));
  EXPECT_EQ(readText(target), "first version, longer");
  // Shorter than the first version on purpose: writing over the old file without cutting it would
  // leave the end of the longer text.
  snipwell::writeFileAtomically(target, bytesOf("second"));
  EXPECT_EQ(readText(target), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomically, KeepsAnythingAtThePathWhenAskedNotToReplace) {
  TestFolder folder;
  TestFolder elsewhere;
  writeText(folder / "1042.jpg", "someone else's photo");
  writeText(elsewhere / "target.txt", "keep me");
  fs::create_symlink(elsewhere / "target.txt", folder / "link.jpg");
  fs::create_symlink(folder / "nowhere.jpg", folder / "dangling.jpg");
  fs::create_directory(folder / "dir.jpg");
  for (const char* name : {"1042.jpg", "link.jpg", "dangling.jpg", "dir.jpg"}) {
    try {
      snipwell::writeFileAtomically(folder / name, bytesOf("JPEG"), snipwell::writeAllToDescriptor,
                                    snipwell::ExistingFile::Keep);
      // ADD_FAILURE lets the loop go on to the other names, where FAIL would leave the test.
      ADD_FAILURE() << name << " was written over";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), EEXIST) << name << ": " << error.what();
    }
  }
  EXPECT_EQ(readText(folder / "1042.jpg"), "someone else's photo");
  EXPECT_EQ(readText(elsewhere / "target.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.jpg"));
  // The four entries made above. Writing through the dangling link would have created nowhere.jpg
  // as a fifth.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 4);

  // A free name is written as by any write, with the identity the file has afterwards.
  const auto identity = snipwell::writeFileAtomically(folder / "1043.jpg", bytesOf("JPEG"), snipwell::writeAllToDescriptor,
                                                      snipwell::ExistingFile::Keep);
  EXPECT_EQ(readText(folder / "1043.jpg"), "JPEG");
  EXPECT_EQ(snipwell::fileIdentity(folder / "1043.jpg"), identity);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 5);
}

TEST(WriteFileAtomically, KeepsAFileThatAppearsWhileTheBytesAreWritten) {
  TestFolder folder;
  const fs::path target = folder / "1042.jpg";
  // Another program makes the file after the first look and before the finished file is moved in.
  auto racedBy = [&](int fd, std::span<const std::uint8_t> bytes) {
    writeText(target, "made meanwhile");
    snipwell::writeAllToDescriptor(fd, bytes);
  };
  try {
    // A look before the write cannot notice this file, so the step that moves the finished one
    // into place must itself refuse a taken name.
    snipwell::writeFileAtomically(target, bytesOf("JPEG"), racedBy, snipwell::ExistingFile::Keep);
    FAIL() << "the write replaced a file made meanwhile";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EEXIST) << error.what();
  }
  EXPECT_EQ(readText(target), "made meanwhile");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(FileIdentity, ChangesWhenTheFileIsReplacedOrChanged) {
  TestFolder folder;
  const fs::path target = folder / "out.jpg";
  // A missing file, or a missing folder on the way to it, is answered with nullopt and does not
  // throw.
  EXPECT_EQ(snipwell::fileIdentity(target), std::nullopt);
  EXPECT_EQ(snipwell::fileIdentity(folder / "missing" / "out.jpg"), std::nullopt);
  const auto first = snipwell::writeFileAtomically(target, bytesOf("same size"));
  EXPECT_EQ(snipwell::fileIdentity(target), first);
  // Written again with the same bytes, it is a new file.
  const auto second = snipwell::writeFileAtomically(target, bytesOf("same size"));
  // Path, size and content are all equal here, so the identity has to rest on more than these.
  EXPECT_NE(second, first);
  EXPECT_EQ(snipwell::fileIdentity(target), second);
  // Changed in place by someone else.
  { std::ofstream(target, std::ios::app) << "!"; }
  // The braces above closed the stream, so the extra byte has arrived and the file has grown from
  // 9 bytes to 10.
  EXPECT_NE(snipwell::fileIdentity(target), second);
  // A dangling link is something at the path.
  fs::create_symlink(folder / "nowhere.jpg", folder / "link.jpg");
  EXPECT_NE(snipwell::fileIdentity(folder / "link.jpg"), std::nullopt);
}

TEST(WriteFileAtomically, KeepsTheOldFileWhenTheWriteFailsHalfway) {
  TestFolder folder;
  const fs::path target = folder / "out.jpg";
  writeText(target, "earlier output");
  auto failingHalfway = [](int fd, std::span<const std::uint8_t> bytes) {
    // The first 14 of the 29 bytes are really written before the error, so there is a half-filled
    // file to clean up.
    snipwell::writeAllToDescriptor(fd, bytes.first(bytes.size() / 2));
    throw std::system_error(ENOSPC, std::generic_category(), "write failed");
  };
  try {
    snipwell::writeFileAtomically(target, bytesOf("new content that does not fit"), failingHalfway);
    FAIL() << "the failing write reported success";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
  }
  EXPECT_EQ(readText(target), "earlier output");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomically, KeepsTheOldFileWhenTheFileSizeLimitStopsTheWrite) {
  // A real write failure that root cannot override: the process's file size limit.
  TestFolder folder;
  const fs::path target = folder / "out.jpg";
  writeText(target, "earlier output");
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that can be caught.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Lowering the soft limit alone lets the process raise it again without special rights. Of the
  // 100,000 bytes written below, 4,096 fit.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  try {
    snipwell::writeFileAtomically(target, std::vector<std::uint8_t>(100000, 7));
  } catch (const std::system_error&) {
    threw = true;
  }
  // The limit and the handler are put back before any check, so neither reaches the tests that
  // follow.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_TRUE(threw);
  EXPECT_EQ(readText(target), "earlier output");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomically, FailsInAMissingFolderAndOnAFolder) {
  TestFolder folder;
  EXPECT_THROW(snipwell::writeFileAtomically(folder / "gone" / "out.jpg", bytesOf("x")), std::system_error);
  fs::create_directory(folder / "dir.jpg");
  // A file cannot be renamed over a folder, so the write must fail and leave the folder standing.
  EXPECT_THROW(snipwell::writeFileAtomically(folder / "dir.jpg", bytesOf("x")), std::system_error);
  EXPECT_TRUE(fs::is_directory(folder / "dir.jpg"));
}

TEST(WriteFileAtomically, KeepsTheReplacedFilesMode) {
  TestFolder folder;
  writeText(folder / "real.jpg", "old");
  // This is mode 0640. It differs from the 0600 of a private temporary file and from the common
  // default of 0644, so neither can pass for the kept mode.
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(folder / "real.jpg", mode);
  snipwell::writeFileAtomically(folder / "real.jpg", bytesOf("new"));
  EXPECT_EQ(readText(folder / "real.jpg"), "new");
  EXPECT_EQ(fs::status(folder / "real.jpg").permissions(), mode);
}

TEST(WriteFileAtomically, ReplacesALinkItselfAndNeverWritesThroughIt) {
  TestFolder folder;
  TestFolder elsewhere;
  writeText(elsewhere / "target.txt", "keep me");
  fs::create_symlink(elsewhere / "target.txt", folder / "9101.jpg");
  fs::create_symlink(elsewhere.path(), folder / "folder-link.jpg");
  for (const char* name : {"9101.jpg", "folder-link.jpg"}) {
    snipwell::writeFileAtomically(folder / name, bytesOf("JPEG"));
    EXPECT_FALSE(fs::is_symlink(folder / name)) << name;
    EXPECT_EQ(readText(folder / name), "JPEG") << name;
  }
  EXPECT_EQ(readText(elsewhere / "target.txt"), "keep me");
  // Following folder-link.jpg would have put a file in here; target.txt is still alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomically, WritesANameOfTheLongestLength) {
  TestFolder folder;
  // Linux file systems commonly allow names of up to 255 bytes. A temporary name made by adding a
  // suffix to the target's would pass that limit at the longer lengths, although the target itself
  // fits.
  for (std::size_t length : {240, 250, 255}) {
    const fs::path target = folder / (std::string(length - 4, 'n') + ".jpg");
    snipwell::writeFileAtomically(target, bytesOf("JPEG"));
    EXPECT_EQ(readText(target), "JPEG") << length;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);
}

}  // namespace
