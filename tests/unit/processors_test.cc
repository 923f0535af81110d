/*
 * Narrows the CPU set of the test itself and checks that UsableProcessors follows it on each call.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace {

#ifdef __linux__
// The processors the process may use (taskset), not those of the machine.
TEST(ProcessorsTest, UsableProcessorsFollowTheCpuSet) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  }
  // The second half of the test needs two processors to choose from.
  if (cpus.size() < 2) GTEST_SKIP() << "one processor";
  cpu_set_t some;
  CPU_ZERO(&some);
  CPU_SET(cpus[0], &some);
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  EXPECT_EQ(UsableProcessors(), 1);
  CPU_SET(cpus[1], &some);
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  EXPECT_EQ(UsableProcessors(), 2);
  // Restores the first set, so that later tests in this process are not confined to two
  // processors.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

}  // namespace
