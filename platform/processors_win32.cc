/*
 * Counts the set bits of the process affinity mask, clearing the lowest one each round.
 */
#include "platform/processors.h"

#include <windows.h>

int UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  int n = 0;
  for (; process != 0; process &= process - 1) ++n;
  return n > 0 ? n : 1;
}
