#include "gui/messages.h"
#include "gui_test_support.h"
#include "res/resource.h"

namespace {

class DndGui : public QuarnelGuiTest {
 protected:
  void Drop(HWND page, const std::vector<std::string>& paths) {
    std::vector<std::wstring> wide;
    for (const std::string& path : paths) wide.push_back(Wide(path));
    DropOnPage(page, wide);
  }
  std::vector<std::string> TimeList() const {
    return ListTexts(SplitItem(IDC_TIME_LIST));
  }
  std::vector<std::string> JoinList() const {
    return ListTexts(JoinItem(IDC_JOIN_LIST));
  }
};

TEST_F(DndGui, FileDroppedOnSplitIsChosenAsTheSource) {
  std::string mpeg2 = CopyFixture("mpeg2_64_id3v1.mp3");
  std::string cbr = CopyFixture("cbr128.mp3");
  std::string vbr = CopyFixture("vbr.mp3");
  struct Row {
    const char* what;
    std::vector<std::string> dropped;
    std::string source;    // afterwards
    std::string bit_rate;  // afterwards
    const char* message;   // the probe's, or null
  };
  const Row kRows[] = {
      {"one file", {mpeg2}, mpeg2, "Bit Rate: 64 kbps", nullptr},
      {"several: the first",
       {cbr, mpeg2, vbr},
       cbr,
       "Bit Rate: 128 kbps",
       nullptr},
      {"a refused file keeps the source",
       {vbr, mpeg2},
       cbr,
       "Bit Rate: 128 kbps",
       kMsgVbr},
      {"a folder keeps the source",
       {work_},
       cbr,
       "Bit Rate: 128 kbps",
       nullptr},
      {"the same file again", {cbr}, cbr, "Bit Rate: 128 kbps", nullptr},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EnterTime("1:00");
    ASSERT_EQ(TimeList(), std::vector<std::string>{"001:00.00"});
    Drop(split_, row.dropped);
    if (row.message) {
      EXPECT_TRUE(MessageShown(row.message, Icon::kWarning, nullptr));
    } else {
      EXPECT_TRUE(NoMessageShown());
    }
    EXPECT_EQ(Text(SplitItem(IDC_SOURCE)), row.source);
    EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), row.bit_rate);
    EXPECT_TRUE(WaitUntil([&] { return TimeList().empty(); }))
        << "the time list is emptied";
  }

  // The dropped source is the one that gets split.
  EnterTime("0:05");
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  ASSERT_TRUE(MessageShown(kMsgSplitCompleted, Icon::kInformation, split_));
  EXPECT_EQ(FilesIn(work_, "cbr128 - *.mp3"),
            (std::vector<std::string>{"cbr128 - 001.mp3", "cbr128 - 002.mp3"}));
}

TEST_F(DndGui, FilesDroppedOnJoinAreAppendedInOrderWithoutFolders) {
  std::string a = CopyFixture("cbr128_id3v1.mp3");
  std::string b = CopyFixture("cbr128.mp3");
  std::string c = CopyFixture("mpeg2_64_id3v1.mp3");
  std::string folder = WorkPath("folder.mp3");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ChooseTab(tabs_, kJoinTab);

  AddJoinFiles(work_, {"cbr128.mp3"});
  ListSelect(JoinItem(IDC_JOIN_LIST), 0);
  Drop(join_, {c, folder, a, c});
  EXPECT_EQ(JoinList(), (std::vector<std::string>{b, c, a, c}));
  EXPECT_EQ(ListSelection(JoinItem(IDC_JOIN_LIST)), 0) << "selection kept";
  Drop(join_, {work_});
  EXPECT_EQ(JoinList(), (std::vector<std::string>{b, c, a, c}))
      << "folder only";
  Drop(join_, {b});
  EXPECT_EQ(JoinList(), (std::vector<std::string>{b, c, a, c, b}));
  EXPECT_TRUE(NoMessageShown());
}

// Drops onto a running page change nothing, while the other, idle page
// still takes them. Each run writes 200 MB of the long stream, so that it
// is still going on when the drop arrives.
TEST_F(DndGui, DropsOnARunningPageAreIgnored) {
  std::string small = CopyFixture("cbr128.mp3");
  std::string joined = WorkPath("joined.mp3");
  std::string source = LinkLongStream();
  ChooseSource(source);
  EnterTime("52:00");
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  ASSERT_TRUE(WaitForBusy(split_));
  Drop(split_, {small});
  // The caption reads Cancel only during a run. Read after the drop, it shows that the run was
  // still going on when the drop came, without which the unchanged fields would prove nothing.
  EXPECT_EQ(Text(SplitItem(IDC_RUN)), kCaptionCancel)
      << "the split ended before the drop: nothing was tested";
  EXPECT_EQ(Text(SplitItem(IDC_SOURCE)), source);
  EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), "Bit Rate: 128 kbps");
  EXPECT_EQ(TimeList(), std::vector<std::string>{"052:00.00"});

  ChooseTab(tabs_, kJoinTab);
  const std::vector<std::string> inputs = {LongStreamPath(), small};
  Drop(join_, inputs);
  // An ASSERT, since the join that follows needs both files in the list to run long enough.
  ASSERT_EQ(JoinList(), inputs) << "the idle Join page takes drops";
  ChooseJoinDestination(joined);
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  ASSERT_TRUE(WaitForBusy(join_));
  Drop(join_, {small});
  EXPECT_EQ(Text(JoinItem(IDC_RUN)), kCaptionCancel)
      << "the join ended before the drop: nothing was tested";
  EXPECT_EQ(JoinList(), inputs);

  // The process is ended before the deletions, because it may still hold the unfinished outputs
  // open, and Windows as a rule does not delete a file that is open elsewhere.
  StopProcess(&app_.info);
  for (const std::string& name : FilesIn(work_, "long - *.mp3"))
    DeleteFileA(WorkPath(name).c_str());
  DeleteFileA(joined.c_str());
  DeleteFileA(source.c_str());
}

}  // namespace
