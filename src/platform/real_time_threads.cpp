// WebKitGTK quirk (its RealTimeThreads, up to 2.52): the engine moves some threads of the app's
// own process, the IPC receive queues among them, to SCHED_RR. Such a thread that waits for a
// lock by spinning on sched_yield never lets an ordinary thread run on its core, not even the one
// holding the lock, until the kernel's real-time limit takes the core back after 0.95 s. While the
// batch is prepared the host's decode threads keep both of a small laptop's cores busy, so now and
// then the web process stood still for 0.7–0.95 s. WebKitGTK 2.54 drops real-time threads for nice
// levels; this file can go once the app builds against it.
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
