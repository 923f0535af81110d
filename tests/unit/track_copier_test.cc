#include "split/track_copier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "platform/file.h"
#include "support/bitwise_crc16.h"
#include "support/temp_dir.h"

namespace {

uint16_t Crc(const std::string& bytes) {
  return BitwiseCrc16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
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

// Overlapping ranges (as gapless tracks overlap), allowed in uneven steps
// and in turns, come out whole, each after what its file held, with the CRC
// of that and the range; on threads and on the caller's alike.
TEST(TrackCopierTest, RangesAreAppendedWholeWithTheirCrc) {
  TempDir dir;
  const std::string source_bytes = SourceBytes();
  WriteBytes(dir.File("source"), source_bytes);
  struct Range {
    int64_t from, to;
  };
  const Range ranges[] = {{0, 700000}, {690000, 1500000}, {1500000, 1500001},
                          {1499000, 3 << 20}, {5, 5}};
  for (int workers : {0, 3}) {
    SCOPED_TRACE(workers);
    File source;
    ASSERT_TRUE(source.OpenForRead(dir.File("source")));
    std::vector<std::unique_ptr<File>> outs;
    TrackCopier copier(source, workers);
    std::vector<int> ids;
    const std::string head = "head";
    for (size_t i = 0; i < std::size(ranges); ++i) {
      outs.push_back(std::make_unique<File>());
      ASSERT_TRUE(outs.back()->CreateOrReplace(dir.File("out" + std::to_string(i))));
      ASSERT_TRUE(outs.back()->Write(head.data(), head.size()));
      ids.push_back(copier.Add(outs.back().get(), ranges[i].from, Crc(head)));
    }
    for (int64_t step = 1; step <= 7; ++step) {
      for (size_t i = 0; i < ids.size(); ++i) {
        const Range& r = ranges[i];
        copier.Allow(ids[i], r.from + (r.to - r.from) * step / 8);
      }
    }
    for (size_t i = 0; i < ids.size(); ++i) copier.Close(ids[i], ranges[i].to);
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(i);
      const TrackCopier::Result r = copier.Wait(ids[i]);
      ASSERT_TRUE(r.over);
      EXPECT_EQ(r.copy, File::kCopied);
      ASSERT_TRUE(outs[i]->Close());
      const std::string expected =
          head + source_bytes.substr(ranges[i].from, ranges[i].to - ranges[i].from);
      EXPECT_TRUE(ReadBytes(dir.File("out" + std::to_string(i))) == expected);
      EXPECT_EQ(r.crc, Crc(expected));
    }
    EXPECT_EQ(copier.FirstFailed(), -1);
  }
}

// A copy that fails is told once every copy before it is over, so that the
// first failing track is the one named.
TEST(TrackCopierTest, FailureIsToldAfterTheCopiesBeforeIt) {
  TempDir dir;
  WriteBytes(dir.File("source"), SourceBytes());
  for (int workers : {0, 2}) {
    SCOPED_TRACE(workers);
    File source;
    ASSERT_TRUE(source.OpenForRead(dir.File("source")));
    File good;
    File unwritable;  // open for reading only: every write fails
    ASSERT_TRUE(good.CreateOrReplace(dir.File("good")));
    ASSERT_TRUE(unwritable.OpenForRead(dir.File("source")));
    TrackCopier copier(source, workers);
    const int first = copier.Add(&good, 0, 0);
    const int second = copier.Add(&unwritable, 100, 0);
    copier.Allow(first, 1000);
    copier.Close(second, 5000);
    if (workers > 0) {
      EXPECT_EQ(copier.Wait(second).copy, File::kWriteError);
    }
    EXPECT_EQ(copier.FirstFailed(), -1);
    copier.Close(first, 2000);
    EXPECT_EQ(copier.Wait(first).copy, File::kCopied);
    EXPECT_EQ(copier.Wait(second).copy, File::kWriteError);
    EXPECT_EQ(copier.FirstFailed(), second);
  }
}

#ifdef __linux__
// The workers follow the processors the process may use (taskset), not
// those of the machine: none on one, where the caller's thread copies.
TEST(TrackCopierTest, WorkersFollowTheCpuSet) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  }
  if (cpus.size() < 2) GTEST_SKIP() << "one processor";
  cpu_set_t some;
  CPU_ZERO(&some);
  CPU_SET(cpus[0], &some);
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  EXPECT_EQ(TrackCopier::Workers(), 0);
  CPU_SET(cpus[1], &some);
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  EXPECT_EQ(TrackCopier::Workers(), 2);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

}  // namespace
