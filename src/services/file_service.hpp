#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "services/body_source.hpp"

namespace snipwell {

struct DirectoryEntry {
  std::string name;
  bool isFile = false;       // a file, or a link to one
  bool isDirectory = false;  // a folder, or a link to one
  bool isSymlink = false;    // the entry itself is a symbolic link
};

// Failures of the file operations carry the system's message as their text.
std::vector<DirectoryEntry> listDirectory(const std::filesystem::path& folder);
std::vector<std::uint8_t> readFile(const std::filesystem::path& file);
bool fileExists(const std::filesystem::path& path);

// The file opened for reading as it is now: its size is taken at the open, and a file that grows
// meanwhile is read to that size. Reads from the disk in large blocks and hands them over in the
// pieces asked for. Fails at the open when the file cannot be read; a read fails when the file has
// become shorter.
std::unique_ptr<BodySource> openForReading(const std::filesystem::path& file);

// Who a file is at one moment: device, inode, size and modification time in nanoseconds, as one
// text. The page compares identities to tell whether a file was replaced or changed in between.
using FileIdentity = std::string;

// The identity of whatever is at the path (a link itself, not what it names); none when nothing is.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// Writes the bytes to an open file descriptor; throws on failure. Replaceable so that tests can
// make a write fail halfway the way a full disk would.
using DescriptorWriter = std::function<void(int fd, std::span<const std::uint8_t> bytes)>;
void writeAllToDescriptor(int fd, std::span<const std::uint8_t> bytes);

// Replaces the file's content with the bytes, or creates it. The bytes go to a temporary file in
// the same folder, flushed to disk, which is then renamed over the target: the target holds either
// its old content or the new one, never a partial write. Gives the identity of the file written.
FileIdentity writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                 const DescriptorWriter& writer = writeAllToDescriptor);

}  // namespace snipwell
