/*
 * Checks that a wait ends with true once every begun job has ended, or with false at its limit.
 */
#include "app/in_flight_jobs.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(InFlightJobs, WaitsForTheLastJobAndGivesUpAtTheLimit) {
  snipwell::InFlightJobs jobs;
  EXPECT_TRUE(jobs.waitUntilIdle(0ms));
  jobs.begin();
  jobs.begin();
  EXPECT_FALSE(jobs.waitUntilIdle(20ms));
  std::thread worker([&] {
    std::this_thread::sleep_for(50ms);
    jobs.end();
    std::this_thread::sleep_for(50ms);
    jobs.end();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(jobs.waitUntilIdle(10s));
  // The clock starts after the worker does, so slightly less than its two 50 ms sleeps may be
  // measured.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
  worker.join();
}

}  // namespace
