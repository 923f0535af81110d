/*
 * Drives the Join page of the running program through its own controls and checks the list, the
 * message boxes and the bytes of the file written. The fixture opens the page and copies three
 * inputs; a case that runs a join lists files, chooses a destination and presses IDC_RUN. Joined
 * gives what one input contributes, so the expected file is its results strung together in list
 * order. IDC_RUN both starts and cancels a run, so the page's state matters before it is pressed
 * again.
 */
#include "gui/messages.h"
#include "gui_test_support.h"
#include "res/resource.h"

namespace {

constexpr size_t kTagSize = 128;

// What a join copies of an input: all but its ID3v1 tag and lame's
// leading "Info" frame.
std::string Joined(const std::string& bytes) {
  size_t end = bytes.size();
  // The size is tested first because end - kTagSize is unsigned and would wrap for a shorter file.
  // In a file of 1000 bytes the tag is looked for at 872, and the audio then ends there.
  if (end > kTagSize && bytes.compare(end - kTagSize, 3, "TAG") == 0)
    end -= kTagSize;
  size_t start = InfoFrameLength(bytes);
  return bytes.substr(start, end - start);
}

class JoinGui : public QuarnelGuiTest {
 protected:
  void SetUp() override {
    QuarnelGuiTest::SetUp();
    ChooseTab(tabs_, kJoinTab);
    a_ = CopyFixture("cbr128_id3v1.mp3");
    b_ = CopyFixture("cbr128.mp3");
    c_ = CopyFixture("cbr192_id3v1.mp3");
  }
  HWND List() const { return JoinItem(IDC_JOIN_LIST); }
  // Polls until the list has the expected order, so it cannot show that a click did nothing. For
  // that the cases click without waiting and let the order expected by the next Arrow call expose
  // a stray move.
  void Arrow(bool upper, const std::vector<std::string>& expected) {
    ClickUpDownArrow(JoinItem(IDC_MOVE_SPIN), upper);
    EXPECT_TRUE(WaitUntil([&] { return ListTexts(List()) == expected; }))
        << (upper ? "upper" : "lower") << " arrow";
  }
  std::string a_, b_, c_;
};

TEST_F(JoinGui, FilesJoinedInTheOrderTheArrowsGive) {
  AddJoinFiles(work_, {"cbr128_id3v1.mp3", "cbr128.mp3"});
  AddJoinFiles(work_, {"cbr192_id3v1.mp3"});
  ASSERT_EQ(ListTexts(List()), (std::vector<std::string>{a_, b_, c_}));

  // Index 2 is c_. Two upward moves take it to 1 and then 0, and the selection has to travel with
  // it for the second click to move the same item.
  ListSelect(List(), 2);
  Arrow(true, {a_, c_, b_});
  EXPECT_EQ(ListSelection(List()), 1);
  Arrow(true, {c_, a_, b_});
  // The upper arrow on the first item does nothing: the lower one that
  // follows moves it by exactly one place.
  ClickUpDownArrow(JoinItem(IDC_MOVE_SPIN), true);
  Arrow(false, {a_, c_, b_});
  EXPECT_EQ(ListSelection(List()), 1);
  // The same at the other end: b_ is last, so the lower arrow leaves it there, and the upper one
  // then gives a_, b_, c_.
  ListSelect(List(), 2);
  ClickUpDownArrow(JoinItem(IDC_MOVE_SPIN), false);
  Arrow(true, {a_, b_, c_});
  Arrow(false, {a_, c_, b_});
  // With nothing selected the arrows move nothing.
  ListSelect(List(), -1);
  ClickUpDownArrow(JoinItem(IDC_MOVE_SPIN), true);
  ListSelect(List(), 1);
  Arrow(true, {c_, a_, b_});

  ChooseJoinDestination(WorkPath("joined"));
  EXPECT_EQ(Text(JoinItem(IDC_DESTINATION)), WorkPath("joined.mp3"));
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  MessageBoxInfo box;
  ASSERT_TRUE(
      WaitForMessageBox(app_.info.dwProcessId, kMsgCaption, &box, 20000));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption)) << "while the message is up";
  EXPECT_EQ(box.text, kMsgJoinCompleted);
  EXPECT_EQ(box.icon, Icon::kInformation);
  EXPECT_EQ(box.owner, app_.main);  // the page's top-level window
  ASSERT_TRUE(DismissMessageBox(box));
  // The joined file's own header frame is set aside, since Joined leaves out those of the inputs.
  // EXPECT_TRUE on == keeps a mismatch from printing whole MP3 files, as EXPECT_EQ would.
  EXPECT_TRUE(WithoutXingFrame(ReadWholeFile(WorkPath("joined.mp3"))) ==
              Joined(ReadWholeFile(c_)) + Joined(ReadWholeFile(a_)) +
                  Joined(ReadWholeFile(b_)));
}

