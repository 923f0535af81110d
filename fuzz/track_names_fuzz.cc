// Track file names from arbitrary templates, folders and source paths.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/fuzz_source.h"
#include "split/track_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const char separator = in.ConsumeBool() ? '\\' : '/';
  std::string name_template = in.ConsumeRandomLengthString(300);
  std::string folder = in.ConsumeRandomLengthString(300);
  std::string source = in.ConsumeRandomLengthString(300);
  // A folder ends with its separator, as the front ends give it.
  if (!folder.empty() && folder.back() != separator) folder += separator;
  const int index = in.ConsumeIntegralInRange<int>(0, 1 << 20);
  TrackTexts texts;
  texts.title = NameText(in.ConsumeRandomLengthString(100));
  texts.performer = NameText(in.ConsumeRandomLengthString(100));
  const size_t caret = in.ConsumeIntegral<size_t>();

  std::string inserted = "untouched";
  const char* token = in.ConsumeBool() ? "%track%" : "%file%";
  if (InsertToken(name_template, caret, token, &inserted)) {
    FUZZ_CHECK(inserted.size() <= kMaxTemplateLength);
    FUZZ_CHECK(inserted.find(token) != std::string::npos);
  } else {
    FUZZ_CHECK(inserted == "untouched");
  }

  const std::string base = BaseNameOf(source, separator);
  FUZZ_CHECK(base.find(separator) == std::string::npos);
  FUZZ_CHECK(base.find('.') == std::string::npos);
  const std::string own = FolderOf(source, separator);
  FUZZ_CHECK(own.empty() || own.back() == separator);

  // A template that passes the check puts every track in the chosen folder,
  // and no two tracks of a run share a name.
  if (!IsValidFileName(name_template)) return 0;
  FUZZ_CHECK(name_template.find('/') == std::string::npos &&
             name_template.find('\\') == std::string::npos);
  const std::string pattern =
      ComposePattern(folder, source, name_template, separator);
  const std::string dir = folder.empty() ? own : folder;
  FUZZ_CHECK(pattern.compare(0, dir.size(), dir) == 0);
  const std::string name =
      BuildTrackFileName(pattern, source, index, separator);
  const std::string next =
      BuildTrackFileName(pattern, source, index + 1, separator);
  FUZZ_CHECK(name != next);
  FUZZ_CHECK(name.size() >= dir.size() + 4 &&
             name.compare(name.size() - 4, 4, ".mp3") == 0);
  FUZZ_CHECK(name.compare(0, dir.size(), dir) == 0);
  FUZZ_CHECK(name.find(separator, dir.size()) == std::string::npos);

  // Titles and performers can hold anything: the name stays in the folder.
  const std::string titled =
      BuildNamedTrackFileName(pattern, source, index + 1, 3, texts, separator);
  if (titled.empty()) {
    FUZZ_CHECK(!IsUsableNameText(texts.title) ||
               !IsUsableNameText(texts.performer));
    return 0;
  }
  FUZZ_CHECK(titled.compare(0, dir.size(), dir) == 0);
  FUZZ_CHECK(titled.size() >= dir.size() + 4 &&
             titled.compare(titled.size() - 4, 4, ".mp3") == 0);
  // Without those tokens in the template, the texts change nothing.
  if (!UsesTrackTexts(name_template)) FUZZ_CHECK(titled == name);
  FUZZ_CHECK(titled.find(separator, dir.size()) == std::string::npos);
  return 0;
}
