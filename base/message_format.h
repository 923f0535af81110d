#ifndef QUARNEL_BASE_MESSAGE_FORMAT_H_
#define QUARNEL_BASE_MESSAGE_FORMAT_H_

#include <string>

// `format` (one of the messages, holding one "%s") with `argument` in it,
// whole however long it is.
std::string MessageWith(const char* format, const std::string& argument);
// `format` (holding two "%s") with `first` and `second` in it.
std::string MessageWith(const char* format, const std::string& first,
                        const std::string& second);
// `format` (holding one "%d") with `value` in it.
std::string MessageWith(const char* format, int value);

#endif  // QUARNEL_BASE_MESSAGE_FORMAT_H_
