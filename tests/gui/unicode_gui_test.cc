#include "gui/messages.h"
#include "gui_test_support.h"
#include "res/resource.h"

namespace {

// An ID3v1 tag is the last 128 bytes of a file; what precedes it in a track is audio.
constexpr size_t kTagSize = 128;

// Works depth first, since RemoveDirectoryW takes only an empty folder. Results are ignored: with
// no such folder the search fails and nothing is deleted, so SetUp can call this on a first run.
void DeleteTreeW(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      // Following ".." would take the recursion up into the parent folder. In a do-while, continue
      // still runs the FindNextFileW condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTreeW(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    // An open search handle can keep the folder from being removed, so it is closed first.
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// Names that no 8-bit code page but UTF-8 holds together: Japanese, an em
// dash, Latin letters with diacritics, Greek.
class UnicodeGui : public QuarnelGuiTest {
 protected:
  void SetUp() override {
    // The case's folder is emptied with the 8-bit calls, which cannot name
    // these files: a folder left by an earlier run goes first.
    const ::testing::TestInfo* info =
        ::testing::UnitTest::GetInstance()->current_test_info();
    DeleteTreeW(Wide(WindowsPath(QUARNEL_GUI_WORK)) + L"\\" +
                Wide(info->test_suite_name()) + L"." + Wide(info->name()) +
                kFolder);
    QuarnelGuiTest::SetUp();
    folder_ = Wide(work_) + kFolder;
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    song_ = folder_ + L"\\" + kSong;
    omega_ = folder_ + L"\\" + kOmega;
    // The two copies differ in bit rate, 128 kbps here and 192 kbps for omega_, so the rate shown
    // tells which file was loaded.
    ASSERT_TRUE(CopyFileW(Wide(FixturePath("cbr128_id3v1.mp3")).c_str(),
                          song_.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Wide(FixturePath("cbr192_id3v1.mp3")).c_str(),
                          omega_.c_str(), FALSE));
  }
  void TearDown() override {
    QuarnelGuiTest::TearDown();
    DeleteTreeW(folder_);
  }

  // Starts with a separator, unlike the file names below, so it is appended directly to a path.
  static constexpr wchar_t kFolder[] = L"\\テスト";
  static constexpr wchar_t kSong[] = L"夜の曲 — Ünïcødé.mp3";
  static constexpr wchar_t kOmega[] = L"Ωmega – ñ.mp3";
  std::wstring folder_, song_, omega_;
};

TEST_F(UnicodeGui, SourceChosenInTheDialogGivesTracksOfItsName) {
  ASSERT_TRUE(UserClick(SplitItem(IDC_BROWSE_SOURCE)));
  ASSERT_TRUE(
      AnswerFileDialogW(app_.info.dwProcessId, kSourceDialogTitle, song_));
  ASSERT_TRUE(WaitUntil([&] {
    return WideText(SplitItem(IDC_SOURCE)) == song_;
  })) << "source shows \""
      << Text(SplitItem(IDC_SOURCE)) << "\"";
  EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)), "Bit Rate: 128 kbps");
  EnterTime("0:05");
  EnterTime("0:12.50");
  ASSERT_TRUE(UserClick(SplitItem(IDC_RUN)));
  ASSERT_TRUE(MessageShown(kMsgSplitCompleted, Icon::kInformation, split_));

  const std::wstring kTracks[] = {L"夜の曲 — Ünïcødé - 001.mp3",
                                  L"夜の曲 — Ünïcødé - 002.mp3",
                                  L"夜の曲 — Ünïcødé - 003.mp3"};
  EXPECT_EQ(FilesInW(folder_, L"* - *.mp3"),
            std::vector<std::wstring>(std::begin(kTracks), std::end(kTracks)));
  std::string source = ReadWholeFileW(song_);
  std::string tag = source.substr(source.size() - kTagSize);
  std::string audio;
  for (const std::wstring& name : kTracks) {
    std::string track = ReadWholeFileW(folder_ + L"\\" + name);
    ASSERT_GT(track.size(), kTagSize);
    EXPECT_TRUE(track.compare(track.size() - kTagSize, kTagSize, tag) == 0)
        << "a track lacks the source's tag";
    audio.append(track, 0, track.size() - kTagSize);
  }
  size_t first = InfoFrameLength(source);
  EXPECT_TRUE(audio == source.substr(first, source.size() - first - kTagSize))
      << "the tracks' audio is not the source's";
}

TEST_F(UnicodeGui, FilesJoinedThroughTheDialogs) {
  ASSERT_TRUE(UserClick(JoinItem(IDC_ADD_FILES)));
  ASSERT_TRUE(AnswerMultiSelectW(app_.info.dwProcessId, kAddFilesDialogTitle,
                                 folder_, {kOmega, kSong}));
  // The order matters: the joined bytes below are expected with omega_ first.
  EXPECT_EQ(WideListTexts(JoinItem(IDC_JOIN_LIST)),
            (std::vector<std::wstring>{omega_, song_}));
  // Typed without an extension: the dialog adds it.
  ASSERT_TRUE(UserClick(JoinItem(IDC_CHOOSE_DESTINATION)));
  ASSERT_TRUE(AnswerFileDialogW(app_.info.dwProcessId, kDestinationDialogTitle,
                                folder_ + L"\\結合"));
  std::wstring destination = folder_ + L"\\結合.mp3";
  ASSERT_EQ(WideText(JoinItem(IDC_DESTINATION)), destination);
  ASSERT_TRUE(UserClick(JoinItem(IDC_RUN)));
  ASSERT_TRUE(MessageShown(kMsgJoinCompleted, Icon::kInformation, join_));
  // Inputs of 192 and 128 kbps join into a stream of varying rate, which opens with a Xing frame
  // of its own; that comes off before comparing.
  EXPECT_TRUE(WithoutXingFrame(ReadWholeFileW(destination)) ==
              JoinedPart(ReadWholeFileW(omega_)) +
                  JoinedPart(ReadWholeFileW(song_)))
      << "the destination is not the two inputs joined";
}

// The shell hands over names as UTF-16 or in the 8-bit code page; the
// program takes them whole either way.
TEST_F(UnicodeGui, DroppedNamesArriveWhole) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "UTF-16 names" : "UTF-8 names");
    // Emptied so that the second pass cannot see the first pass's entries.
    SendMessageA(JoinItem(IDC_JOIN_LIST), LB_RESETCONTENT, 0, 0);
    DropOnPage(join_, {song_, omega_}, wide);
    EXPECT_EQ(WideListTexts(JoinItem(IDC_JOIN_LIST)),
              (std::vector<std::wstring>{song_, omega_}));
    // Each pass drops a different file, so a source left from the first pass cannot satisfy the
    // second.
    const std::wstring& source = wide ? omega_ : song_;
    DropOnPage(split_, {source}, wide);
    EXPECT_EQ(WideText(SplitItem(IDC_SOURCE)), source);
    EXPECT_EQ(Text(SplitItem(IDC_BIT_RATE)),
              wide ? "Bit Rate: 192 kbps" : "Bit Rate: 128 kbps");
  }
}

}  // namespace
