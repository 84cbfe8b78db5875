#include "images/file_size_fit.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "images/image_service.hpp"
#include "images/output_render.hpp"
#include "test_folder.hpp"
#include "test_pictures.hpp"

using snipwell::FileSizeLimits;
using snipwell::FileSizeUnreachable;
using snipwell::FitRequest;
using snipwell::FittedOutput;
using snipwell::JpegAttempt;
using snipwell::PixelSize;

namespace {

// Bytes per pixel of a file at a quality: how a JPEG's size grows with its quality.
using SizeModel = std::function<double(int quality)>;

// A portrait's JPEG grows about exponentially with the quality: 600 × 800 is 47 KB at 40,
// 380 KB at 92 and 520 KB at 100.
const SizeModel kPortrait = [](int q) { return 0.02 * std::exp(q / 25.0); };
// One that grows in steps, which no smooth estimate foresees.
const SizeModel kStepped = [](int q) { return 0.1 + 0.2 * (q / 10); };
// One that grows evenly.
const SizeModel kLinear = [](int q) { return 0.01 * q; };
// A JPEG as libvips makes it: a power of the quantisation tables' scale, and a step up where the
// colour stops being subsampled at quality 90, as measured on the labelled portraits.
const SizeModel kJpegLike = [](int q) {
  const double scale = std::max(1.0, q < 50 ? 5000.0 / q : 200.0 - 2.0 * q);
  return 1.2 * std::pow(scale, -0.6) * (q >= 90 ? 1.3 : 1.0);
};

std::size_t bytesOf(const SizeModel& model, PixelSize size, int quality) {
  return static_cast<std::size_t>(std::lround(model(quality) * size.width * size.height));
}

// An encoder of files of the model's sizes that records what it was asked and gives up past the
// stop, as the real one does.
struct ModelEncoder {
  SizeModel model;
  std::vector<JpegAttempt> attempts;

