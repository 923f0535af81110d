// The command line of quarnel split: NUL-separated words.

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "fuzz/fuzz_source.h"

namespace {

// Cuts the input at NUL bytes into words and parses them against this table: a success may not
// report more than it was given, and a failure must explain itself.
const OptionSpec kSplitSpecs[] = {
    {"--equal", false},
    {"--name", true},
    {"--out", true},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  // The last word has no NUL after it, so it is added here; empty input still gives one empty
  // word.
  args.push_back(word);

  ParsedArguments parsed;
  std::string error;
  if (ParseArguments(args, kSplitSpecs, 3, &parsed, &error)) {
    FUZZ_CHECK(parsed.positional.size() + parsed.options.size() <= args.size());
    for (const auto& [name, value] : parsed.options) {
      FUZZ_CHECK(name == "--equal" || name == "--name" || name == "--out");
      FUZZ_CHECK(name != "--equal" || value.empty());
    }
  } else {
    FUZZ_CHECK(!error.empty());
  }
  return 0;
}
