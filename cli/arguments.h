#ifndef QUARNEL_CLI_ARGUMENTS_H_
#define QUARNEL_CLI_ARGUMENTS_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The command line of one quarnel command: options by name, anywhere among
// the other arguments, as "--name VALUE" or "--name=VALUE"; "--" ends the
// options, so that later arguments starting with "-" are taken as they are.
// A single "-" is an ordinary argument. A flag may have a short name too
// ("-n"), which stands alone: no value, no bundling.

struct OptionSpec {
  const char* name;  // with its dashes: "--out"
  bool takes_value;
  const char* short_name = nullptr;  // "-n"; a given one is kept by `name`
};

struct ParsedArguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // given options; "" for flags

  bool Has(const char* name) const { return options.count(name) != 0; }
  // The value of `name`, "" when it was not given.
  std::string Value(const char* name) const;
};

// Parses `args` (the words after the command's name) against `specs`. An
// option given twice keeps its last value. False, with `error` holding the
// message for the user, on an unknown option, an option without its value,
// or a value given to a flag. An option's value is taken as it is, even when
// it begins with a dash ("--name --version" names the tracks "--version").
bool ParseArguments(const std::vector<std::string>& args,
                    const OptionSpec* specs, size_t spec_count,
                    ParsedArguments* parsed, std::string* error);
template <size_t N>
bool ParseArguments(const std::vector<std::string>& args,
                    const OptionSpec (&specs)[N], ParsedArguments* parsed,
                    std::string* error) {
  return ParseArguments(args, specs, N, parsed, error);
}

#endif  // QUARNEL_CLI_ARGUMENTS_H_
