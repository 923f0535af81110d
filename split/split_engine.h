#ifndef QUARNEL_SPLIT_SPLIT_ENGINE_H_
#define QUARNEL_SPLIT_SPLIT_ENGINE_H_

#include "base/run_control.h"
#include "split/split_job.h"

// Cuts a source into numbered track files without decoding: a constant
// bit rate by byte ranges (split/byte_range_split.h), a variable one, or
// gapless tracks, by walking its frames (split/walk_split.h).

// Runs a whole split: checks the job, opens and maps the source once, plans
// the tracks (cuts, names, tags) and copies each, by byte range or by
// walking its frames, through the output writer. RunControl::Started is
// called once the checks that can fail before any output exists have
// passed; a run that ends before it wrote nothing. `control` may be null.
//
// Tracks go in place in track order, each only when complete. A stop
// (ShouldContinue false) keeps every track up to and including the lowest-
// numbered one still being written when it came and ends kCancelled; no
// later track goes in place. A hard stop (ShouldAbort) and a failure keep
// the tracks already in place. A track that is not put in place leaves
// nothing behind, and a file it was to replace stays as it was.
//
// RunControl::UnitStarted tells which track is in progress: the lowest-
// numbered one still being written. Tagged tracks of a walked split may go
// in place only once the walk has counted the tracks, after later ones
// have begun.
SplitResult RunSplit(const SplitJob& job, RunControl* control);

// How a run with this outcome ended, as a front end shows it.
RunEnd SplitRunEnd(SplitOutcome outcome);

#endif  // QUARNEL_SPLIT_SPLIT_ENGINE_H_
