#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <thread>

namespace {

struct Asked {
  int result = -1;
  int error = 0;
  int policy = -1;  // the thread's policy afterwards, without its reset-on-fork flag
};

// Asks on a thread of its own, so the test's main thread keeps its policy whatever happens.
Asked ask(int policy, int priority) {
  Asked asked;
  std::thread([&] {
    sched_param param{};
    param.sched_priority = priority;
    errno = 0;
    asked.result = sched_setscheduler(0, policy, &param);
    asked.error = errno;
    asked.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  }).join();
  return asked;
}

struct PolicyCase {
  const char* name;
  int asked;
  int priority;
  int kept;
};

// Names the case in the test's listing rather than its bytes.
void PrintTo(const PolicyCase& c, std::ostream* out) { *out << c.name; }

class SchedulingPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(SchedulingPolicy, KeepsThreadsOffRealTimeAndSetsTheOrdinaryPolicies) {
  const PolicyCase& c = GetParam();
  const Asked asked = ask(c.asked, c.priority);
  EXPECT_EQ(asked.policy, c.kept);
  EXPECT_EQ(asked.result, 0) << "the caller is told its request was carried out";
}

INSTANTIATE_TEST_SUITE_P(
    Policies, SchedulingPolicy,
    testing::Values(PolicyCase{"RoundRobinAsTheEngineAsks", SCHED_RR | SCHED_RESET_ON_FORK, 5, SCHED_OTHER},
                    PolicyCase{"RoundRobin", SCHED_RR, 5, SCHED_OTHER}, PolicyCase{"Fifo", SCHED_FIFO, 10, SCHED_OTHER},
                    PolicyCase{"Batch", SCHED_BATCH, 0, SCHED_BATCH}, PolicyCase{"Idle", SCHED_IDLE, 0, SCHED_IDLE},
                    PolicyCase{"OtherResetOnFork", SCHED_OTHER | SCHED_RESET_ON_FORK, 0, SCHED_OTHER}),
    [](const testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

TEST(SchedulingPolicy, PassesOnTheKernelsRefusalOfAnOrdinaryPolicy) {
  // An ordinary policy takes no priority.
  const Asked asked = ask(SCHED_BATCH, 5);
  EXPECT_EQ(asked.result, -1);
  EXPECT_EQ(asked.error, EINVAL);
  EXPECT_EQ(asked.policy, SCHED_OTHER);
}

}  // namespace
