#ifndef TESTS_SUPPORT_PROGRAMRUN_H
#define TESTS_SUPPORT_PROGRAMRUN_H

#include "Outcome.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Runs a built program the way a user would: each of its standard streams on a pipe, a file or
// a pseudo-terminal, its output, error text and screen captured whole, its exit status kept,
// and a deadline so that a hang fails the test instead of blocking it.
//
// A map of the runner, for a run at a terminal:
// - ProgramRun.cpp opens the pseudo-terminal (Descriptor.h's Terminal) when a stream needs it,
//   then runs the exchange: it writes piped input, reads every output and the terminal's
//   master, and asks the typist after each read whether a step is due, until the program ends.
// - Start.cpp forks the child, which takes the terminal as its session's own, connects its
//   streams, and execs the program; Handshake.cpp tells the runner which set-up step failed.
// - Outputs.cpp holds each way of connecting standard output or error, one class each (the
//   terminal, a second terminal, tee, a pipe, a file, ...), and Inputs.cpp each way of
//   connecting standard input: what the child attaches, what the runner reads or writes at its
//   own end, and what it collects.
// - Typist.cpp types a step's keys at the master once the screen shows what it awaits and
//   /proc shows the program (and tee) waiting for input.
// - Screen.h reads what the master sent as the test compares it ("\r\n" as "\n").
// - Command.cpp makes the command line and environment; Child.cpp ends and reaps the program,
//   its process group and all they started; Outcome.cpp says what a run gave; Sanitizer.h
//   says whether the build has AddressSanitizer.
namespace e2e {

// Where standard output or standard error goes.
struct Output {
    enum class Kind {
        pipe,          // read into the outcome
        terminal,      // the terminal, read into Outcome::screen
        file,          // a regular file, read into the outcome
        deviceFull,    // /dev/full: every write fails with ENOSPC
        closed,        // no descriptor at all: every write fails with EBADF
        brokenPipe,    // a pipe that nobody reads: the first write raises SIGPIPE
        tee,           // a pipe into `tee`, which shows it on the terminal
        otherTerminal, // a terminal of its own, not the one answers are typed at: what it
                       // shows is read into the outcome's text, its "\r\n" read as "\n"
        sameAsOut,     // standard error only: the same open file, pipe or terminal as standard
                       // output (`> log 2>&1`, `2>&1 | tee`), collected with it
    };
    Kind kind = Kind::pipe;
    // For a file: it takes this many bytes, the write that would pass them writes what fits,
    // and every later one fails with EFBIG.
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    // Left non-blocking, as another program that shares the stream may leave it (not for a
    // closed one). The mode belongs to the open stream: on the terminal, every stream of the
    // run that is the terminal has it; tee's own output is the terminal opened anew.
    bool nonBlocking = false;
    // For a pipe: it starts full, and nothing is read from it for this long. For the terminal:
    // nothing of the screen is read for this long, so that it fills and keys wait to be typed.
    std::chrono::milliseconds readLate{0};
};

inline const Output pipe{};
inline const Output terminal{Output::Kind::terminal};
inline const Output file{Output::Kind::file};
inline const Output deviceFull{Output::Kind::deviceFull};
inline const Output closed{Output::Kind::closed};
inline const Output brokenPipe{Output::Kind::brokenPipe};
inline const Output throughTee{Output::Kind::tee};
inline const Output sameAsOut{Output::Kind::sameAsOut};
inline const Output otherTerminal{Output::Kind::otherTerminal};
inline Output cappedFile(std::size_t bytes)
{
    return {Output::Kind::file, bytes};
}
// `output` left non-blocking, and read late.
inline Output nonBlocking(Output output, std::chrono::milliseconds readLate = {})
{
    output.nonBlocking = true;
    output.readLate = readLate;
    return output;
}

// One step of a dialogue at a terminal: wait until the screen ends with `awaited` and the
// program waits for input, then type `typed`. Keys as a terminal sends them: Enter is "\r",
// Ctrl-D "\x04", Ctrl-C "\x03". A step's keys must end a read: Enter, Ctrl-D or Ctrl-C.
// No line of a step may hold more than the 4,095 keys that the terminal keeps of a line.
struct Keys {
    std::string awaited;
    std::string typed;
};

// Where standard input comes from.
struct Input {
    enum class Kind {
        piped,        // `text` through a pipe, then the pipe's end
        inAFile,      // `text` in a regular file
        folder,       // a folder: every read fails with EISDIR
        failingReads, // `text` through a pipe, but every read after `readable` bytes fails
                      // with EIO, as a disk or a device can
        typed,        // the terminal in its usual cooked mode (line editing, Ctrl-D and
                      // Ctrl-C), at which `text`, if any, is typed before the program starts
                      // (see typedAhead()), then `steps` in order, each once the screen shows
                      // what it awaits and the program, and `tee` if it shows the output, wait
                      // for input
        background,   // the terminal, read by a job that its shell left in the background
                      // with SIGTTIN ignored: every read fails with EIO
    };
    Kind kind = Kind::piped;
    std::string text;
    std::vector<Keys> steps;
    std::size_t readable = 0;
    // Left non-blocking, as Output::nonBlocking: a pipe, or the terminal keys are typed at.
    bool nonBlocking = false;
    // For piped text: written a line at a time, with a pause this long before each line.
    std::chrono::milliseconds pause{0};

