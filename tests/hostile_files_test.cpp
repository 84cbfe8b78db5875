// Files that are not what they seem, through the bridge as the page calls it: forged picture
// headers, pictures too large or too narrow, named pipes, huge rosters, and photos replaced behind
// the host's back by others of the same size with their times put back.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "images/image_service.hpp"
#include "services/host_services.hpp"
#include "services/key_value_store.hpp"
#include "test_folder.hpp"
#include "test_pictures.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using snipwell::HostCall;
using snipwell::HostReply;

namespace {

constexpr Colour kGreen{30, 200, 40};

HostCall callOf(const std::string& operation, const json& args) {
  const std::string text = args.dump();
  return {operation, {text.begin(), text.end()}, {}};
}

std::string textOf(const HostReply& reply) { return {reply.body.begin(), reply.body.end()}; }

std::string headerOf(const HostReply& reply, const std::string& name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return {};
}

HostCall previewCall(const fs::path& photo) {
  return callOf("previewPhoto", {{"path", photo.string()}, {"maxWidth", 400}, {"maxHeight", 400}});
}

HostCall renderCall(const fs::path& photo, bool ahead, double x = 0) {
  json args = {{"path", photo.string()},
               {"crop", {{"x", x}, {"y", 0}, {"width", 300}, {"height", 400}}},
               {"width", 60},
               {"height", 80},
               {"quality", 90}};
  if (ahead) args["ahead"] = true;
  return callOf("renderOutput", args);
}

// Runs the call, giving up after a few seconds: a call stuck on a named pipe is released by
// opening the pipe's other end, and fails the test.
HostReply answeredPromptly(const std::function<HostReply()>& call, const fs::path& pipe = {}) {
  auto answer = std::async(std::launch::async, call);
  if (answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return answer.get();
  ADD_FAILURE() << "the call did not return";
  if (!pipe.empty()) {
    const int release = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    answer.wait();
    if (release >= 0) ::close(release);
  }
  return answer.get();
}

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t crc = 0xffffffffU;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int length) {
  for (int i = 0; i < length; ++i) bytes[at + i] = static_cast<char>((value >> (8 * (length - 1 - i))) & 0xff);
}

// A real small picture whose header is made to claim another size; its data stays as short as it
// was, and it ends as a whole file does (JPEG's end marker, PNG's IEND).
std::string withClaimedSize(const fs::path& file, std::uint32_t width, std::uint32_t height) {
  std::string bytes = readText(file);
  if (file.extension() == ".png") {
    // The signature, IHDR's length and type, then width and height; its checksum follows the 13 bytes.
    putBigEndian(bytes, 16, width, 4);
    putBigEndian(bytes, 20, height, 4);
    putBigEndian(bytes, 29, crc32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 12, 17), 4);
    return bytes;
  }
  for (std::size_t at = 2; at + 9 < bytes.size();) {
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    const std::size_t length = (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
      putBigEndian(bytes, at + 5, height, 2);
      putBigEndian(bytes, at + 7, width, 2);
      return bytes;
    }
    at += 2 + length;
  }
  ADD_FAILURE() << "no frame header in " << file;
  return bytes;
}

// Pixels that do not compress away, so a forged size is far from what the data holds.
Colour noise(int x, int y) {
  const int v = (x * 7919 + y * 104729) % 251;
  return {v, (v * 3) % 256, (v * 5) % 256};
}

struct HostilePicture {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* code;
  const char* text;  // the whole text, or empty when only the code is checked
};

class HostilePictureTest : public ::testing::TestWithParam<HostilePicture> {};

