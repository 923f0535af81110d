// The Split page: the source, the name template and output folder, the time
// list, and the worker that runs a split from what the page holds.

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/run_control.h"
#include "gui/file_dialog.h"
#include "gui/messages.h"
#include "gui/outcome_messages.h"
#include "gui/pages.h"
#include "gui/probe_record.h"
#include "gui/property_list.h"
#include "gui/show_message.h"
#include "gui/work_page.h"
#include "mp3/frame_header.h"
#include "mp3/stream_map.h"
#include "platform/file.h"
#include "res/resource.h"
#include "cuts/cue_sheet.h"
#include "cuts/cut_plan.h"
#include "split/split_engine.h"
#include "cuts/split_times.h"
#include "split/stream_probe.h"
#include "split/track_names.h"

namespace {

constexpr char kWinampClass[] = "Winamp v1.x";
constexpr LPARAM kWinampGetPosition = 105;
// A hung player must not freeze the page for good; while waiting, the
// window thread still serves the workers' window calls.
constexpr UINT kWinampTimeoutMs = 5000;

constexpr int kTimeEntryChars = 9;

int32_t ListInt(PropertyList list, PropertyKey key) {
  const int32_t* cell =
      static_cast<const int32_t*>(PropertyListFind(list, key));
  return cell ? *cell : 0;
}

bool AcceptSourceFile(HWND page, const char* path) {
  File source;
  if (!source.OpenForRead(path)) return false;
  StreamInfo info;
  ProbeStatus status = ProbeMp3Stream(source, WindowPropertyList(page), &info);
  if (status != kProbeOk) {
    // The probe's boxes have no owner.
    ShowMessage(nullptr, ProbeMessage(status),
                ProbeMessageIsWarning(status) ? MB_ICONWARNING
                                              : MB_ICONINFORMATION);
    return false;
  }
  SetDlgItemTextA(page, IDC_SOURCE, path);
  char line[64];
  snprintf(line, sizeof line, kBitRateFormat,
           ListInt(WindowPropertyList(page), PROP_BIT_RATE));
  SetDlgItemTextA(page, IDC_BIT_RATE, line);
  return true;
}

void UseSourceFile(HWND page, const char* path) {
  AcceptSourceFile(page, path);
  ClearList(page, IDC_TIME_LIST);
}

void ChooseSourceFile(HWND page) {
  char path[MAX_PATH] = {};
  // Without OFN_NOCHANGEDIR the dialog moves the program's current folder.
  OPENFILENAMEA dialog =
      FileDialogRecord(page, kMp3DialogFilter, path, sizeof path,
                       kTitleChooseSource, OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
  if (!GetOpenFileNameA(&dialog)) return;
  UseSourceFile(page, path);
}

// Adds an item whose text and data come from the same fields.
void AddTimeItem(HWND page, const TimeFields& fields) {
  HWND list = GetDlgItem(page, IDC_TIME_LIST);
  LRESULT index =
      SendMessageA(list, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(FormatTime(fields).c_str()));
  // LB_SETITEMDATA with index -1 would set the data of every item.
  if (index < 0) return;
  SendMessageA(list, LB_SETITEMDATA, index, TimeValue(fields));
}

bool AddTypedTime(HWND page, const char* text) {
  TimeFields fields;
  if (!ParseTypedTime(text, &fields)) return false;
  AddTimeItem(page, fields);
  SetDlgItemTextA(page, IDC_TIME_ENTRY, "");
  SetFocus(GetDlgItem(page, IDC_TIME_ENTRY));
  return true;
}

void AddEnteredTime(HWND page) {
  char text[kTimeEntryChars + 1] = {};
  GetDlgItemTextA(page, IDC_TIME_ENTRY, text, sizeof text);
  AddTypedTime(page, text);
}

void AddWinampTime(HWND page) {
  HWND winamp = FindWindowA(kWinampClass, nullptr);
  DWORD_PTR answer = 0;
  if (!winamp || !SendMessageTimeoutA(winamp, WM_USER, 0, kWinampGetPosition,
                                      SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                      kWinampTimeoutMs, &answer)) {
    ShowMessage(page, kMsgWinampMissing, MB_ICONWARNING);
    return;
  }
  TimeFields fields;
  if (!WinampTimeFields(static_cast<int32_t>(answer), &fields)) return;
  AddTimeItem(page, fields);
}

// The data of every item, in list order.
std::vector<uint32_t> ListedTimes(HWND page) {
  HWND list = GetDlgItem(page, IDC_TIME_LIST);
  std::vector<uint32_t> times;
  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    times.push_back(
        static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, i, 0)));
  }
  return times;
}

