#include <algorithm>
#include <cstdint>

#include "gui/messages.h"
#include "gui_test_support.h"
#include "res/resource.h"

namespace {

constexpr size_t kTagSize = 128;
// MPEG 1 Layer III, 128 kbps, 44.1 kHz: 417 bytes a frame.
constexpr char kHeader128[] = "\xFF\xFB\x90\x64";
constexpr int64_t kFrame128 = 417;
constexpr DWORD kLongRunMs = 60000;

// A byte range of a file: [begin, end), end -1 for the file's end.
struct Range {
  std::string path;
  int64_t begin;
  int64_t end;
};

// Reads a sequence of ranges as one stream.
class RangeReader {
 public:
  explicit RangeReader(const std::vector<Range>& ranges) : ranges_(ranges) {}
  ~RangeReader() { CloseFile(); }

  // Up to `size` bytes into `out`; fewer only at the stream's end.
  size_t Read(char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
      if (file_ == INVALID_HANDLE_VALUE && !OpenNext()) break;
      DWORD want = static_cast<DWORD>(
          std::min<int64_t>(static_cast<int64_t>(size - done), left_));
      DWORD got = 0;
      if (want == 0 || !ReadFile(file_, out + done, want, &got, nullptr) ||
          got == 0) {
        CloseFile();
        continue;
      }
      done += got;
      left_ -= got;
    }
    return done;
  }

 private:
  bool OpenNext() {
    if (next_ >= ranges_.size()) return false;
    const Range& range = ranges_[next_++];
    file_ = CreateFileA(range.path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size = {}, at = {};
    GetFileSizeEx(file_, &size);
    at.QuadPart = range.begin;
    SetFilePointerEx(file_, at, nullptr, FILE_BEGIN);
    left_ = (range.end < 0 ? size.QuadPart : range.end) - range.begin;
    return true;
  }
  void CloseFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

  std::vector<Range> ranges_;
  size_t next_ = 0;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  int64_t left_ = 0;
};

// The two sequences of ranges hold the same bytes; block by block, so that
// streams of hundreds of megabytes need no memory of their size.
::testing::AssertionResult SameBytes(const std::vector<Range>& actual,
                                     const std::vector<Range>& expected) {
  RangeReader a(actual), b(expected);
  std::vector<char> block_a(1 << 20), block_b(1 << 20);
  for (int64_t at = 0;; at += static_cast<int64_t>(block_a.size())) {
    size_t got_a = a.Read(block_a.data(), block_a.size());
    size_t got_b = b.Read(block_b.data(), block_b.size());
    if (got_a != got_b ||
        !std::equal(block_a.begin(), block_a.begin() + got_a, block_b.begin()))
      return ::testing::AssertionFailure()
             << "the bytes differ in the megabyte at " << at;
    if (got_a < block_a.size()) return ::testing::AssertionSuccess();
  }
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class RobustGui : public QuarnelGuiTest {
 protected:
  void TearDown() override {
    QuarnelGuiTest::TearDown();
    // The long runs leave hundreds of megabytes behind (and a link).
    for (const std::string& name : FilesIn(work_, "*.mp3"))
      DeleteFileA(WorkPath(name).c_str());
  }
  // The long stream cut into tracks of 52 minutes (about 50 MB each) in the
  // case's folder, ready to start.
  void ListLongSplit() {
    ChooseSource(LinkLongStream());
    EnterTime("52:00");
    ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_SPLIT_EQUAL)));
  }
  // The long stream twice and a small file listed to be joined into
  // `destination`.
  void ListLongJoin(const std::string& small, const std::string& destination) {
    for (const std::string& input :
         {LongStreamPath(), LongStreamPath(), small}) {
      ASSERT_TRUE(UserClick(JoinItem(IDC_ADD_FILES)));
      ASSERT_TRUE(
          AnswerFileDialog(app_.info.dwProcessId, kAddFilesDialogTitle, input));
    }
    ChooseJoinDestination(destination);
  }
  std::vector<Range> LongJoin(const std::string& small) {
    std::string bytes = ReadWholeFile(small);
    return {{LongStreamPath(), 0, -1},
            {LongStreamPath(), 0, -1},
            {small, static_cast<int64_t>(InfoFrameLength(bytes)),
             static_cast<int64_t>(bytes.size() - kTagSize)}};
  }
};

