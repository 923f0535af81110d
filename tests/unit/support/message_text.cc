/*
 * Substitutes one argument into a message by plain string search, and fails the running test when
 * the format lacks the expected field.
 */
#include "support/message_text.h"

#include <gtest/gtest.h>

namespace {

std::string Replaced(const char* format, const char* field,
                     const std::string& value) {
  std::string text = format;
  const size_t at = text.find(field);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << field << " in \"" << format << "\"";
    return text;
  }
  // Both fields, "%s" and "%d", are two characters long.
  return text.replace(at, 2, value);
}

}  // namespace

std::string Formatted(const char* format, const std::string& text) {
  return Replaced(format, "%s", text);
}

std::string Formatted(const char* format, int number) {
  return Replaced(format, "%d", std::to_string(number));
}
