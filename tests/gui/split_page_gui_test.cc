#include "gui/messages.h"
#include "gui_test_support.h"
#include "res/resource.h"

namespace {

using SplitPageGui = QuarnelGuiTest;

// Layer II, free format and VBR are refused by what the probe finds; the
// first two are built here since no encoder at hand writes them.
const char kLayer2Header[] = "\xFF\xFD\x90\x00";  // 160 kbps: 522-byte frames
// The upper four bits of the third byte are the bit-rate index, and 0 there means free format;
// kLayer2Header has 9 in that place. The header contains zero bytes, so its length can't be found
// with strlen, which would stop after two.
const char kFreeFormatHeader[] = "\xFF\xFB\x00\x00";

TEST_F(SplitPageGui, TypedTimesAddedOrRefused) {
  struct Row {
    const char* typed;
    const char* item;  // null: refused
    LRESULT data;
  };
  const Row kRows[] = {
      {"4:00", "004:00.00", 24000},
      {"4:5", "004:05.00", 24500},
      {"1:02.5", "001:02.05", 6205},
      {"4:00.", "004:00.00", 24000},
      {"0:01", "000:01.00", 100},
      {"999:59.99", "999:59.99", 5999999},
      {"1:234", "001:23.00", 8300},
      {" 2: 3", "002:03.00", 12300},
      {"0:00", nullptr, 0},
      {"0:00.50", nullptr, 0},
      {"12:60", nullptr, 0},
      {"1000:00", nullptr, 0},
      {"4.00", nullptr, 0},
      {"4:", nullptr, 0},
      {"", nullptr, 0},
      // Only the first nine characters count.
      {"1:00.00junk", "001:00.00", 6000},
  };
  HWND list = SplitItem(IDC_TIME_LIST);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.typed);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    std::string left = EnterTime(row.typed);
    if (row.item) {
      EXPECT_EQ(left, "");
      ASSERT_EQ(ListTexts(list).size(), 1u);
      EXPECT_EQ(ListTexts(list)[0], row.item);
      EXPECT_EQ(ListData(list)[0], row.data);
    } else {
      EXPECT_EQ(left, row.typed) << "a refused text stays in the entry";
      EXPECT_TRUE(ListTexts(list).empty());
    }
  }
}

TEST_F(SplitPageGui, AddTimeButtonAddsLikeEnter) {
  SetText(SplitItem(IDC_TIME_ENTRY), "12:59.99");
  ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_ADD_TIME)));
  // 12 minutes 59 seconds are 779 s, and 77900 + 99 gives 77999.
  EXPECT_EQ(ListData(SplitItem(IDC_TIME_LIST)), std::vector<LRESULT>{77999});
  EXPECT_EQ(Text(SplitItem(IDC_TIME_ENTRY)), "");
}

TEST_F(SplitPageGui, TimesListedInTimeOrderAndRemoved) {
  HWND list = SplitItem(IDC_TIME_LIST);
  for (const char* typed : {"10:00", "4:00", "0:30", "4:00", "100:00"})
    EnterTime(typed);
  EXPECT_EQ(ListTexts(list),
            (std::vector<std::string>{"000:30.00", "004:00.00", "004:00.00",
                                      "010:00.00", "100:00.00"}));
  EXPECT_EQ(ListData(list),
            (std::vector<LRESULT>{3000, 24000, 24000, 60000, 600000}));

  struct Step {
    int select;  // -1: nothing selected
    std::vector<std::string> left;
    int selected_after;
  };
  const Step kSteps[] = {
      {-1,
       {"000:30.00", "004:00.00", "004:00.00", "010:00.00", "100:00.00"},
       -1},
      {1, {"000:30.00", "004:00.00", "010:00.00", "100:00.00"}, 1},
      {3, {"000:30.00", "004:00.00", "010:00.00"}, -1},
      {0, {"004:00.00", "010:00.00"}, 0},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.select);
    ListSelect(list, step.select);
    ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_REMOVE)));
    EXPECT_EQ(ListTexts(list), step.left);
    EXPECT_EQ(ListSelection(list), step.selected_after);
  }
  ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_CLEAR_LIST)));
  EXPECT_TRUE(ListTexts(list).empty());
}

