/*
 * Stores what a run reports in public fields for tests to read, and answers stop and abort queries
 * from preset numbers.
 */
#include "support/recorder.h"

void Recorder::Started() { started = true; }

// With stop_before = 2 the first two polls get true, the third false, and later ones true again.
bool Recorder::ShouldContinue() { return polls++ != stop_before; }

bool Recorder::ShouldAbort() { return abort_in >= 0 && current == abort_in; }

void Recorder::UnitStarted(int index, const std::string& path) {
  current = index;
  paths.push_back(path);
  if (on_unit) on_unit(index);
}

void Recorder::UnitDone(int index, const std::string& path) {
  done.push_back(index);
  if (on_done) on_done(index);
}

void Recorder::Progress(int64_t done_so_far, int64_t all) {
  progress.push_back(done_so_far);
  total = all;
}