// The Join page and quarnel write the same file, byte for byte: the first
// input's ID3v2 block and every input's audio frames.
TEST_F(JoinGui, PageWritesTheFileTheCommandLineWrites) {
  std::string tagged = CopyFixture("cbr128_ape_lyrics3_id3v1.mp3");
  AddJoinFiles(work_, {"cbr128_ape_lyrics3_id3v1.mp3", "cbr128_id3v1.mp3",
                       "cbr192_id3v1.mp3"});
  ChooseJoinDestination(WorkPath("page.mp3"));
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  ASSERT_TRUE(MessageShown(kMsgJoinCompleted, Icon::kInformation, join_));
  ASSERT_EQ(
      RunQuarnelCli({"join", "--out", WorkPath("cli.mp3"), tagged, a_, c_}), 0);
  std::string page = ReadWholeFile(WorkPath("page.mp3"));
  EXPECT_FALSE(page.empty());
  EXPECT_TRUE(page == ReadWholeFile(WorkPath("cli.mp3")));
  // The first term is a_, not the tagged input: of the tags Joined takes off only ID3v1, and the
  // others in that file must not reach the output.
  EXPECT_TRUE(WithoutXingFrame(page) == Joined(ReadWholeFile(a_)) +
                                            Joined(ReadWholeFile(a_)) +
                                            Joined(ReadWholeFile(c_)))
      << "trailing tags or header frames in the joined file";
}

TEST_F(JoinGui, RemoveSelectsTheSuccessorAndClearEmpties) {
  AddJoinFiles(work_, {"cbr128_id3v1.mp3", "cbr128.mp3", "cbr192_id3v1.mp3"});
  // b_ is listed twice: duplicates stay separate items, and removing one has to leave the other.
  AddJoinFiles(work_, {"cbr128.mp3"});
  ASSERT_EQ(ListTexts(List()), (std::vector<std::string>{a_, b_, c_, b_}));
  struct Step {
    int select;
    std::vector<std::string> left;
    int selected_after;
  };
  // Each step starts from the list the one before it left, so their order matters. Removing index
  // 1 takes the first b_, and c_ moves up to 1 and is selected. Removing the last item, 2, leaves
  // no successor and so no selection.
  const Step kSteps[] = {
      {-1, {a_, b_, c_, b_}, -1},
      {1, {a_, c_, b_}, 1},
      {2, {a_, c_}, -1},
      {0, {c_}, 0},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.select);
    ListSelect(List(), step.select);
    ASSERT_TRUE(UserClickAndWait(JoinItem(IDC_REMOVE)));
    EXPECT_EQ(ListTexts(List()), step.left);
    EXPECT_EQ(ListSelection(List()), step.selected_after);
  }
  ASSERT_TRUE(UserClickAndWait(JoinItem(IDC_CLEAR_LIST)));
  EXPECT_TRUE(ListTexts(List()).empty());
}

TEST_F(JoinGui, TooFewInputsOrNoDestinationRefused) {
  AddJoinFiles(work_, {"cbr128.mp3"});
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(kMsgJoinMissingInput, Icon::kWarning, join_))
      << "one item, no destination";
  ChooseJoinDestination(WorkPath("joined.mp3"));
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(kMsgJoinMissingInput, Icon::kWarning, join_))
      << "one item";
  // Both controls are emptied directly, so that with the two files added next the missing
  // destination is the one reason left for a refusal.
  SendMessageA(List(), LB_RESETCONTENT, 0, 0);
  SetText(JoinItem(IDC_DESTINATION), "");
  AddJoinFiles(work_, {"cbr128.mp3", "cbr192_id3v1.mp3"});
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(kMsgJoinMissingInput, Icon::kWarning, join_))
      << "no destination";
  EXPECT_FALSE(FileExists(WorkPath("joined.mp3")));
}

TEST_F(JoinGui, DestinationThatIsAnInputIsRefusedAndKept) {
  std::string before = ReadWholeFile(b_);
  AddJoinFiles(work_, {"cbr128_id3v1.mp3", "cbr128.mp3"});
  ChooseJoinDestination(b_);
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(Formatted(kMsgJoinDestinationIsInput, b_),
                           Icon::kWarning, join_));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption));
  EXPECT_TRUE(ReadWholeFile(b_) == before) << "the input was changed";
}

TEST_F(JoinGui, DestinationThatCannotBeCreatedIsReported) {
  std::string folder = WorkPath("gone");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  std::string destination = folder + "\\joined.mp3";
  AddJoinFiles(work_, {"cbr128_id3v1.mp3", "cbr128.mp3"});
  ChooseJoinDestination(destination);
  // The folder had to exist while the destination was chosen; it goes only now, so that creating
  // the file is what fails. RemoveDirectoryA works on an empty folder only, so its success also
  // shows that choosing made no file there.
  ASSERT_TRUE(RemoveDirectoryA(folder.c_str()));
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(
      WithPathAndReason(kMsgJoinCreateError, destination, ERROR_PATH_NOT_FOUND),
      Icon::kWarning, join_));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption));
  EXPECT_FALSE(FileExists(destination));
}