// From 1000 minutes on, an item's text takes its place among the times of
// 100 minutes and more, and the engine, which cuts in list order, would pass
// over the cuts listed after it.
constexpr uint32_t kLargestListedTime = 999 * 6000 + 59 * 100 + 99;

void ImportCueTimes(HWND page) {
  char path[MAX_PATH] = {};
  OPENFILENAMEA dialog = FileDialogRecord(
      page, kCueDialogFilter, path, sizeof path, kTitleImportCue,
      OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
  if (!GetOpenFileNameA(&dialog)) return;
  CueImport sheet;
  std::string error;
  if (!ReadCueFile(path, &sheet, &error)) {
    ShowMessage(page, error.c_str(), MB_ICONWARNING);
    return;
  }
  // The times come sorted: the last is the largest.
  if (sheet.times.back() > kLargestListedTime) {
    ShowMessage(page, kMsgCueBeyondList, MB_ICONWARNING);
    return;
  }
  for (uint32_t time : sheet.times) AddTimeItem(page, TimeFieldsOf(time));
  if (sheet.several_files)
    ShowMessage(page, CueSeveralFilesMessage(sheet).c_str(),
                MB_ICONINFORMATION);
}

void ExportCueTimes(HWND page) {
  std::vector<uint32_t> times = ListedTimes(page);
  // A time of 0 (a grabbed position at the start) cuts nothing.
  if (std::none_of(times.begin(), times.end(),
                   [](uint32_t time) { return time > 0; })) {
    ShowMessage(page, kMsgCueExportEmpty, MB_ICONWARNING);
    return;
  }
  std::string source = ControlText(page, IDC_SOURCE);
  if (source.empty()) {
    ShowMessage(page, kMsgCueExportNoSource, MB_ICONWARNING);
    return;
  }
  // Proposed: the source's name with ".cue" in place of its extension, in
  // the source's folder.
  size_t cut = source.find_last_of("\\/");
  std::string folder =
      cut == std::string::npos ? "" : source.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? source : source.substr(cut + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  name += ".cue";
  char path[MAX_PATH] = {};
  if (name.size() < sizeof path) memcpy(path, name.data(), name.size());

  OPENFILENAMEA dialog = FileDialogRecord(
      page, kCueDialogFilter, path, sizeof path, kTitleExportCue,
      OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrDefExt = "cue";
  if (!GetSaveFileNameA(&dialog)) return;
  std::string error;
  if (!WriteCueFile(path, source, times, &error))
    ShowMessage(page, error.c_str(), MB_ICONWARNING);
}

// A refused insertion leaves the template as it is, silently.
void InsertTemplateToken(HWND edit, const char* token) {
  int length = GetWindowTextLengthA(edit);
  std::string text(length > 0 ? length + 1 : 1, '\0');
  int copied = GetWindowTextA(edit, &text[0], static_cast<int>(text.size()));
  text.resize(copied > 0 ? copied : 0);
  DWORD caret = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  std::string updated;
  if (!InsertToken(text, caret, token, &updated)) return;
  SetWindowTextA(edit, updated.c_str());
}

void InsertTrackToken(HWND edit) { InsertTemplateToken(edit, "%track%"); }

void InsertFileToken(HWND edit) { InsertTemplateToken(edit, "%file%"); }

void ChooseOutputFolder(HWND page) {
  BROWSEINFOA browse = {};
  browse.hwndOwner = page;
  browse.lpszTitle = kTextChooseFolder;
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST item = SHBrowseForFolderA(&browse);
  if (!item) return;
  char path[MAX_PATH] = {};
  BOOL found = SHGetPathFromIDListA(item, path);
  CoTaskMemFree(item);
  if (!found || path[0] == '\0') return;
  std::string folder = path;
  if (folder.back() != '\\') folder += '\\';
  SetDlgItemTextA(page, IDC_OUTPUT_FOLDER, folder.c_str());
}

// Drops are taken only while the page is idle; several files: the first.
void AcceptDroppedSource(HWND page, HDROP drop) {
  if (!PageIsBusy(page, kSplitIdleCaption) &&
      DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) > 0 &&
      DragQueryFileA(drop, 0, nullptr, 0) < MAX_PATH) {
    char path[MAX_PATH] = {};
    if (DragQueryFileA(drop, 0, path, sizeof path) > 0)
      UseSourceFile(page, path);
  }
  DragFinish(drop);
}

void InitSplitPage(HWND page) {
  SendDlgItemMessageA(page, IDC_DESTINATION, EM_LIMITTEXT, kMaxTemplateLength,
                      0);
  SetDlgItemTextA(page, IDC_DESTINATION, kDefaultNameTemplate);
  DragAcceptFiles(page, TRUE);
}

void OnSplitCommand(HWND page, int id) {
  switch (id) {
    case IDC_BROWSE_SOURCE: ChooseSourceFile(page); break;
    case IDC_TRACK_TOKEN:
      InsertTrackToken(GetDlgItem(page, IDC_DESTINATION));
      break;
    case IDC_ADD_TIME: AddEnteredTime(page); break;
    case IDC_FILE_TOKEN:
      InsertFileToken(GetDlgItem(page, IDC_DESTINATION));
      break;
    case IDC_CHOOSE_FOLDER: ChooseOutputFolder(page); break;
    case IDC_GRAB_WINAMP: AddWinampTime(page); break;
    case IDC_RUN: StartSplit(page); break;
    case IDC_REMOVE: RemoveSelectedItem(page, IDC_TIME_LIST); break;
    case IDC_CLEAR_LIST: ClearList(page, IDC_TIME_LIST); break;
    case IDC_IMPORT_CUE: ImportCueTimes(page); break;
    case IDC_EXPORT_CUE: ExportCueTimes(page); break;
  }
}

class SplitPageJob : public PageJob {
 public:
  void Read(HWND page) override;
  PageOutcome Run(RunControl* run) override;

 private:
  SplitJob job_;
  std::vector<uint32_t> times_;  // as listed
  bool equal_ = false;           // every track as long as the first time
};

void SplitPageJob::Read(HWND page) {
  job_.source = ControlText(page, IDC_SOURCE);
  job_.name_template = ControlText(page, IDC_DESTINATION);
  job_.output_folder = ControlText(page, IDC_OUTPUT_FOLDER);
  equal_ = IsDlgButtonChecked(page, IDC_SPLIT_EQUAL) == BST_CHECKED;
  times_ = ListedTimes(page);
  PropertyList analysis = WindowPropertyList(page);
  job_.bit_rate_kbps = ListInt(analysis, PROP_BIT_RATE);
  job_.bit_rate_index = ListInt(analysis, PROP_BIT_RATE_INDEX);
  job_.first_frame = ListInt(analysis, PROP_FIRST_FRAME);
}

// The audio's length in hundredths as the copy counts it from the bytes,
// for equal parts; 0 when the source does not open, and then neither does
// the split.
int64_t AudioHundredths(const SplitJob& job) {
  File file;
  std::string reason;
  StreamMap map;
  const int64_t hundredth = BytesPerHundredth(job.bit_rate_kbps);
  if (hundredth <= 0 || !file.OpenForRead(job.source, &reason) ||
      MapTags(file, &map) != MapStatus::kOk) {
    return 0;
  }
  const int64_t first =
      std::min(std::max<int64_t>(job.first_frame, 0), map.audio_end);
  return (map.audio_end - first) / hundredth;
}

PageOutcome SplitPageJob::Run(RunControl* run) {
  const bool parts = equal_ && !times_.empty() && times_[0] > 0;
  job_.tracks =
      TracksOfTimes(times_, equal_, parts ? AudioHundredths(job_) : 0);
  const SplitResult result = RunSplit(job_, run);
  return PageOutcomeOf(SplitRunEnd(result.outcome), SplitResultMessage(result));
}

std::unique_ptr<PageJob> NewSplitJob() {
  return std::make_unique<SplitPageJob>();
}

const WorkPage kSplitPage = {kSplitIdleCaption, kStatusCreating,
                             kMsgSplitMissingInput, NewSplitJob};

DWORD WINAPI SplitWorker(LPVOID page) {
  return RunPageWorker(page, kSplitPage);
}

}  // namespace

void StartSplit(HWND page) {
  StartOrHaltRun(page, kSplitPage,
                 !ControlIsEmpty(page, IDC_SOURCE) &&
                     !ControlIsEmpty(page, IDC_DESTINATION),
                 SplitWorker);
}

INT_PTR CALLBACK SplitPageProc(HWND page, UINT message, WPARAM wparam,
                               LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: InitSplitPage(page); return TRUE;
    case WM_COMMAND: OnSplitCommand(page, LOWORD(wparam)); break;
    case WM_DROPFILES:
      AcceptDroppedSource(page, reinterpret_cast<HDROP>(wparam));
      break;
    case kReadPageJob: ReadPageJob(page, lparam); break;
  }
  return FALSE;
}
