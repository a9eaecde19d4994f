#ifndef TESTS_SUPPORT_OUTCOME_H
#define TESTS_SUPPORT_OUTCOME_H

#include <chrono>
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
    // The processor time the program used, user and system, and that of the children it
    // waited for. Not compared: it differs from run to run.
    std::chrono::microseconds processorTime{0};

    // The same texts, the same end.
    bool operator==(const Outcome& other) const;
};

// What a program that ended on its own with this status and these texts looks like.
Outcome exited(int status, std::string out, std::string err = "");
// The same for a program whose output and error went to the terminal.
Outcome shown(int status, std::string screen);

// A test-log friendly rendering of an outcome, for failure messages.
std::ostream& operator<<(std::ostream& os, const Outcome& outcome);

} // namespace e2e

#endif
