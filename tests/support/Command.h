#ifndef TESTS_SUPPORT_COMMAND_H
#define TESTS_SUPPORT_COMMAND_H

#include "Handshake.h"
#include "ProgramRun.h"

#include <chrono>
#include <string>
#include <vector>

// What the runner starts: the program's command line (under valgrind when the test's
// environment asks for it), its environment, and how long it may take.
namespace e2e {

// The valgrind that E2E_VALGRIND names, when a run with `options` is to be under it; empty
// otherwise. Throws when it names one that is not installed.
std::string memcheck(const Options& options);

// A program as exec will start it: found before the fork, in the test's PATH as execvp would
// find it, so that the child only calls execve.
class Executable {
public:
    // Throws "cannot start the program: exec <name>: No such file or directory" when there is
    // no such program.
    explicit Executable(const std::string& name);
    // In a child: becomes the program, or tee, as `becomes` says, or fails the handshake's step
    // "exec <name>".
    [[noreturn]] void exec(char* const* argv, char* const* envp, const Handshake& handshake,
                           Handshake::Becomes becomes) const;

private:
    std::string path;
    std::string step;
};

// The program's command line and environment, made ready before the fork for execve in the
// child, where nothing may allocate.
class Command {
public:
    // `inputSettings` are the NAME=value settings that standard input needs. Throws when the
    // program, or valgrind, is not there.
    Command(const std::string& program, const Options& options,
            const std::vector<std::string>& inputSettings);
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    Command(Command&&) = delete;
    Command& operator=(Command&&) = delete;
    ~Command() = default;

    // The program's time limit, twenty times the test's under valgrind.
    std::chrono::milliseconds timeLimit() const { return limit; }
    // In the child: becomes the program, or fails the handshake's step "exec <program>".
    [[noreturn]] void exec(const Handshake& handshake) const;

private:
    // `valgrind`: the memory checker the program runs under, empty for none.
    Command(const std::string& program, const Options& options,
            const std::vector<std::string>& inputSettings, const std::string& valgrind);

    std::vector<std::string> argvStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::chrono::milliseconds limit;
    Executable executable;
};

} // namespace e2e

#endif