  snipwell::JpegEncoder encoder() {
    return [this](const JpegAttempt& attempt) -> std::optional<std::vector<std::uint8_t>> {
      attempts.push_back(attempt);
      const std::size_t bytes = bytesOf(model, attempt.size, attempt.quality);
      if (attempt.stopAbove && bytes > *attempt.stopAbove) return std::nullopt;
      return std::vector<std::uint8_t>(bytes, static_cast<std::uint8_t>(attempt.quality));
    };
  }
};

// The highest quality from 40 up to `set` whose file is at most `cap` bytes, or 0 for none.
int highestFitting(const SizeModel& model, PixelSize size, int set, std::size_t cap) {
  for (int q = set; q >= snipwell::kLowestFittingQuality; --q) {
    if (bytesOf(model, size, q) <= cap) return q;
  }
  return 0;
}

struct FitCase {
  const char* name;
  FitRequest request;
  int quality;  // of the file given
  PixelSize size;
  std::optional<int> dpi;
};

class FileSizeFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(FileSizeFit, GivesTheFileOfTheQualityAndSizeExpected) {
  const FitCase& c = GetParam();
  ModelEncoder encoder{kPortrait, {}};
  const FittedOutput fitted = snipwell::fitFileSize(c.request, encoder.encoder());
  EXPECT_EQ(fitted.quality, c.quality);
  EXPECT_EQ(fitted.size, c.size);
  EXPECT_EQ(fitted.dpi, c.dpi);
  EXPECT_EQ(fitted.jpeg.size(), bytesOf(kPortrait, c.size, c.quality)) << "the file of that quality and size";
  EXPECT_EQ(fitted.encodes, static_cast<int>(encoder.attempts.size()));
  const FileSizeLimits& limits = c.request.limits;
  if (limits.maxKB) EXPECT_LE(fitted.jpeg.size(), snipwell::capBytesOf(*limits.maxKB));
  if (limits.minKB) EXPECT_GE(fitted.jpeg.size(), snipwell::floorBytesOf(*limits.minKB));
  // At one size the search makes at most seven files after the one at the set quality.
  std::map<int, int> perWidth;
  for (const JpegAttempt& attempt : encoder.attempts) ++perWidth[attempt.size.width];
  for (const auto& [width, encodes] : perWidth) EXPECT_LE(encodes, 1 + snipwell::kMaxSearchEncodes) << width << " wide";
}

// 600 × 800 of the portrait model: 9600 × e^(q / 25) bytes, 47.5 KB at q40, 381 KB at q92.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeFit,
    ::testing::Values(
        FitCase{"no limits: the set quality", {{600, 800}, {600, 800}, 92, 300, {}}, 92, {600, 800}, 300},
        FitCase{
            "cap met at the set quality", {{600, 800}, {600, 800}, 92, std::nullopt, {{}, 400}}, 92, {600, 800}, {}},
        FitCase{"floor met at the set quality", {{600, 800}, {600, 800}, 92, {}, {100, {}}}, 92, {600, 800}, {}},
        // 240 KB: q80 is 235 KB, q81 245 KB.
        FitCase{"over the cap: the highest quality that fits",
                {{600, 800}, {600, 800}, 92, 300, {{}, 240}},
                80,
                {600, 800},
                300},
        FitCase{"over the cap with a floor below it", {{600, 800}, {600, 800}, 92, {}, {54, 240}}, 80, {600, 800}, {}},
        // 1200 × 1200 is 143 KB at q40, 2.4 times 60 KB: 0.95 / √2.4 of the size, 739 × 739, is 54 KB
        // at q40 and 59.6 KB at q42; the density keeps the print size.
        FitCase{"even quality 40 over the cap: smaller in pixels",
                {{1200, 1200}, {600, 600}, 92, 600, {{}, 60}},
                42,
                {739, 739},
                370},
        // 600 × 600 is 35.7 KB at q40, and the document takes nothing smaller.
        FitCase{
            "down to the smallest accepted size", {{1200, 1200}, {600, 600}, 92, 600, {{}, 37}}, 40, {600, 600}, 300},
        // A floor of 250 KB is 256,000 bytes: q82 gives 255 KB, q83 266 KB; the set quality 70, 158 KB.
        FitCase{"under the floor: the lowest quality that reaches it",
                {{600, 800}, {600, 800}, 70, {}, {250, {}}},
                83,
                {600, 800},
                {}},
        FitCase{
            "under the floor with a cap above it", {{600, 800}, {600, 800}, 70, {}, {250, 400}}, 83, {600, 800}, {}}),
    [](const ::testing::TestParamInfo<FitCase>& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

struct Refusal {
  const char* name;
  FitRequest request;
  const char* text;
};

class FileSizeRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(FileSizeRefusal, SaysWhyNoFileFits) {
  const Refusal& c = GetParam();
  ModelEncoder encoder{kPortrait, {}};
  try {
    snipwell::fitFileSize(c.request, encoder.encoder());
    FAIL() << "a file was given";
  } catch (const FileSizeUnreachable& error) {
    EXPECT_STREQ(error.what(), c.text);
    EXPECT_STREQ(FileSizeUnreachable::code(), "FILE_SIZE_UNREACHABLE");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSizeRefusal,
                         ::testing::Values(
                             // 47 KB at q40, and no size step: the document accepts only its own size.
                             Refusal{"cap below quality 40 at the only size",
                                     {{600, 800}, {600, 800}, 92, {}, {{}, 40}},
                                     "it cannot be made smaller than 40 KB at an acceptable quality"},
                             Refusal{"cap below quality 40 at the smallest size",
                                     {{1200, 1200}, {600, 600}, 92, {}, {{}, 20}},
                                     "it cannot be made smaller than 20 KB at an acceptable quality"},
                             // 520 KB at q100.
                             Refusal{"floor above quality 100",
                                     {{600, 800}, {600, 800}, 92, {}, {600, {}}},
                                     "it stays under 600 KB even at quality 100"},
                             // q80 235 KB, q81 245 KB: nothing between 236 and 240 KB.
                             Refusal{"a band no quality falls in",
                                     {{600, 800}, {600, 800}, 92, {}, {231, 240}},
                                     "no quality puts it between 231 and 240 KB"}),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// Caps just under and just over the file of every quality from 40 to the set one, on smooth and
// stepped size curves: always the highest quality that fits, in at most seven encodes after the
// one at the set quality; on a curve like a JPEG's, half the caps in five or fewer in all.
TEST(FileSizeFit, FindsTheHighestQualityUnderEveryCapWithinSevenMoreEncodes) {
  const PixelSize size{600, 800};
  std::vector<int> jpegEncodes;
  for (const SizeModel* modelOf : {&kPortrait, &kStepped, &kLinear, &kJpegLike}) {
    const SizeModel& model = *modelOf;
    for (int set : {50, 75, 92, 100}) {
      std::set<int> caps;
      for (int q = snipwell::kLowestFittingQuality; q < set; ++q) {
        const int kb = static_cast<int>(bytesOf(model, size, q) / 1000);
        caps.insert({kb, kb + 1});
      }
      // Under the file of quality 40 nothing fits; that is the refusals' case.
      std::erase_if(caps, [&](int kb) { return snipwell::capBytesOf(kb) < bytesOf(model, size, 40); });
      for (int cap : caps) {
        ModelEncoder encoder{model, {}};
        const FittedOutput fitted = snipwell::fitFileSize({size, size, set, {}, {{}, cap}}, encoder.encoder());
        ASSERT_EQ(fitted.quality, highestFitting(model, size, set, snipwell::capBytesOf(cap)))
            << "cap " << cap << " KB, set quality " << set;
        ASSERT_LE(encoder.attempts.size(), 8u) << "cap " << cap << " KB, set quality " << set;
        if (&model == &kJpegLike) jpegEncodes.push_back(static_cast<int>(encoder.attempts.size()));
      }
    }
  }
  std::sort(jpegEncodes.begin(), jpegEncodes.end());
  EXPECT_LE(jpegEncodes[jpegEncodes.size() / 2], 5);
}

TEST(FileSizeFit, CountsACapInThousandsAndAFloorInKibibytes) {
  EXPECT_EQ(snipwell::capBytesOf(240), 240000u);
  EXPECT_EQ(snipwell::floorBytesOf(54), 55296u);
}

TEST(FileSizeFit, RefusesLimitsOutOfRange) {
  ModelEncoder encoder{kPortrait, {}};
  for (const FileSizeLimits& limits : {FileSizeLimits{9, {}}, FileSizeLimits{{}, 10001}, FileSizeLimits{300, 200}}) {
    EXPECT_THROW(snipwell::fitFileSize({{600, 800}, {600, 800}, 92, {}, limits}, encoder.encoder()),
                 std::invalid_argument);
  }
  EXPECT_TRUE(encoder.attempts.empty());
}

// A picture with detail everywhere, so its file size depends on the quality as a photo's does.
void writeNoise(const std::filesystem::path& file, int width, int height) {
  writePicture(file, width, height, [](int x, int y) {
    const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
    return Colour{static_cast<int>(h % 256), static_cast<int>((h >> 8) % 256), static_cast<int>((x + y) % 256)};
  });
}

snipwell::HostCall renderCall(const std::filesystem::path& photo, nlohmann::json extra) {
  nlohmann::json args = {{"path", photo.string()},
                         {"crop", {{"x", 0}, {"y", 0}, {"width", 600}, {"height", 800}}},
                         {"width", 600},
                         {"height", 800},
                         {"quality", 92}};
  args.update(extra);
  const std::string text = args.dump();
  return {"renderOutput", {text.begin(), text.end()}, {}};
}

std::string headerOf(const snipwell::HostReply& reply, const std::string& name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return "";
}

TEST(FileSizeFitOfRenders, WithoutLimitsTheOutputIsTheOneMadeWithoutThem) {
  TestFolder folder;
  writeNoise(folder / "a.png", 600, 800);
  const snipwell::OutputRequest request{folder / "a.png", {0, 0, 600, 800}, 600, 800, 92, 300};
  const FittedOutput fitted = snipwell::renderFittedOutput(snipwell::PhotoFile::open(folder / "a.png"), request);
  EXPECT_EQ(fitted.jpeg, snipwell::renderOutput(request));
  EXPECT_EQ(fitted.quality, 92);
  EXPECT_EQ(fitted.size, (PixelSize{600, 800}));
}

TEST(FileSizeFitOfRenders, TheHostSavesUnderTheCapAndSaysAtWhatQuality) {
  TestFolder folder;
  writeNoise(folder / "a.png", 600, 800);
  const snipwell::HostService images = snipwell::imageService();
  const snipwell::HostReply plain = images.handle(renderCall(folder / "a.png", nlohmann::json::object()));
  ASSERT_EQ(plain.status, 200);
  const int capKB = static_cast<int>(plain.body.size() / 1000 * 2 / 3);
  const snipwell::HostReply fitted = images.handle(renderCall(folder / "a.png", {{"maxFileKB", capKB}}));
  ASSERT_EQ(fitted.status, 200) << std::string(fitted.body.begin(), fitted.body.end());
  EXPECT_LE(fitted.body.size(), snipwell::capBytesOf(capKB));
  const int quality = std::stoi(headerOf(fitted, "X-Output-Quality"));
  EXPECT_LT(quality, 92);
  EXPECT_GE(quality, 40);
  EXPECT_EQ(headerOf(fitted, "X-Output-Width"), "600");
  // The next quality up would not have fitted.
  snipwell::OutputRequest above{folder / "a.png", {0, 0, 600, 800}, 600, 800, quality + 1};
  EXPECT_GT(snipwell::renderOutput(above).size(), snipwell::capBytesOf(capKB));
  VipsImage* decoded = vips_image_new_from_buffer(fitted.body.data(), fitted.body.size(), "", nullptr);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->Xsize, 600);
  g_object_unref(decoded);
}

TEST(FileSizeFitOfRenders, AnImpossibleCapFailsWithItsReasonAndGivesNoFile) {
  TestFolder folder;
  writeNoise(folder / "1042.png", 600, 800);
  const snipwell::HostService images = snipwell::imageService();
  const snipwell::HostReply reply = images.handle(renderCall(folder / "1042.png", {{"maxFileKB", 10}}));
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.errorCode, "FILE_SIZE_UNREACHABLE");
  EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()),
            "it cannot be made smaller than 10 KB at an acceptable quality");
}

