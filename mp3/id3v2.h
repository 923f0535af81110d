#ifndef QUARNEL_MP3_ID3V2_H_
#define QUARNEL_MP3_ID3V2_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_source.h"

// ID3v2 tags as values: read from their bytes in versions 2.2, 2.3 and 2.4,
// held as version 2.4 frames, and written as a version 2.4 tag.
//
// Reading undoes every transformation of the stored bytes that has a
// definition without outside code: whole-tag unsynchronisation (2.2, 2.3),
// per-frame unsynchronisation (2.4, also where only the tag header says so),
// the extended header (passed over), padding, the 2.4 footer, and the
// additions after a frame header (group byte, encryption method, data length
// indicator, 2.3 decompressed size). Compressed (zlib) and encrypted frames
// stay opaque: their bytes are kept as stored with what a 2.4 reader needs to
// know about them, so they survive without the program carrying a
// decompressor. A 2.2 tag whose header says the whole tag is compressed has
// no defined compression and is not read.
//
// Conversion to 2.4: 2.2's three-letter frames get their four-letter names
// (PIC's image format becomes a MIME type); frames without a 2.4 counterpart
// of the same layout (2.2 CRM, LNK, EQU, unknown 2.2 ids; 2.3 EQUA, RVAD,
// TSIZ, TRDA) are left out; TYER, TDAT and TIME become one TDRC
// (yyyy-MM-DDTHH:MM, as far as they go) unless the tag already has a TDRC;
// TORY becomes TDOR and IPLS becomes TIPL. 2.2 and 2.3 know the text
// encodings 0 (ISO-8859-1) and 1 (UTF-16 with byte-order mark), which 2.4
// keeps, so text frames keep their bytes.

struct Id3v2Frame {
  std::string id;  // four characters
  // The status flags (kId3Discard..., kId3ReadOnly) in their 2.4 places.
  uint8_t status = 0;
  int group = -1;       // the grouping identity byte, -1 without grouping
  int encryption = -1;  // the encryption method byte, -1 when not encrypted
  bool compressed = false;
  // Length of the frame's data before compression and encryption, for a
  // compressed or encrypted frame (at most 2^28 - 1); 0 when not known
  // (encrypted only).
  uint32_t data_length = 0;
  // The frame's content, unsynchronisation undone: the text encoding byte and
  // text of a text frame, the compressed or encrypted bytes of an opaque one.
  std::string data;

  bool Opaque() const { return compressed || encryption >= 0; }
};

// The 2.4 status flags (the first flag byte).
constexpr uint8_t kId3DiscardOnTagChange = 0x40;
constexpr uint8_t kId3DiscardOnFileChange = 0x20;
constexpr uint8_t kId3ReadOnly = 0x10;

struct Id3v2Tag {
  int version = 4;  // the major version it was read from: 2, 3 or 4
  std::vector<Id3v2Frame> frames;
};

// The largest tag that is read into frames: a tag costs its bytes and a
// record of each frame to hold, so a sane bound on both keeps what a tag
// can cost small whatever it claims. Taggers write tags of a few frames
// and a few megabytes of pictures.
constexpr int64_t kMostId3v2Bytes = 64 << 20;
constexpr size_t kMostId3v2Frames = 1 << 16;

// Reads the tag that starts at bytes[0] ("ID3", version 2, 3 or 4). Reads as
// many frames as lie within the size the header declares (and within
// `bytes`), and stops at padding or at the first frame that does not fit.
// False, `tag` untouched, when the bytes hold no tag it can read: no "ID3",
// an unknown major version, a size byte above 0x7F, a compressed 2.2 tag;
// or, with `too_large` set, a tag of more than kMostId3v2Bytes or of more
// than kMostId3v2Frames frames.
bool ParseId3v2(const std::string& bytes, Id3v2Tag* tag,
                bool* too_large = nullptr);
