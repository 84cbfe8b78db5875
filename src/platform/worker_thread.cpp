/*
 * Runs a job on a pthread, since std::thread offers no way to set the stack size, and turns
 * pthread's returned error numbers into text.
 */
#include "platform/worker_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace snipwell::platform {

namespace {
void* runJob(void* job) {
  (*static_cast<const std::function<void()>*>(job))();
  return nullptr;
}
}  // namespace

std::optional<std::string> runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& job) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return std::strerror(error);
  int error = pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread{};
  // The job is passed by address, not copied; the join below keeps the caller's object in place
  // until the thread ends.
  if (error == 0) error = pthread_create(&thread, &attributes, runJob, const_cast<std::function<void()>*>(&job));
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::strerror(error);
  pthread_join(thread, nullptr);
  return std::nullopt;
}

}  // namespace snipwell::platform
