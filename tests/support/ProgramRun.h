#ifndef TESTS_SUPPORT_PROGRAMRUN_H
#define TESTS_SUPPORT_PROGRAMRUN_H

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// Runs a built program the way a user would: standard input from a string, standard output
// and standard error captured whole, exit status kept, and a deadline so that a hang fails
// the test instead of blocking it.
namespace e2e {

// Where the program's standard output goes.
enum class StandardOutput {
    captured,   // a pipe read into Outcome::out
    deviceFull, // /dev/full: every write fails with ENOSPC
    closed,     // no descriptor 1 at all: every write fails with EBADF
    brokenPipe, // a pipe that nobody reads: the first write raises SIGPIPE
    // A regular file, read into Outcome::out, that takes Options::fileSizeLimit bytes: the
    // write that would pass that size writes what fits, and every later one fails with EFBIG.
    cappedFile,
};

struct Options {
    std::vector<std::string> arguments; // argv[1..]
    // NAME=value. Nothing else comes from the test's own environment but the memory checkers'
    // settings (ASAN_OPTIONS and the like), and only where this list does not set them.
    std::vector<std::string> environment;
    std::chrono::milliseconds timeout{10'000};
    std::size_t outputLimit = 16U << 20U; // beyond this many bytes the program is stopped
    bool underMemcheck = true;            // false: never wrap the program in valgrind
    StandardOutput standardOutput = StandardOutput::captured;
    std::size_t fileSizeLimit = 0; // for StandardOutput::cappedFile
    // The most memory the program may map, in bytes, so that running out of memory does not
    // depend on the host's memory or overcommit setting; 0: no cap. A cap on the address space
    // (RLIMIT_AS) leaves no room for the ranges that AddressSanitizer and valgrind reserve for
    // themselves, so in a sanitizer build the cap becomes ASan's largest allowed allocation
    // (max_allocation_size_mb), and under E2E_VALGRIND a capped program runs without valgrind.
    std::size_t addressSpaceLimit = 0;
    bool terminalEcho = true; // runAtTerminal: false, as after `stty -echo`
};

struct Outcome {
    std::string out;
    std::string err;
    int exitStatus = -1; // -1 unless the program exited on its own
    int signal = 0;      // the signal that ended it, if one did
    bool timedOut = false;
    bool outputLimitHit = false;

    bool operator==(const Outcome&) const = default;
};

// When the test's environment names valgrind in E2E_VALGRIND (a path, or a name looked up in
// PATH), the program runs under memcheck, which turns any memory error or definite leak into
// exit status 99 and reports it on standard error; the timeout then grows twentyfold.
// The program's standard input gets `input` and is then closed.
Outcome run(const std::string& program, const std::string& input, const Options& options = {});

// One step of a dialogue at a terminal: wait until the screen ends with `awaited`, then type
// `typed`. Keys as a terminal sends them: Enter is "\r", Ctrl-D "\x04", Ctrl-C "\x03".
struct Keys {
    std::string awaited;
    std::string typed;
};

// Runs the program on a pseudo-terminal, as a person at a terminal would: its standard input,
// output and error are all the terminal, in its usual cooked mode (echo, line editing, Ctrl-D
// and Ctrl-C). The steps are taken in order; a step whose text never comes to stand at the end
// of the screen times out. Outcome::out is the screen text: everything the program wrote and
// the terminal echoed, its "\r\n" line ends read as "\n". Outcome::err stays empty.
Outcome runAtTerminal(const std::string& program, const std::vector<Keys>& steps,
                      const Options& options = {});

// What a program that ended on its own with this status and these texts looks like.
Outcome exited(int status, std::string out, std::string err = "");

// A test-log friendly rendering of an outcome, for failure messages.
std::ostream& operator<<(std::ostream& os, const Outcome& outcome);

} // namespace e2e

#endif
