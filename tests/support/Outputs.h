#ifndef TESTS_SUPPORT_OUTPUTS_H
#define TESTS_SUPPORT_OUTPUTS_H

#include "Handshake.h"
#include "ProgramRun.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <sys/types.h>

// The ways the runner connects a program's standard output and standard error, each a class in
// Outputs.cpp.
namespace e2e {

// One output stream of the program, connected one way. Everything about a way lives in its
// class: what the parent sets up, what the child attaches, whether it needs the terminal, and
// what the parent collects. A new way is a new class here and a line in makeOutput().
class OutputConnection {
public:
    OutputConnection() = default;
    OutputConnection(const OutputConnection&) = delete;
    OutputConnection& operator=(const OutputConnection&) = delete;
    OutputConnection(OutputConnection&&) = delete;
    OutputConnection& operator=(OutputConnection&&) = delete;
    virtual ~OutputConnection() = default;

    // Whether the program writes to the terminal through it, so the run needs one.
    virtual bool needsTheTerminal() const { return false; }
    // Whether standard error can be the same as this stream, as `other` would make it.
    virtual bool canBeSharedAs(const OutputConnection& /*other*/) const { return true; }
    // The most bytes it takes. RLIMIT_FSIZE caps every file the program writes, so two capped
    // streams of a run must agree.
    virtual std::size_t cap() const { return std::numeric_limits<std::size_t>::max(); }
    // In the child: makes `descriptor` this stream. `slave` is the terminal's slave, when there is
    // one. Async-signal-safe: a step that fails is reported through the handshake.
    virtual void attach(int descriptor, int slave, const Handshake& handshake) const = 0;
    // In the parent, once the child has started: lets go of what only the child uses.
    virtual void started() {}
    // The runner's end: what it reads while the program runs, -1 for nothing; and letting go
    // of it once nothing more can come.
    virtual int runnerEnd() const { return -1; }
    virtual void dried() {}
    // Once the program has ended: what it wrote, where the stream keeps it (a file) rather than
    // the runner reading it as it comes.
    virtual void collect(std::string& /*into*/) const {}
    // Whether the program's start forks and execs a process that shows what it writes here.
    virtual bool startsAReader() const { return false; }
    // The process that shows what the program writes here (tee), once the program has started;
    // -1 for none.
    virtual pid_t reader() const { return -1; }
};

// The connection that `output` asks for; `out` is standard output's, for standard error.
std::unique_ptr<OutputConnection> makeOutput(const Output& output, const OutputConnection* out);

} // namespace e2e

#endif