// The join, of 400 MB, starts first; the split, of 200 MB, a moment later.
TEST_F(RobustGui, SplitAndJoinRunAtTheSameTime) {
  std::string small = CopyFixture("cbr128_id3v1.mp3");
  std::string joined = WorkPath("joined.mp3");
  ASSERT_NO_FATAL_FAILURE(ListLongSplit());
  ChooseTab(tabs_, kJoinTab);
  ASSERT_NO_FATAL_FAILURE(ListLongJoin(small, joined));
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  ASSERT_TRUE(WaitForBusy(join_));
  ChooseTab(tabs_, kSplitTab);
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  ASSERT_TRUE(WaitForBusy(split_));
  EXPECT_EQ(Text(JoinItem(IDC_RUN)), kCaptionCancel)
      << "the join ended before the split began: they did not overlap";

  std::vector<std::string> messages;
  for (int i = 0; i < 2; ++i) {
    MessageBoxInfo box;
    ASSERT_TRUE(
        WaitForMessageBox(app_.info.dwProcessId, kMsgCaption, &box, kLongRunMs))
        << "after " << messages.size() << " messages";
    EXPECT_EQ(box.icon, Icon::kInformation) << box.text;
    EXPECT_EQ(box.owner, app_.main) << box.text;
    messages.push_back(box.text);
    ASSERT_TRUE(DismissMessageBox(box));
  }
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages,
            (std::vector<std::string>{kMsgSplitCompleted, kMsgJoinCompleted}));
  EXPECT_TRUE(PageIdle(split_, kSplitIdleCaption));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption));

  // 199 999 872 bytes at 16000 a second: four tracks of 52 minutes and
  // one of the remaining 20 seconds.
  std::vector<std::string> tracks = FilesIn(work_, "long - *.mp3");
  ASSERT_EQ(tracks, (std::vector<std::string>{
                        "long - 001.mp3", "long - 002.mp3", "long - 003.mp3",
                        "long - 004.mp3", "long - 005.mp3"}));
  // Each cut lies at a multiple of 52 minutes or within a frame after it.
  std::vector<Range> parts;
  int64_t cut = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    parts.push_back({WorkPath(tracks[i]), 0, -1});
    cut += FileSize(WorkPath(tracks[i]));
    if (i + 1 < tracks.size()) {
      EXPECT_GE(cut, (i + 1) * 312000 * 160) << tracks[i];
      EXPECT_LT(cut, (i + 1) * 312000 * 160 + kFrame128) << tracks[i];
    }
  }
  EXPECT_TRUE(SameBytes(parts, {{LongStreamPath(), 0, -1}})) << "the tracks";
  EXPECT_TRUE(SameBytes({{joined, 0, -1}}, LongJoin(small)))
      << "the joined file";
}

