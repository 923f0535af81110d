#ifndef QUARNEL_GUI_OUTCOME_MESSAGES_H_
#define QUARNEL_GUI_OUTCOME_MESSAGES_H_

#include <string>

#include "join/join_engine.h"
#include "cuts/cue_sheet.h"
#include "split/split_engine.h"
#include "split/stream_probe.h"

// The desktop program's texts for what the engines report: each a pure
// function of a result, so that the pages only show them.

// The message that the user sees for a refusal ("" for kProbeOk), and
// whether it is shown with the warning icon (else the information icon).
const char* ProbeMessage(ProbeStatus status);
bool ProbeMessageIsWarning(ProbeStatus status);

// The text of the message that ends a run with this outcome; "" for
// kAborted, which ends without one.
const char* SplitOutcomeMessage(SplitOutcome outcome);
// The message of a result: SplitOutcomeMessage, or the probe's refusal.
const char* SplitResultMessage(const SplitResult& result);

// The message that ends a run, "" when there is none (a cancellation), with
// the path of the failed file filled in; and its icon.
std::string JoinOutcomeMessage(const JoinResult& result);
bool JoinOutcomeIsWarning(JoinOutcome outcome);

// The text for a refusal of the sheet at `path`.
std::string CueRefusalMessage(const CueRefusal& refusal,
                              const std::string& path);
// The notice for a sheet of several FILEs (its first name, in the path
// encoding); "" for a sheet of one.
std::string CueSeveralFilesMessage(const CueImport& sheet);
// The text for a sheet not written to `path`.
std::string CueWriteMessage(CueWriteFault fault, const std::string& path);

// ParseCueSheet, ReadCueFile and WriteCueFile with the text of a refusal in
// `error`.
bool ParseCueSheet(const std::string& bytes, CueImport* out,
                   std::string* error);
bool ReadCueFile(const std::string& path, CueImport* out, std::string* error);
bool WriteCueFile(const std::string& path, const std::string& source_path,
                  const std::vector<uint32_t>& times, std::string* error);

#endif  // QUARNEL_GUI_OUTCOME_MESSAGES_H_
