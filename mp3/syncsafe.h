#ifndef QUARNEL_MP3_SYNCSAFE_H_
#define QUARNEL_MP3_SYNCSAFE_H_

#include <cstdint>
#include <string>

// ID3v2's syncsafe integers: four bytes of seven bits each, the top bit of
// every byte clear, so that no size looks like a frame sync. They give the
// sizes of the tag, of its extended header, of 2.4 frames and of a frame's
// data before compression.

constexpr uint32_t kMaxSyncsafe = (1u << 28) - 1;

// The 28-bit value of b[0..3]; -1 when a byte has its top bit set.
int64_t ReadSyncsafe(const uint8_t* b);
// Appends `value` (at most kMaxSyncsafe) as four bytes.
void AppendSyncsafe(uint32_t value, std::string* out);

#endif  // QUARNEL_MP3_SYNCSAFE_H_
