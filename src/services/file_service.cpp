/*
 * Lists, identifies, reads and writes files through POSIX calls, turning their failures into
 * exceptions. Both ways of reading start at openRegularFile, which checks the descriptor it has
 * just opened: readFile then takes the content at once, while openForReading hands the descriptor
 * to a source that reads block by block. Writing goes through a temporary file beside the target,
 * held by a guard that deletes it unless the move into place succeeded. Descriptors and temporary
 * files belong to objects, so an exception at any step releases them.
 */
#include "services/file_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace snipwell {

namespace {

// Takes the code from errno, so it must directly follow the failed call, before anything else can
// change it.
[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// A short name, so a target whose own name is as long as the system allows still gets one.
std::string temporaryName() {
  // Six of 62 letters give about 57 billion names, so a clash is rare. Each thread has its own
  // generator, which needs no lock.
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = ".snipwell-";
  for (int i = 0; i < 6; ++i) name += letters[random() % letters.size()];
  return name;
}

// Creates a new temporary file in the folder; the mode is the default for new files.
std::pair<fs::path, int> createTemporaryFile(const fs::path& folder, const fs::path& file) {
  // O_EXCL makes the open fail with EEXIST when the name is taken, even by a link, so a file
  // already there is never opened; only that failure is worth another name. The target's path
  // serves for the message alone.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temporary = folder / temporaryName();
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {std::move(temporary), fd};
    if (errno != EEXIST) throwErrno("cannot write", file);
  }
  throwErrno("cannot write", file);
}

// Closes and removes the temporary file unless it was committed.
class TemporaryFile {
 public:
  TemporaryFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Also runs while an exception unwinds, so a failed removal is swallowed rather than thrown.
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  int fd() const { return fd_; }
  // The descriptor is forgotten before the close: if the close fails and throws, the destructor
  // must not close the same number again, which another thread may have been given by then.
  void closeDescriptor() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throwErrno("cannot close", path_);
  }
  void commit() { committed_ = true; }

 private:
  fs::path path_;
  int fd_;
  bool committed_ = false;
};

FileIdentity identityOf(const struct stat& status) {
  // Padding to nine digits keeps the fraction exact: 10 s and 5 ns reads "10.000000005", where a
  // bare 5 would read like half a second.
  char nanoseconds[16];
  std::snprintf(nanoseconds, sizeof nanoseconds, "%09ld", static_cast<long>(status.st_mtim.tv_nsec));
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) +
         ":" + std::to_string(status.st_mtim.tv_sec) + "." + nanoseconds;
}

}  // namespace

std::vector<DirectoryEntry> listDirectory(const fs::path& folder) {
  std::vector<DirectoryEntry> entries;
  for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
    // An entry that cannot be examined is still listed, with its flags false; a link whose target
    // is gone has only isSymlink set. A folder that cannot be opened throws from the iterator
    // instead.
    std::error_code ignored;
    DirectoryEntry entry;
    entry.name = item.path().filename().string();
    entry.isSymlink = item.is_symlink(ignored);
    entry.isFile = item.is_regular_file(ignored);
    entry.isDirectory = item.is_directory(ignored);
    entries.push_back(std::move(entry));
  }
  return entries;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check a move onto itself would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

OpenedFile openRegularFile(const fs::path& file, std::optional<std::uint64_t> maxBytes) {
  OpenedFile opened;
  // O_NOCTTY keeps a terminal at this path from becoming the process's controlling terminal. The
  // checks below use fstat on the descriptor, not the path, so they hold for the very file that is
  // read even if the path is replaced meanwhile.
  opened.fd = FileDescriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (opened.fd.get() < 0) throwErrno("cannot open", file);
  if (::fstat(opened.fd.get(), &opened.status) != 0) throwErrno("cannot read", file);
  // A folder can be opened read-only without an error, so it has to be turned away here.
  if (S_ISDIR(opened.status.st_mode)) throw std::system_error(EISDIR, std::generic_category(), "cannot read " + file.string());
  if (!S_ISREG(opened.status.st_mode)) throw FileRefused(FileRefused::Kind::NotAFile, "it is not a regular file");
  const auto size = static_cast<std::uint64_t>(opened.status.st_size);
  // A file of exactly the limit is accepted.
  if (maxBytes && size > *maxBytes) throw FileRefused(FileRefused::Kind::TooLarge, tooLargeText(size, *maxBytes));
  // Reads of a regular file never wait anyway; the flag only had to keep the open from blocking.
  const int flags = ::fcntl(opened.fd.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(opened.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return opened;
}

std::string contentStamp(const struct stat& status) {
  // The longest text has five numbers of up to 20 characters, two nine-digit fractions and six
  // separators: 124 characters and the final NUL, so nothing is cut off.
  char text[160];
  std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09ld:%lld.%09ld",
                static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino),
                static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
                static_cast<long>(status.st_mtim.tv_nsec), static_cast<long long>(status.st_ctim.tv_sec),
                static_cast<long>(status.st_ctim.tv_nsec));
  return text;
}