// Neither the preview nor the output of such a file is made; the page is told why in its code.
TEST_P(HostilePictureTest, IsRefusedByThePreviewAndTheOutput) {
  const HostilePicture& c = GetParam();
  TestFolder folder;
  const fs::path photo = folder / c.name;
  c.make(photo);
  const snipwell::HostService images = snipwell::imageService();
  for (const HostCall& call : {previewCall(photo), renderCall(photo, false)}) {
    const HostReply reply = answeredPromptly([&] { return images.handle(call); }, photo);
    EXPECT_EQ(reply.status, 422) << call.operation << ": " << textOf(reply);
    EXPECT_EQ(reply.errorCode, c.code) << call.operation << ": " << textOf(reply);
    if (*c.text != '\0') EXPECT_EQ(textOf(reply), c.text) << call.operation;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostilePictureTest,
    ::testing::Values(
        // The scan data ends at the end marker long before the 8000 rows its header claims: the
        // rest would come out flat grey.
        HostilePicture{"forged-8000.jpg",
                       [](const fs::path& file) {
                         writePicture(file.parent_path() / "small.jpg", 96, 96, noise);
                         writeText(file, withClaimedSize(file.parent_path() / "small.jpg", 8000, 8000));
                       },
                       "PICTURE_DAMAGED", ""},
        HostilePicture{"forged-8000.png",
                       [](const fs::path& file) {
                         writePicture(file.parent_path() / "small.png", 96, 96, noise);
                         writeText(file, withClaimedSize(file.parent_path() / "small.png", 8000, 8000));
                       },
                       "PICTURE_DAMAGED", ""},
        HostilePicture{"forged-65500.jpg",
                       [](const fs::path& file) {
                         writePicture(file.parent_path() / "small.jpg", 96, 96, noise);
                         writeText(file, withClaimedSize(file.parent_path() / "small.jpg", 65500, 65500));
                       },
                       "PICTURE_TOO_LARGE", "it is 4291 megapixels; the largest accepted is 250"},
        HostilePicture{"huge.png",
                       [](const fs::path& file) {
                         writePicture(file.parent_path() / "small.png", 96, 96, noise);
                         writeText(file, withClaimedSize(file.parent_path() / "small.png", 30000, 30000));
                       },
                       "PICTURE_TOO_LARGE", "it is 900 megapixels; the largest accepted is 250"},
        HostilePicture{"strip.png",
                       [](const fs::path& file) { writePicture(file, 20000, 2, [](int, int) { return kGrey; }); },
                       "PICTURE_TOO_SMALL",
                       "it is 20000 \u00d7 2 pixels; a photo must be at least 16 pixels on each side"},
        HostilePicture{"pipe.jpg", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
                       "NOT_A_FILE", "it is not a regular file"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(HostilePicture, AJpegWithOnlyAHarmlessWarningStillOpens) {
  TestFolder folder;
  writePicture(folder / "whole.jpg", 96, 96, noise);
  std::string bytes = readText(folder / "whole.jpg");
  // Stray bytes before the scan, as some cameras write them: the decoder warns and loses nothing.
  bytes.insert(bytes.find("\xff\xda"), std::string("\x00\x11\x22", 3));
  writeText(folder / "stray.jpg", bytes);
  const snipwell::HostService images = snipwell::imageService();
  EXPECT_EQ(images.handle(previewCall(folder / "stray.jpg")).status, 200);
  EXPECT_EQ(images.handle(renderCall(folder / "stray.jpg", false)).status, 200);
}

// Two pictures of the same size on disk: stored without compression, their sizes depend only on
// their dimensions.
void writeUncompressedPng(const fs::path& file, const Colour& colour) {
  VipsImage* black = nullptr;
  ASSERT_EQ(vips_black(&black, 600, 400, "bands", 3, nullptr), 0);
  const double add[3] = {double(colour[0]), double(colour[1]), double(colour[2])};
  const double times[3] = {1, 1, 1};
  VipsImage* coloured = nullptr;
  ASSERT_EQ(vips_linear(black, &coloured, times, add, 3, "uchar", TRUE, nullptr), 0);
  g_object_unref(black);
  coloured->Type = VIPS_INTERPRETATION_sRGB;
  const int result = vips_pngsave(coloured, file.c_str(), "compression", 0, "filter", VIPS_FOREIGN_PNG_FILTER_NONE,
                                  "strip", TRUE, nullptr);
  g_object_unref(coloured);
  ASSERT_EQ(result, 0) << vips_error_buffer();
}

Colour centreOf(const std::vector<std::uint8_t>& jpeg) {
  VipsImage* image = vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr);
  if (image == nullptr) return {-1, -1, -1};
  double* values = nullptr;
  int count = 0;
  vips_getpoint(image, &values, &count, image->Xsize / 2, image->Ysize / 2, nullptr);
  const Colour colour{int(values[0]), int(values[1]), int(values[2])};
  g_free(values);
  g_object_unref(image);
  return colour;
}

struct Replacement {
  const char* how;
  // Puts `by`'s content at `photo` with `photo`'s size and times kept.
  std::function<void(const fs::path& photo, const fs::path& by)> replace;
};

// `cp -p` and `touch -r` over the file: the same inode, written again, its times put back.
void copyOverKeepingTimes(const fs::path& photo, const fs::path& by) {
  struct stat before {};
  ASSERT_EQ(::stat(photo.c_str(), &before), 0);
  writeText(photo, readText(by));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(photo.c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
}

// `rsync -t`, or a file renamed over it: another inode with the old times.
void renameOverKeepingTimes(const fs::path& photo, const fs::path& by) {
  struct stat before {};
  ASSERT_EQ(::stat(photo.c_str(), &before), 0);
  const fs::path incoming = photo.parent_path() / ".incoming";
  fs::copy_file(by, incoming);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, incoming.c_str(), times, 0), 0);
  fs::rename(incoming, photo);
}

class ReplacedPhoto : public ::testing::TestWithParam<Replacement> {
 protected:
  void SetUp() override {
    ASSERT_EQ(VIPS_INIT("snipwell_test"), 0);
    writeUncompressedPng(photo_, kRed);
    writeUncompressedPng(other_, kGreen);
    ASSERT_EQ(fs::file_size(photo_), fs::file_size(other_));
  }
  void replace() {
    // The clock the system stamps status changes with moves in ticks of a few milliseconds; a
    // user's copy comes long after the render ahead, and so does this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    GetParam().replace(photo_, other_);
  }

  TestFolder folder_;
  fs::path photo_ = folder_ / "photo.png";
  fs::path other_ = folder_ / "other.png";
};

TEST_P(ReplacedPhoto, IsSavedAsTheNewPhotoAfterARenderAhead) {
  const snipwell::HostService images = snipwell::imageService();
  ASSERT_EQ(images.handle(renderCall(photo_, true)).status, 200);
  replace();
  const HostReply saved = images.handle(renderCall(photo_, false));
  ASSERT_EQ(saved.status, 200) << textOf(saved);
  EXPECT_TRUE(near(centreOf(saved.body), kGreen)) << GetParam().how;
  EXPECT_EQ(headerOf(saved, "X-Rendered-Before"), "no");
}

TEST_P(ReplacedPhoto, IsSavedAsTheNewPhotoAfterItsPreview) {
  const snipwell::HostService images = snipwell::imageService();
  ASSERT_EQ(images.handle(previewCall(photo_)).status, 200);
  replace();
  const HostReply saved = images.handle(renderCall(photo_, false));
  ASSERT_EQ(saved.status, 200) << textOf(saved);
  EXPECT_TRUE(near(centreOf(saved.body), kGreen)) << GetParam().how;
}

INSTANTIATE_TEST_SUITE_P(Ways, ReplacedPhoto,
                         ::testing::Values(Replacement{"copied over, times kept", copyOverKeepingTimes},
                                           Replacement{"renamed over, times kept", renameOverKeepingTimes}),
                         [](const auto& info) { return info.index == 0 ? "CopiedOver" : "RenamedOver"; });

TEST(RenderAhead, AnswersTheSaveOfTheSameCropOnTheUnchangedFileAndNoOther) {
  TestFolder folder;
  const fs::path photo = folder / "photo.png";
  writePicture(photo, 600, 400, [](int, int) { return kGreen; });
  const snipwell::HostService images = snipwell::imageService();
  ASSERT_EQ(images.handle(renderCall(photo, true, 10.25)).status, 200);
  const HostReply saved = images.handle(renderCall(photo, false, 10.25));
  EXPECT_EQ(headerOf(saved, "X-Rendered-Before"), "yes");
  EXPECT_TRUE(near(centreOf(saved.body), kGreen));
  EXPECT_EQ(headerOf(images.handle(renderCall(photo, false, 10.5)), "X-Rendered-Before"), "no");
}

TEST(ReadFile, RefusesANamedPipeAtOnceAndAFileLargerThanAsked) {
  TestFolder folder;
  const snipwell::HostService files = snipwell::fileSystemService();
  const fs::path pipe = folder / "roster.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const HostReply piped =
      answeredPromptly([&] { return files.handle(callOf("readFile", {{"path", pipe.string()}})); }, pipe);
  EXPECT_EQ(piped.errorCode, "NOT_A_FILE");
  EXPECT_EQ(textOf(piped), "it is not a regular file");

  const fs::path roster = folder / "big.csv";
  writeText(roster, "");
  fs::resize_file(roster, 200'000'000);  // sparse: nothing is written
  const HostReply refused = files.handle(callOf("readFile", {{"path", roster.string()}, {"maxBytes", 8000000}}));
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.errorCode, "FILE_TOO_LARGE");
  EXPECT_EQ(textOf(refused), "it is 200 MB; the largest accepted is 8 MB");
  const HostReply taken = files.handle(callOf("readFile", {{"path", roster.string()}, {"maxBytes", 200000000}}));
  EXPECT_EQ(taken.status, 200);
  EXPECT_EQ(files.handle(callOf("readFile", {{"path", roster.string()}, {"maxBytes", "8 MB"}})).status, 400);
}

struct UnreadableStore {
  const char* what;
  std::function<void(const fs::path&)> make;
  const char* reason;
};

class UnreadableSettingsFile : public ::testing::TestWithParam<UnreadableStore> {};

// Opened at once, told honestly, and never written over at exit: nothing was moved aside.
TEST_P(UnreadableSettingsFile, OpensAtOnceAndIsLeftAsItIs) {
  TestFolder folder;
  const fs::path file = folder / "settings.json";
  GetParam().make(file);
  snipwell::KeyValueStores stores(folder.path());
  const snipwell::HostService service = snipwell::keyValueStoreService(stores);
  const HostReply opened = answeredPromptly(
      [&] { return service.handle(callOf("storeOpen", {{"fileName", "settings.json"}, {"autoSave", false}})); }, file);
  ASSERT_EQ(opened.status, 200) << textOf(opened);
  const HostReply problem = service.handle(callOf("storeProblem", {{"store", 0}}));
  EXPECT_EQ(json::parse(textOf(problem)),
            json({{"keptAs", "settings.json"}, {"writable", false}, {"reason", GetParam().reason}}));
  answeredPromptly([&] {
    service.onExit();
    return HostReply{};
  }, file);
  std::error_code ignored;
  EXPECT_FALSE(fs::is_regular_file(file, ignored)) << "it was written over";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableSettingsFile,
    ::testing::Values(
        UnreadableStore{"pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
                        "it is not a regular file"},
        UnreadableStore{"folder", [](const fs::path& file) { fs::create_directory(file); }, "it is a folder"},
        UnreadableStore{"loop", [](const fs::path& file) { fs::create_symlink(file.filename(), file); },
                        "it is a link that leads round in a circle"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
