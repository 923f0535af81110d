#include "decode/level_scan.h"

// A build without libmpg123 (the Windows cross-build): the options that
// need levels say so.

bool DecoderAvailable() { return false; }

LevelScanResult ScanQuietRuns(const LevelScanJob&) {
  LevelScanResult result;
  result.reason = "this build has no MP3 decoder";
  return result;
}
