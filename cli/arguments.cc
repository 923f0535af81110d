/*
 * Sorts a command's words into positional arguments and options in one pass from left to right. An
 * option word is cut at its first "=" and looked up in the caller's table, and what it gives is
 * stored under the table's long name. An error ends the pass and leaves in `parsed` what was read
 * before it.
 */
#include "cli/arguments.h"

#include "base/message_format.h"
#include "cli/cli_messages.h"

namespace {

const OptionSpec* FindSpec(const std::string& name, const OptionSpec* specs,
                           size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (name == specs[i].name ||
        (specs[i].short_name != nullptr && name == specs[i].short_name)) {
      return &specs[i];
    }
  }
  return nullptr;
}

}  // namespace

std::string ParsedArguments::Value(const char* name) const {
  auto it = options.find(name);
  return it == options.end() ? std::string() : it->second;
}

bool ParseArguments(const std::vector<std::string>& args,
                    const OptionSpec* specs, size_t spec_count,
                    ParsedArguments* parsed, std::string* error) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed->positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    size_t equals = arg.find('=');
    // Without an "=", `equals` is npos and the whole word is the name; "--out=a=b" gives "--out"
    // here and "a=b" as the value.
    std::string name = arg.substr(0, equals);
    const OptionSpec* spec = FindSpec(name, specs, spec_count);
    if (!spec) {
      *error = MessageWith(kCliUnknownOption, name);
      return false;
    }
    if (!spec->takes_value) {
      if (equals != std::string::npos) {
        *error = MessageWith(kCliFlagWithValue, name);
        return false;
      }
      parsed->options[spec->name].clear();
    } else if (equals != std::string::npos) {
      parsed->options[spec->name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Moving `i` on keeps the loop from reading the value again as an argument.
      parsed->options[spec->name] = args[++i];
    } else {
      *error = MessageWith(kCliMissingValue, name);
      return false;
    }
  }
  return true;
}
