#ifndef TESTS_SUPPORT_HANDSHAKE_H
#define TESTS_SUPPORT_HANDSHAKE_H

#include "Descriptor.h"

#include <sys/types.h>

// The start handshake: a close-on-exec pipe from each process the runner's child forks on its
// way to the program (the child itself, tee, the job of a background run) back to the runner.
// Each that is to exec says so just before it does, and whether it becomes the program or tee;
// the pipe closes once every one of them has exec'd or ended, and reports the first step that
// failed. A process that ended before its exec without a word (killed by a signal) is found
// missing.
namespace e2e {

class Handshake {
public:
    Handshake() { pipe.open(); }

    // In a child, where only async-signal-safe work is allowed (the runner's other threads may
    // hold the allocator's lock): tells the runner that `step` failed, with errno, and ends the
    // child with status 127. `step` is a literal or was made before the fork.
    [[noreturn]] void failed(const char* step) const;
    // `result` of a set-up step: returned, unless it is negative, which fails the step.
    int check(int result, const char* step) const
    {
        if (result < 0) {
            failed(step);
        }
        return result;
    }
    // In a child: makes the standard stream `onto` (0, 1 or 2) what `from` is, or fails the
    // step "dup2 standard input" (output, error).
    void redirect(int from, int onto) const;
    // In a child: closes every descriptor from 3 up but the handshake's end, so that nothing of
    // the runner's stays open in the program, nor in a process that never execs.
    void closeAllButMine() const;
    // In a child that forks the process that execs and never execs itself: lets go of its end,
    // so that the pipe closes at that process's exec.
    void letGo() const;
    // What a process becomes at its exec.
    enum class Becomes { theProgram, tee };
    // In a child, right before its exec: says that every step before it went well.
    void reachedExec(Becomes becomes) const;

    // In the runner, once the child `leader` is forked: waits for the pipe to close, and throws
    // std::runtime_error "cannot start the program: <step>: <reason>" if a step failed. If
    // fewer than `execs` processes reached their exec, it throws "cannot start the program: tee
    // ended before exec" where the program reached its own, and otherwise, once the leader has
    // ended, "cannot start the program: <how the leader ended> before exec".
    void await(int execs, pid_t leader);

private:
    Pipe pipe;
};

} // namespace e2e

#endif
