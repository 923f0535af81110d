#include "gui/messages.h"
#include "gui_test_support.h"
#include "res/resource.h"

namespace {

using SplitRunGui = QuarnelGuiTest;

constexpr size_t kTagSize = 128;
constexpr size_t kLongestFrame = 1441;  // MPEG 1 Layer III, 320 kbps, padded

bool HasTag(const std::string& bytes) {
  return bytes.size() >= kTagSize &&
         bytes.compare(bytes.size() - kTagSize, 3, "TAG") == 0;
}

bool StartsWithFrameHeader(const std::string& bytes) {
  return bytes.size() >= 4 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
         (static_cast<uint8_t>(bytes[1]) & 0xE0) == 0xE0;
}

// Every track starts on a frame header and ends with the source's tag when
// it has one; the tracks' audio, joined, is the source's audio. `audio`
// receives each track's audio length.
::testing::AssertionResult TracksRebuildSource(
    const std::string& source, const std::vector<std::string>& track_paths,
    std::vector<size_t>* audio) {
  bool tagged = HasTag(source);
  std::string tag = tagged ? source.substr(source.size() - kTagSize) : "";
  std::string joined;
  for (const std::string& path : track_paths) {
    std::string track = ReadWholeFile(path);
    if (!StartsWithFrameHeader(track))
      return ::testing::AssertionFailure() << path << " starts with no header";
    if (tagged && (track.size() < kTagSize ||
                   track.compare(track.size() - kTagSize, kTagSize, tag) != 0))
      return ::testing::AssertionFailure() << path << " lacks the tag";
    if (!tagged && HasTag(track))
      return ::testing::AssertionFailure() << path << " has a tag";
    size_t length = track.size() - (tagged ? kTagSize : 0);
    audio->push_back(length);
    joined.append(track, 0, length);
  }
  size_t first = InfoFrameLength(source);
  std::string expected =
      source.substr(first, source.size() - first - (tagged ? kTagSize : 0));
  if (joined != expected)
    return ::testing::AssertionFailure()
           << "joined audio of " << joined.size() << " bytes differs from the "
           << expected.size() << " bytes of the source's audio";
  return ::testing::AssertionSuccess();
}

std::vector<std::string> Paths(const std::string& folder,
                               const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(folder + "\\" + name);
  return paths;
}

// The Split page and quarnel --no-tags write the same tracks, byte for
// byte, also for sources with trailing APE and Lyrics3 tags and with CRC
// frames.
TEST_F(SplitRunGui, PageWritesTheTracksTheCommandLineWrites) {
  for (const char* name : {"cbr128_ape_lyrics3_id3v1.mp3",
                           "cbr128_crc_id3v1.mp3", "cbr128_id3v1_ape.mp3"}) {
    SCOPED_TRACE(name);
    std::string source = CopyFixture(name);
    ChooseSource(source);
    ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), source));
    SendMessageA(SplitItem(IDC_TIME_LIST), LB_RESETCONTENT, 0, 0);
    EnterTime("0:05");
    EnterTime("0:12.50");
    ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
    ASSERT_TRUE(MessageShown(kMsgSplitCompleted, Icon::kInformation, split_));
    std::string cli = WorkPath("cli");
    ASSERT_EQ(RunQuarnelCli({"split", source, "0:05", "0:12.50", "--no-tags",
                             "--out", cli}),
              0);
    std::string base =
        std::string(name).substr(0, std::string(name).size() - 4);
    for (const char* track : {" - 001.mp3", " - 002.mp3", " - 003.mp3"}) {
      std::string page_track = ReadWholeFile(WorkPath(base + track));
      EXPECT_FALSE(page_track.empty()) << track;
      EXPECT_TRUE(page_track == ReadWholeFile(cli + "\\" + base + track))
          << track;
    }
    EXPECT_FALSE(FileExists(WorkPath(base + " - 004.mp3")));
  }
}