// Quit and the close box, alternately, during splits and joins: the
// program ends at once with 0 and shows nothing more. Quitting stops the
// run hard: the output being written goes, and only whole tracks, or a
// whole joined file, stay.
TEST_F(RobustGui, QuittingDuringRunsEndsCleanlyEveryTime) {
  std::string small = CopyFixture("cbr128_id3v1.mp3");
  std::string joined = WorkPath("joined.mp3");
  std::string source = LinkLongStream();
  const std::string small_bytes = ReadWholeFile(small);
  const std::vector<Range> whole_join = {
      {LongStreamPath(), 0, -1},
      {small, static_cast<int64_t>(InfoFrameLength(small_bytes)),
       static_cast<int64_t>(small_bytes.size() - kTagSize)}};
  for (int round = 0; round < 20; ++round) {
    bool join = round % 4 >= 2;
    bool close_box = round % 2 == 1;
    SCOPED_TRACE(std::string(join ? "join" : "split") + ", " +
                 (close_box ? "close box" : "Quit") + ", round " +
                 std::to_string(round + 1));
    DeleteFileA(joined.c_str());
    for (const std::string& track : FilesIn(work_, "long - *.mp3"))
      DeleteFileA(WorkPath(track).c_str());
    if (round > 0) {
      ASSERT_NO_FATAL_FAILURE(Restart());
    }
    // The inputs are dropped rather than chosen in the dialogs: twenty
    // rounds of dialogs would cost most of the case's time.
    if (join) {
      ChooseTab(tabs_, kJoinTab);
      ASSERT_NO_FATAL_FAILURE(
          DropOnPage(join_, {Wide(LongStreamPath()), Wide(small)}));
      ASSERT_NO_FATAL_FAILURE(ChooseJoinDestination(joined));
      ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
      ASSERT_TRUE(WaitForBusy(join_));
    } else {
      ASSERT_NO_FATAL_FAILURE(DropOnPage(split_, {Wide(source)}));
      ASSERT_EQ(Text(SplitItem(IDC_SOURCE)), source);
      EnterTime("52:00");
      ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
      ASSERT_TRUE(WaitForBusy(split_));
    }
    // The output being written: its temporary file has bytes.
    const char* in_progress =
        join ? ".joined.mp3.quarnel-*.part" : ".long - 00?.mp3.quarnel-*.part";
    ASSERT_TRUE(WaitUntil([&] {
      std::vector<std::string> parts = FilesIn(work_, in_progress);
      return !parts.empty() && FileSize(WorkPath(parts[0])) > 0;
    })) << "nothing written";

    if (close_box) {
      PostMessageA(app_.main, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      ASSERT_TRUE(UserClick(GetDlgItem(app_.main, IDC_QUIT)));
    }
    bool box_shown = false;
    bool ended = WaitUntil([&] {
      if (FindTopWindow(app_.info.dwProcessId, "#32770", kMsgCaption))
        box_shown = true;
      return WaitForSingleObject(app_.info.hProcess, 0) == WAIT_OBJECT_0;
    });
    ASSERT_TRUE(ended) << "the program still runs";
    EXPECT_FALSE(box_shown) << "a message box showed on the way out";
    EXPECT_EQ(WaitForExit(app_.info, 0), 0u);
    EXPECT_EQ(FilesIn(work_, "*.part"), std::vector<std::string>())
        << "an unfinished output was left";
    if (join) {
      if (FileSize(joined) >= 0) {
        EXPECT_TRUE(SameBytes({{joined, 0, -1}}, whole_join)) << "joined file";
      }
      continue;
    }
    // Each track that stayed ends at its cut: a multiple of 52 minutes,
    // or within a frame after it.
    int64_t cut = 0;
    std::vector<Range> parts;
    const std::vector<std::string> tracks = FilesIn(work_, "long - *.mp3");
    for (size_t i = 0; i < tracks.size(); ++i) {
      parts.push_back({WorkPath(tracks[i]), 0, -1});
      cut += FileSize(WorkPath(tracks[i]));
      EXPECT_GE(cut, (i + 1) * 312000 * 160) << tracks[i] << " is cut short";
      EXPECT_LT(cut, (i + 1) * 312000 * 160 + kFrame128) << tracks[i];
    }
    EXPECT_TRUE(SameBytes(parts, {{LongStreamPath(), 0, cut}})) << "the tracks";
  }
}

// Every case writes into a folder of its own on a 2 MB file system that
// the test run mounts (small_disk.sh); the folder goes with the case, so
// that each case finds the disk empty.
class FullDiskGui : public QuarnelGuiTest {
 protected:
  void SetUp() override {
    std::string disk = WindowsPath(QUARNEL_GUI_FULL_DISK);
    if (!FileExists(disk) || FileExists(disk + "\\not-mounted"))
      GTEST_SKIP() << "no small file system is mounted at " << disk;
    QuarnelGuiTest::SetUp();
    full_ = disk + "\\" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RemoveFolder(full_);
    ASSERT_TRUE(CreateDirectoryA(full_.c_str(), nullptr)) << full_;
    ULARGE_INTEGER total = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA(full_.c_str(), nullptr, &total, nullptr));
    ASSERT_LE(total.QuadPart, 2u << 20)
        << "not the small file system that ctest mounts (small_disk.sh)";
  }
  void TearDown() override {
    QuarnelGuiTest::TearDown();
    if (!full_.empty()) RemoveFolder(full_);
  }
  // A 128 kbps stream of `bytes` or a little less, with an ID3v1 tag.
  static std::string TaggedStream(size_t bytes) {
    std::string tag = "TAG" + std::string(kTagSize - 3, 'q');
    return RepeatedFrames(kHeader128, kFrame128,
                          static_cast<int>((bytes - kTagSize) / kFrame128)) +
           tag;
  }
  std::string full_;
};

