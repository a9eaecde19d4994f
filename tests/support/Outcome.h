#ifndef TESTS_SUPPORT_OUTCOME_H
#define TESTS_SUPPORT_OUTCOME_H

#include <ostream>
#include <string>

namespace e2e {

// What a run of a program gave: what it wrote where, and how it ended.
struct Outcome {
    std::string out;     // standard output, from a pipe or a file
    std::string err;     // standard error, from a pipe or a file
    std::string screen;  // what the terminal showed, its "\r\n" line ends read as "\n"
    int exitStatus = -1; // -1 unless the program exited on its own
    int signal = 0;      // the signal that ended it, if one did
    bool timedOut = false;
    bool outputLimitHit = false;

    bool operator==(const Outcome&) const = default;
};

// What a program that ended on its own with this status and these texts looks like.
Outcome exited(int status, std::string out, std::string err = "");
// The same for a program whose output and error went to the terminal.
Outcome shown(int status, std::string screen);

// A test-log friendly rendering of an outcome, for failure messages.
std::ostream& operator<<(std::ostream& os, const Outcome& outcome);

} // namespace e2e

#endif