TEST_F(SplitRunGui, TypedTimesCutATaggedSource) {
  std::string source = CopyFixture("cbr128_id3v1.mp3");
  ChooseSource(source);
  ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), source));
  EnterTime("0:12.50");
  EnterTime("0:05");
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));

  MessageBoxInfo box;
  ASSERT_TRUE(
      WaitForMessageBox(app_.info.dwProcessId, kMsgCaption, &box, 20000));
  EXPECT_TRUE(PageIdle(split_, kSplitIdleCaption)) << "while the message is up";
  EXPECT_EQ(box.text, kMsgSplitCompleted);
  EXPECT_EQ(box.icon, Icon::kInformation);
  EXPECT_EQ(box.owner, app_.main);  // the page's top-level window
  ASSERT_TRUE(DismissMessageBox(box));

  std::vector<std::string> names = {"cbr128_id3v1 - 001.mp3",
                                    "cbr128_id3v1 - 002.mp3",
                                    "cbr128_id3v1 - 003.mp3"};
  EXPECT_EQ(FilesIn(work_, "* - *.mp3"), names);
  std::vector<size_t> audio;
  EXPECT_TRUE(
      TracksRebuildSource(ReadWholeFile(source), Paths(work_, names), &audio));
  ASSERT_EQ(audio.size(), 3u);
  // 160 bytes a hundredth at 128 kbps; each cut moves to the next header.
  EXPECT_GE(audio[0], 500u * 160);
  EXPECT_LT(audio[0], 500u * 160 + kLongestFrame);
  EXPECT_GE(audio[0] + audio[1], 1250u * 160);
  EXPECT_LT(audio[0] + audio[1], 1250u * 160 + kLongestFrame);
}

TEST_F(SplitRunGui, EqualLengthTracksIntoAChosenFolder) {
  std::string source = CopyFixture("cbr128.mp3");
  std::string out = WorkPath("out");
  ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
  ChooseSource(source);
  ChooseOutputFolder(out);
  EXPECT_EQ(Text(SplitItem(IDC_OUTPUT_FOLDER)), out + "\\");
  SetText(SplitItem(IDC_DESTINATION), "%track% of %file%");
  EnterTime("0:15");
  EnterTime("0:06");
  ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_SPLIT_EQUAL)));
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(kMsgSplitCompleted, Icon::kInformation, split_));

  std::string bytes = ReadWholeFile(source);
  std::vector<std::string> names = FilesIn(out);
  size_t hundredths = 600 * 160;
  size_t expected_count = bytes.size() / hundredths + 1;
  ASSERT_EQ(names.size(), expected_count);
  for (size_t i = 0; i < names.size(); ++i) {
    char name[64];
    snprintf(name, sizeof name, "%03u of cbr128.mp3",
             static_cast<unsigned>(i + 1));
    EXPECT_EQ(names[i], name);
  }
  std::vector<size_t> audio;
  EXPECT_TRUE(TracksRebuildSource(bytes, Paths(out, names), &audio));
  // Each cut lies at a multiple of the first time from the start of the
  // audio, moved forward by less than a frame: the moves do not add up.
  size_t cut = 0;
  for (size_t i = 0; i + 1 < audio.size(); ++i) {
    cut += audio[i];
    EXPECT_GE(cut, (i + 1) * hundredths) << "cut " << i + 1;
    EXPECT_LT(cut, (i + 1) * hundredths + kLongestFrame) << "cut " << i + 1;
  }
  EXPECT_EQ(FilesIn(work_), std::vector<std::string>{"cbr128.mp3"});
}

TEST_F(SplitRunGui, GrabbedWinampPositions) {
  struct Row {
    LONG ms;
    const char* item;
    LRESULT data;
  };
  const Row kRows[] = {
      {0, "000:00.00", 0},          {999, "000:00.99", 99},
      {1040, "000:01.03", 103},     {61000, "001:00.99", 6099},
      {123456, "002:03.45", 12345}, {3600000, "060:00.00", 360000},
      {-1, "000:00.00", 0},
  };
  StartWinamp(0);
  HWND list = SplitItem(IDC_TIME_LIST);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.ms);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SetWinampPosition(row.ms);
    ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_GRAB_WINAMP)));
    EXPECT_EQ(ListTexts(list), std::vector<std::string>{row.item});
    EXPECT_EQ(ListData(list), std::vector<LRESULT>{row.data});
  }
}

TEST_F(SplitRunGui, SplitAtAGrabbedPosition) {
  std::string source = CopyFixture("cbr128_id3v1.mp3");
  ChooseSource(source);
  StartWinamp(1040);
  SetText(SplitItem(IDC_TIME_ENTRY), "0:30");
  ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_GRAB_WINAMP)));
  EXPECT_EQ(Text(SplitItem(IDC_TIME_ENTRY)), "0:30")
      << "the entry is left alone";
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  EXPECT_TRUE(MessageShown(kMsgSplitCompleted, Icon::kInformation, split_));

  std::vector<std::string> names = FilesIn(work_, "* - *.mp3");
  ASSERT_EQ(names.size(), 2u);
  std::vector<size_t> audio;
  EXPECT_TRUE(
      TracksRebuildSource(ReadWholeFile(source), Paths(work_, names), &audio));
  EXPECT_GE(audio[0], 103u * 160);
  EXPECT_LT(audio[0], 103u * 160 + kLongestFrame);
}

