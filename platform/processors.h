#ifndef QUARNEL_PLATFORM_PROCESSORS_H_
#define QUARNEL_PLATFORM_PROCESSORS_H_

// The processors that this process may run on: those of its CPU set
// (taskset, a container's limit, a job object), not all the machine has.
// At least 1. processors_posix.cc and processors_win32.cc implement it.
int UsableProcessors();

#endif  // QUARNEL_PLATFORM_PROCESSORS_H_
