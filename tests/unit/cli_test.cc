// Runs the built quarnel as a user would, on the real MP3 files that lame
// made for this test run (QUARNEL_FIXTURES), and looks at its exit status,
// its output and the files it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/message_format.h"
#include "cli/cli_messages.h"
#include "decode/level_scan.h"
#include "gui/messages.h"
#include "gui/outcome_messages.h"
#include "mp3/audio_length.h"
#include "mp3/chapters.h"
#include "mp3/frame_header.h"
#include "mp3/header_frame_writer.h"
#include "mp3/id3v2.h"
#include "mp3/stream_map.h"
#include "platform/file.h"
#include "cuts/cue_sheet.h"
#include "support/message_text.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& arg) { return "\"" + arg + "\""; }

std::string CliPath() {
  std::string path = QUARNEL_CLI_PATH;
#ifdef _WIN32
  // The build names the program by its Linux path; under Wine that is on Z:.
  if (!path.empty() && path[0] == '/') {
    path = "Z:" + path;
    for (char& c : path) c = c == '/' ? '\\' : c;
  }
#endif
  return path;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);  // text mode: Windows line ends become "\n"
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Through the C library, which takes the process's code page on Windows
// (std::filesystem's narrow paths do not).
bool Opens(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The start of the line that a failure on `file` prints: "quarnel: FILE:
// WHAT", then the system's reason where there is one.
std::string Failure(const std::string& file, const std::string& what) {
  return "quarnel: " + file + ": " + what;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

// Started directly, not through _popen: the shell that _popen runs now and
// then fails to find a program under a busy Wine (exit status 9009).
CliRun RunCli(const std::vector<std::string>& args) {
  static TempDir capture;
  std::wstring line = Wide(Quote(CliPath()));
  for (const std::string& arg : args) line += L" " + Wide(Quote(arg));
  CliRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
    ADD_FAILURE() << "no pipe: error " << GetLastError();
    return run;
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  const std::string err_path = capture.File("stderr.txt");
  HANDLE err =
      CreateFileW(Wide(err_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                  &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  BOOL started = err != INVALID_HANDLE_VALUE &&
                 CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0,
                                nullptr, nullptr, &startup, &process);
  DWORD error = GetLastError();
  CloseHandle(out_write);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (!started) {
    CloseHandle(out_read);
    ADD_FAILURE() << "cannot start quarnel: error " << error;
    return run;
  }
  char buffer[4096];
  DWORD n;
  while (ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    run.out.append(buffer, n);
  }
  CloseHandle(out_read);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  run.status = static_cast<int>(status);
  // The C library's text mode, as the output would read from a console.
  size_t at = 0;
  while ((at = run.out.find("\r\n", at)) != std::string::npos) {
    run.out.erase(at, 1);
  }
  run.err = ReadText(err_path);
  return run;
}
#else
CliRun RunCli(const std::vector<std::string>& args) {
  static TempDir capture;
  std::string err_path = capture.File("stderr.txt");
  std::string command = Quote(CliPath());
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " 2>" + Quote(err_path);
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot start " << command;
    return run;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.out.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadText(err_path);
  return run;
}
#endif

// The lame files, with what a correct probe finds in them.
struct Mp3Fixture {
  const char* name;
  int kbps;
  int bitrate_index;
  int info_frame_bytes;  // lame's leading Info frame, left out of the audio
  bool id3v1;
};

const Mp3Fixture kCbrFixtures[] = {
    {"cbr128_id3v1.mp3", 128, 9, 417, true},
    {"cbr128.mp3", 128, 9, 417, false},
    {"cbr320_id3v2.mp3", 320, 14, 1044, false},
    {"mpeg2_64_id3v1.mp3", 64, 8, 208, true},
    {"mpeg25_32.mp3", 32, 4, 288, false},
    {"cbr128_crc_id3v1.mp3", 128, 9, 417, true},  // Info in a CRC frame
    {"cbr160_noinfo.mp3", 160, 10, 0, false},
    {"ffmpeg_128.mp3", 128, 9, 417, false},  // after an ID3v2.4 block
};

// Files that hold no MPEG audio stream, made at test time.
const char* const kNotMp3[] = {
    "sine.wav", "sine.flac",   "sine.ogg", "sine.aac",
    "sine.m4a", "archive.zip", "text.txt", "random.bin",
};

// Bytes of the ID3v2 block at the start of `bytes` (0 without one).
int64_t Id3v2Bytes(const std::string& bytes) {
  if (bytes.compare(0, 3, "ID3") != 0) return 0;
  int64_t size = 0;
  for (int i = 6; i < 10; ++i) size = size << 7 | (bytes[i] & 0x7F);
  return 10 + size + ((bytes[5] & 0x10) ? 10 : 0);
}

// `track` without the ID3v1 tag at its end, if it has one.
std::string WithoutId3v1(const std::string& track) {
  const bool tagged =
      track.size() >= 128 && track.compare(track.size() - 128, 3, "TAG") == 0;
  return tagged ? track.substr(0, track.size() - 128) : track;
}

// Without the separator at its end, which would escape the closing quote on
// a Windows command line.
std::string Folder(const TempDir& dir) {
  return dir.path().substr(0, dir.path().size() - 1);
}

// One chapter of ChapteredCopy: its start in ms and its TIT2 and TPE1 ("":
// none).
struct ChapterAt {
  uint32_t start_ms;
  const char* title;
  const char* performer;
  std::vector<Id3v2Frame> more = {};  // its other sub-frames
};

// `source` at `copy` with a leading tag of `file_frames` and `chapters`
// (ids "c1", "c2", ..., in a top-level table in their order), no byte
// offsets: each ends where the next begins, the last at 20 s.
void ChapteredCopy(const std::string& source, const std::string& copy,
                   const std::vector<ChapterAt>& chapters,
                   const std::vector<Id3v2Frame>& file_frames = {}) {
  Id3v2Tag tag;
  tag.frames = file_frames;
  std::vector<std::string> ids;
  for (size_t i = 0; i < chapters.size(); ++i)
    ids.push_back("c" + std::to_string(i + 1));
  for (Id3v2Frame& frame : TableFrames(ids, "")) tag.frames.push_back(frame);
  for (size_t i = 0; i < chapters.size(); ++i) {
    Chapter c;
    c.id = ids[i];
    c.start_ms = chapters[i].start_ms;
    c.end_ms = i + 1 < chapters.size() ? chapters[i + 1].start_ms : 20000;
    if (*chapters[i].title)
      c.sub_frames.frames.push_back(TextFrame("TIT2", {chapters[i].title}));
    if (*chapters[i].performer) {
      c.sub_frames.frames.push_back(TextFrame("TPE1", {chapters[i].performer}));
    }
    for (const Id3v2Frame& f : chapters[i].more)
      c.sub_frames.frames.push_back(f);
    tag.frames.push_back(ChapterFrame(c));
  }
  WriteBytes(copy, SerializeId3v2(tag) + ReadBytes(source));
}

class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* dir = getenv("QUARNEL_FIXTURES");
    if (!dir || !*dir) GTEST_SKIP() << "QUARNEL_FIXTURES is not set";
    fixtures_ = dir;
  }
  std::string Fixture(const std::string& name) const {
    return fixtures_ + kSep + name;
  }
  // The source's audio: from its first frame after the Info frame up to its
  // ID3v1 tag.
  std::string AudioOf(const Mp3Fixture& f, const std::string& bytes) const {
    int64_t first = Id3v2Bytes(bytes) + f.info_frame_bytes;
    int64_t end = static_cast<int64_t>(bytes.size()) - (f.id3v1 ? 128 : 0);
    return bytes.substr(first, end - first);
  }

  std::string fixtures_;
};

TEST_F(CliTest, ProbeReportsTheStream) {
  for (const Mp3Fixture& f : kCbrFixtures) {
    SCOPED_TRACE(f.name);
    std::string bytes = ReadBytes(Fixture(f.name));
    int64_t first = Id3v2Bytes(bytes) + f.info_frame_bytes;
    int64_t audio = AudioOf(f, bytes).size();
    unsigned hundredths = static_cast<unsigned>(audio / (f.kbps * 10 / 8));
    char length[32];
    snprintf(length, sizeof length, "%u:%02u.%02u", hundredths / 6000,
             hundredths / 100 % 60, hundredths % 100);
    std::ostringstream expected;
    expected << "Bit Rate: " << f.kbps << " kbps\n"
             << "Bitrate Index: " << f.bitrate_index << "\n"
             << "First Frame: " << first << "\n"
             << "ID3v1 Tag: " << (f.id3v1 ? "yes" : "no") << "\n"
             << "Audio Length: " << length << " (" << audio << " bytes)\n";

    // A source with a LAME header (20 s made by lame) also shows the length
    // that players count.
    if (f.info_frame_bytes > 0)
      expected << "Decoded Length: 0:20.000 (LAME header: delay 576";

    CliRun run = RunCli({"probe", Fixture(f.name)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, expected.str().size()), expected.str());
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
              f.info_frame_bytes > 0 ? 6 : 5);
  }
}

