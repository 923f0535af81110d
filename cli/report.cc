/*
 * Builds messages on top of Say, the one place that writes the prefix, while Fail and UsageError
 * also return the status, so callers can report and return in one statement.
 */
#include "cli/report.h"

#include <cstdio>

#include "cli/cli_messages.h"

void Say(const std::string& text) {
  fprintf(stderr, "quarnel: %s\n", text.c_str());
}

void Warn(const std::string& file, const std::string& text) {
  Say(file + ": " + text);
}

int Fail(const std::string& file, const std::string& what,
         const std::string& reason) {
  Say(file + ": " + what + (reason.empty() ? "" : ": " + reason));
  return kExitFailed;
}

int UsageError(const std::string& message) {
  Say(message);
  fprintf(stderr, "%s\n", kCliTryHelp);
  return kExitUsage;
}
