#ifndef TESTS_BENCHMARK_QUOTE_H
#define TESTS_BENCHMARK_QUOTE_H

#include <cstddef>
#include <string>
#include <string_view>

// The plain program's quote: the first characters of the answer, as they are.
inline constexpr std::size_t quotedLength = 40;

inline std::string quote(std::string_view text)
{
    std::string quoted = "'";
    quoted.append(text.substr(0, quotedLength)).append("'");
    return quoted;
}

#endif
