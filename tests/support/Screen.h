#ifndef TESTS_SUPPORT_SCREEN_H
#define TESTS_SUPPORT_SCREEN_H

#include <string>
#include <string_view>

namespace e2e {

// Adds to `screen` what a terminal sent, as a test reads it: the terminal ends each line with
// "\r\n", whether the program wrote it or the user typed it, and the test reads that as "\n".
// Linear in `bytes`, whatever `screen` holds: a "\r\n" split between two reads is joined here,
// since the "\r" is the last character the screen has.
inline void addToScreen(std::string& screen, std::string_view bytes)
{
    for (const char c : bytes) {
        if (c == '\n' && screen.ends_with('\r')) {
            screen.back() = '\n';
        } else {
            screen += c;
        }
    }
}

} // namespace e2e

#endif