namespace {

// Megabytes in tenths, rounded up or down; shown with one decimal under ten, whole above.
std::string megabytesText(std::uint64_t bytes, bool roundUp) {
  constexpr std::uint64_t kTenth = 100'000;
  // With a limit of 8,000,000 bytes, a file of 8,000,001 rounds up to 81 tenths, "8.1", while the
  // limit gives 80 tenths, "8".
  const std::uint64_t tenths = roundUp ? (bytes + kTenth - 1) / kTenth : bytes / kTenth;
  if (tenths >= 100) {
    // Rounds a second time in the same direction: 12,340,000 bytes are 124 tenths and "13" rounded
    // up, 123 tenths and "12" rounded down.
    const std::uint64_t whole = roundUp ? (tenths + 9) / 10 : tenths / 10;
    return std::to_string(whole);
  }
  if (tenths % 10 == 0) return std::to_string(tenths / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string tooLargeText(std::uint64_t bytes, std::uint64_t maxBytes) {
  return "it is " + megabytesText(bytes, true) + " MB; the largest accepted is " + megabytesText(maxBytes, false) +
         " MB";
}

std::vector<std::uint8_t> readFile(const fs::path& file) {
  OpenedFile opened = openRegularFile(file);
  // The size found at the open fixes how much is read: bytes appended later are left out, and a
  // file that has shrunk gives a shorter result, not an error.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened.status.st_size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(opened.fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwErrno("cannot read", file);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

namespace {

// Holds one block of the file at a time. next_ is the position in that block and delivered_ counts
// the bytes handed out, not those read from disk.
class FileBodySource final : public BodySource {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;

  FileBodySource(fs::path path, FileDescriptor fd, std::uint64_t size)
      : path_(std::move(path)), fd_(std::move(fd)), size_(size) {}
  FileBodySource(const FileBodySource&) = delete;
  FileBodySource& operator=(const FileBodySource&) = delete;

  std::uint64_t size() const override { return size_; }

  // Before the first read the block is empty, so this is false unless the file is empty too. At
  // the end it is true, since the last read only reports 0.
  bool readsWithoutWaiting() const override { return next_ < block_.size() || delivered_ == size_; }

  std::size_t read(std::span<std::uint8_t> into) override {
    // A piece never spans two blocks: asked for 700,000 bytes at a time, a large file gives
    // 700,000, then the 348,576 left of the first block. At the end the refilled block is empty,
    // so the count is 0.
    if (next_ == block_.size()) fillBlock();
    const std::size_t count = std::min(into.size(), block_.size() - next_);
    std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(next_), count, into.begin());
    next_ += count;
    delivered_ += count;
    return count;
  }

 private:
  void fillBlock() {
    // Called only when the block is used up, so the bytes delivered are also the bytes read so
    // far, and the descriptor stands at the next one.
    const std::uint64_t left = size_ - delivered_;
    block_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockSize)));
    next_ = 0;
    std::size_t filled = 0;
    while (filled < block_.size()) {
      const ssize_t got = ::read(fd_.get(), block_.data() + filled, block_.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throwErrno("cannot read", path_);
      // size() has already announced the full length, so an early end is a failure and must not
      // pass for the end of the body.
      if (got == 0) throw std::runtime_error("the file " + path_.string() + " became shorter while it was read");
      filled += static_cast<std::size_t>(got);
    }
  }

  fs::path path_;
  FileDescriptor fd_;
  std::uint64_t size_;
  std::uint64_t delivered_ = 0;
  std::vector<std::uint8_t> block_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<BodySource> openForReading(const fs::path& file, std::optional<std::uint64_t> maxBytes) {
  OpenedFile opened = openRegularFile(file, maxBytes);
  const auto size = static_cast<std::uint64_t>(opened.status.st_size);
  return std::make_unique<FileBodySource>(file, std::move(opened.fd), size);
}

bool fileExists(const fs::path& path) {
  std::error_code error;
  // Looks at the link itself, so a link whose target is gone counts as existing. A missing parent,
  // or a file where a folder should be, means nothing is there; other errors, such as a denied
  // folder, leave the answer unknown and throw.
  auto status = fs::symlink_status(path, error);
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
    throw std::system_error(error, "cannot look at " + path.string());
  }
  return fs::exists(status);
}

std::optional<FileIdentity> fileIdentity(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throwErrno("cannot look at", path);
  }
  return identityOf(status);
}

void writeAllToDescriptor(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "write failed");
    }
    // One write may take only part of the bytes; the loop goes on with the rest.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