// ParseId3v2 of the tag that starts at `at` of `src`, within the bytes
// before `end` (-1: the source's end), read frame by frame: it costs the
// memory of its frames and little more. With `only`, the frames of that
// (2.4) name alone are read, the others passed over unread. `tag` is
// untouched but for kRead.
enum class Id3v2Read {
  kRead,
  kNoTag,      // the bytes hold no tag that ParseId3v2 reads
  kTooLarge,   // as ParseId3v2's `too_large`
  kReadError,  // reading `src` failed
};
Id3v2Read ReadId3v2(ByteSource& src, int64_t at, int64_t end, Id3v2Tag* tag,
                    const char* only = nullptr);

// A tag as ID3v2.4 in the making, for writing: a header without flags, the
// frames in the order they are added with syncsafe sizes and the additions
// their flags call for, then the padding that Pad adds; no
// unsynchronisation (2.4 readers need none). A frame that would take the
// tag past the largest size a header can give is left out, and so is every
// frame after it. The data of a frame added as borrowed is not copied: it
// is read from that frame, which must outlive this, when the tag is
// written, so that a tag of tens of megabytes costs no second copy.
class Id3v2Bytes {
 public:
  void Add(const Id3v2Frame& frame, bool borrowed = false);
  size_t size() const;
  // Grows the tag to `size` bytes with padding; false, the tag unchanged,
  // when it is longer or `size` passes what a header can give.
  bool Pad(size_t size);
  // Hands the tag's bytes to `write` in their order, piece by piece; false
  // as soon as `write` is.
  template <typename Write>
  bool WriteTo(Write write) const {
    // Small pieces go out together, so that a tag of a dozen frames costs
    // one write rather than two dozen; only a large piece is handed over
    // on its own, uncopied.
    constexpr size_t kRun = 64 << 10;
    std::string run = Head();
    const auto flush = [&run, &write]() {
      const bool ok = run.empty() || write(run.data(), run.size());
      run.clear();
      return ok;
    };
    const auto put = [&run, &write, &flush](const std::string& bytes) {
      if (run.size() + bytes.size() > kRun && !flush()) return false;
      if (bytes.size() > kRun) return write(bytes.data(), bytes.size());
      run += bytes;
      return true;
    };
    for (const Piece& p : pieces_) {
      if (!put(p.own)) return false;
      if (p.borrowed != nullptr && !put(*p.borrowed)) return false;
    }
    for (size_t left = padding_; left > 0;) {
      if (run.size() == kRun && !flush()) return false;
      const size_t n = std::min(left, kRun - run.size());
      run.append(n, '\0');
      left -= n;
    }
    return flush();
  }
  // The whole tag.
  std::string Bytes() const;

 private:
  struct Piece {
    std::string own;                        // header, additions, copied data
    const std::string* borrowed = nullptr;  // data read when written
  };
  std::string Head() const;
  std::vector<Piece> pieces_;
  size_t frames_ = 0;  // bytes of the frames
  size_t padding_ = 0;
  bool full_ = false;  // a frame was left out: so is every later one
};

// The tag as ID3v2.4, whole (Id3v2Bytes with every frame).
std::string SerializeId3v2(const Id3v2Tag& tag);
// The same of the frames that `frames` point to, in their order.
std::string SerializeId3v2(const std::vector<const Id3v2Frame*>& frames);

// Grows the tag `bytes` (one of SerializeId3v2's, without a footer) to
// `size` bytes with padding, its header's size counting it. False, `bytes`
// untouched, when the tag is longer or `size` passes what a header can give.
bool PadId3v2(size_t size, std::string* bytes);

// A frame of text (T***, but not TXXX) holding `values` (UTF-8), written with
// encoding 3 (UTF-8); several values are separated by NUL as 2.4 does.
Id3v2Frame TextFrame(const char* id, const std::vector<std::string>& values);
// A COMM frame with the language "XXX" (not known), `description` and `text`.
Id3v2Frame CommentFrame(const std::string& description,
                        const std::string& text);

// The values of a text frame (T*** but TXXX) in UTF-8, or of TXXX, COMM and
// USLT: their description first, then the text. Empty for an opaque frame or
// another kind.
std::vector<std::string> FrameStrings(const Id3v2Frame& frame);

// The first frame of `tag` named `id`; null when there is none.
const Id3v2Frame* FindFrame(const Id3v2Tag& tag, const char* id);

#endif  // QUARNEL_MP3_ID3V2_H_
