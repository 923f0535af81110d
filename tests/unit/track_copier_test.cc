#include "split/track_copier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/bitwise_crc16.h"
#include "support/temp_dir.h"

namespace {

uint16_t Crc(const std::string& bytes) {
  return BitwiseCrc16(reinterpret_cast<const uint8_t*>(bytes.data()),
                      bytes.size());
}

// Bytes that tell every offset apart, over several copy blocks.
std::string SourceBytes() {
  std::string s(3 << 20, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// A block of the walk: the source's bytes [base, base + size) in memory.
HeldBytes Block(const std::string& bytes, int64_t base, int64_t size) {
  return HeldBytes{reinterpret_cast<const uint8_t*>(bytes.data()) + base, base,
                   size};
}

// Overlapping ranges (as gapless tracks overlap), allowed block by block
// as a walk goes, come out whole, each after what its file held, with the
// CRC of that and the range: bytes of a range that start before the block
// (a track that opens with frames of the block before) come from the
// source. A copy that takes no CRC keeps its seed.
TEST(TrackCopierTest, RangesAreAppendedWholeWithTheirCrc) {
  TempDir dir;
  const std::string source_bytes = SourceBytes();
  WriteBytes(dir.File("source"), source_bytes);
  struct Range {
    int64_t from, to;
    bool crc;
    bool late;  // added in the block after the one it starts in
  };
  const int64_t kBlock = 1 << 20;
  const Range ranges[] = {{0, 700000, true, false},
                          {690000, 1500000, true, false},
                          {1500000, 1500001, true, false},
                          {1499000, 3 << 20, true, false},
                          {5, 5, true, false},
                          {100, 2500000, false, false},
                          {kBlock - 3000, kBlock + 10, true, true}};
  File source;
  ASSERT_TRUE(source.OpenForRead(dir.File("source")));
  std::vector<std::unique_ptr<File>> outs;
  TrackCopier copier(source);
  std::vector<int> ids(std::size(ranges), -1);
  const std::string head = "head";
  for (size_t i = 0; i < std::size(ranges); ++i) {
    outs.push_back(std::make_unique<File>());
    ASSERT_TRUE(
        outs.back()->CreateOrReplace(dir.File("out" + std::to_string(i))));
    ASSERT_TRUE(outs.back()->Write(head.data(), head.size()));
  }
  // Each copy is added in its block and allowed to the end of every block
  // the walk passes after that.
  for (int64_t base = 0; base < static_cast<int64_t>(source_bytes.size());
       base += kBlock) {
    const HeldBytes block = Block(source_bytes, base, kBlock);
    for (size_t i = 0; i < std::size(ranges); ++i) {
      const Range& r = ranges[i];
      if (r.from / kBlock + (r.late ? 1 : 0) == base / kBlock) {
        ids[i] = copier.Add(outs[i].get(), r.from, Crc(head), r.crc);
      }
      if (ids[i] >= 0 && r.to > base)
        copier.Allow(ids[i], std::min(r.to, base + kBlock), block);
    }
  }
  for (size_t i = 0; i < std::size(ranges); ++i) {
    SCOPED_TRACE(i);
    copier.Close(ids[i], ranges[i].to);
    const TrackCopier::Result r = copier.Peek(ids[i]);
    ASSERT_TRUE(r.over);
    EXPECT_EQ(r.copy, File::kCopied);
    ASSERT_TRUE(outs[i]->Close());
    const std::string expected =
        head +
        source_bytes.substr(ranges[i].from, ranges[i].to - ranges[i].from);
    EXPECT_TRUE(ReadBytes(dir.File("out" + std::to_string(i))) == expected);
    EXPECT_EQ(r.crc, ranges[i].crc ? Crc(expected) : Crc(head));
  }
  EXPECT_EQ(copier.FirstFailed(), -1);
}

// The bytes a block holds are written from it: the source is not read
// again for them (here it holds other bytes by then).
TEST(TrackCopierTest, BytesTheBlockHoldsAreNotReadAgain) {
  TempDir dir;
  WriteBytes(dir.File("source"), std::string(1000, 'a'));
  File source;
  ASSERT_TRUE(source.OpenForRead(dir.File("source")));
  File out;
  ASSERT_TRUE(out.CreateOrReplace(dir.File("out")));
  TrackCopier copier(source);
  const int id = copier.Add(&out, 0, 0);
  copier.Allow(id, 600, Block(std::string(1000, 'b'), 500, 500));
  copier.Close(id, 600);
  ASSERT_EQ(copier.Peek(id).copy, File::kCopied);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadBytes(dir.File("out")),
            std::string(500, 'a') + std::string(100, 'b'));
}

// A copy that fails appends nothing more and is the first failed one; the
// others go on.
TEST(TrackCopierTest, FailureEndsTheCopyThatFailed) {
  TempDir dir;
  const std::string bytes = SourceBytes();
  WriteBytes(dir.File("source"), bytes);
  File source;
  ASSERT_TRUE(source.OpenForRead(dir.File("source")));
  File good;
  File unwritable;  // open for reading only: every write fails
  ASSERT_TRUE(good.CreateOrReplace(dir.File("good")));
  ASSERT_TRUE(unwritable.OpenForRead(dir.File("source")));
  TrackCopier copier(source);
  const int first = copier.Add(&good, 0, 0);
  const int second = copier.Add(&unwritable, 100, 0);
  const HeldBytes block = Block(bytes, 0, 1 << 20);
  copier.Allow(second, 5000, block);
  EXPECT_EQ(copier.Peek(second).copy, File::kWriteError);
  EXPECT_TRUE(copier.Peek(second).over);
  EXPECT_EQ(copier.FirstFailed(), second);
  copier.Allow(first, 2000, block);
  copier.Close(first, 2000);
  EXPECT_EQ(copier.Peek(first).copy, File::kCopied);
  EXPECT_EQ(copier.Peek(second).copied_to, 100);
}

}  // namespace
