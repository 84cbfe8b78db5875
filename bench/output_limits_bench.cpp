// Times the host's print sheet and file-size search on real portraits, and prints every run's
// figures as one JSON object for bench/output-limits-bench.mjs to sum up.
//
//   output-limits-bench PORTRAIT_FOLDER RUNS SCRATCH_FOLDER

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "images/file_size_fit.hpp"
#include "images/output_render.hpp"
#include "images/print_sheet.hpp"
#include "services/file_service.hpp"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work>
double millisecondsOf(const Work& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The largest centred crop of the photo at the output's shape, as the page proposes without a face.
snipwell::OutputRequest centredRequest(const std::filesystem::path& photo, int width, int height, int quality,
                                       std::optional<int> dpi) {
  VipsImage* image = vips_image_new_from_file(photo.c_str(), nullptr);
  VipsImage* upright = nullptr;
  vips_autorot(image, &upright, nullptr);
  const double aspect = static_cast<double>(width) / height;
  const double cropHeight = std::min<double>(upright->Ysize, upright->Xsize / aspect);
  const double cropWidth = cropHeight * aspect;
  snipwell::OutputRequest request{
      photo,   {(upright->Xsize - cropWidth) / 2, (upright->Ysize - cropHeight) / 2, cropWidth, cropHeight},
      width,   height,
      quality, dpi};
  g_object_unref(upright);
  g_object_unref(image);
  return request;
}

snipwell::VipsImagePtr pixelsOf(const snipwell::OutputRequest& request) {
  snipwell::VipsImagePtr rendered = snipwell::renderCrop(snipwell::PhotoFile::open(request.photo), request);
  return snipwell::VipsImagePtr(vips_image_copy_memory(rendered.get()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: output-limits-bench PORTRAIT_FOLDER RUNS SCRATCH_FOLDER\n";
    return 2;
  }
  const std::filesystem::path portraits = argv[1];
  const int runs = std::stoi(argv[2]);
  const std::filesystem::path scratch = argv[3];
  snipwell::startVips();
  std::vector<std::filesystem::path> photos;
  for (const auto& entry : std::filesystem::directory_iterator(portraits)) {
    if (entry.path().extension() == ".jpg") photos.push_back(entry.path());
  }
  std::sort(photos.begin(), photos.end());
  nlohmann::json report;

  // A 35 × 45 mm passport photo at 600 dpi on 10 × 15 cm: rendered from the output's bytes and
  // written atomically, as a save does.
  {
    const std::vector<std::uint8_t> output = snipwell::renderOutput(centredRequest(photos.front(), 827, 1063, 92, 600));
    const snipwell::SheetRequest sheet{*snipwell::paperNamed("10x15"), 2, 600, 92};
    nlohmann::json times = nlohmann::json::array();
    std::size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
      times.push_back(millisecondsOf([&] {
        const std::vector<std::uint8_t> jpeg = snipwell::renderSheet(output, sheet);
        bytes = jpeg.size();
        snipwell::writeFileAtomically(scratch / "1042 sheet.jpg", jpeg);
      }));
    }
    report["sheet"] = {{"photo", photos.front().filename().string()}, {"bytes", bytes}, {"ms", times}};
  }

  // The size search on a 600 × 800 output, against one encode of the same pixels at the set
  // quality, for caps that take the quality down a little and a lot.
  nlohmann::json searches = nlohmann::json::array();
  for (const std::filesystem::path& photo : photos) {
    const snipwell::OutputRequest request = centredRequest(photo, 600, 800, 92, std::nullopt);
    snipwell::VipsImagePtr pixels = pixelsOf(request);
    const std::vector<std::uint8_t> plain = snipwell::encodeJpeg(pixels.get(), 92);
    const snipwell::JpegEncoder encode = [&](const snipwell::JpegAttempt& attempt) {
      return snipwell::encodeJpegUpTo(pixels.get(), attempt.quality, attempt.dpi, attempt.stopAbove);
    };
    for (double share : {0.85, 0.6, 0.4}) {
      const int capKB = std::max(snipwell::kMinFileKB, static_cast<int>(plain.size() * share / 1000));
      const snipwell::FitRequest fit{{600, 800}, {600, 800}, 92, std::nullopt, {std::nullopt, capKB}};
      // One encode and one search in turn, so both meet the same state of the machine.
      nlohmann::json encodeTimes = nlohmann::json::array();
      nlohmann::json searchTimes = nlohmann::json::array();
      snipwell::FittedOutput fitted;
      try {
        for (int run = 0; run < runs; ++run) {
          encodeTimes.push_back(millisecondsOf([&] { snipwell::encodeJpeg(pixels.get(), 92); }));
          searchTimes.push_back(millisecondsOf([&] { fitted = snipwell::fitFileSize(fit, encode); }));
        }
      } catch (const snipwell::FileSizeUnreachable&) {
        continue;  // a portrait so plain that 40 % of its file is under quality 40's
      }
      searches.push_back({{"photo", photo.filename().string()},
                          {"share", share},
                          {"plainBytes", plain.size()},
                          {"capKB", capKB},
                          {"quality", fitted.quality},
                          {"encodes", fitted.encodes},
                          {"encodeMs", encodeTimes},
                          {"searchMs", searchTimes}});
    }
  }
  report["searches"] = searches;
  std::cout << report.dump() << '\n';
  return 0;
}