    Input() = default;
    // cppcheck-suppress noExplicitConstructor
    // NOLINTNEXTLINE(google-explicit-constructor): a row's input reads best as its text
    Input(std::string piped) : text(std::move(piped)) {}
    // cppcheck-suppress noExplicitConstructor
    // NOLINTNEXTLINE(google-explicit-constructor): a row's input reads best as its keys
    Input(std::vector<Keys> keys) : kind(Kind::typed), steps(std::move(keys)) {}
};

// Keys typed at the terminal before the program starts, as while the command before it ran,
// then `steps`: the terminal has taken and echoed every one of them before the program runs, so
// that their echo comes before all it writes. Enter, Ctrl-D and keys that edit nothing (none
// below 0x20, nor 0x7f), with the echo on, no more than the terminal holds while nothing reads
// (4,095). Keys typed ahead while a
// program runs would be echoed as the terminal gets to them, which may fall after the program's
// answer to the first line: no test can expect where.
Input typedAhead(std::string keys, std::vector<Keys> steps = {});
Input fromFile(std::string text);
Input fromFolder();
Input failingAfter(std::string text, std::size_t readable);
Input inTheBackground();
// `input` left non-blocking, and written with pauses.
Input nonBlocking(Input input, std::chrono::milliseconds pause = {});

struct Options {
    std::vector<std::string> arguments; // argv[1..]
    Input in;                           // standard input
    // NAME=value. Nothing else comes from the test's own environment but the memory checkers'
    // settings (ASAN_OPTIONS and the like), and only where this list does not set them.
    std::vector<std::string> environment;
    Output out;       // standard output
    Output err;       // standard error
    bool echo = true; // the terminal echoes what is typed; false, as after `stty -echo`
    // Whether the program may end with steps left untyped; otherwise that fails the run.
    bool mayEndBeforeAllSteps = false;
    std::size_t outputLimit = 16U << 20U; // beyond this many bytes the program is stopped
    // Beyond this the program, and all it started, are stopped (twenty times as long under
    // valgrind).
    std::chrono::milliseconds timeLimit{10'000};
    // false: never wrap the program in valgrind, as for a run that only gives the outcome that
    // another run, the one under test, is compared with
    bool underMemcheck = true;
    // The most memory the program may map, in bytes, so that running out of memory does not
    // depend on the host's memory or overcommit setting; 0: no cap. A cap on the address space
    // (RLIMIT_AS) leaves no room for the ranges that AddressSanitizer and valgrind reserve for
    // themselves, so in a sanitizer build the cap becomes ASan's largest allowed allocation
    // (max_allocation_size_mb), and under E2E_VALGRIND a capped program runs without valgrind.
    std::size_t addressSpaceLimit = 0;
    // For the runner's own tests: called with the program's process id once it has started.
    std::function<void(pid_t)> launched;
};

// When the test's environment names valgrind in E2E_VALGRIND (a path, or a name looked up in
// PATH), the program runs under memcheck, which turns any memory error or definite leak into
// exit status 99 and reports it on standard error; the timeout then grows twentyfold.
//
// A combination that cannot be set up is refused with std::invalid_argument, and a program that
// ends with steps left untyped, unless the options allow it, fails the run with
// std::runtime_error naming the first of them. A step that never comes to pass times out.
// Whatever the run started is ended and reaped, and every descriptor it opened closed, on every
// path out of it.
Outcome run(const std::string& program, const Options& options);

// The same with standard input a pipe that carries `input`, or the terminal at which `steps`
// are typed.
Outcome run(const std::string& program, const std::string& input, const Options& options = {});
Outcome run(const std::string& program, const std::vector<Keys>& steps,
            const Options& options = {});

// Called with every outcome that run() returns, for what must hold of every run a test makes;
// none until one is given.
using RunWatcher =
    std::function<void(const std::string& program, const Options& options, const Outcome& outcome)>;
void watchEachRun(RunWatcher watching);

// The executable that `name` names: itself when it holds a '/', otherwise the first in the
// test's PATH, as execvp would find it; empty when there is none.
std::string findInPath(const std::string& name);

// Whether a run with these options runs the program under valgrind (see E2E_VALGRIND).
bool underMemcheck(const Options& options);

// Whether the programs are built with AddressSanitizer, whose operator new ends a program when
// an allocation under the cap fails, where a plain build throws std::bad_alloc.
bool underAddressSanitizer();

} // namespace e2e

#endif