TEST_F(SplitPageGui, SourceChosenThroughTheOpenDialog) {
  std::string tagged = CopyFixture("cbr128_id3v1.mp3");
  std::string other = CopyFixture("mpeg2_64_id3v1.mp3");
  HWND list = SplitItem(IDC_TIME_LIST);
  // Entered before the source is chosen, so that the emptying of the list can be seen.
  EnterTime("1:00");
  ChooseSource(tagged);
  EXPECT_TRUE(WaitForText(SplitItem(IDC_SOURCE), tagged));
  EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), "Bit Rate: 128 kbps");
  EXPECT_TRUE(ListTexts(list).empty()) << "choosing a source empties the list";

  EnterTime("1:00");
  // The list needs an item before the cancel, or the check that it was kept would prove nothing.
  ASSERT_EQ(ListTexts(list).size(), 1u);
  ASSERT_TRUE(UserClick(SplitItem(IDC_BROWSE_SOURCE)));
  ASSERT_TRUE(CancelFileDialog(app_.info.dwProcessId, kSourceDialogTitle));
  EXPECT_EQ(Text(SplitItem(IDC_SOURCE)), tagged);
  EXPECT_EQ(ListTexts(list).size(), 1u) << "a cancelled choice keeps the list";

  ChooseSource(other);
  EXPECT_TRUE(WaitForText(SplitItem(IDC_SOURCE), other));
  EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), "Bit Rate: 64 kbps");
}

TEST_F(SplitPageGui, RefusedSourcesAndTheirMessages) {
  struct Row {
    const char* name;
    std::string bytes;  // empty: the fixture of that name
    const char* message;
    Icon icon;
  };
  const Row kRows[] = {
      {"vbr.mp3", "", kMsgVbr, Icon::kWarning},
      {"layer2.mp3", RepeatedFrames(kLayer2Header, 522, 40), kMsgNotLayer3,
       Icon::kWarning},
      {"free.mp3", RepeatedFrames(kFreeFormatHeader, 417, 40), kMsgFreeFormat,
       Icon::kWarning},
      {"notes.mp3", std::string(3000, 'x') + "\r\nnot audio\r\n",
       kMsgInvalidFile, Icon::kInformation},
  };
  std::string accepted = CopyFixture("cbr128_id3v1.mp3");
  ChooseSource(accepted);
  ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), accepted));
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::string path;
    if (row.bytes.empty()) {
      path = CopyFixture(row.name);
    } else {
      path = WorkPath(row.name);
      ASSERT_TRUE(WriteWholeFile(path, row.bytes));
    }
    EnterTime("0:10");
    ChooseSource(path);
    // The probe's messages belong to no window.
    EXPECT_TRUE(MessageShown(row.message, row.icon, nullptr));
    EXPECT_TRUE(
        WaitUntil([&] { return ListTexts(SplitItem(IDC_TIME_LIST)).empty(); }));
    EXPECT_EQ(Text(SplitItem(IDC_SOURCE)), accepted);
    EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), "Bit Rate: 128 kbps");
  }
}

// 48 kHz 192 kbps with a CRC, 576-byte frames, each holding 192 bytes in a
// header-like pattern at 128 kbps whose 384 bytes end where the next frame
// begins: a constant bit rate, not a variable one.
TEST_F(SplitPageGui, CbrWhoseFramesHoldHeaderLikeBytesIsAccepted) {
  std::string frame = RepeatedFrames("\xFF\xFA\xB4\x00", 576, 1);
  frame.replace(192, 4, "\xFF\xFA\x94\x00", 4);
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += frame;
  const std::string path = WorkPath("inside.mp3");
  ASSERT_TRUE(WriteWholeFile(path, bytes));
  ChooseSource(path);
  EXPECT_TRUE(WaitForText(SplitItem(IDC_SOURCE), path));
  EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), "Bit Rate: 192 kbps");
}

TEST_F(SplitPageGui, RefusedFirstSourceLeavesNoSource) {
  std::string path = CopyFixture("vbr.mp3");
  ChooseSource(path);
  EXPECT_TRUE(MessageShown(kMsgVbr, Icon::kWarning, nullptr));
  EXPECT_EQ(Text(SplitItem(IDC_SOURCE)), "");
  EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), kBitRateNone);
  // Running shows that the page holds no source, beyond the empty field. This message belongs to
  // the page, whereas the probe's message above has no owner.
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(kMsgSplitMissingInput, Icon::kWarning, split_));
}