TEST_F(SplitRunGui, GrabWithoutWinampWarns) {
  ASSERT_FALSE(FindWindowA("Winamp v1.x", nullptr)) << "a Winamp window runs";
  EnterTime("1:00");
  ASSERT_TRUE(UserClick(SplitItem(IDC_GRAB_WINAMP)));
  EXPECT_TRUE(MessageShown(kMsgWinampMissing, Icon::kWarning, split_));
  EXPECT_EQ(ListTexts(SplitItem(IDC_TIME_LIST)),
            std::vector<std::string>{"001:00.00"});
}

// A long source cut into tracks of 52 minutes (about 50 MB each).
class SplitLongRunGui : public QuarnelGuiTest {
 protected:
  void StartLongRun() {
    ChooseSource(LongStreamPath());
    ASSERT_TRUE(WaitForText(SplitItem(IDC_SOURCE), LongStreamPath()));
    ChooseOutputFolder(work_);
    EnterTime("52:00");
    ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_SPLIT_EQUAL)));
    ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
    ASSERT_TRUE(WaitForBusy(split_));
  }
};

// The track in progress that a status text names ("Status: Creating... [002]"
// is 2), 0 when it names none.
int TrackInStatus(const std::string& status) {
  const size_t at = status.rfind('[');
  return at == std::string::npos ? 0 : atoi(status.c_str() + at + 1);
}

TEST_F(SplitLongRunGui, CancelStopsBeforeTheNextTrack) {
  ASSERT_NO_FATAL_FAILURE(StartLongRun());
  // On a fast disk or a loaded machine the first track may be done before
  // the click lands: what holds is that the track in progress then is
  // finished and none after it is begun.
  const std::string status = Text(SplitItem(IDC_STATUS));
  EXPECT_EQ(status.rfind("Status: Creating... [", 0), 0u) << status;
  const int in_progress = TrackInStatus(status);
  ASSERT_GE(in_progress, 1) << status;
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  // The button says so while the track in progress is finished; a track
  // that ends before a look at it leaves the page idle behind its message.
  std::string caption;
  EXPECT_TRUE(WaitUntil(
      [&] {
        caption = Text(SplitItem(IDC_RUN));
        return caption == kCaptionHalting || caption == kSplitIdleCaption;
      },
      30000))
      << caption;
  ASSERT_TRUE(UserClickAndWait(SplitItem(IDC_RUN)));
  // The second click lands on the halting page, or, when the track was done
  // by then, on the idle page behind its message; the checks below show
  // that no second run began either way.
  std::string after = Text(SplitItem(IDC_RUN));
  if (after != kSplitIdleCaption) {
    EXPECT_EQ(after, kCaptionHalting) << "a second click";
  }

  MessageBoxInfo box;
  ASSERT_TRUE(
      WaitForMessageBox(app_.info.dwProcessId, kMsgCaption, &box, 30000));
  EXPECT_TRUE(PageIdle(split_, kSplitIdleCaption)) << "while the message is up";
  EXPECT_EQ(box.text, kMsgSplitCancelled);
  EXPECT_EQ(box.icon, Icon::kWarning);
  ASSERT_TRUE(DismissMessageBox(box));

  // Tracks 1 to the one finished after the stop, each whole: track k ends
  // at the first frame at or after k times 52 minutes (but the last of the
  // four, which holds the rest).
  std::vector<std::string> names = FilesIn(work_);
  ASSERT_GE(names.size(), static_cast<size_t>(in_progress));
  ASSERT_LE(names.size(), 4u);
  size_t end = 0;
  for (size_t k = 1; k <= names.size(); ++k) {
    const std::string name = "long - 00" + std::to_string(k) + ".mp3";
    ASSERT_EQ(names[k - 1], name);
    if (k == 4) break;
    end += ReadWholeFile(WorkPath(name)).size();
    EXPECT_GE(end, k * 312000u * 160) << name;
    EXPECT_LT(end, k * 312000u * 160 + kLongestFrame) << name << " is whole";
  }
}

TEST_F(SplitLongRunGui, QuitDuringARunExitsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartLongRun());
  ASSERT_TRUE(UserClick(GetDlgItem(app_.main, IDC_QUIT)));
  // The run stops within the program's own bound; a loaded machine may take
  // longer to end the process, so the wait is the driver's.
  EXPECT_EQ(WaitForExit(app_.info), 0u);
}

}  // namespace