TEST(FileSizeFitOfRenders, AnOutputStepsDownInPixelsAndKeepsItsPrintSize) {
  TestFolder folder;
  writeNoise(folder / "a.png", 1200, 1200);
  const snipwell::HostService images = snipwell::imageService();
  nlohmann::json square = {{"crop", {{"x", 0}, {"y", 0}, {"width", 1200}, {"height", 1200}}},
                           {"width", 1200},
                           {"height", 1200},
                           {"dpi", 600}};
  // The noise is 429 KB at quality 40 at 1200 × 1200, 51 KB at 600 × 600.
  square.update({{"maxFileKB", 300}, {"smallestWidth", 600}, {"smallestHeight", 600}});
  const snipwell::HostReply reply = images.handle(renderCall(folder / "a.png", square));
  ASSERT_EQ(reply.status, 200) << std::string(reply.body.begin(), reply.body.end());
  EXPECT_LE(reply.body.size(), snipwell::capBytesOf(300));
  const int width = std::stoi(headerOf(reply, "X-Output-Width"));
  EXPECT_LT(width, 1200);
  EXPECT_GE(width, 600);
  EXPECT_EQ(headerOf(reply, "X-Output-Height"), std::to_string(width));
  EXPECT_EQ(headerOf(reply, "X-Output-Dpi"), std::to_string(static_cast<int>(std::lround(600.0 * width / 1200))));
}

}  // namespace
