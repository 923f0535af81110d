#ifndef QUARNEL_GUI_PROBE_RECORD_H_
#define QUARNEL_GUI_PROBE_RECORD_H_

#include "gui/property_list.h"
#include "platform/byte_source.h"
#include "split/stream_probe.h"

// ProbeStream, then, on success, records the bitrate index, the bit rate and
// the first-frame offset in `list` (keys 2, 1, 3, in this order), replacing
// the values of an earlier source. On a refusal the list is unchanged.
ProbeStatus ProbeMp3Stream(ByteSource& src, PropertyList list,
                           StreamInfo* info = nullptr);

#endif  // QUARNEL_GUI_PROBE_RECORD_H_
