#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "services/body_source.hpp"

namespace snipwell {

struct DirectoryEntry {
  std::string name;
  bool isFile = false;       // a file, or a link to one
  bool isDirectory = false;  // a folder, or a link to one
  bool isSymlink = false;    // the entry itself is a symbolic link
};

// A file refused before any of it is read: not a regular file (a named pipe, a device, a socket),
// or larger than the caller takes. The text is plain words for the user; `code()` is the same in
// every locale.
class FileRefused : public std::runtime_error {
 public:
  enum class Kind { NotAFile, TooLarge };
  FileRefused(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }
  const char* code() const { return kind_ == Kind::NotAFile ? "NOT_A_FILE" : "FILE_TOO_LARGE"; }

 private:
  Kind kind_;
};

// A file descriptor closed with its owner.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A regular file open for reading, with its status as the open found it.
struct OpenedFile {
  FileDescriptor fd;
  struct stat status {};
};

// Opens the file for reading without ever waiting: a named pipe would block the open until a
// writer came, and a worker thread stuck there keeps the app from closing. Anything but a regular
// file is refused at once (FileRefused, NOT_A_FILE; a folder with EISDIR), and so is a file larger
// than `maxBytes` (FileRefused, FILE_TOO_LARGE). Other failures carry the system's message.
OpenedFile openRegularFile(const std::filesystem::path& file, std::optional<std::uint64_t> maxBytes = std::nullopt);

// Who a file's content is at one moment: device, inode, size, and modification and status-change
// times to the nanosecond, as one text. The status-change time cannot be set back by a user: a
// photo copied over the same inode with its times kept (`cp -p`) still gets another stamp.
std::string contentStamp(const struct stat& status);

// "it is 200 MB; the largest accepted is 8 MB": megabytes of 1,000,000 bytes, one decimal under
// ten. The file's size is rounded up and the limit down, so the two never read the same.
std::string tooLargeText(std::uint64_t bytes, std::uint64_t maxBytes);

// Failures of the file operations carry the system's message as their text.
std::vector<DirectoryEntry> listDirectory(const std::filesystem::path& folder);
std::vector<std::uint8_t> readFile(const std::filesystem::path& file);
bool fileExists(const std::filesystem::path& path);

// The file opened for reading as it is now (see openRegularFile): its size is taken at the open,
// and a file that grows meanwhile is read to that size. Reads from the disk in large blocks and
// hands them over in the pieces asked for. Fails at the open when the file cannot be read; a read
// fails when the file has become shorter.
std::unique_ptr<BodySource> openForReading(const std::filesystem::path& file,
                                           std::optional<std::uint64_t> maxBytes = std::nullopt);

// Who a file is at one moment: device, inode, size and modification time in nanoseconds, as one
// text. The page compares identities to tell whether a file was replaced or changed in between.
using FileIdentity = std::string;

// The identity of whatever is at the path (a link itself, not what it names); none when nothing is.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// Writes the bytes to an open file descriptor; throws on failure. Replaceable so that tests can
// make a write fail halfway the way a full disk would.
using DescriptorWriter = std::function<void(int fd, std::span<const std::uint8_t> bytes)>;
void writeAllToDescriptor(int fd, std::span<const std::uint8_t> bytes);

// What a write does with a file that is already at its path.
enum class ExistingFile { Replace, Keep };

// Replaces the file's content with the bytes, or creates it. The bytes go to a temporary file in
// the same folder, flushed to disk, which is then renamed over the target: the target holds either
// its old content or the new one, never a partial write. Gives the identity of the file written.
// With ExistingFile::Keep anything at the path, also one made while the bytes were written, is
// left as it is and the write fails with EEXIST.
FileIdentity writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                 const DescriptorWriter& writer = writeAllToDescriptor,
                                 ExistingFile existing = ExistingFile::Replace);

}  // namespace snipwell
