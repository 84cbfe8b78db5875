// Renders the outputs a job file lists, writes each once where it says, and times every render
// RUNS times, the jobs taking turns so that each run of one job meets the same machine as the
// others'; prints the times in milliseconds as one JSON object by job label, for
// bench/level-eyes-bench.mjs.
//
//   level-eyes-bench JOBS_JSON RUNS

#include <vips/vips.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "images/output_render.hpp"

namespace {

using Clock = std::chrono::steady_clock;

snipwell::OutputRequest requestOf(const nlohmann::json& job) {
  const nlohmann::json& crop = job.at("crop");
  snipwell::OutputRequest request;
  request.photo = job.at("photo").get<std::string>();
  request.crop = {crop.at("x").get<double>(), crop.at("y").get<double>(), crop.at("width").get<double>(),
                  crop.at("height").get<double>(), crop.value("angle", 0.0)};
  request.width = job.at("width").get<int>();
  request.height = job.at("height").get<int>();
  request.quality = 92;
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: level-eyes-bench JOBS_JSON RUNS\n";
    return 2;
  }
  if (VIPS_INIT(argv[0]) != 0) return 1;
  const nlohmann::json jobs = nlohmann::json::parse(std::ifstream(argv[1]));
  const int runs = std::stoi(argv[2]);
  nlohmann::json times = nlohmann::json::object();
  for (const nlohmann::json& job : jobs) {
    const std::vector<std::uint8_t> jpeg = snipwell::renderOutput(requestOf(job));
    if (job.contains("out")) {
      std::ofstream(job.at("out").get<std::string>(), std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    times[job.at("label").get<std::string>()] = nlohmann::json::array();
  }
  for (int run = 0; run < runs; ++run) {
    for (const nlohmann::json& job : jobs) {
      const snipwell::OutputRequest request = requestOf(job);
      const auto start = Clock::now();
      snipwell::renderOutput(request);
      times[job.at("label").get<std::string>()].push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  std::cout << times.dump() << '\n';
  return 0;
}
