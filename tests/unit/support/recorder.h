#ifndef QUARNEL_TESTS_UNIT_SUPPORT_RECORDER_H_
#define QUARNEL_TESTS_UNIT_SUPPORT_RECORDER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/run_control.h"

// The engine tests' run control: records what an engine asks and tells, and
// stops or aborts where the test says.
class Recorder : public RunControl {
 public:
  int stop_before = -1;  // ShouldContinue says no on this (0-based) asking
  int abort_in = -1;     // ShouldAbort says yes during this unit
  std::function<void(int)> on_unit;  // called as unit `index` begins
  std::function<void(int)> on_done;  // called as unit `index` is complete

  bool started = false;
  int polls = 0;                   // times ShouldContinue was asked
  int current = -1;                // the unit begun last
  std::vector<std::string> paths;  // every unit's path, as it began
  std::vector<int> done;           // the complete units, in order
  std::vector<int64_t> progress;
  int64_t total = -1;

  void Started() override;
  bool ShouldContinue() override;
  bool ShouldAbort() override;
  void UnitStarted(int index, const std::string& path) override;
  void UnitDone(int index, const std::string& path) override;
  void Progress(int64_t done_so_far, int64_t all) override;
};

#endif  // QUARNEL_TESTS_UNIT_SUPPORT_RECORDER_H_