namespace {

// Moves the finished temporary file to a path only while nothing is there, in one step, so a
// file that appeared after the first look is still never replaced: rename with RENAME_NOREPLACE,
// or, on a file system that does not take the flag, a hard link, which fails the same way.
void moveIntoFreePlace(const fs::path& temporary, const fs::path& file) {
  // A taken name fails here with EEXIST and throws; only the two codes for an unsupported call or
  // flag lead on to the hard link.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) throwErrno("cannot write", file);
  if (::link(temporary.c_str(), file.c_str()) != 0) throwErrno("cannot write", file);
  // The file is in place under its name; the temporary name is only a second link to it.
  (void)::unlink(temporary.c_str());
}

}  // namespace

FileIdentity writeFileAtomically(const fs::path& file, std::span<const std::uint8_t> bytes,
                                 const DescriptorWriter& writer, ExistingFile keepOrReplace) {
  // A link at the path is replaced like a file: a write never goes through it to somewhere else.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  struct stat existing {};
  const bool replacing = ::lstat(file.c_str(), &existing) == 0;
  // Refuses before anything is written; a file that appears after this look is caught by the move
  // at the end.
  if (replacing && keepOrReplace == ExistingFile::Keep) {
    throw std::system_error(EEXIST, std::generic_category(), "cannot write " + file.string());
  }
  if (replacing && S_ISDIR(existing.st_mode)) {
    throw std::system_error(EISDIR, std::generic_category(), "cannot write " + file.string());
  }

  // The temporary file shares the target's folder because a rename cannot cross file systems.
  auto [temporary, fd] = createTemporaryFile(folder, file);
  TemporaryFile guard(temporary, fd);
  // Carries over the permissions of the file being replaced. A link's own mode says nothing about
  // the new file, so that one keeps the default.
  if (replacing && S_ISREG(existing.st_mode)) (void)::fchmod(fd, existing.st_mode & 07777);

  try {
    writer(fd, bytes);
  } catch (const std::system_error& error) {
    // The writer knows only a descriptor, so the path is added here and the code kept.
    throw std::system_error(error.code(), "cannot write " + file.string());
  }
  // The bytes must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  if (::fsync(fd) != 0) throwErrno("cannot write", file);
  // Taken from the open file: the rename below keeps device, inode, size and time.
  struct stat written {};
  if (::fstat(fd, &written) != 0) throwErrno("cannot write", file);
  // Closed before the move, so an error reported by the close leaves the target untouched.
  guard.closeDescriptor();
  if (keepOrReplace == ExistingFile::Keep) {
    moveIntoFreePlace(temporary, file);
  } else if (::rename(temporary.c_str(), file.c_str()) != 0) {
    throwErrno("cannot replace", file);
  }
  // Reached only once the file is in place; after any earlier exception the guard still deletes
  // the temporary file.
  guard.commit();
  return identityOf(written);
}

}  // namespace snipwell
