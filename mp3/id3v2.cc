#include "mp3/id3v2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/unicode.h"
#include "mp3/syncsafe.h"
#include "platform/byte_source.h"

namespace {

constexpr size_t kHeaderSize = 10;

// Tag header flags.
constexpr uint8_t kTagUnsync = 0x80;
constexpr uint8_t kTagExtended = 0x40;      // 2.3 and 2.4
constexpr uint8_t kV2TagCompressed = 0x40;  // 2.2

// 2.3 frame flags.
constexpr uint8_t kV3DiscardOnTagChange = 0x80;
constexpr uint8_t kV3DiscardOnFileChange = 0x40;
constexpr uint8_t kV3ReadOnly = 0x20;
constexpr uint8_t kV3Compressed = 0x80;
constexpr uint8_t kV3Encrypted = 0x40;
constexpr uint8_t kV3Grouped = 0x20;

// 2.4 format flags (the second flag byte).
constexpr uint8_t kV4Grouped = 0x40;
constexpr uint8_t kV4Compressed = 0x08;
constexpr uint8_t kV4Encrypted = 0x04;
constexpr uint8_t kV4Unsync = 0x02;
constexpr uint8_t kV4DataLength = 0x01;

uint32_t Be(std::string_view s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The syncsafe value of the four bytes of `s` at `at`, or -1.
int64_t Syncsafe(std::string_view s, size_t at) {
  return ReadSyncsafe(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

// Every 0xFF 0x00 back to 0xFF, in place: a frame of tens of megabytes is
// not copied.
void DeunsyncInPlace(std::string* s) {
  size_t out = 0;
  for (size_t i = 0; i < s->size(); ++i) {
    (*s)[out++] = (*s)[i];
    if (static_cast<uint8_t>((*s)[i]) == 0xFF && i + 1 < s->size() &&
        (*s)[i + 1] == 0)
      ++i;
  }
  s->resize(out);
}

// The body of a tag, the bytes after its header, read in pieces as the
// frames need them, so that a tag costs its frames and not its bytes
// besides.
class TagBody {
 public:
  virtual ~TagBody() = default;
  size_t size() const { return size_; }
  // Appends the `n` bytes at `at` (at + n <= size()) to `out`; false when
  // they cannot be read, and failed() from then on.
  bool Append(size_t at, size_t n, std::string* out) {
    if (!failed_ && !AppendBytes(at, n, out)) failed_ = true;
    return !failed_;
  }
  // The `n` bytes at `at`, "" when they cannot be read.
  std::string Get(size_t at, size_t n) {
    std::string out;
    return Append(at, n, &out) ? out : std::string();
  }
  bool failed() const { return failed_; }

 protected:
  virtual bool AppendBytes(size_t at, size_t n, std::string* out) = 0;
  size_t size_ = 0;

 private:
  bool failed_ = false;
};

// The body as stored, `size` bytes at `begin` of `src`. Small pieces come
// from a block read ahead, since frame headers are read one by one.
class StoredBody : public TagBody {
 public:
  StoredBody(ByteSource& src, int64_t begin, size_t size)
      : src_(src), begin_(begin) {
    size_ = size;
  }
  bool AppendBytes(size_t at, size_t n, std::string* out) override {
    const size_t old = out->size();
    if (n <= kSmall) {
      if (at < block_at_ || at + n > block_at_ + block_.size()) {
        block_.resize(std::min(kBlock, size_ - at));
        if (!ReadExactly(src_, begin_ + static_cast<int64_t>(at), &block_[0],
                         block_.size())) {
          block_.clear();
          return false;
        }
        block_at_ = at;
      }
      out->append(block_, at - block_at_, n);
      return true;
    }
    out->resize(old + n);
    return ReadExactly(src_, begin_ + static_cast<int64_t>(at), &(*out)[old],
                       n);
  }

 private:
  static constexpr size_t kSmall = 4096;
  static constexpr size_t kBlock = 64 * 1024;
  ByteSource& src_;
  int64_t begin_;
  std::string block_;
  size_t block_at_ = 0;
};

// The body of a 2.2 or 2.3 tag unsynchronised as a whole, `stored` bytes at
// `begin` of `src`, read with every 0xFF 0x00 back to 0xFF. Those tags'
// frames are read front to back, so it reads forward only.
class UndoneBody : public TagBody {
 public:
  UndoneBody(ByteSource& src, int64_t begin, size_t stored)
      : src_(src), begin_(begin), stored_(stored) {}
  // Counts the body's bytes; false when they cannot be read.
  bool Measure() {
    size_t n = 0;
    if (!Undo(SIZE_MAX, nullptr, &n)) return false;
    size_ = n;
    raw_ = 0;
    after_ff_ = false;
    chunk_.clear();
    chunk_at_ = 0;
    return true;
  }
  bool AppendBytes(size_t at, size_t n, std::string* out) override {
    if (at < done_) return false;
    size_t skipped = 0;
    if (at > done_ && !Undo(at - done_, nullptr, &skipped)) return false;
    done_ += skipped;
    if (done_ != at) return false;
    if (out->capacity() < out->size() + n) out->reserve(out->size() + n);
    size_t got = 0;
    if (!Undo(n, out, &got)) return false;
    done_ += got;
    return got == n;
  }

 private:
  // Undoes up to `want` bytes from where the last call stopped, appending
  // them to `out` when given; `got` tells how many.
  bool Undo(size_t want, std::string* out, size_t* got) {
    *got = 0;
    while (*got < want) {
      if (chunk_at_ == chunk_.size()) {
        if (raw_ == stored_) return true;
        chunk_.resize(std::min<size_t>(kChunk, stored_ - raw_));
        if (!ReadExactly(src_, begin_ + static_cast<int64_t>(raw_), &chunk_[0],
                         chunk_.size())) {
          return false;
        }
        raw_ += chunk_.size();
        chunk_at_ = 0;
      }
      const char c = chunk_[chunk_at_++];
      if (after_ff_ && c == 0) {
        after_ff_ = false;
        continue;
      }
      after_ff_ = static_cast<uint8_t>(c) == 0xFF;
      if (out != nullptr) out->push_back(c);
      ++*got;
    }
    return true;
  }

  static constexpr size_t kChunk = 64 * 1024;
  ByteSource& src_;
  int64_t begin_;
  size_t stored_;
  size_t raw_ = 0;  // stored bytes read into chunks
  std::string chunk_;
  size_t chunk_at_ = 0;  // the next byte of `chunk_`
  bool after_ff_ = false;
  size_t done_ = 0;  // body bytes delivered or passed over
};

bool IsIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsFrameId(std::string_view s, size_t at, size_t length) {
  if (at + length > s.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    if (!IsIdChar(s[at + i])) return false;
  }
  return true;
}

// What may stand where a 2.4 frame ends: the end of the frames, padding, or
// the next frame's id.
bool FrameMayEndAt(TagBody& body, size_t at) {
  if (at == body.size()) return true;
  if (at > body.size()) return false;
  const std::string next = body.Get(at, std::min<size_t>(4, body.size() - at));
  return (!next.empty() && next[0] == 0) || IsFrameId(next, 0, 4);
}

struct Rename {
  const char* from;
  const char* to;
};

// 2.2 frames with a 2.3 or 2.4 frame of the same layout (PIC is converted).
constexpr Rename kV2Names[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"},
    {"ETC", "ETCO"}, {"GEO", "GEOB"}, {"IPL", "TIPL"}, {"MCI", "MCDI"},
    {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
    {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"},
    {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"},
    {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
    {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TDOR"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"},
    {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"},
    {"TRK", "TRCK"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
    {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"},
    {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
    {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
    {"WXX", "WXXX"},
};

// 2.3 frames that 2.4 names differently, with the same layout.
constexpr Rename kV3Names[] = {{"TORY", "TDOR"}, {"IPLS", "TIPL"}};

// Frames that 2.4 does not have and whose content has no 2.4 place of the
// same layout.
constexpr const char* kNotInV4[] = {"EQUA", "RVAD", "TSIZ", "TRDA"};

const char* RenamedV2(const std::string& id) {
  for (const Rename& r : kV2Names) {
    if (id == r.from) return r.to;
  }
  return nullptr;
}

// PIC's three-letter image format as APIC's MIME type.
std::string PictureMime(const std::string& format) {
  if (format == "JPG") return "image/jpeg";
  if (format == "PNG") return "image/png";
  if (format == "-->") return format;  // the picture is a link
  std::string mime = "image/";
  for (char c : format) {
    if (c == 0) break;
    mime += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return mime;
}

// Reads the frames of a 2.2 body, those named `only` alone when it is not
// null; false when they are more than kMostId3v2Frames or cannot be read.
bool ReadV2Frames(TagBody& body, const char* only, Id3v2Tag* tag) {
  size_t pos = 0;
  while (pos + 6 <= body.size()) {
    const std::string head = body.Get(pos, 6);
    if (!IsFrameId(head, 0, 3)) break;
    const std::string id = head.substr(0, 3);
    const size_t size = Be(head, 3, 3);
    if (size > body.size() - pos - 6) break;
    const char* name = RenamedV2(id);
    const size_t at = pos + 6;
    pos = at + size;
    if (name == nullptr || (only != nullptr && strcmp(name, only) != 0))
      continue;
    // PIC's image format becomes a MIME type before the picture is read,
    // so that the picture is read once, in its place.
    std::string data;
    if (id == "PIC") {
      if (size < 4) continue;
      const std::string lead = body.Get(at, 4);
      if (lead.size() != 4) return false;
      data = lead.substr(0, 1) + PictureMime(lead.substr(1, 3)) + '\0';
      data.reserve(data.size() + size - 4);
      if (!body.Append(at + 4, size - 4, &data)) return false;
    } else if (!body.Append(at, size, &data)) {
      return false;
    }
    if (tag->frames.size() == kMostId3v2Frames) return false;
    Id3v2Frame frame;
    frame.id = name;
    frame.data = std::move(data);
    tag->frames.push_back(std::move(frame));
  }
  return true;
}

// Reads the frames of a 2.3 or 2.4 body; `unsync_all` is the 2.4 tag
// header's unsynchronisation flag; with `only`, the frames of that name
// alone are read. False when they are more than kMostId3v2Frames or cannot
// be read.
bool ReadFrames(TagBody& body, int version, bool unsync_all, const char* only,
                Id3v2Tag* tag) {
  size_t pos = 0;
  while (pos + kHeaderSize <= body.size()) {
    const std::string head = body.Get(pos, kHeaderSize);
    if (!IsFrameId(head, 0, 4)) break;
    size_t size = Be(head, 4, 4);
    if (version == 4) {
      // Some writers put plain sizes into 2.4 frames; take the plain reading
      // where the syncsafe one cannot be meant.
      const int64_t syncsafe = Syncsafe(head, 4);
      if (syncsafe >= 0 &&
          (FrameMayEndAt(body,
                         pos + kHeaderSize + static_cast<size_t>(syncsafe)) ||
           !FrameMayEndAt(body, pos + kHeaderSize + size))) {
        size = static_cast<size_t>(syncsafe);
      }
    }
    if (size > body.size() - pos - kHeaderSize) break;
    const std::string id = head.substr(0, 4);
    const uint8_t status = static_cast<uint8_t>(head[8]);
    const uint8_t format = static_cast<uint8_t>(head[9]);
    const size_t at = pos + kHeaderSize;
    pos = at + size;
    if (only != nullptr && id != only &&
        std::none_of(std::begin(kV3Names), std::end(kV3Names),
                     [&](const Rename& r) {
                       return id == r.from && strcmp(r.to, only) == 0;
                     })) {
      continue;
    }
    std::string data;
    if (!body.Append(at, size, &data)) return false;

    Id3v2Frame frame;
    frame.id = id;
    size_t skip = 0;
    bool has_length = false;
    if (version == 3) {
      frame.status = static_cast<uint8_t>(
          (status & kV3DiscardOnTagChange ? kId3DiscardOnTagChange : 0) |
          (status & kV3DiscardOnFileChange ? kId3DiscardOnFileChange : 0) |
          (status & kV3ReadOnly ? kId3ReadOnly : 0));
      frame.compressed = format & kV3Compressed;
      if (frame.compressed) {
        if (data.size() < skip + 4) continue;
        frame.data_length = Be(data, skip, 4);
        has_length = true;
        skip += 4;
      }
      if (format & kV3Encrypted) {
        if (data.size() < skip + 1) continue;
        frame.encryption = static_cast<uint8_t>(data[skip++]);
      }
      if (format & kV3Grouped) {
        if (data.size() < skip + 1) continue;
        frame.group = static_cast<uint8_t>(data[skip++]);
      }
    } else {
      frame.status = status & (kId3DiscardOnTagChange |
                               kId3DiscardOnFileChange | kId3ReadOnly);
      // Unsynchronisation covers everything after the frame header, the
      // additions included.
      if ((format & kV4Unsync) || unsync_all) DeunsyncInPlace(&data);
      frame.compressed = format & kV4Compressed;
      if (format & kV4Grouped) {
        if (data.size() < skip + 1) continue;
        frame.group = static_cast<uint8_t>(data[skip++]);
      }
      if (format & kV4Encrypted) {
        if (data.size() < skip + 1) continue;
        frame.encryption = static_cast<uint8_t>(data[skip++]);
      }
      if (format & kV4DataLength) {
        if (data.size() < skip + 4) continue;
        const int64_t length = Syncsafe(data, skip);
        // Only an opaque frame needs the length, and cannot go without it.
        if (length < 0 && frame.Opaque()) continue;
        frame.data_length = static_cast<uint32_t>(std::max<int64_t>(length, 0));
        has_length = true;
        skip += 4;
      }
    }
    // A 2.4 reader cannot unpack a compressed frame without its length, and
    // a 2.4 data length indicator holds 28 bits.
    if ((frame.compressed && !has_length) || frame.data_length > kMaxSyncsafe)
      continue;
    if (!frame.Opaque()) frame.data_length = 0;
    data.erase(0, skip);
    frame.data = std::move(data);
    for (const Rename& r : kV3Names) {
      if (frame.id == r.from) frame.id = r.to;
    }
    if (tag->frames.size() == kMostId3v2Frames) return false;
    tag->frames.push_back(std::move(frame));
  }
  return true;
}

// The first text of a readable text frame, or "".
std::string FirstText(const Id3v2Tag& tag, const char* id) {
  const Id3v2Frame* frame = FindFrame(tag, id);
  if (frame == nullptr) return "";
  std::vector<std::string> values = FrameStrings(*frame);
  return values.empty() ? "" : values[0];
}

bool Digits(const std::string& s, size_t count) {
  if (s.size() != count) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int Number(const std::string& s, size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// The TDRC text for TYER (yyyy), TDAT (DDMM) and TIME (HHMM); "" when the
// year is not four digits. Date and time count only when they are valid.
std::string RecordingTime(const std::string& year, const std::string& date,
                          const std::string& time) {
  if (!Digits(year, 4)) return "";
  std::string text = year;
  if (!Digits(date, 4)) return text;
  const int day = Number(date, 0), month = Number(date, 2);
  if (day < 1 || day > 31 || month < 1 || month > 12) return text;
  text += "-" + date.substr(2, 2) + "-" + date.substr(0, 2);
  if (!Digits(time, 4) || Number(time, 0) > 23 || Number(time, 2) > 59)
    return text;
  return text + "T" + time.substr(0, 2) + ":" + time.substr(2, 2);
}

bool IsOneOf(const std::string& id, const char* const* ids, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (id == ids[i]) return true;
  }
  return false;
}

// TYER, TDAT and TIME into one TDRC where TYER was; the frames 2.4 does not
// have left out.
void ConvertToV4(Id3v2Tag* tag) {
  const bool has_tdrc = FindFrame(*tag, "TDRC") != nullptr;
  const std::string tdrc =
      has_tdrc ? ""
               : RecordingTime(FirstText(*tag, "TYER"), FirstText(*tag, "TDAT"),
                               FirstText(*tag, "TIME"));
  static const char* const kDateFrames[] = {"TYER", "TDAT", "TIME"};
  // In place: a tag may hold many frames.
  size_t kept = 0;
  for (Id3v2Frame& frame : tag->frames) {
    if (frame.id == "TYER" && !tdrc.empty()) {
      const uint8_t status = frame.status;
      frame = TextFrame("TDRC", {tdrc});
      frame.status = status;
    } else if (IsOneOf(frame.id, kDateFrames, 3) ||
               IsOneOf(frame.id, kNotInV4,
                       sizeof kNotInV4 / sizeof kNotInV4[0])) {
      continue;
    }
    if (&tag->frames[kept] != &frame) tag->frames[kept] = std::move(frame);
    ++kept;
  }
  tag->frames.resize(kept);
}

// The strings of `data` in text encoding `encoding`, each ended by the
// encoding's NUL or by the end of the data.
std::vector<std::string> DecodeStrings(const std::string& data,
                                       uint8_t encoding) {
  std::vector<std::string> values;
  const bool wide = encoding == 1 || encoding == 2;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = pos;
    if (wide) {
      while (end + 1 < data.size() && (data[end] != 0 || data[end + 1] != 0))
        end += 2;
      if (end + 1 >= data.size()) end = data.size();
    } else {
      end = data.find('\0', pos);
      if (end == std::string::npos) end = data.size();
    }
    std::string raw = data.substr(pos, end - pos);
    std::string text;
    switch (encoding) {
      case 0: text = Latin1ToUtf8(raw); break;
      case 1: {
        bool big = false;
        if (raw.size() >= 2 && static_cast<uint8_t>(raw[0]) == 0xFE &&
            static_cast<uint8_t>(raw[1]) == 0xFF) {
          big = true;
          raw.erase(0, 2);
        } else if (raw.size() >= 2 && static_cast<uint8_t>(raw[0]) == 0xFF &&
                   static_cast<uint8_t>(raw[1]) == 0xFE) {
          raw.erase(0, 2);
        }
        text = Utf16ToUtf8(raw, big);
        break;
      }
      case 2: text = Utf16ToUtf8(raw, true); break;
      default: text = raw; break;
    }
    values.push_back(text);
    pos = end + (wide ? 2 : 1);
    // A NUL at the very end ends one last, empty string.
    if (pos == data.size()) values.emplace_back();
  }
  return values;
}

}  // namespace

Id3v2Read ReadId3v2(ByteSource& src, int64_t at, int64_t end, Id3v2Tag* tag,
                    const char* only) {
  const int64_t size = end >= 0 ? end : src.Size();
  if (size < 0) return Id3v2Read::kReadError;
  if (size - at < static_cast<int64_t>(kHeaderSize)) return Id3v2Read::kNoTag;
  std::string header(kHeaderSize, '\0');
  if (!ReadExactly(src, at, &header[0], kHeaderSize))
    return Id3v2Read::kReadError;
  if (header.compare(0, 3, "ID3") != 0) return Id3v2Read::kNoTag;
  const int version = static_cast<uint8_t>(header[3]);
  const uint8_t flags = static_cast<uint8_t>(header[5]);
  const int64_t declared = Syncsafe(header, 6);
  if (version < 2 || version > 4 || static_cast<uint8_t>(header[4]) == 0xFF ||
      declared < 0) {
    return Id3v2Read::kNoTag;
  }
  if (version == 2 && (flags & kV2TagCompressed)) return Id3v2Read::kNoTag;
  if (kHeaderSize + declared > kMostId3v2Bytes) return Id3v2Read::kTooLarge;
  const int64_t begin = at + static_cast<int64_t>(kHeaderSize);
  const size_t stored = static_cast<size_t>(
      std::max<int64_t>(0, std::min(declared, size - begin)));
  StoredBody as_stored(src, begin, stored);
  UndoneBody undone(src, begin, stored);
  TagBody* body = &as_stored;
  if (version < 4 && (flags & kTagUnsync)) {
    if (!undone.Measure()) return Id3v2Read::kReadError;
    body = &undone;
  }
  size_t skip = 0;
  if (version > 2 && (flags & kTagExtended)) {
    if (body->size() < 4) return Id3v2Read::kNoTag;
    // 2.3 counts the bytes after the size field, 2.4 the whole header.
    const std::string field = body->Get(0, 4);
    if (field.size() != 4) return Id3v2Read::kReadError;
    const int64_t extended =
        version == 3 ? 4 + int64_t{Be(field, 0, 4)} : Syncsafe(field, 0);
    if (version == 4 && extended < 6) return Id3v2Read::kNoTag;
    if (extended > static_cast<int64_t>(body->size())) return Id3v2Read::kNoTag;
    skip = static_cast<size_t>(extended);
  }
  // The frames after the extended header.
  class After : public TagBody {
   public:
    After(TagBody& body, size_t skip) : body_(body), skip_(skip) {
      size_ = body.size() - skip;
    }
    bool AppendBytes(size_t at, size_t n, std::string* out) override {
      return body_.Append(skip_ + at, n, out);
    }

   private:
    TagBody& body_;
    size_t skip_;
  } frames(*body, skip);
  Id3v2Tag result;
  result.version = version;
  const bool read =
      version == 2
          ? ReadV2Frames(frames, only, &result)
          : ReadFrames(frames, version, flags & kTagUnsync, only, &result);
  if (frames.failed()) return Id3v2Read::kReadError;
  if (!read) return Id3v2Read::kTooLarge;
  ConvertToV4(&result);
  *tag = std::move(result);
  return Id3v2Read::kRead;
}

bool ParseId3v2(const std::string& bytes, Id3v2Tag* tag, bool* too_large) {
  MemorySource src(bytes);
  const Id3v2Read read = ReadId3v2(src, 0, -1, tag);
  if (too_large != nullptr) *too_large = read == Id3v2Read::kTooLarge;
  return read == Id3v2Read::kRead;
}

bool PadId3v2(size_t size, std::string* bytes) {
  if (bytes->size() < kHeaderSize || size < bytes->size() ||
      size - kHeaderSize > kMaxSyncsafe) {
    return false;
  }
  bytes->resize(size, '\0');
  std::string header = bytes->substr(0, 6);
  AppendSyncsafe(static_cast<uint32_t>(size - kHeaderSize), &header);
  bytes->replace(0, kHeaderSize, header);
  return true;
}

namespace {

// The additions after a frame's header that its flags call for, and the
// format flags that say so.
uint8_t FrameAdditions(const Id3v2Frame& frame, std::string* additions) {
  uint8_t format = 0;
  if (frame.group >= 0) {
    format |= kV4Grouped;
    *additions += static_cast<char>(frame.group);
  }
  if (frame.compressed) format |= kV4Compressed;
  if (frame.encryption >= 0) {
    format |= kV4Encrypted;
    *additions += static_cast<char>(frame.encryption);
  }
  if (frame.Opaque() && (frame.compressed || frame.data_length > 0)) {
    format |= kV4DataLength;
    AppendSyncsafe(frame.data_length, additions);
  }
  return format;
}

// The bytes the frame takes in a 2.4 tag, 0 for one that cannot be written.
size_t WrittenSize(const Id3v2Frame& frame) {
  std::string additions;
  FrameAdditions(frame, &additions);
  const size_t size = additions.size() + frame.data.size();
  if (frame.id.size() != 4 || size > kMaxSyncsafe) return 0;
  return kHeaderSize + size;
}

}  // namespace

void Id3v2Bytes::Add(const Id3v2Frame& frame, bool borrowed) {
  const size_t size = WrittenSize(frame);
  if (size == 0 || full_) return;
  if (frames_ + size + padding_ > kMaxSyncsafe) {
    full_ = true;
    return;
  }
  Piece p;
  std::string additions;
  const uint8_t format = FrameAdditions(frame, &additions);
  p.own = frame.id;
  AppendSyncsafe(static_cast<uint32_t>(size - kHeaderSize), &p.own);
  p.own += static_cast<char>(frame.status);
  p.own += static_cast<char>(format);
  p.own += additions;
  if (borrowed) {
    p.borrowed = &frame.data;
  } else {
    p.own += frame.data;
  }
  frames_ += size;
  pieces_.push_back(std::move(p));
}

size_t Id3v2Bytes::size() const { return kHeaderSize + frames_ + padding_; }

bool Id3v2Bytes::Pad(size_t size) {
  if (size < kHeaderSize + frames_ || size - kHeaderSize > kMaxSyncsafe)
    return false;
  padding_ = size - kHeaderSize - frames_;
  return true;
}

std::string Id3v2Bytes::Head() const {
  std::string head("ID3\x04\x00\x00", 6);
  AppendSyncsafe(static_cast<uint32_t>(frames_ + padding_), &head);
  return head;
}

std::string Id3v2Bytes::Bytes() const {
  std::string out;
  out.reserve(size());
  WriteTo([&out](const char* bytes, size_t n) {
    out.append(bytes, n);
    return true;
  });
  return out;
}

std::string SerializeId3v2(const Id3v2Tag& tag) {
  Id3v2Bytes bytes;
  for (const Id3v2Frame& frame : tag.frames) bytes.Add(frame, true);
  return bytes.Bytes();
}

std::string SerializeId3v2(const std::vector<const Id3v2Frame*>& frames) {
  Id3v2Bytes bytes;
  for (const Id3v2Frame* frame : frames) bytes.Add(*frame, true);
  return bytes.Bytes();
}

Id3v2Frame TextFrame(const char* id, const std::vector<std::string>& values) {
  Id3v2Frame frame;
  frame.id = id;
  frame.data = "\x03";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) frame.data += '\0';
    frame.data += values[i];
  }
  return frame;
}

Id3v2Frame CommentFrame(const std::string& description,
                        const std::string& text) {
  Id3v2Frame frame;
  frame.id = "COMM";
  frame.data = "\x03XXX" + description + '\0' + text;
  return frame;
}

std::vector<std::string> FrameStrings(const Id3v2Frame& frame) {
  if (frame.Opaque() || frame.data.empty() || frame.id.size() != 4) return {};
  const uint8_t encoding = static_cast<uint8_t>(frame.data[0]);
  if (encoding > 3) return {};
  const bool described =
      frame.id == "COMM" || frame.id == "USLT" || frame.id == "TXXX";
  if (frame.id[0] != 'T' && !described) return {};
  const size_t skip = frame.id[0] == 'T' ? 1 : 4;  // COMM, USLT: the language
  if (frame.data.size() < skip) return {};
  std::vector<std::string> values =
      DecodeStrings(frame.data.substr(skip), encoding);
  // A text ended by its NUL leaves no value behind it; a description always
  // has its text, if empty.
  const size_t least = described ? 2 : 1;
  if (values.size() > least && values.back().empty()) values.pop_back();
  values.resize(std::max(values.size(), least));
  return values;
}

const Id3v2Frame* FindFrame(const Id3v2Tag& tag, const char* id) {
  for (const Id3v2Frame& frame : tag.frames) {
    if (frame.id == id) return &frame;
  }
  return nullptr;
}
