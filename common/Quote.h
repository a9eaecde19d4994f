#ifndef COMMON_QUOTE_H
#define COMMON_QUOTE_H

#include <cstddef>
#include <string>
#include <string_view>

// The most characters of an answer that a message quotes.
inline constexpr std::size_t quotedLength = 40;

// `text` between single quotes, at most quotedLength characters of it and "..." when it has
// more, for a message on a terminal. A character is shown as it is only where it is valid UTF-8
// and the C library calls it printable and at least one column wide; anything else shows as
// '?': controls, characters of no width (format characters such as U+202E), line and
// paragraph separators, and each byte that is not part of a valid character. The cut never
// splits a character.
std::string quote(std::string_view text);

// The quote where the C library's UTF-8 locale cannot be made: only printable ASCII is shown as
// it is, and every other byte, controls and DEL included, as '?'.
std::string quoteAscii(std::string_view text);

#endif
