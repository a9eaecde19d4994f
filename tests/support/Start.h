#ifndef TESTS_SUPPORT_START_H
#define TESTS_SUPPORT_START_H

#include "Child.h"
#include "Command.h"
#include "Descriptor.h"
#include "Inputs.h"
#include "Outputs.h"

#include <array>
#include <cstddef>

// The start of a run: the fork, the child's set-up (its session or process group, its streams,
// its limits) and the exec, each step reported through the start handshake if it fails.
namespace e2e {

// How the child is set up: its command, its three streams, and the terminal, if the run has
// one (its slave is open then).
struct Setup {
    const Command& command;
    const InputConnection& in;
    const OutputConnection& out;
    const OutputConnection& err;
    const Terminal& terminal;
    bool echo;                       // the terminal echoes what is typed
    std::size_t addressSpaceLimit;   // RLIMIT_AS, 0 for none
    std::array<bool, 3> nonBlocking; // standard input, output and error left non-blocking
};

// Forks the child that becomes the program and hands it to `program` at once; returns once it
// has exec'd, and throws std::runtime_error naming the step that failed otherwise, or how the
// child ended where it ended before its exec without a word. It leads a
// process group of its own, or the terminal's session if there is a terminal, as a shell would
// have it.
void start(const Setup& setup, Child& program);

} // namespace e2e

#endif