// Every input is looked at before the destination is made.
TEST_F(JoinGui, InputDeletedAfterListingRefusesTheJoinWithAMessage) {
  AddJoinFiles(work_, {"cbr128_id3v1.mp3", "cbr128.mp3", "cbr192_id3v1.mp3"});
  ChooseJoinDestination(WorkPath("joined.mp3"));
  // The file goes after it was listed, so the page still holds its path. As the middle item it is
  // missed by a check of the first input alone.
  ASSERT_TRUE(DeleteFileA(b_.c_str()));
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(
      WithPathAndReason(kMsgJoinInputError, b_, ERROR_FILE_NOT_FOUND),
      Icon::kWarning, join_));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption));
  EXPECT_FALSE(FileExists(WorkPath("joined.mp3")));
}

// An input of another stream is named, and an existing destination is kept.
TEST_F(JoinGui, InputOfAnotherStreamRefusesTheJoinAndKeepsTheDestination) {
  std::string other = CopyFixture("mpeg2_64_id3v1.mp3");
  ASSERT_TRUE(WriteWholeFile(WorkPath("joined.mp3"), "old"));
  AddJoinFiles(work_, {"cbr128_id3v1.mp3", "mpeg2_64_id3v1.mp3"});
  ChooseJoinDestination(WorkPath("joined.mp3"));
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(Formatted(kMsgJoinFormatDiffers, other),
                           Icon::kWarning, join_));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption));
  EXPECT_EQ(ReadWholeFile(WorkPath("joined.mp3")), "old");
}

// A free-format input, which the Split page refuses, is refused here too.
TEST_F(JoinGui, FreeFormatInputRefusesTheJoin) {
  std::string free = CopyFixture("free_format.mp3");
  AddJoinFiles(work_, {"cbr128_id3v1.mp3", "free_format.mp3"});
  ChooseJoinDestination(WorkPath("joined.mp3"));
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  EXPECT_TRUE(
      MessageShown(Formatted(kMsgJoinFreeFormat, free), Icon::kWarning, join_));
  EXPECT_TRUE(PageIdle(join_, kJoinIdleCaption));
  EXPECT_FALSE(FileExists(WorkPath("joined.mp3")));
}

// A new destination keeps the inputs joined before the cancel; an
// existing one stays as it was.
TEST_F(JoinGui, CancelStopsBeforeTheNextInputWithoutAMessage) {
  // The long stream comes first so that the run is still busy with it when the cancel arrives. The
  // short file after it is the one that must not be joined.
  ASSERT_TRUE(UserClick(JoinItem(IDC_ADD_FILES)));
  ASSERT_TRUE(AnswerFileDialog(app_.info.dwProcessId, kAddFilesDialogTitle,
                               LongStreamPath()));
  AddJoinFiles(work_, {"cbr128.mp3"});
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing destination" : "new destination");
    const std::string dest = WorkPath(existing ? "old.mp3" : "joined.mp3");
    if (existing) ASSERT_TRUE(WriteWholeFile(dest, "old"));
    ChooseJoinDestination(dest);
    ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
    // Without this wait the second click could come before the run has begun, and would then not
    // be a cancel.
    ASSERT_TRUE(WaitForBusy(join_));
    EXPECT_EQ(Text(JoinItem(IDC_STATUS)), "Status: Joining... [001]");
    ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
    // The cancel takes effect only after the current input, so the wait has to cover copying the
    // rest of the long stream.
    EXPECT_TRUE(
        WaitUntil([&] { return PageIdle(join_, kJoinIdleCaption); }, 30000));
    EXPECT_TRUE(NoMessageShown());
    if (existing) {
      EXPECT_EQ(ReadWholeFile(dest), "old");
      continue;
    }
    // A size equal to the long stream's shows that it was copied to its end and that nothing
    // followed. Windows gives the 64-bit size in two halves, so both are compared.
    WIN32_FILE_ATTRIBUTE_DATA joined, source;
    ASSERT_TRUE(
        GetFileAttributesExA(dest.c_str(), GetFileExInfoStandard, &joined));
    ASSERT_TRUE(GetFileAttributesExA(LongStreamPath().c_str(),
                                     GetFileExInfoStandard, &source));
    EXPECT_EQ(joined.nFileSizeLow, source.nFileSizeLow);
    EXPECT_EQ(joined.nFileSizeHigh, source.nFileSizeHigh);
  }
}

}  // namespace
