/*
 * Counts the CPUs in the calling thread's affinity mask on Linux, else those online, else answers
 * 1.
 */
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

int UsableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}
