#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace snipwell {

// Counts the host jobs under way on worker threads, so the exit steps can wait for a save that has
// started instead of ending the process in the middle of it.
class InFlightJobs {
 public:
  InFlightJobs() = default;
  InFlightJobs(const InFlightJobs&) = delete;
  InFlightJobs& operator=(const InFlightJobs&) = delete;

  void begin() {
    std::lock_guard lock(mutex_);
    ++running_;
  }

  void end() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  }

  // True once no job runs; false when some still run after the limit.
  bool waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace snipwell
