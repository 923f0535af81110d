#ifndef QUARNEL_BASE_REASONS_H_
#define QUARNEL_BASE_REASONS_H_

// Reasons of file errors that the system does not give, as the engines put
// them in their results beside the system's own; both front ends show them.

// A split that copies the source's tags onto every track refuses a tag.
constexpr char kReasonTagTooLarge[] =
    "Its ID3v2 tag is too large to copy onto every track (more than %d MB, or "
    "too many frames)";
// A split's source or a track that the split would write.
constexpr char kReasonSourceShrank[] = "File shrank during the split";
constexpr char kReasonTrackIsSource[] = "Is the source of the split";
// A join's input that ends before the bytes that were planned from it.
constexpr char kReasonFileShrank[] =
    "The file became shorter while it was read";

// A job that the system gave no more memory (the command line's words).
constexpr char kReasonNoMemory[] = "not enough memory";

#endif  // QUARNEL_BASE_REASONS_H_