TEST_F(CliTest, RefusedSourcesExitWithTheProbeMessage) {
  std::vector<std::pair<std::string, const char*>> cases = {
      {"no such file.mp3", kCliCannotOpen},
      {"not_mp3", kCliCannotOpen},  // a folder
  };
  for (const char* name : kNotMp3) {
    cases.push_back({std::string("not_mp3") + kSep + name, kCliNoAudio});
  }
  TempDir out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    for (const char* command : {"probe", "split"}) {
      std::vector<std::string> args = {command, Fixture(c.first)};
      if (std::string(command) == "split") {
        args.insert(args.end(), {"1:00", "--out", out.path()});
      }
      CliRun run = RunCli(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(StartsWith(run.err, Failure(Fixture(c.first), c.second)))
          << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_TRUE(fs::is_empty(out.path()));
}

// lame's free-format file: every command that reads frames refuses it with
// one line, and writes nothing, whether it is a join's first input or not.
TEST_F(CliTest, FreeFormatIsRefusedByEveryCommand) {
  TempDir out;
  const std::string free = Fixture("free_format.mp3");
  const std::string cbr = Fixture("cbr128.mp3");
  const std::string joined = out.File("joined.mp3");
  const std::vector<std::vector<std::string>> kRuns = {
      {"probe", free},
      {"split", free, "0:05", "--out", out.path()},
      {"join", "--out", joined, free, cbr},
      {"join", "--out", joined, cbr, free},
  };
  for (const auto& args : kRuns) {
    SCOPED_TRACE(args[0] + " " + args[args.size() - 1]);
    CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Failure(free, kCliFreeFormat) + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(fs::is_empty(out.path()));
}

// A variable-bit-rate source: its length from lame's Xing frame, said to
// be so; without one, an estimate from sampled frames, said to be one,
// within a few percent of the frames that lame wrote.
TEST_F(CliTest, ProbeDescribesAVbrSource) {
  const std::string bytes = ReadBytes(Fixture("vbr.mp3"));
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // lame's Xing frame: MPEG 1 stereo, the tag 36 bytes in, frames at +8.
  ASSERT_EQ(bytes.compare(36, 4, "Xing"), 0);
  const unsigned long frames = static_cast<unsigned long>(b[44]) << 24 |
                               b[45] << 16 | b[46] << 8 | b[47];
  CliRun run = RunCli({"probe", Fixture("vbr.mp3")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Bit Rate: variable, "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Frames: " + std::to_string(frames) + "\n"),
            std::string::npos)
      << run.out;
  const unsigned long hundredths = frames * 1152 * 100 / 44100;
  char length[32];
  snprintf(length, sizeof length, "Audio Length: %lu:%02lu.%02lu",
           hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  EXPECT_NE(run.out.find(length + std::string(" (")), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" bytes), from the header frame\n"), std::string::npos)
      << run.out;

  run = RunCli({"probe", Fixture("vbr_noxing.mp3")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Bit Rate: variable, about "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Audio Length: about "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" bytes), estimated from sampled bit rates\n"),
            std::string::npos)
      << run.out;
  const size_t at = run.out.find("Frames: about ");
  ASSERT_NE(at, std::string::npos) << run.out;
  const double estimate = std::stod(run.out.substr(at + 14));
  EXPECT_NEAR(estimate, static_cast<double>(frames), frames * 0.01);

  // Quiet stretches between the loud ones, as music has: after each of
  // four copies of lame's frames, 52 s of silent 32 kbps frames (104 bytes,
  // no side information). Most bytes are loud, most frames quiet.
  const std::string noxing = ReadBytes(Fixture("vbr_noxing.mp3"));
  const std::string silent =
      std::string("\xFF\xFB\x10\x00", 4) + std::string(100, '\0');
  std::string mixed;
  for (int i = 0; i < 4; ++i) {
    mixed += noxing;
    for (int k = 0; k < 2000; ++k) mixed += silent;
  }
  TempDir dir;
  WriteBytes(dir.File("mixed.mp3"), mixed);
  run = RunCli({"probe", dir.File("mixed.mp3")});
  EXPECT_EQ(run.status, 0) << run.err;
  const size_t mixed_at = run.out.find("Frames: about ");
  ASSERT_NE(mixed_at, std::string::npos) << run.out;
  const double all = 4.0 * (static_cast<double>(frames) + 2000);
  EXPECT_NEAR(std::stod(run.out.substr(mixed_at + 14)), all, all * 0.01);
}

// A VBR source splits by frames, with --equal and --cue as with a CBR one;
// its tracks, each with a Xing frame of its own, count as many frames as
// the source's Xing frame, and gapless tracks join back into its frames.
TEST_F(CliTest, VbrSourceSplitsWithEqualAndCueAndJoinsBack) {
  const std::string source = Fixture("vbr.mp3");
  const std::string bytes = ReadBytes(source);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  auto be32 = [](const unsigned char* p) {
    return static_cast<unsigned long>(p[0]) << 24 | p[1] << 16 | p[2] << 8 |
           p[3];
  };
  ASSERT_EQ(bytes.compare(36, 4, "Xing"), 0);
  const unsigned long frames = be32(b + 44);
  TempDir sheet_dir;
  const std::string sheet = sheet_dir.File("vbr.cue");
  ASSERT_EQ(RunCli({"cue", source, "0:07", "0:13.50", "--out", sheet}).status,
            0);
  const struct {
    std::vector<std::string> args;
    size_t tracks;
  } kCases[] = {
      {{"0:06", "--equal"}, 4},
      {{"--cue", sheet}, 3},
      {{"0:07", "0:13.50", "--gapless"}, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir out;
    // Without its last separator: a backslash before the closing quote of a
    // Windows command line would keep the quote.
    std::string folder = out.path();
    folder.pop_back();
    std::vector<std::string> args = {"split",  source,    "--out",    folder,
                                     "--name", "%track%", "--no-tags"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const bool gapless = c.args.back() == "--gapless";
    unsigned long counted = 0;
    std::vector<std::string> tracks;
    for (size_t k = 1; k <= c.tracks; ++k) {
      char name[32];
      snprintf(name, sizeof name, "%03zu.mp3", k);
      ASSERT_TRUE(FileExists(out.File(name))) << name;
      tracks.push_back(out.File(name));
      const std::string track = ReadBytes(out.File(name));
      const auto* t = reinterpret_cast<const unsigned char*>(track.data());
      ASSERT_GT(track.size(), 48u);
      EXPECT_EQ(track.compare(36, 4, "Xing"), 0);
      // Every track counts its frames, a plain one after the first too.
      ASSERT_TRUE(be32(t + 40) & 1);
      EXPECT_EQ(be32(t + 48), track.size());  // a track has no tags here
      counted += be32(t + 44);
      if (gapless || k == 1) continue;
      // MPEG 1 at 44.1 kHz, after the Xing frame: lengths from the headers.
      static const int kKbps[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                  112, 128, 160, 192, 224, 256, 320};
      unsigned long walked = 0;
      for (size_t at = 144 * kKbps[t[2] >> 4] * 1000 / 44100;
           at + 4 <= track.size(); ++walked) {
        ASSERT_EQ(t[at], 0xFF);
        at += 144 * kKbps[t[at + 2] >> 4] * 1000 / 44100 + (t[at + 2] >> 1 & 1);
      }
      EXPECT_EQ(walked, be32(t + 44));
    }
    char extra[32];
    snprintf(extra, sizeof extra, "%03zu.mp3", c.tracks + 1);
    EXPECT_FALSE(FileExists(out.File(extra)));
    if (!gapless) {
      EXPECT_EQ(counted, frames);
      continue;
    }
    std::vector<std::string> join = {"join", "--gapless", "--out",
                                     out.File("joined.mp3")};
    join.insert(join.end(), tracks.begin(), tracks.end());
    run = RunCli(join);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string joined = ReadBytes(out.File("joined.mp3"));
    const size_t header = 36 + 4;  // the joined file's Xing frame, then ...
    ASSERT_GT(joined.size(), header);
    const auto* j = reinterpret_cast<const unsigned char*>(joined.data());
    EXPECT_EQ(be32(j + 44), frames);
    // ... the source's frames, byte for byte.
    const size_t source_header = 417,
                 joined_header = joined.size() - (bytes.size() - source_header);
    EXPECT_EQ(joined.substr(joined_header), bytes.substr(source_header));
  }
}

// Splits, checks the tracks, then joins them: the joined file must be the
// source's audio, byte for byte.
TEST_F(CliTest, SplitTracksJoinBackIntoTheSourceAudio) {
  const struct {
    const Mp3Fixture& fixture;
    std::vector<std::string> times;  // as typed, in the order given
    bool equal;
    size_t tracks;
    unsigned first_track;  // hundredths; 0: not checked
  } kCases[] = {
      {kCbrFixtures[0], {"0:10.50", "0:05"}, false, 3, 500},
      {kCbrFixtures[0], {}, false, 1, 0},
      {kCbrFixtures[0], {"0:09", "0:06"}, true, 4, 600},
      {kCbrFixtures[2], {"0:07", "0:14.25"}, false, 3, 700},
      {kCbrFixtures[3], {"0:03.33", "0:12"}, false, 3, 333},
      {kCbrFixtures[4], {"0:15", "0:02"}, false, 3, 200},
      {kCbrFixtures[5], {"0:05", "0:12.50"}, false, 3, 500},
      {kCbrFixtures[6], {"0:07"}, true, 3, 700},
      {kCbrFixtures[7], {"0:07", "0:15"}, false, 3, 700},
  };
  for (const auto& c : kCases) {
    const Mp3Fixture& f = c.fixture;
    SCOPED_TRACE(std::string(f.name) + (c.equal ? " equal" : "") + " times " +
                 std::to_string(c.times.size()));
    std::string source = ReadBytes(Fixture(f.name));
    std::string tag = f.id3v1 ? source.substr(source.size() - 128) : "";
    std::string base = fs::path(f.name).stem().string();
    TempDir out;

    std::vector<std::string> args = {"split", Fixture(f.name)};
    args.insert(args.end(), c.times.begin(), c.times.end());
    if (c.equal) args.push_back("--equal");
    args.push_back("--no-tags");
    std::string folder = out.path().substr(0, out.path().size() - 1);
    args.insert(args.end(), {"--out", folder});  // no separator at the end
    CliRun split = RunCli(args);
    ASSERT_EQ(split.status, 0) << split.err;

    std::string listed;
    std::vector<std::string> tracks;
    for (size_t i = 1; i <= c.tracks; ++i) {
      char number[8];
      snprintf(number, sizeof number, "%03zu", i);
      tracks.push_back(out.File(base + " - " + number + ".mp3"));
      listed += tracks.back() + "\n";
    }
    EXPECT_EQ(split.out, listed);
    ASSERT_EQ(
        static_cast<size_t>(std::distance(fs::directory_iterator(out.path()),
                                          fs::directory_iterator())),
        c.tracks);

    for (size_t i = 0; i < tracks.size(); ++i) {
      SCOPED_TRACE(tracks[i]);
      std::string track = ReadBytes(tracks[i]);
      ASSERT_GE(track.size(), tag.size() + 4);
      EXPECT_EQ(track.substr(track.size() - tag.size()), tag);
      const unsigned char* h =
          reinterpret_cast<const unsigned char*>(track.data());
      EXPECT_TRUE(h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 &&
                  h[2] >> 4 == f.bitrate_index)
          << "a track must begin on a frame header of the source's rate";
      if (i == 0 && c.first_track) {
        int64_t audio = track.size() - tag.size();
        int64_t counted = int64_t{c.first_track} * (f.kbps * 10 / 8);
        EXPECT_GE(audio, counted);
        EXPECT_LT(audio, counted + 1441);  // at most one frame further
      }
    }

    if (tracks.size() < 2) {
      EXPECT_EQ(ReadBytes(tracks[0]), AudioOf(f, source) + tag);
      continue;
    }
    std::string joined = out.File("joined.mp3");
    std::vector<std::string> join = {"join", "--out", joined};
    join.insert(join.end(), tracks.begin(), tracks.end());
    CliRun run = RunCli(join);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, joined + "\n");
    EXPECT_TRUE(ReadBytes(joined) == AudioOf(f, source))
        << "the joined tracks differ from the source's audio";
  }
}

// Real files with APE, Lyrics3 and ID3v1 tags in both trailing orders hold
// the audio of cbr128.mp3: the tracks carry that audio and the ID3v1 tag
// only, and join back into that audio.
TEST_F(CliTest, TrailingTagsOfRealFilesAreNoAudio) {
  const Mp3Fixture& plain = kCbrFixtures[1];
  const std::string audio = AudioOf(plain, ReadBytes(Fixture(plain.name)));
  const std::string bytes = ReadBytes(Fixture("cbr128_id3v1.mp3"));
  const std::string tag = bytes.substr(bytes.size() - 128);
  for (const char* name :
       {"cbr128_ape_lyrics3_id3v1.mp3", "cbr128_id3v1_ape.mp3"}) {
    SCOPED_TRACE(name);
    CliRun probe = RunCli({"probe", Fixture(name)});
    EXPECT_NE(probe.out.find("ID3v1 Tag: yes\nAudio Length: 0:20.03 (" +
                             std::to_string(audio.size()) + " bytes)"),
              std::string::npos)
        << probe.out;
    TempDir out;
    CliRun split = RunCli({"split", Fixture(name), "0:05", "0:12.50",
                           "--no-tags", "--out", Folder(out)});
    ASSERT_EQ(split.status, 0) << split.err;
    std::string base = fs::path(name).stem().string();
    std::string joined;
    std::vector<std::string> tracks;
    for (const char* n : {" - 001.mp3", " - 002.mp3", " - 003.mp3"}) {
      tracks.push_back(out.File(base + n));
      std::string track = ReadBytes(tracks.back());
      ASSERT_GT(track.size(), 128u);
      EXPECT_EQ(track.substr(track.size() - 128), tag);
      joined += track.substr(0, track.size() - 128);
    }
    EXPECT_TRUE(joined == audio) << "the tracks' audio is not the source's";
    std::vector<std::string> join = {"join", "--out", out.File("all.mp3")};
    join.insert(join.end(), tracks.begin(), tracks.end());
    ASSERT_EQ(RunCli(join).status, 0);
    EXPECT_TRUE(ReadBytes(out.File("all.mp3")) == audio);
  }
}

// Joined real files: the first input's ID3v2 block (its title and cover),
// then the audio frames of each input, whoever encoded them.
TEST_F(CliTest, JoinKeepsTheFirstTagAndEveryInputsAudio) {
  const Mp3Fixture& cover = kCbrFixtures[2];
  const Mp3Fixture& ffmpeg = kCbrFixtures[7];
  const Mp3Fixture& crc = kCbrFixtures[5];
  const std::string a = ReadBytes(Fixture(cover.name));
  TempDir out;
  CliRun run =
      RunCli({"join", "--out", out.File("covers.mp3"), Fixture(cover.name),
              Fixture(cover.name), Fixture(cover.name)});
  ASSERT_EQ(run.status, 0) << run.err;
  // lame's tag holds the first input's length (TLEN): the joined file's
  // keeps the title and the cover, not that.
  const std::string covers = ReadBytes(out.File("covers.mp3"));
  const std::string covers_tag = covers.substr(0, Id3v2Bytes(covers));
  EXPECT_NE(a.substr(0, Id3v2Bytes(a)).find("TLEN"), std::string::npos);
  EXPECT_EQ(covers_tag.find("TLEN"), std::string::npos);
  EXPECT_NE(covers_tag.find("TIT2"), std::string::npos);
  EXPECT_NE(covers_tag.find("APIC"), std::string::npos);
  EXPECT_TRUE(covers.substr(covers_tag.size()) ==
              AudioOf(cover, a) + AudioOf(cover, a) + AudioOf(cover, a));

  const std::string f = ReadBytes(Fixture(ffmpeg.name));
  const std::string c = ReadBytes(Fixture(crc.name));
  run = RunCli({"join", "--out", out.File("mixed.mp3"), Fixture(ffmpeg.name),
                Fixture(crc.name), Fixture("cbr192_id3v1.mp3")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string fast = ReadBytes(Fixture("cbr192_id3v1.mp3"));
  // Bit rates that differ make a VBR stream: a Xing frame of 64 kbps (208
  // bytes, the least that holds it) opens it, after the first tag.
  const std::string mixed = ReadBytes(out.File("mixed.mp3"));
  const size_t tag = static_cast<size_t>(Id3v2Bytes(f));
  ASSERT_GT(mixed.size(), tag + 208);
  EXPECT_EQ(mixed.compare(tag + 36, 4, "Xing"), 0);
  EXPECT_TRUE(mixed.substr(0, tag) + mixed.substr(tag + 208) ==
              f.substr(0, Id3v2Bytes(f)) + AudioOf(ffmpeg, f) +
                  AudioOf(crc, c) + fast.substr(626, fast.size() - 626 - 128));

  // Another stream, or no stream: refused, naming the input, nothing made.
  for (const std::string& bad :
       {Fixture("mpeg2_64_id3v1.mp3"),
        Fixture(std::string("not_mp3") + kSep + "sine.flac")}) {
    run = RunCli(
        {"join", "--out", out.File("refused.mp3"), Fixture(cover.name), bad});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(StartsWith(run.err, "quarnel: " + bad + ": ")) << run.err;
    EXPECT_FALSE(FileExists(out.File("refused.mp3")));
  }
}

// Also a name beyond ASCII: paths travel as UTF-8 on both systems (the
// Windows programs' manifest asks for it).
TEST_F(CliTest, SplitWritesBesideTheSourceByDefault) {
  TempDir dir;
  WriteBytes(dir.File("chanson \xC3\xA9t\xC3\xA9.mp3"),
             ReadBytes(Fixture("cbr128.mp3")));
  CliRun run = RunCli({"split", dir.File("chanson \xC3\xA9t\xC3\xA9.mp3"),
                       "0:05", "--name", "part %track% of %file%"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Opens(dir.File("part 001 of chanson \xC3\xA9t\xC3\xA9.mp3")));
  EXPECT_TRUE(Opens(dir.File("part 002 of chanson \xC3\xA9t\xC3\xA9.mp3")));

  // Windows takes "/" between folders too; the tracks still go beside the
  // source and take its name.
  std::string forward = dir.File("chanson \xC3\xA9t\xC3\xA9.mp3");
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  run = RunCli({"split", forward, "0:05", "--name", "%file% (slash) %track%"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Opens(dir.File("chanson \xC3\xA9t\xC3\xA9 (slash) 002.mp3")));
}

// Also a one-digit fraction, which the Split page reads as hundredths.
TEST_F(CliTest, RefusedTimeWritesNothing) {
  TempDir out;
  for (const char* time : {"1:75", "0:10.5"}) {
    SCOPED_TRACE(time);
    CliRun run = RunCli({"split", Fixture("cbr128.mp3"), "0:05", time, "--out",
                         out.File("new")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(FirstLine(run.err).find(std::string("'") + time + "'"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(fs::is_empty(out.path()));
  }
}

// --out names folders that need not exist yet; they are made once the
// source or inputs are taken, never for a refused job.
TEST_F(CliTest, OutCreatesMissingFolders) {
  TempDir dir;
  const std::string deep = dir.File("a") + kSep + "b" + kSep + "c";
  CliRun run = RunCli({"split", Fixture("cbr128.mp3"), "0:05", "--out", deep});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Opens(deep + kSep + "cbr128 - 002.mp3"));

  const std::string joined = dir.File("j") + kSep + "k" + kSep + "all.mp3";
  run = RunCli({"join", "--out", joined, deep + kSep + "cbr128 - 001.mp3",
                deep + kSep + "cbr128 - 002.mp3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Opens(joined));

  const std::string sheet = dir.File("s") + kSep + "t.cue";
  run = RunCli({"cue", Fixture("cbr128.mp3"), "0:05", "--out", sheet});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Opens(sheet));

  // Refused before anything is made.
  run = RunCli({"split", Fixture("source.wav"), "--out", dir.File("v")});
  EXPECT_EQ(run.status, 1);
  run = RunCli({"join", "--out", dir.File("w") + kSep + "x.mp3",
                Fixture("cbr128.mp3"), Fixture("source.wav")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(Fixture("source.wav"), kCliNoAudio) + "\n");
  EXPECT_FALSE(fs::exists(fs::u8path(dir.File("v"))));
  EXPECT_FALSE(fs::exists(fs::u8path(dir.File("w"))));

  // A folder cannot be made where a file is: the message, then the path
  // and the system's reason.
  WriteBytes(dir.File("file"), "x");
  const std::string blocked = dir.File("file") + kSep + "sub";
  run = RunCli({"split", Fixture("cbr128.mp3"), "0:05", "--out", blocked});
  EXPECT_EQ(run.status, 1);
  const std::string line = Failure(blocked + kSep, kCliCannotMakeFolder) + ": ";
  EXPECT_TRUE(StartsWith(run.err, line)) << run.err;
  EXPECT_GT(run.err.size(), line.size() + 1);
}

// A folder of one letter, relative to the current one: its parent is the
// current folder, which is there already.
TEST_F(CliTest, OutCreatesAOneLetterFolderHere) {
  TempDir dir;
  const fs::path was = fs::current_path();
  fs::current_path(fs::u8path(dir.path()));
  CliRun split = RunCli({"split", Fixture("cbr128.mp3"), "0:05", "--out", "d"});
  CliRun join = RunCli({"join", "--out", std::string("j") + kSep + "all.mp3",
                        Fixture("cbr128.mp3"), Fixture("cbr128.mp3")});
  CliRun cue = RunCli({"cue", Fixture("cbr128.mp3"), "0:05", "--out",
                       std::string("c") + kSep + "t.cue"});
  fs::current_path(was);
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_TRUE(Opens(dir.File("d") + kSep + "cbr128 - 002.mp3"));
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_TRUE(Opens(dir.File("j") + kSep + "all.mp3"));
  EXPECT_EQ(cue.status, 0) << cue.err;
  EXPECT_TRUE(Opens(dir.File("c") + kSep + "t.cue"));
}

// The fixtures hold 20 s of audio: a time at or past it starts no track,
// and says so; the split still succeeds.
TEST_F(CliTest, TimesAtOrPastTheEndAreNamed) {
  TempDir out;
  CliRun run = RunCli({"split", Fixture("cbr128.mp3"), "0:05", "0:30", "5:00",
                       "70:00.04", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find(Failure(Fixture("cbr128.mp3"),
                                 "warning: time 0:30.00 is at "
                                 "or past the end of the audio (0:20.03)")),
            0u)
      << run.err;
  EXPECT_NE(run.err.find("time 5:00.00"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("time 1:10:00.04 "), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3);
  EXPECT_TRUE(Opens(out.File("cbr128 - 002.mp3")));
  EXPECT_FALSE(Opens(out.File("cbr128 - 003.mp3")));
}

// A refused join names the input and what sets its audio apart from the
// first input's, each property that differs.
TEST_F(CliTest, JoinRefusalSaysWhatDiffers) {
  TempDir dir;
  const struct {
    const char* input;
    const char* differs;
  } kCases[] = {
      {"abr_noxing.mp3", "32000 Hz, the first input 44100 Hz"},
      {"mono128.mp3", "mono, the first input stereo"},
      {"mpeg2_64_id3v1.mp3",
       "MPEG 2 and 22050 Hz, the first input MPEG 1 and 44100 Hz"},
      {"mpeg25_32.mp3",
       "MPEG 2.5 and 8000 Hz, the first input MPEG 1 and 44100 Hz"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    CliRun run =
        RunCli({"join", "--out", dir.File("j.mp3"), Fixture("cbr128.mp3"),
                Fixture("cbr192_id3v1.mp3"), Fixture(c.input)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Failure(Fixture(c.input),
                               "audio differs from the first input's: ") +
                           c.differs + "\n");
    EXPECT_FALSE(Opens(dir.File("j.mp3")));
  }
}

TEST_F(CliTest, JoinNeverOverwritesAnInput) {
  TempDir dir;
  std::string a = dir.File("a.mp3"), b = dir.File("b.mp3");
  std::string bytes = ReadBytes(Fixture("cbr128.mp3"));
  WriteBytes(a, bytes);
  WriteBytes(b, bytes);
  CliRun run = RunCli({"join", "--out", b, a, b});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(b, kCliDestinationIsInput) + "\n");
  EXPECT_TRUE(ReadBytes(b) == bytes) << "an input was overwritten";

  run = RunCli({"join", "--out", dir.File("j.mp3"), a, dir.File("gone.mp3")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      StartsWith(run.err, Failure(dir.File("gone.mp3"), kCliCannotRead) + ": "))
      << run.err;
}

TEST(Cli, UsageErrorsExitWithStatus2) {
  const std::string long_option = "--" + std::string(600, 'x');
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } kCases[] = {
      {{}, "quarnel: no command given"},
      {{"cut", "a.mp3"}, "quarnel: unknown command 'cut'"},
      {{"split"}, "quarnel: split: no source file given"},
      {{"split", "a.mp3", "--verbose"}, "quarnel: unknown option '--verbose'"},
      {{"split", "a.mp3", long_option},
       "quarnel: unknown option '" + long_option + "'"},
      {{"split", "a.mp3", "--name"}, "quarnel: option '--name' needs a value"},
      {{"split", "a.mp3", "--equal=yes"},
       "quarnel: option '--equal' takes no value"},
      {{"split", "a.mp3", "-q=1"}, "quarnel: option '-q' takes no value"},
      {{"split", "a.mp3", "-nq"}, "quarnel: unknown option '-nq'"},
      {{"split", "a.mp3", "--name", ""}, "quarnel: --name: empty template"},
      {{"split", "a.mp3", "--name", "a:b"},
       "quarnel: --name 'a:b': a file name cannot hold \\ / : * ? \" < > |"},
      // --version only as the command.
      {{"split", "a.mp3", "--version"}, "quarnel: unknown option '--version'"},
      {{"--version", "split"},
       "quarnel: '--version' stands alone, as the command"},
      {{"probe"}, "quarnel: probe: give one file"},
      {{"probe", "a.mp3", "b.mp3"}, "quarnel: probe: give one file"},
      {{"join", "--out", "d.mp3", "a.mp3"},
       "quarnel: join: give --out DEST and two or more input files"},
      {{"join", "a.mp3", "b.mp3"},
       "quarnel: join: give --out DEST and two or more input files"},
      {{"split", "a.mp3", "--cue"}, "quarnel: option '--cue' needs a value"},
      {{"cue"}, "quarnel: cue: give a source file and --out FILE.cue"},
      {{"cue", "a.mp3", "1:00"},
       "quarnel: cue: give a source file and --out FILE.cue"},
      {{"cue", "a.mp3", "--out", "a.cue"},
       "quarnel: cue: give one or more TIMEs, --cue IN or --chapters"},
      {{"cue", "a.mp3", "1:00", "--out", "adir/"},
       "quarnel: cue: --out 'adir/' is a folder: give FILE.cue"},
      {{"split", "a.mp3", "1:3", "b.mp3"},
       "quarnel: invalid time '1:3': give M:SS, M:SS.hh, H:MM:SS or H:MM:SS.hh "
       "(e.g. 4:00, "
       "10:00.50, 1:02:45)"},
      {{"split", "a.mp3", "--json"}, "quarnel: --json goes with --dry-run"},
      {{"join", "--json", "--out", "d.mp3", "a.mp3", "b.mp3"},
       "quarnel: --json goes with --dry-run"},
      {{"split", "a.mp3", "90"},
       "quarnel: invalid time '90': give M:SS, M:SS.hh, H:MM:SS or H:MM:SS.hh "
       "(e.g. 4:00, "
       "10:00.50, 1:02:45)"},
      {{"split", "a.mp3", "1:30.5"},
       "quarnel: ambiguous time '1:30.5': give the hundredths as two digits "
       "(e.g. 1:30.50 or "
       "1:30.05)"},
      {{"split", "a.mp3", "--name", "%tracks% - %file%"},
       "quarnel: --name '%tracks% - %file%': unknown token '%tracks%': the "
       "tokens are %file%, "
       "%track%, %title% and %performer%"},
      {{"split", "a.mp3", "--name", "%file% %Title%"},
       "quarnel: --name '%file% %Title%': unknown token '%Title%': the tokens "
       "are %file%, "
       "%track%, %title% and %performer%"},
      {{"split", "a.mp3", "--name", ".mp3"}, "quarnel: --name: empty template"},
      {{"split", "a.mp3", "--digits", "0"},
       "quarnel: --digits: invalid number '0': give 1 to 9"},
      {{"split", "a.mp3", "--digits", "10"},
       "quarnel: --digits: invalid number '10': give 1 to 9"},
      {{"split", "a.mp3", "--min-track", "long"},
       "quarnel: --min-track: invalid length 'long': give seconds (2, 0.5) or "
       "a TIME (1:30, "
       "1:30.50)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.first_line);
    CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.first_line + "\nTry 'quarnel --help'.\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(Cli, HelpAndVersion) {
  CliRun run = RunCli({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "quarnel (MP3 Quarnel) " QUARNEL_VERSION "\n");

  // The short help as the command, a command's whole help after it or
  // after "help".
  const struct {
    std::vector<std::string> ask;
    const char* help;
  } kAsks[] = {
      {{"--help"}, kCliHelp},
      {{"-h"}, kCliHelp},
      {{"help"}, kCliHelp},
      {{"help", "--help"}, kCliHelp},
      {{"help", "split"}, kCliSplitHelp},
      {{"split", "-h"}, kCliSplitHelp},
      {{"split", "a.mp3", "--help"}, kCliSplitHelp},
      {{"probe", "--help"}, kCliProbeHelp},
      {{"help", "probe"}, kCliProbeHelp},
      {{"join", "--help"}, kCliJoinHelp},
      {{"help", "join"}, kCliJoinHelp},
      {{"cue", "--help"}, kCliCueHelp},
      {{"help", "cue"}, kCliCueHelp},
      {{"silence", "--help"}, kCliSilenceHelp},
      {{"help", "silence"}, kCliSilenceHelp},
  };
  for (const auto& a : kAsks) {
    SCOPED_TRACE(a.ask.front() + " " + a.ask.back());
    run = RunCli(a.ask);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, a.help);
    EXPECT_EQ(run.err, "");
  }
  // The short help fits a screen of 80 by 24.
  const std::string short_help = kCliHelp;
  EXPECT_LE(std::count(short_help.begin(), short_help.end(), '\n'), 24);
  for (const char* help : {kCliHelp, kCliProbeHelp, kCliSplitHelp, kCliJoinHelp,
                           kCliCueHelp, kCliSilenceHelp}) {
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 80u) << line;
  }
  run = RunCli({"help", "cut"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(FirstLine(run.err), "quarnel: unknown command 'cut'");
  // The split's help names the encoder that a gapless track's header frame
  // gets when the source names none that players know.
  EXPECT_NE(std::string(kCliSplitHelp)
                .find(std::string("\"") + kLameDefaultEncoder + "\""),
            std::string::npos);
}

// REM and other headers, a pregap (INDEX 00) and a second FILE: the track
// starts are those of the first FILE, 5 s and 12 s + 37 frames (12.49 s).
const char kTwoFileSheet[] =
    "REM GENRE Mix\r\n"
    "PERFORMER \"Someone\"\r\n"
    "FILE \"cbr128.mp3\" MP3\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    INDEX 00 00:04:00\r\n"
    "    INDEX 01 00:05:00\r\n"
    "  TRACK 03 AUDIO\r\n"
    "    INDEX 01 00:12:37\r\n"
    "FILE \"other.mp3\" MP3\r\n"
    "  TRACK 04 AUDIO\r\n"
    "    INDEX 01 00:02:00\r\n";

TEST_F(CliTest, SplitAddsTheSheetsTrackStartsToTheTypedTimes) {
  TempDir dir, from_sheet, typed;
  WriteBytes(dir.File("mix.cue"), kTwoFileSheet);
  CliRun run =
      RunCli({"split", Fixture("cbr128.mp3"), "0:08", "--cue",
              dir.File("mix.cue"), "--no-tags", "--out", Folder(from_sheet)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, Failure(dir.File("mix.cue"),
                             "warning: " + Formatted(kCliSheetSeveralFiles,
                                                     "cbr128.mp3")) +
                         "\n");

  run = RunCli({"split", Fixture("cbr128.mp3"), "0:05", "0:08", "0:12.49",
                "--no-tags", "--out", Folder(typed)});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* track : {"cbr128 - 001.mp3", "cbr128 - 002.mp3",
                            "cbr128 - 003.mp3", "cbr128 - 004.mp3"}) {
    SCOPED_TRACE(track);
    EXPECT_TRUE(ReadBytes(from_sheet.File(track)) ==
                ReadBytes(typed.File(track)));
  }
  EXPECT_FALSE(FileExists(from_sheet.File("cbr128 - 005.mp3")));
}

// quarnel itself, on Windows too: tags from the source's ID3v2 tag (lame's,
// with a cover) and from a sheet whose titles make names in UTF-8.
// A source whose ID3v2 tag is too large to copy onto every track is
// refused with the reason, before any track is written, by both kinds of
// split; without --tags it splits.
TEST_F(CliTest, SplitWithTagsRefusesATagTooLargeToCopy) {
  std::string body;
  const std::string frame("TXXX\0\0\0\x02\0\0\0k", 12);
  for (size_t i = 0; i <= kMostId3v2Frames; ++i) body += frame;
  const uint32_t n = static_cast<uint32_t>(body.size());
  const std::string tag =
      std::string("ID3\x04\0\0", 6) + static_cast<char>(n >> 21 & 0x7F) +
      static_cast<char>(n >> 14 & 0x7F) + static_cast<char>(n >> 7 & 0x7F) +
      static_cast<char>(n & 0x7F) + body;
  TempDir dir, out;
  const std::string source = dir.File("big.mp3");
  WriteBytes(source, tag + ReadBytes(Fixture("cbr128.mp3")));
  for (const char* gapless : {"", "--gapless"}) {
    SCOPED_TRACE(gapless);
    std::vector<std::string> args = {"split",  source,  "0:02",
                                     "--tags", "--out", Folder(out)};
    if (*gapless) args.push_back(gapless);
    CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              Failure(source, kCliCannotSplit) + ": " +
                  MessageWith(kReasonTagTooLarge,
                              static_cast<int>(kMostId3v2Bytes >> 20)) +
                  "\n");
    EXPECT_TRUE(fs::is_empty(out.path()));
  }
  CliRun run =
      RunCli({"split", source, "0:02", "--no-tags", "--out", Folder(out)});
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(CliTest, SplitWithTagsAndTitlesFromTheSheet) {
  TempDir dir, tagged, plain;
  WriteBytes(dir.File("live.cue"),
             "TITLE \"Caf\xC3\xA9 Live\"\nFILE \"x.mp3\" MP3\n"
             "TRACK 01 AUDIO\nTITLE \"\xC3\x84rger: 1/2\"\nINDEX 01 00:00:00\n"
             "TRACK 02 AUDIO\nTITLE \"Zwei\"\nPERFORMER \"Gast\"\nINDEX 01 "
             "00:09:00\n");
  CliRun run = RunCli({"split", Fixture("cbr320_id3v2.mp3"), "--cue",
                       dir.File("live.cue"), "--tags", "--name",
                       "%track% %title%", "--out", Folder(tagged)});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunCli({"split", Fixture("cbr320_id3v2.mp3"), "0:09", "--no-tags",
                "--out", Folder(plain)});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string names[] = {"001 \xC3\x84rger_ 1_2.mp3", "002 Zwei.mp3"};
  const std::string titles[] = {"\xC3\x84rger: 1/2", "Zwei"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(names[k]);
    const std::string track = ReadBytes(tagged.File(Utf8ToNative(names[k])));
    Id3v2Tag tag;
    ASSERT_TRUE(ParseId3v2(track, &tag));
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TIT2"))[0], titles[k]);
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TALB"))[0], "Caf\xC3\xA9 Live");
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TRCK"))[0],
              std::to_string(k + 1) + "/2");
    ASSERT_NE(FindFrame(tag, "APIC"), nullptr);
    EXPECT_GT(FindFrame(tag, "APIC")->data.size(), 200000u);
    // After the tag, the track split without --tags.
    const std::string untagged = ReadBytes(
        plain.File("cbr320_id3v2 - 00" + std::to_string(k + 1) + ".mp3"));
    EXPECT_TRUE(track.substr(static_cast<size_t>(Id3v2Bytes(track))) ==
                untagged);
  }
}

// Walked splits (a VBR source, --gapless) name and tag their tracks as the
// byte-range split does: a time in the frame before (0:05.01) and one past
// the end make no track and take no number, and after each track's tag lie
// the bytes of the same split without --tags.
TEST_F(CliTest, WalkedSplitsTagAndNameTheirTracks) {
  TempDir dir;
  WriteBytes(
      dir.File("live.cue"),
      "TITLE \"Album\"\nPERFORMER \"Band\"\nFILE \"x.mp3\" MP3\n"
      "TRACK 01 AUDIO\nTITLE \"Eins\"\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nTITLE \"Zwei\"\nPERFORMER \"Gast\"\nINDEX 01 00:08:00\n"
      "TRACK 03 AUDIO\nTITLE \"Weit\"\nINDEX 01 01:00:00\n");
  const struct {
    const char* source;
    std::vector<std::string> extra;
    const char* title_of_source;
  } cases[] = {
      {"vbr.mp3", {"0:05", "0:05.01"}, ""},
      {"cbr320_id3v2.mp3", {"0:05", "--gapless"}, "Quarnel Fixture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir tagged, plain;
    std::vector<std::string> call = {"split",
                                     Fixture(c.source),
                                     "--cue",
                                     dir.File("live.cue"),
                                     "--tags",
                                     "--name",
                                     "%track% %title% %performer%",
                                     "--out",
                                     Folder(tagged)};
    call.insert(call.end(), c.extra.begin(), c.extra.end());
    CliRun run = RunCli(call);
    ASSERT_EQ(run.status, 0) << run.err;
    call = {"split",     Fixture(c.source), "0:08",
            "--no-tags", "--out",           Folder(plain)};
    call.insert(call.end(), c.extra.begin(), c.extra.end());
    run = RunCli(call);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string base =
        std::string(c.source).substr(0, strlen(c.source) - 4);
    const std::string names[] = {"001 Eins Band.mp3", "002.mp3",
                                 "003 Zwei Gast.mp3"};
    const std::string titles[] = {"Eins", c.title_of_source, "Zwei"};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(names[k]);
      const std::string track = ReadBytes(tagged.File(names[k]));
      Id3v2Tag tag;
      ASSERT_TRUE(ParseId3v2(track, &tag));
      EXPECT_EQ(FrameStrings(*FindFrame(tag, "TRCK"))[0],
                std::to_string(k + 1) + "/3");
      EXPECT_EQ(FrameStrings(*FindFrame(tag, "TALB"))[0], "Album");
      const Id3v2Frame* title = FindFrame(tag, "TIT2");
      EXPECT_EQ(title == nullptr ? "" : FrameStrings(*title)[0], titles[k]);
      const std::string untagged = ReadBytes(
          plain.File(base + " - 00" + std::to_string(k + 1) + ".mp3"));
      EXPECT_TRUE(WithoutId3v1(track.substr(static_cast<size_t>(
                      Id3v2Bytes(track)))) == WithoutId3v1(untagged));
    }
    EXPECT_FALSE(FileExists(tagged.File("004 Weit Band.mp3")));
  }
}

// The names of a walked split are refused before any file or folder exists
// (names alike regardless of case: "A 001 B 002 C").
TEST_F(CliTest, WalkedSplitsRefuseNamesBeforeWriting) {
  TempDir dir;
  WriteBytes(
      dir.File("same.cue"),
      "FILE \"x.mp3\" MP3\nTRACK 01 AUDIO\nTITLE \"A\"\nPERFORMER \"B 002 C\"\n"
      "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"a 001 b\"\nPERFORMER \"c\"\n"
      "INDEX 01 00:09:00\n");
  WriteBytes(
      dir.File("dots.cue"),
      "FILE \"x.mp3\" MP3\nTRACK 01 AUDIO\nTITLE \"A\"\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nTITLE \"..\"\nINDEX 01 00:12:00\n");
  const struct {
    std::vector<std::string> args;
    const char* sheet;
    const char* message;
  } cases[] = {
      {{Fixture("vbr.mp3"), "--name", "%title% %track% %performer%"},
       "same.cue",
       kCliSameNames},
      {{Fixture("cbr128.mp3"), "--gapless", "--tags", "--name",
        "%title% %track% %performer%"},
       "same.cue",
       kCliSameNames},
      {{Fixture("vbr.mp3"), "--name", "%track% %title%"},
       "dots.cue",
       kCliNameOfDots},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir out;
    std::vector<std::string> call = {"split"};
    call.insert(call.end(), c.args.begin(), c.args.end());
    for (const std::string& more :
         {std::string("--cue"), dir.File(c.sheet), std::string("--out"),
          Folder(out) + "new"}) {
      call.push_back(more);
    }
    CliRun run = RunCli(call);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string(": ") + c.message + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out.File("new")));
  }
}

TEST_F(CliTest, CueWritesASheetThatReadsBackTheSameTimes) {
  TempDir dir;
  std::string sheet = dir.File("times.cue");
  CliRun run =
      RunCli({"cue", Fixture("cbr128.mp3"), "0:10.01", "0:05", "--out", sheet});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, sheet + "\n");
  // The source's name without its folder; 10.01 s is no whole CD frame.
  EXPECT_EQ(ReadBytes(sheet),
            "FILE \"cbr128.mp3\" MP3\r\n"
            "  TRACK 01 AUDIO\r\n"
            "    TITLE \"Track 01\"\r\n"
            "    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n"
            "    TITLE \"Track 02\"\r\n"
            "    REM QUARNEL_TIME 000:05.00\r\n"
            "    INDEX 01 00:05:00\r\n"
            "  TRACK 03 AUDIO\r\n"
            "    TITLE \"Track 03\"\r\n"
            "    REM QUARNEL_TIME 000:10.01\r\n"
            "    INDEX 01 00:10:01\r\n");

  // A sheet in, typed times added, and the result read back.
  WriteBytes(dir.File("mix.cue"), kTwoFileSheet);
  run = RunCli({"cue", Fixture("cbr128.mp3"), "--cue", dir.File("mix.cue"),
                "0:08", "--out", sheet});
  ASSERT_EQ(run.status, 0) << run.err;
  CueImport back;
  std::string error;
  ASSERT_TRUE(ParseCueSheet(ReadBytes(sheet), &back, &error)) << error;
  EXPECT_EQ(back.times, (std::vector<uint32_t>{500, 800, 1249}));
  EXPECT_FALSE(back.several_files);
}

TEST_F(CliTest, RefusedSheetsStopBeforeAnythingIsWritten) {
  TempDir dir;
  const struct {
    const char* name;
    const char* bytes;  // null: no such file
    std::string message;
  } kCases[] = {
      {"seconds.cue",
       "FILE \"a.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
       "  TRACK 02 AUDIO\r\n    INDEX 01 01:61:00\r\n",
       Failure(dir.File("seconds.cue"), "line 5: seconds above 59")},
      {"start.cue",
       "FILE \"a.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n",
       Failure(dir.File("start.cue"), kCliSheetNoTrackStart)},
      {"gone.cue", nullptr, Failure(dir.File("gone.cue"), kCliCannotRead)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.bytes) WriteBytes(dir.File(c.name), c.bytes);
    TempDir out;
    CliRun run = RunCli({"split", Fixture("cbr128.mp3"), "0:05", "--cue",
                         dir.File(c.name), "--out", Folder(out)});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(StartsWith(run.err, c.message)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(fs::is_empty(out.path()));

    run = RunCli({"cue", Fixture("cbr128.mp3"), "0:05", "--cue",
                  dir.File(c.name), "--out", out.File("new.cue")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(StartsWith(run.err, c.message)) << run.err;
    EXPECT_FALSE(FileExists(out.File("new.cue")));
  }
}

TEST_F(CliTest, CueRefusesWhatTheSplitPageWould) {
  TempDir dir;
  std::string source = dir.File("song.mp3");
  std::string bytes = ReadBytes(Fixture("cbr128.mp3"));
  WriteBytes(source, bytes);
  CliRun run = RunCli({"cue", source, "0:05", "--out", source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(source, kCliSheetIsSource) + "\n");
  EXPECT_TRUE(ReadBytes(source) == bytes) << "the source was replaced";

  // A folder cannot be made where a file is.
  std::string unwritable = source + kSep + "song.cue";
  run = RunCli({"cue", source, "0:05", "--out", unwritable});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(StartsWith(run.err, Failure(source, kCliCannotMakeFolder) + ": "))
      << run.err;

  // The sheet read, under another name of the same file: its titles would
  // be lost.
  const std::string sheet = dir.File("song.cue");
  const std::string titled = std::string(kTwoFileSheet);
  WriteBytes(sheet, titled);
  const std::string same = dir.path() + "." + kSep + "song.cue";
  run = RunCli({"cue", source, "--cue", sheet, "--out", same});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(same, kCliSheetIsInput) + "\n");
  EXPECT_EQ(ReadBytes(sheet), titled);

  const std::string text = dir.File("notes.txt");
  WriteBytes(text, "Not an MP3 file, only a line of text.\n");
  run = RunCli({"cue", text, "0:05", "--out", dir.File("v.cue")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(text, kCliNoAudio) + "\n");
  EXPECT_FALSE(FileExists(dir.File("v.cue")));
}

// Where the build has no decoder (the Windows one), what needs levels says
// so as a usage error and writes nothing; where it has one, the same
// command lines work.
TEST_F(CliTest, SilencesNeedTheDecoder) {
  TempDir dir;
  const std::string source = Fixture("cbr128.mp3");
  const std::vector<std::vector<std::string>> commands = {
      {"silence", source, "--cue", dir.File("s.cue")},
      {"split", source, "--silence", "--threshold", "-30", "--out",
       dir.File("a")},
      {"split", source, "0:05", "--adjust", "1", "--out", dir.File("b")},
      {"split", source, "--trim", "--gapless", "--out", dir.File("c")},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[2]);
    CliRun run = RunCli(args);
    if (DecoderAvailable()) {
      EXPECT_NE(run.status, 2) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(
        FirstLine(run.err).find("not available: this build has no MP3 decoder"),
        std::string::npos)
        << run.err;
  }
  if (!DecoderAvailable()) {
    EXPECT_TRUE(std::filesystem::is_empty(fs::path(dir.File(""))));
  }
}

}  // namespace

// A time as the command line writes it: "M:SS.hh", "H:MM:SS.hh" from an
// hour on.
std::string ShownTime(uint64_t h) {
  char text[48];
  const unsigned long long s = h / 100;
  if (s >= 3600) {
    snprintf(text, sizeof text, "%llu:%02llu:%02llu.%02llu", s / 3600,
             s / 60 % 60, s % 60, static_cast<unsigned long long>(h % 100));
  } else {
    snprintf(text, sizeof text, "%llu:%02llu.%02llu", s / 60, s % 60,
             static_cast<unsigned long long>(h % 100));
  }
  return text;
}

// Every form a TIME takes, and what is no time, in one table: a time is
// the whole argument. Read back from the sheet that cue writes (its REM
// line holds the exact time), or, for a time past the end of the audio,
// from the warning that names it, no sheet written. A time of 0 is the
// start, where the first track begins anyway: beside 0:05 it adds no track.
TEST_F(CliTest, TimeArgumentsAreWholeTimes) {
  // The length of the fixture's audio, as split and cue count it.
  constexpr uint64_t kFixtureHundredths = 2003;
  const struct {
    const char* text;
    int64_t hundredths;  // -1: refused, -2: ambiguous
  } kCases[] = {
      {"4:00", 24000},
      {"0:01", 100},
      {"10:00.50", 60050},
      {"1:02:45", 376500},
      {"01:30:00", 540000},
      {"0:00:01.25", 125},
      {"999:59.99", 5999999},
      {"1200:00", 7200000},            // past 999 minutes
      {"17:30:00", 6300000},           // a 17-hour recording
      {"11930:27:52.95", 4294967295},  // the most hundredths there are
      {"11930:27:52.96", -1},
      {"1:30.5", -2},
      {"1:30abc", -1},
      {"1:30.500", -1},
      {"4:00,8:00", -1},
      {"1:2", -1},
      {"4:5", -1},
      {"1:60", -1},
      {"1:02:60", -1},
      {"1:60:00", -1},
      {"0:00", 0},
      {"0:00.00", 0},
      {"0:00:00", 0},
      {"4.00", -1},
      {"400", -1},
      {"4:", -1},
      {":30", -1},
      {"1:30.", -1},
      {"1::30", -1},
      {"1:02:03:04", -1},
      {" 1:00", -1},
      {"1:00 ", -1},
      {"", -1},
  };
  TempDir dir;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    const std::string sheet = dir.File("t.cue");
    RemoveFile(sheet);
    std::vector<std::string> args = {
        "cue", Fixture("cbr128.mp3"), c.text, "-q", "--out", sheet};
    if (c.hundredths == 0) args.push_back("0:05");
    CliRun run = RunCli(args);
    if (c.hundredths < 0) {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(FirstLine(run.err),
                "quarnel: " + Formatted(c.hundredths == -2 ? kCliAmbiguousTime
                                                           : kCliRefusedTime,
                                        c.text));
      EXPECT_FALSE(FileExists(sheet));
      continue;
    }
    const uint64_t h = static_cast<uint64_t>(c.hundredths);
    if (h >= kFixtureHundredths) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(FirstLine(run.err),
                "quarnel: " + Fixture("cbr128.mp3") + ": " +
                    MessageWith(kCliTimePastEnd, ShownTime(h),
                                ShownTime(kFixtureHundredths)));
      EXPECT_FALSE(FileExists(sheet));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string written = ReadText(sheet);
    int tracks = 0;
    for (size_t at = written.find("TRACK "); at != std::string::npos;
         at = written.find("TRACK ", at + 1)) {
      ++tracks;
    }
    EXPECT_EQ(tracks, 2) << written;
    const uint64_t at = c.hundredths == 0 ? 500 : h;
    char rem[64];
    snprintf(rem, sizeof rem, "REM QUARNEL_TIME %03llu:%02llu.%02llu",
             static_cast<unsigned long long>(at / 6000),
             static_cast<unsigned long long>(at / 100 % 60),
             static_cast<unsigned long long>(at % 100));
    EXPECT_NE(written.find(rem), std::string::npos) << written;
  }
}

// -n refuses a job before it writes anything when a file it would write is
// there; -q leaves the list of written files out.
TEST_F(CliTest, NoClobberAndQuiet) {
  TempDir dir;
  const std::string source = Fixture("cbr128.mp3");
  const std::string out = Folder(dir);
  WriteBytes(dir.File("cbr128 - 002.mp3"), "someone's");
  CliRun run = RunCli({"split", source, "0:05", "0:10", "-n", "--out", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(dir.File("cbr128 - 002.mp3"), kCliExists) + "\n");
  EXPECT_FALSE(FileExists(dir.File("cbr128 - 001.mp3")));
  EXPECT_EQ(ReadBytes(dir.File("cbr128 - 002.mp3")), "someone's");

  run = RunCli({"split", source, "0:05", "0:10", "-q", "--out", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_NE(ReadBytes(dir.File("cbr128 - 002.mp3")), "someone's");

  const std::string joined = dir.File("j.mp3");
  WriteBytes(joined, "mine");
  run = RunCli({"join", "--no-clobber", "--out", joined, source, source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(joined, kCliExists) + "\n");
  EXPECT_EQ(ReadBytes(joined), "mine");
  run = RunCli({"join", "--quiet", "--out", joined, source, source});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");

  const std::string sheet = dir.File("s.cue");
  WriteBytes(sheet, "mine");
  run = RunCli({"cue", source, "0:05", "-n", "--out", sheet});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(sheet, kCliExists) + "\n");
  EXPECT_EQ(ReadBytes(sheet), "mine");
}

// Titles that Windows would take for a device get a '_' in front, on every
// system, and the split goes through (under Wine too).
TEST_F(CliTest, DeviceNamesInTitlesAreMadeSafe) {
  TempDir dir, out;
  WriteBytes(dir.File("devices.cue"),
             "FILE \"x.mp3\" MP3\n"
             "TRACK 01 AUDIO\nTITLE \"Con.Fuoco\"\nINDEX 01 00:00:00\n"
             "TRACK 02 AUDIO\nTITLE \"Nul.Point\"\nINDEX 01 00:04:00\n"
             "TRACK 03 AUDIO\nTITLE \"aux\"\nINDEX 01 00:08:00\n"
             "TRACK 04 AUDIO\nTITLE \"COM1 .x\"\nINDEX 01 00:12:00\n"
             "TRACK 05 AUDIO\nTITLE \"Lpt1\"\nINDEX 01 00:16:00\n");
  CliRun run =
      RunCli({"split", Fixture("cbr128.mp3"), "--cue", dir.File("devices.cue"),
              "--name", "%title%.%track%", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name :
       {"_Con.Fuoco.001.mp3", "_Nul.Point.002.mp3", "_aux.003.mp3",
        "_COM1 .x.004.mp3", "_Lpt1.005.mp3"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Opens(out.File(name)));
    EXPECT_GT(ReadBytes(out.File(name)).size(), 1000u);
  }
}

// Tokens count in the template only: a folder named with one, and a title
// that holds one, stay as they are.
TEST_F(CliTest, TokensCountInTheTemplateOnly) {
  TempDir dir;
  WriteBytes(dir.File("t.cue"),
             "FILE \"x.mp3\" MP3\nTRACK 01 AUDIO\nTITLE \"Mix %track%\"\nINDEX "
             "01 00:00:00\n"
             "TRACK 02 AUDIO\nTITLE \"B\"\nINDEX 01 00:10:00\n");
  const std::string folder = dir.File("x%track%");
  CliRun run =
      RunCli({"split", Fixture("cbr128.mp3"), "--cue", dir.File("t.cue"),
              "--name", "%title% %track%", "--out", folder});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Opens(folder + kSep + "Mix %track% 001.mp3"));
  EXPECT_TRUE(Opens(folder + kSep + "B 002.mp3"));
}

// More than 999 tracks: every number gets four digits, so that a shell's
// glob lists the tracks in their order, and a join of that glob gives the
// source back.
// What --name and --digits make of the names: ".mp3" once, the number
// added where the template has no %track%, the fewest digits asked for.
TEST_F(CliTest, TemplatesAndDigitsNameTheTracks) {
  TempDir dir;
  WriteBytes(
      dir.File("t.cue"),
      "PERFORMER \"Band\"\nFILE \"x.mp3\" MP3\nTRACK 01 AUDIO\nTITLE "
      "\"Opening\"\n"
      "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"Song\"\nINDEX 01 00:10:00\n");
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> names;
  } kCases[] = {
      {{"--name", "%track%.mp3"}, {"001.mp3", "002.mp3"}},
      {{"--name", "%track% x.MP3"}, {"001 x.mp3", "002 x.mp3"}},
      {{"--name", "x"}, {"x001.mp3", "x002.mp3"}},
      {{"--name", "x", "--digits", "1"}, {"x1.mp3", "x2.mp3"}},
      {{"--name", "100% %track%"}, {"100% 001.mp3", "100% 002.mp3"}},
      {{"--cue", dir.File("t.cue"), "--digits", "2", "--name",
        "%track% %performer% - %title%"},
       {"01 Band - Opening.mp3", "02 Band - Song.mp3"}},
  };
  int k = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.options.back());
    const std::string out = dir.File("out" + std::to_string(++k));
    std::vector<std::string> args = {"split", Fixture("cbr128.mp3"), "-q",
                                     "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.options.front() != "--cue") args.push_back("0:10");
    CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }
}

// Several sources in one split: every argument that is no TIME is one,
// each cut at the same times and numbered from 1; a source that fails
// leaves the others be and makes the exit status 1; names that two
// sources would share refuse the job before anything is written.
TEST_F(CliTest, SeveralSourcesSplitTheSameWay) {
  TempDir dir;
  const std::string a = dir.File("a.mp3"), b = dir.File("b.mp3");
  WriteBytes(a, ReadBytes(Fixture("cbr128.mp3")));
  WriteBytes(b, ReadBytes(Fixture("vbr.mp3")));
  const std::string out = dir.File("out");
  CliRun run = RunCli({"split", a, "0:05", b, "0:10", "-q", "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name :
       {"a - 001.mp3", "a - 003.mp3", "b - 001.mp3", "b - 003.mp3"}) {
    EXPECT_TRUE(Opens(out + kSep + name)) << name;
  }
  EXPECT_FALSE(Opens(out + kSep + "a - 004.mp3"));

  const std::string gone = dir.File("gone.mp3");
  const std::string kept = dir.File("kept");
  run = RunCli({"split", a, gone, b, "0:10", "-q", "--out", kept});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(StartsWith(run.err, Failure(gone, kCliCannotOpen) + ": "))
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(Opens(kept + kSep + "a - 002.mp3"));
  EXPECT_TRUE(Opens(kept + kSep + "b - 002.mp3"));

  const std::string clash = dir.File("clash");
  run = RunCli({"split", a, b, "0:10", "--name", "%track%", "--out", clash});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            Failure(clash + kSep + "001.mp3", kCliSameNamesAcross) + "\n");
  EXPECT_FALSE(fs::exists(clash));
}

// --dry-run lists what the job would write, after the checks that come
// before its first write, and writes nothing: the split's names are those
// that the split then writes; a join that would be refused is refused.
TEST_F(CliTest, DryRunsListAndWriteNothing) {
  TempDir dir;
  const std::string out = dir.File("tracks");
  const std::vector<std::string> split = {"split",
                                          Fixture("cbr128.mp3"),
                                          Fixture("vbr.mp3"),
                                          "0:05",
                                          "0:12.50",
                                          "--out",
                                          out};
  std::vector<std::string> dry = split;
  dry.push_back("--dry-run");
  CliRun run = RunCli(dry);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(out));
  std::vector<std::string> listed;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string number, start, end, length;
    words >> number >> start >> end >> length;
    std::string name;
    std::getline(words >> std::ws, name);
    listed.push_back(name);
    if (listed.size() == 2 || listed.size() == 5) {
      EXPECT_EQ(start + " " + end + " " + length, "0:05.000 0:12.500 0:07.500")
          << line;
    }
  }
  run = RunCli(split);
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream written(run.out);
  std::vector<std::string> names;
  for (std::string line; std::getline(written, line);) names.push_back(line);
  EXPECT_EQ(listed, names);
  EXPECT_EQ(listed.size(), 6u);

  // Checks before the first write hold: -n, and a join's inputs.
  dry.push_back("-n");
  run = RunCli(dry);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  run = RunCli({"join", "--dry-run", "--out", dir.File("j.mp3"),
                Fixture("cbr128.mp3"), Fixture("mono128.mp3")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      StartsWith(run.err, Failure(Fixture("mono128.mp3"), "audio differs")))
      << run.err;
  run = RunCli({"join", "--dry-run", "--out", dir.File("j.mp3"),
                Fixture("cbr128.mp3"), Fixture("cbr128.mp3")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
  EXPECT_NE(run.out.find("0:40.072  " + dir.File("j.mp3") + "\n"),
            std::string::npos)
      << run.out;
  run = RunCli({"cue", Fixture("cbr128.mp3"), "0:05", "--out",
                dir.File("s.cue"), "--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "  1  0:00.000  0:05.000  0:05.000\n  2  0:05.000  0:20.030  0:15.030\n");
  EXPECT_FALSE(Opens(dir.File("j.mp3")));
  EXPECT_FALSE(Opens(dir.File("s.cue")));
}

TEST_F(CliTest, ThousandsOfTracksSortInTheirOrder) {
  TempDir dir;
  const std::string source = dir.File("long.mp3");
  std::vector<std::string> join = {"join", "-q", "--out", source};
  for (int i = 0; i < 60; ++i) join.push_back(Fixture("cbr128.mp3"));
  ASSERT_EQ(RunCli(join).status, 0);  // 60 x 20 s
  const std::string out = dir.File("t");
  CliRun run = RunCli({"split", source, "0:01", "--equal", "--no-tags", "-q",
                       "--name", "x - %track%", "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::u8path(out))) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());  // byte order, as a glob in C
  ASSERT_GT(names.size(), 1200u);
  for (size_t k = 0; k < names.size(); ++k) {
    char expect[32];
    snprintf(expect, sizeof expect, "x - %04zu.mp3", k + 1);
    ASSERT_EQ(names[k], expect);
  }
#ifndef _WIN32
  // A shell's own glob, in the C locale and in the user's.
  const std::string listed = out + "/listed";
  ASSERT_EQ(system(("cd " + Quote(out) + " && printf '%s\\n' *.mp3 > " +
                    Quote(listed))
                       .c_str()),
            0);
  std::string expect;
  for (const std::string& name : names) expect += name + "\n";
  EXPECT_EQ(ReadText(listed), expect);
#endif
}

// A sheet read by cue keeps its texts in the sheet written, and cannot be
// the sheet written.
TEST_F(CliTest, CueKeepsTheTextsOfTheSheetItReads) {
  TempDir dir;
  const std::string in = dir.File("in.cue");
  WriteBytes(in,
             "PERFORMER \"Band\"\nTITLE \"Live\"\nFILE \"x.mp3\" MP3\n"
             "TRACK 01 AUDIO\nTITLE \"First\"\nINDEX 01 00:00:00\n"
             "TRACK 02 AUDIO\nTITLE \"Second\"\nPERFORMER \"Guest\"\nINDEX 01 "
             "00:05:00\n");
  const std::string out = dir.File("out.cue");
  CliRun run =
      RunCli({"cue", Fixture("cbr128.mp3"), "--cue", in, "0:12", "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  CueImport back;
  std::string error;
  ASSERT_TRUE(ParseCueSheet(ReadBytes(out), &back, &error)) << error;
  EXPECT_EQ(back.album_title, "Live");
  ASSERT_EQ(back.tracks.size(), 3u);
  EXPECT_EQ(back.tracks[0].title, "First");
  EXPECT_EQ(back.tracks[0].performer, "Band");
  EXPECT_EQ(back.tracks[1].title, "Second");
  EXPECT_EQ(back.tracks[1].performer, "Guest");
  EXPECT_EQ(back.tracks[2].title, "Track 03");  // the typed time's

  const std::string bytes = ReadBytes(in);
  run =
      RunCli({"cue", Fixture("cbr128.mp3"), "--cue", in, "0:12", "--out", in});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Failure(in, kCliSheetIsInput) + "\n");
  EXPECT_EQ(ReadBytes(in), bytes);
}

// --name takes its value as it is, even "--version"; --version and --help
// stand alone only as the command.
TEST_F(CliTest, OptionValuesAreNeverOptions) {
  TempDir out;
  CliRun run = RunCli({"split", Fixture("cbr128.mp3"), "0:05", "--name",
                       "--version", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Opens(out.File("--version001.mp3")));
  EXPECT_TRUE(Opens(out.File("--version002.mp3")));
}

// With cuts from a sheet only, the tracks take its numbers: the part before
// its first track is track 0.
TEST_F(CliTest, SheetNumbersTheTracks) {
  TempDir dir, out;
  WriteBytes(dir.File("live.cue"),
             "PERFORMER \"Band\"\nFILE \"x.mp3\" MP3\n"
             "TRACK 01 AUDIO\nTITLE \"First\"\nINDEX 01 00:04:00\n"
             "TRACK 02 AUDIO\nTITLE \"Second\"\nINDEX 01 00:10:00\n");
  CliRun run =
      RunCli({"split", Fixture("cbr128.mp3"), "--cue", dir.File("live.cue"),
              "--name", "%track% %performer% - %title%", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  const char* const names[] = {"000.mp3", "001 Band - First.mp3",
                               "002 Band - Second.mp3"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k]);
    Id3v2Tag tag;
    ASSERT_TRUE(ParseId3v2(ReadBytes(out.File(names[k])), &tag));
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TRCK"))[0],
              std::to_string(k) + "/2");
  }
}

// Chapters alone number the tracks as a sheet does: what lies before the
// first chapter is track 0 (none when it starts at 0) and N of "n/N" is the
// chapters' count, in the name, TRCK and the ID3v1 track byte. Other cuts
// among them number every track in order.
TEST_F(CliTest, ChaptersNumberTheTracks) {
  const struct {
    const char* what;
    std::vector<ChapterAt> chapters;
    std::vector<std::string> extra;
    std::vector<std::string> names;
    std::vector<std::string> numbers;  // TRCK
  } cases[] = {
      {"audio before the first",
       {{3000, "One", ""}, {8000, "Two", ""}, {14000, "Three", ""}},
       {},
       {"000.mp3", "001 One.mp3", "002 Two.mp3", "003 Three.mp3"},
       {"0/3", "1/3", "2/3", "3/3"}},
      {"first at the start",
       {{0, "One", ""}, {8000, "Two", ""}},
       {},
       {"001 One.mp3", "002 Two.mp3"},
       {"1/2", "2/2"}},
      {"a typed time among them",
       {{3000, "One", ""}, {8000, "Two", ""}},
       {"0:01"},
       {"001.mp3", "002.mp3", "003 One.mp3", "004 Two.mp3"},
       {"1/4", "2/4", "3/4", "4/4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, out;
    const std::string source = dir.File("book.mp3");
    ChapteredCopy(Fixture("cbr128_id3v1.mp3"), source, c.chapters);
    std::vector<std::string> args = {
        "split",           source,  "--chapters", "--name",
        "%track% %title%", "--out", Folder(out)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(static_cast<size_t>(
                  std::distance(fs::directory_iterator(fs::path(Folder(out))),
                                fs::directory_iterator())),
              c.names.size());
    for (size_t k = 0; k < c.names.size(); ++k) {
      SCOPED_TRACE(c.names[k]);
      const std::string track = ReadBytes(out.File(c.names[k]));
      Id3v2Tag tag;
      ASSERT_TRUE(ParseId3v2(track, &tag));
      EXPECT_EQ(FrameStrings(*FindFrame(tag, "TRCK"))[0], c.numbers[k]);
      ASSERT_GE(track.size(), 128u);
      ASSERT_EQ(track.compare(track.size() - 128, 3, "TAG"), 0);
      EXPECT_EQ(track[track.size() - 3], '\0');
      EXPECT_EQ(static_cast<unsigned char>(track[track.size() - 2]),
                static_cast<unsigned>(std::stoi(c.numbers[k])));
    }
  }
}

// cue --chapters gives each sheet track its chapter's title and performer;
// split --cue of that sheet names and tags the tracks with them.
TEST_F(CliTest, CueOfChaptersHoldsTheirTitles) {
  TempDir dir, out;
  const std::string source = dir.File("book.mp3");
  ChapteredCopy(
      Fixture("cbr128.mp3"), source,
      {{0, "Opening", ""}, {6000, "Middle", "Reader"}, {12000, "", ""}});
  CliRun run =
      RunCli({"cue", source, "--chapters", "--out", dir.File("book.cue")});
  ASSERT_EQ(run.status, 0) << run.err;
  CueImport sheet;
  std::string error;
  ASSERT_TRUE(ReadCueFile(dir.File("book.cue"), &sheet, &error)) << error;
  ASSERT_EQ(sheet.tracks.size(), 3u);
  EXPECT_EQ(sheet.tracks[0].title, "Opening");
  EXPECT_EQ(sheet.tracks[1].title, "Middle");
  EXPECT_EQ(sheet.tracks[1].performer, "Reader");
  EXPECT_EQ(sheet.tracks[2].title, "Track 03");  // a chapter without a title
  EXPECT_EQ(sheet.tracks[1].start, 600u);

  run = RunCli({"split", source, "--cue", dir.File("book.cue"), "--name",
                "%track% %title%", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  const char* const names[] = {"001 Opening.mp3", "002 Middle.mp3",
                               "003 Track 03.mp3"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Id3v2Tag tag;
    ASSERT_TRUE(ParseId3v2(ReadBytes(out.File(name)), &tag));
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TIT2"))[0],
              std::string(name).substr(4, strlen(name) - 8));
  }
}

// A chapter's other sub-frames go into its track's tag, each in place of
// the source's frames of its id; the other tracks keep the source's.
TEST_F(CliTest, ChapterSubFramesGoIntoTheirTrack) {
  TempDir dir, out;
  const std::string source = dir.File("book.mp3");
  auto frame = [](const char* id, const std::string& data) {
    Id3v2Frame f;
    f.id = id;
    f.data = data;
    return f;
  };
  const Id3v2Frame cover =
      frame("APIC", std::string("\0image/png\0\x03\0cover", 19));
  const Id3v2Frame picture =
      frame("APIC", std::string("\0image/png\0\x03\0chapter one", 25));
  const Id3v2Frame link =
      frame("WXXX", std::string("\0\0https://example.org/1", 24));
  ChapteredCopy(Fixture("cbr128.mp3"), source,
                {{0, "One", "", {picture, link}}, {8000, "Two", ""}},
                {TextFrame("TALB", {"Book"}), cover});
  CliRun run = RunCli({"split", source, "--chapters", "--name",
                       "%track% %title%", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  Id3v2Tag one, two;
  ASSERT_TRUE(ParseId3v2(ReadBytes(out.File("001 One.mp3")), &one));
  ASSERT_TRUE(ParseId3v2(ReadBytes(out.File("002 Two.mp3")), &two));
  EXPECT_EQ(std::count_if(one.frames.begin(), one.frames.end(),
                          [](const Id3v2Frame& f) { return f.id == "APIC"; }),
            1);
  ASSERT_NE(FindFrame(one, "APIC"), nullptr);
  EXPECT_EQ(FindFrame(one, "APIC")->data, picture.data);
  ASSERT_NE(FindFrame(one, "WXXX"), nullptr);
  EXPECT_EQ(FindFrame(one, "WXXX")->data, link.data);
  EXPECT_EQ(FrameStrings(*FindFrame(one, "TALB"))[0], "Book");
  ASSERT_NE(FindFrame(two, "APIC"), nullptr);
  EXPECT_EQ(FindFrame(two, "APIC")->data, cover.data);
  EXPECT_EQ(FindFrame(two, "WXXX"), nullptr);
  EXPECT_EQ(FindFrame(two, "CHAP"), nullptr);
}

// The files in `folder`, by name.
std::vector<std::string> NamesIn(const TempDir& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(Folder(folder)))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --equal cuts the whole audio alone: with other cuts it is a usage error
// that names both, and nothing is written.
TEST_F(CliTest, EqualCutsAlone) {
  TempDir dir, out;
  WriteBytes(dir.File("x.cue"),
             "FILE \"x.mp3\" MP3\nTRACK 01 AUDIO\nINDEX 01 00:04:00\n");
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{
           {"--cue", dir.File("x.cue")}, {"--chapters"}, {"--silence"}}) {
    SCOPED_TRACE(extra[0]);
    // A build without a decoder refuses --silence before anything else.
    if (extra[0] == std::string("--silence") && !DecoderAvailable()) continue;
    std::vector<std::string> args = {"split", Fixture("cbr128.mp3"),
                                     "0:05",  "--equal",
                                     "--out", Folder(out)};
    args.insert(args.end(), extra.begin(), extra.end());
    CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(FirstLine(run.err),
              "quarnel: " + MessageWith(kCliEqualAlone, extra[0]));
    EXPECT_TRUE(NamesIn(out).empty());
  }
}

// The options that act on cuts act on equal parts too, and a track too
// short for players is named. The fixture's audio is 20.03 s.
TEST_F(CliTest, OptionsActOnEqualParts) {
  const struct {
    std::vector<std::string> args;
    size_t tracks;
    std::string warning;  // "" for none
  } cases[] = {
      {{"0:05", "--equal"}, 5, MessageWith(kCliTinyTracks, "5")},
      {{"0:05", "--equal", "--min-track", "1"}, 4, ""},
      {{"0:06", "--equal", "--min-track", "3"}, 3, ""},
      {{"--max-track", "7"}, 3, ""},
      {{"0:02", "--max-track", "0:10"}, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + std::to_string(c.tracks));
    TempDir out;
    std::vector<std::string> args = {"split", Fixture("cbr128.mp3"),
                                     "--no-tags", "--out", Folder(out)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(NamesIn(out).size(), c.tracks);
    EXPECT_EQ(run.err, c.warning.empty()
                           ? ""
                           : Failure(Fixture("cbr128.mp3"), c.warning) + "\n");
  }
}

// Chapters whose byte offsets name frames begin their tracks at those
// frames, in a plain split as in a gapless one.
TEST_F(CliTest, ChapterOffsetsBeginTheirTracksAtTheirFrames) {
  TempDir dir, out;
  const std::string audio = ReadBytes(Fixture("cbr128.mp3"));
  // The frames' offsets in the fixture: its Info frame, then the audio.
  std::vector<int64_t> frames;
  for (int64_t at = 0; at + 4 <= static_cast<int64_t>(audio.size());) {
    FrameHeader h;
    if (!ParseFrameHeader(reinterpret_cast<const uint8_t*>(audio.data()) + at,
                          &h))
      break;
    frames.push_back(at);
    at += FrameLength(h);
  }
  ASSERT_GT(frames.size(), 700u);
  const int picks[] = {100, 231, 502, 677};
  Id3v2Tag tag;
  std::vector<std::string> ids = {"c1", "c2", "c3", "c4"};
  for (Id3v2Frame& frame : TableFrames(ids, "")) tag.frames.push_back(frame);
  // The tag's size is known once it is written: offsets are sized alike.
  std::string bytes;
  for (int pass = 0; pass < 2; ++pass) {
    const int64_t tag_size =
        pass == 0 ? 0 : static_cast<int64_t>(bytes.size() - audio.size());
    Id3v2Tag with = tag;
    for (size_t i = 0; i < ids.size(); ++i) {
      Chapter c;
      c.id = ids[i];
      c.start_ms = static_cast<uint32_t>(picks[i] * 1152 * 1000 / 44100);
      c.end_ms = i + 1 < ids.size()
                     ? static_cast<uint32_t>(picks[i + 1] * 1152 * 1000 / 44100)
                     : 20000;
      c.start_offset = static_cast<uint32_t>(tag_size + frames[picks[i]]);
      c.sub_frames.frames.push_back(
          TextFrame("TIT2", {"Part " + std::to_string(i + 1)}));
      with.frames.push_back(ChapterFrame(c));
    }
    bytes = SerializeId3v2(with) + audio;
  }
  const std::string source = dir.File("book.mp3");
  WriteBytes(source, bytes);
  for (bool gapless : {false, true}) {
    SCOPED_TRACE(gapless ? "gapless" : "plain");
    TempDir out;
    std::vector<std::string> args = {"split",     source,     "--chapters",
                                     "--no-tags", "--name",   "%track%",
                                     "--out",     Folder(out)};
    if (gapless) args.push_back("--gapless");
    CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    if (gapless) continue;  // its tracks begin with frames of their own
    ASSERT_EQ(NamesIn(out),
              (std::vector<std::string>{"000.mp3", "001.mp3", "002.mp3",
                                        "003.mp3", "004.mp3"}));
    for (int k = 1; k < 4; ++k) {
      SCOPED_TRACE(k);
      const int64_t begin = frames[picks[k - 1]];
      const int64_t end = frames[picks[k]];
      EXPECT_TRUE(ReadBytes(out.File("00" + std::to_string(k) + ".mp3")) ==
                  audio.substr(begin, end - begin));
    }
  }
}

// Chapters of one start, a zero-length one among them, make one track, and
// the others are named.
TEST_F(CliTest, ChaptersOfOneStartMakeOneTrack) {
  TempDir dir, out;
  const std::string source = dir.File("book.mp3");
  ChapteredCopy(Fixture("cbr128.mp3"), source,
                {{0, "A", ""}, {8000, "Zero", ""}, {8000, "B", ""}});
  CliRun run = RunCli({"split", source, "--chapters", "--name",
                       "%track% %title%", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"001 A.mp3", "002 B.mp3"}));
  Id3v2Tag tag;
  ASSERT_TRUE(ParseId3v2(ReadBytes(out.File("002 B.mp3")), &tag));
  EXPECT_EQ(FrameStrings(*FindFrame(tag, "TRCK"))[0], "2/2");
  EXPECT_NE(run.err.find(MessageWith(kCliSameStart, "Zero", "B")),
            std::string::npos)
      << run.err;
}

// cue writes no track that starts past the end of the audio.
TEST_F(CliTest, CueWritesNoTrackPastTheEnd) {
  TempDir dir;
  CliRun run = RunCli({"cue", Fixture("cbr128.mp3"), "0:05", "9:00", "-q",
                       "--out", dir.File("t.cue")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("time 9:00.00 is at or past the end"),
            std::string::npos)
      << run.err;
  const std::string sheet = ReadText(dir.File("t.cue"));
  EXPECT_NE(sheet.find("INDEX 01 00:05:00"), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("INDEX 01 09:00:00"), std::string::npos) << sheet;
}

// Cuts found in silences: a split that finds none to cut at writes
// nothing; --adjust names a time as it was typed.
TEST_F(CliTest, SilencesThatCutNothingAreNamed) {
  if (!DecoderAvailable()) GTEST_SKIP() << "no decoder";
  TempDir out;
  const std::string source = Fixture("cbr128.mp3");
  CliRun run = RunCli({"split", source, "--silence", "--out", Folder(out)});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(FirstLine(run.err), Failure(source, kCliNoSilenceToSplit));
  EXPECT_TRUE(NamesIn(out).empty());
  run = RunCli({"split", source, "0:06", "--silence", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FirstLine(run.err), Failure(source, kCliNoInnerSilence));
  EXPECT_EQ(NamesIn(out).size(), 2u);
  TempDir adjusted;
  run = RunCli(
      {"split", source, "0:06", "--adjust", "0.5", "--out", Folder(adjusted)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FirstLine(run.err),
            Failure(source, MessageWith(kCliNoSilenceNear, "0:06")));
}

// A join of numbered tracks keeps what they share (the album), not the
// first one's number and title; its chapters take the titles.
TEST_F(CliTest, JoinOfTracksKeepsNoTrackNumberOrTitle) {
  TempDir dir, out;
  const std::string audio = ReadBytes(Fixture("cbr128.mp3"));
  std::vector<std::string> inputs;
  for (int k = 1; k <= 2; ++k) {
    Id3v2Tag tag;
    tag.frames = {TextFrame("TRCK", {std::to_string(k) + "/10"}),
                  TextFrame("TIT2", {"Piece " + std::to_string(k)}),
                  TextFrame("TALB", {"Album"})};
    inputs.push_back(dir.File("piece" + std::to_string(k) + ".mp3"));
    WriteBytes(inputs.back(), SerializeId3v2(tag) + audio);
  }
  for (bool chapters : {false, true}) {
    SCOPED_TRACE(chapters ? "--chapters" : "plain");
    const std::string joined = out.File(chapters ? "c.mp3" : "p.mp3");
    std::vector<std::string> args = {"join", "-q",      "--out",
                                     joined, inputs[0], inputs[1]};
    if (chapters) args.push_back("--chapters");
    CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Id3v2Tag tag;
    ASSERT_TRUE(ParseId3v2(ReadBytes(joined), &tag));
    EXPECT_EQ(FindFrame(tag, "TRCK"), nullptr);
    EXPECT_EQ(FindFrame(tag, "TIT2"), nullptr);
    ASSERT_NE(FindFrame(tag, "TALB"), nullptr);
    EXPECT_EQ(FrameStrings(*FindFrame(tag, "TALB"))[0], "Album");
    EXPECT_EQ(FindFrame(tag, "CHAP") != nullptr, chapters);
  }
  // Not numbered, the first input's title stays, but for chapters, whose
  // first takes it.
  Id3v2Tag titled;
  titled.frames = {TextFrame("TIT2", {"Whole"})};
  WriteBytes(inputs[0], SerializeId3v2(titled) + audio);
  for (bool chapters : {false, true}) {
    const std::string joined = out.File(chapters ? "tc.mp3" : "tp.mp3");
    std::vector<std::string> args = {"join", "-q",      "--out",
                                     joined, inputs[0], inputs[1]};
    if (chapters) args.push_back("--chapters");
    ASSERT_EQ(RunCli(args).status, 0);
    Id3v2Tag tag;
    ASSERT_TRUE(ParseId3v2(ReadBytes(joined), &tag));
    EXPECT_EQ(FindFrame(tag, "TIT2") != nullptr, !chapters);
  }
}

// The chapters of the file at `path`.
ChapterList ChaptersOf(const std::string& path) {
  File file;
  ChapterList list;
  EXPECT_TRUE(file.OpenForRead(path) && ReadSourceChapters(file, &list))
      << path;
  return list;
}

// A plain join's chapters give each input's byte offset, and its split by
// them gives the inputs back, frame for frame.
TEST_F(CliTest, JoinedChaptersSplitBackIntoTheInputs) {
  TempDir dir, parts, out;
  const std::string source = Fixture("cbr128.mp3");
  CliRun run = RunCli({"split", source, "0:05.37", "0:12.81", "--no-tags", "-q",
                       "--name", "%track%", "--out", Folder(parts)});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> inputs = {
      parts.File("001.mp3"), parts.File("002.mp3"), parts.File("003.mp3")};
  const std::string book = dir.File("book.mp3");
  run = RunCli({"join", "--chapters", "-q", "--out", book, inputs[0], inputs[1],
                inputs[2]});
  ASSERT_EQ(run.status, 0) << run.err;
  const ChapterList list = ChaptersOf(book);
  ASSERT_EQ(list.chapters.size(), 3u);
  // The joined file is its tag and the inputs' frames.
  int64_t at = static_cast<int64_t>(ReadBytes(book).size());
  for (const std::string& input : inputs)
    at -= static_cast<int64_t>(ReadBytes(input).size());
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(list.chapters[k].start_offset, at) << k;
    at += static_cast<int64_t>(ReadBytes(inputs[k]).size());
    EXPECT_EQ(list.chapters[k].end_offset, at) << k;
  }
  run = RunCli({"split", book, "--chapters", "--no-tags", "-q", "--name",
                "%track%", "--out", Folder(out)});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(NamesIn(out),
            (std::vector<std::string>{"001.mp3", "002.mp3", "003.mp3"}));
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(ReadBytes(out.File(NamesIn(out)[k])) == ReadBytes(inputs[k]))
        << k;
  }
}

// A gapless join that takes an input as it is places its chapter at that
// input's first sample, and the last chapter ends where the joined file's
// decoded audio does.
TEST_F(CliTest, GaplessJoinChaptersFollowWhatItJoined) {
  TempDir dir, gapless, plain;
  const std::string source = Fixture("cbr128.mp3");
  CliRun run =
      RunCli({"split", source, "0:05", "0:10", "--gapless", "--no-tags", "-q",
              "--name", "%track%", "--out", Folder(gapless)});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunCli({"split", source, "0:05", "0:10", "--no-tags", "-q", "--name",
                "%track%", "--out", Folder(plain)});
  ASSERT_EQ(run.status, 0) << run.err;
  // The second input, from the plain split, has no LAME header: joined as
  // it is, its first sample right after the first input's frames.
  const std::string book = dir.File("book.mp3");
  run = RunCli({"join", "--gapless", "--chapters", "-q", "--out", book,
                gapless.File("001.mp3"), plain.File("002.mp3"),
                gapless.File("003.mp3")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("input 2, 3 joined as it is"), std::string::npos)
      << run.err;
  File first;
  StreamMap first_map, book_map;
  ASSERT_TRUE(first.OpenForRead(gapless.File("001.mp3")));
  ASSERT_EQ(MapStream(first, &first_map), MapStatus::kOk);
  AudioLength first_length, book_length;
  ASSERT_TRUE(AudioLengthOf(first, first_map, &first_length));
  File joined;
  ASSERT_TRUE(joined.OpenForRead(book));
  ASSERT_EQ(MapStream(joined, &book_map), MapStatus::kOk);
  ASSERT_TRUE(AudioLengthOf(joined, book_map, &book_length));
  ASSERT_EQ(book_length.kind, LengthKind::kHeaderFrame);
  const int64_t delay = book_map.header_frame.encoder_delay;
  const int64_t decoded =
      book_length.samples - delay - book_map.header_frame.encoder_padding;
  const ChapterList list = ChaptersOf(book);
  ASSERT_EQ(list.chapters.size(), 3u);
  EXPECT_EQ(list.chapters[1].start_ms,
            (first_length.samples - delay) * 1000 / 44100 +
                ((first_length.samples - delay) * 1000 % 44100 >= 22050));
  EXPECT_EQ(list.chapters[2].end_ms, (decoded * 1000 + 22050) / 44100);
}