TEST_F(FullDiskGui, SplitKeepsTheWholeTracksAndDropsTheOneThatFailed) {
  // Tracks of 50 s, 800 kB each: the third does not fit.
  std::string bytes = TaggedStream(3000000);
  std::string source = WorkPath("source.mp3");
  ASSERT_TRUE(WriteWholeFile(source, bytes));
  ChooseSource(source);
  ChooseOutputFolder(full_);
  EnterTime("0:50");
  ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_SPLIT_EQUAL)));
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));

  MessageBoxInfo box;
  ASSERT_TRUE(
      WaitForMessageBox(app_.info.dwProcessId, kMsgCaption, &box, kLongRunMs));
  EXPECT_TRUE(PageIdle(split_, kSplitIdleCaption)) << "while the message is up";
  EXPECT_EQ(box.text, kMsgSplitFileError);
  EXPECT_EQ(box.icon, Icon::kWarning);
  EXPECT_EQ(box.owner, app_.main);
  ASSERT_TRUE(DismissMessageBox(box));

  ASSERT_EQ(FilesIn(full_),
            (std::vector<std::string>{"source - 001.mp3", "source - 002.mp3"}));
  std::string tag = bytes.substr(bytes.size() - kTagSize);
  // Each cut lies at a multiple of 50 s or within a frame after it.
  size_t at = 0;
  size_t cut_at = 0;
  for (const std::string& name : FilesIn(full_)) {
    std::string track = ReadWholeFile(full_ + "\\" + name);
    ASSERT_GT(track.size(), kTagSize) << name;
    size_t audio = track.size() - kTagSize;
    EXPECT_TRUE(track.compare(0, audio, bytes, at, audio) == 0) << name;
    EXPECT_TRUE(track.compare(audio, kTagSize, tag) == 0) << name << ": tag";
    at += audio;
    cut_at += 5000 * 160;
    EXPECT_GE(at, cut_at) << name;
    EXPECT_LT(at, cut_at + kFrame128) << name;
  }
  EXPECT_TRUE(ReadWholeFile(source) == bytes) << "the source was changed";
}

TEST_F(FullDiskGui, JoinReportsTheWriteErrorAndKeepsTheInputs) {
  std::string a = WorkPath("a.mp3"), b = WorkPath("b.mp3");
  std::string a_bytes = TaggedStream(1500000), b_bytes = TaggedStream(1200000);
  ASSERT_TRUE(WriteWholeFile(a, a_bytes));
  ASSERT_TRUE(WriteWholeFile(b, b_bytes));
  std::string destination = full_ + "\\joined.mp3";
  ChooseTab(tabs_, kJoinTab);
  AddJoinFiles(work_, {"a.mp3", "b.mp3"});
  ChooseJoinDestination(destination);
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));

  MessageBoxInfo box;
  ASSERT_TRUE(
      WaitForMessageBox(app_.info.dwProcessId, kMsgCaption, &box, kLongRunMs));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption)) << "while the message is up";
  EXPECT_EQ(box.text, WithPathAndReason(kMsgJoinWriteError, destination,
                                        ERROR_DISK_FULL));
  EXPECT_EQ(box.icon, Icon::kWarning);
  EXPECT_EQ(box.owner, app_.main);
  ASSERT_TRUE(DismissMessageBox(box));

  EXPECT_TRUE(ReadWholeFile(a) == a_bytes) << "an input was changed";
  EXPECT_TRUE(ReadWholeFile(b) == b_bytes) << "an input was changed";
  // A destination that was never finished is not made at all.
  EXPECT_EQ(FileSize(destination), -1);
  EXPECT_EQ(FilesIn(full_, "*.part"), std::vector<std::string>());
}

}  // namespace
