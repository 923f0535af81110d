#ifndef QUARNEL_TESTS_UNIT_SUPPORT_MESSAGE_TEXT_H_
#define QUARNEL_TESTS_UNIT_SUPPORT_MESSAGE_TEXT_H_

#include <string>

// One of the program's messages as the user should read it: `format` with
// its first "%s" (or "%d") replaced, whole however long the argument is.
// Written apart from the program's own formatter, so that tests check it.
std::string Formatted(const char* format, const std::string& text);
std::string Formatted(const char* format, int number);

#endif  // QUARNEL_TESTS_UNIT_SUPPORT_MESSAGE_TEXT_H_