TEST_F(SplitPageGui, RunRefusalsLeaveThePageIdleAndWriteNothing) {
  std::string source = CopyFixture("cbr128.mp3");
  struct Row {
    const char* template_text;
    const char* message;
  };
  const std::string kLong(256, 'n');
  const Row kRows[] = {
      {"", kMsgSplitMissingInput},     {"a/b %track%", kMsgInvalidName},
      {"a\\b", kMsgInvalidName},       {"disc: %track%", kMsgInvalidName},
      {"what?", kMsgInvalidName},      {"a|b", kMsgInvalidName},
      {"\"quoted\"", kMsgInvalidName}, {kLong.c_str(), kMsgNameTooLong},
  };
  ChooseSource(source);
  ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), source));
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.template_text);
    SetText(SplitItem(IDC_DESTINATION), row.template_text);
    ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
    EXPECT_TRUE(MessageShown(row.message, Icon::kWarning, split_));
    EXPECT_TRUE(PageIdle(split_, kSplitIdleCaption));
  }
  EXPECT_EQ(FilesIn(work_), std::vector<std::string>{"cbr128.mp3"});
}

TEST_F(SplitPageGui, NoSourceIsRefusedAtTheClick) {
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(kMsgSplitMissingInput, Icon::kWarning, split_));
  EXPECT_TRUE(PageIdle(split_, kSplitIdleCaption));
}

TEST_F(SplitPageGui, TokenButtonsInsertAtTheCaret) {
  HWND name = SplitItem(IDC_DESTINATION);
  struct Row {
    const char* before;
    int selection_start, selection_end;
    int button;
    std::string after;
  };
  const std::string k249(249, 'a'), k250(250, 'a');
  // A token goes in at the start of the selection and replaces nothing: with 1 to 3 selected in "A
  // B", the " B" stays behind it. The template holds 256 characters, and a token that doesn't fit
  // is left out whole: 249 + 7 for %track% just fits, 250 + 7 does not, and 250 + 6 for %file%
  // fits again.
  const Row kRows[] = {
      {"Mix", 0, 0, IDC_TRACK_TOKEN, "%track%Mix"},
      {"Mix", 3, 3, IDC_FILE_TOKEN, "Mix%file%"},
      {"A B", 1, 3, IDC_TRACK_TOKEN, "A%track% B"},
      {k249.c_str(), 249, 249, IDC_TRACK_TOKEN, k249 + "%track%"},
      {k250.c_str(), 250, 250, IDC_TRACK_TOKEN, k250},
      {k250.c_str(), 250, 250, IDC_FILE_TOKEN, k250 + "%file%"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.after.substr(0, 20));
    SetText(name, row.before);
    // Comes after SetText, since setting the text of an edit control resets its selection. Equal
    // start and end mean a plain caret.
    SendMessageA(name, EM_SETSEL, row.selection_start, row.selection_end);
    ASSERT_TRUE(UserClickAndWait(SplitItem(row.button)));
    EXPECT_EQ(Text(name), row.after);
  }
}

TEST_F(SplitPageGui, TypedTemplateStopsAt256Characters) {
  HWND name = SplitItem(IDC_DESTINATION);
  // Removes the default template, so that the typed characters are counted from zero.
  SetText(name, "");
  TypeChars(name, std::string(300, 'k'));
  EXPECT_EQ(Text(name), std::string(256, 'k'));
}

TEST_F(SplitPageGui, CheckBoxTogglesAndNothingElse) {
  HWND box = SplitItem(IDC_SPLIT_EQUAL);
  ASSERT_TRUE(UserClickAndWait(box));
  EXPECT_TRUE(IsChecked(box));
  // Ticking the box only sets an option: it must not start a run or bring up a message.
  EXPECT_TRUE(PageIdle(split_, kSplitIdleCaption));
  EXPECT_TRUE(NoMessageShown());
  ASSERT_TRUE(UserClickAndWait(box));
  EXPECT_FALSE(IsChecked(box));
}

}  // namespace
