// WebKitGTK quirk (its RealTimeThreads, in the 2.50 the app builds on): the engine moves some
// threads of the app's own process, the IPC receive queues among them, to SCHED_RR. Such a thread
// that waits for a lock by spinning on sched_yield keeps every ordinary thread off its core, the
// lock's holder too, until the kernel's real-time limit takes the core back after 0.95 s. With the
// host's decode threads keeping both cores of a small laptop busy while the batch is prepared, the
// web process's threads queued behind it as well, and now and then the page stood still for
// 0.7–0.95 s. Later WebKitGTK releases raise such threads by nice level instead of SCHED_RR; this
// file can go once the app builds against one of them.
//
// The engine asks with glibc's sched_setscheduler, which this definition takes the place of for the
// whole process: a real-time policy is answered as done and the thread keeps its ordinary one, so
// the engine neither tries RealtimeKit nor sees an error; any other policy is set as asked.

#include <sched.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool isRealTime(int policy) {
  const int base = policy & ~SCHED_RESET_ON_FORK;
  return base == SCHED_RR || base == SCHED_FIFO;
}

}  // namespace

extern "C" int sched_setscheduler(pid_t pid, int policy, const struct sched_param* param) noexcept {
  if (isRealTime(policy)) return 0;
  return static_cast<int>(syscall(SYS_sched_setscheduler, pid, policy, param));
}
