/*
 * Probes a source and stores three of the values found as int32 records, which the split page
 * reads back for its bit rate line and its job.
 */
#include "gui/probe_record.h"

ProbeStatus ProbeMp3Stream(ByteSource& src, PropertyList list,
                           StreamInfo* info) {
  StreamInfo local;
  // Lets the recording below work when the caller wants no details.
  if (!info) info = &local;
  ProbeStatus status = ProbeStream(src, info);
  if (status != kProbeOk) return status;
  // The records hold 32-bit values.
  if (info->first_frame > INT32_MAX) return kProbeInvalid;
  if (!PropertyListSetInt(list, PROP_BIT_RATE_INDEX, info->bit_rate_index) ||
      !PropertyListSetInt(list, PROP_BIT_RATE, info->bit_rate_kbps) ||
      !PropertyListSetInt(list, PROP_FIRST_FRAME,
                          static_cast<int32_t>(info->first_frame))) {
    return kProbeInvalid;
  }
  return kProbeOk;
}
