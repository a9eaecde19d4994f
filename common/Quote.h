#ifndef COMMON_QUOTE_H
#define COMMON_QUOTE_H

#include <cstddef>
#include <string>
#include <string_view>

// The most characters of an answer that a message quotes.
inline constexpr std::size_t quotedLength = 40;

// `text` between single quotes for a message, at most quotedLength characters and "..." beyond,
// never cutting a character. A character shows as it is only where it is valid UTF-8 that the C
// library calls printable and at least one column wide; anything else (controls, characters of
// no width such as U+202E, line and paragraph separators, each byte of no valid character)
// shows as '?'.
std::string quote(std::string_view text);

// The quote where the C library's UTF-8 locale cannot be made: only printable ASCII shows as it
// is, every other byte as '?'.
std::string quoteAscii(std::string_view text);

#endif
