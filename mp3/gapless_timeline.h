#ifndef QUARNEL_MP3_GAPLESS_TIMELINE_H_
#define QUARNEL_MP3_GAPLESS_TIMELINE_H_

#include <cstdint>

#include "mp3/frame_header.h"

// Where the samples of a Layer III stream come from, for tracks that decode
// to exactly a range of the source's samples.
//
// Three timelines meet here. The decoder's output: frame k of the stream
// gives the samples [k * spf, (k + 1) * spf). The encoder's: the decoder's
// output runs kDecoderDelay samples behind the encoder's input, so encoder
// sample q is decoder output sample q + kDecoderDelay. The decoded timeline
// that a gapless player shows: it starts after the encoder's own delay (the
// LAME header's delay field), so decoded sample t is encoder sample
// t + delay. A decoder that honours a LAME header skips delay +
// kDecoderDelay samples of its output and stops frames * spf - padding +
// kDecoderDelay samples in (ffmpeg and mpg123 --gapless do exactly this,
// checked sample for sample).
//
// The decoder's output of a granule (576 samples) depends on the main data
// of that granule and the two before it: the inverse MDCT adds half of each
// granule's output to the next one's, and the synthesis filter bank reads
// back 15 of the previous granule's 18 sub-band blocks. A track therefore
// starts with the frame of the granule two before its first sample, plus
// the earlier frames that that frame's main data reaches into (reservoir.h);
// the decoder turns those into samples that the LAME header's delay skips.

constexpr int kDecoderDelay = 529;
constexpr int kGranuleSamples = 576;
constexpr int kSettleGranules = 2;

// The samples that a decoder honouring the LAME header gives of `frames`
// frames: it skips `delay` and stops `padding` short of the frames' end,
// but never later than their output ends, kDecoderDelay short of it (a
// LAME padding below that, as libshine writes 0, counts as that).
int64_t DecodedSamples(int64_t frames, int samples_per_frame, int delay,
                       int padding);
// The padding that ends the decoded timeline: `padding`, at least
// kDecoderDelay.
int EffectivePadding(int padding);

// 1152 samples per Layer III frame in MPEG 1, 576 in MPEG 2 and 2.5.
int SamplesPerFrame(const FrameHeader& h);

// Frames to keep behind a walk of the stream of `h` for a track's start:
// those that the delay field's 4095 samples span, and before them those
// that the first one's bit reservoir reaches (mp3/reservoir.h).
int FramesBehind(const FrameHeader& h);

// mpg123 (libmpg123, as players use it) does not decode the frames of a
// gapless stream that lie well before the first sample it plays: it begins
// kMpg123LeadIn frames before the frame that holds it, with the frame
// before that one as the only bit reservoir.
constexpr int kMpg123LeadIn = 4;
// The first frame that mpg123 decodes of a stream whose LAME header skips
// `skip` samples of its output (the delay and kDecoderDelay).
int64_t Mpg123FirstFrame(int64_t skip, int samples_per_frame);

// mpg123's synthesis filter bank writes into a ring of 16 blocks, one
// block on per 32 samples of a channel, and rounds its sums differently at
// different places of the ring: by the number of a frame among those it
// decodes, modulo this period, the output is the same to the bit. Its AVX
// build (what x86-64 processors of the last decade run): 1 frame in MPEG 1
// stereo, 2 in MPEG 1 mono and MPEG 2 and 2.5 stereo, 4 in MPEG 2 and 2.5
// mono; its x86-64 (SSE) build (`sse`): 2 in MPEG 1, 4 in MPEG 2 and 2.5.
// Its generic build has twice those, which the delay field cannot always
// give. Elsewhere a few samples of a thousand differ by 1 LSB.
int SynthesisPeriod(const FrameHeader& h, bool sse);

// The first frame whose main data must be whole for the decoder's output
// to be exact from encoder sample `q` on; 0 near the stream's start.
int64_t SettleFrame(int64_t q, int samples_per_frame);

// The number of frames, from the stream's start, that the decoder needs to
// give every sample before encoder sample `q_end`.
int64_t FramesBefore(int64_t q_end, int samples_per_frame);

#endif  // QUARNEL_MP3_GAPLESS_TIMELINE_H_
