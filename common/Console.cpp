#include "Console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// The console alive now, for the check at exit; a program has one at a time.
Console* live = nullptr;
// The last check of the latest console found a problem after main could have made it the exit
// status. A new console starts a new run, which leaves the status to its own main again.
bool failedAtEnd = false;

// One message line on standard error, in one write, placed after what `lines` knows was
// written.
void writeMessage(const std::string& program, LineModel& lines, std::string_view message)
{
    if (lines.echoMovesTheLine() && InputBuffer::keysWaiting()) {
        lines.unreadKeysEchoed();
    }
    std::string line = lines.lineStandsOpen() ? "\n" : "";
    line.append(program).append(": ").append(message).append("\n");
    std::string_view rest = line;
    // A message that cannot be written has nowhere else to go.
    static_cast<void>(writeAll(STDERR_FILENO, rest));
    lines.messageWritten();
}

// The run that ended last, as the close of standard output at the process's end needs it: a
// message about that close is named and placed as the run's own.
class EndedRun {
public:
    EndedRun(std::string programName, const LineModel& lineModel, bool outputLost)
        : program(std::move(programName)), lines(lineModel), outputReported(outputLost)
    {
    }

    // Reports that the close failed with `error`, unless the run said already that its output
    // was lost (a standard output never open among it). Whether it did.
    bool reportFailedClose(int error)
    {
        if (outputReported) {
            return false;
        }
        writeMessage(program, lines,
                     std::string("output could not be written: ") + std::strerror(error));
        outputReported = true;
        return true;
    }

private:
    std::string program;
    LineModel lines;
    bool outputReported;
};
std::optional<EndedRun> lastRun;

// Closes standard output, as the process ends, and reports a close that failed: a file system
// may take a write and say only at the close that it could not keep it (NFS, a quota).
void closeOutput()
{
    if (::close(STDOUT_FILENO) != 0 && lastRun && lastRun->reportFailedClose(errno)) {
        failedAtEnd = true;
    }
}

LineModel::Endpoint endpointOf(int descriptor)
{
    LineModel::Endpoint endpoint;
    endpoint.terminal = ::isatty(descriptor) == 1;
    endpoint.known = ::fstat(descriptor, &endpoint.status) == 0;
    return endpoint;
}

// Whether the terminal on standard input, if it is one, has its ECHO mode set, read once:
// nothing in the dialogue changes it.
bool echoSetOnInput()
{
    termios mode{};
    return ::tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

LineModel::Connection connectionNow()
{
    return LineModel::Connection::between(endpointOf(STDIN_FILENO), endpointOf(STDOUT_FILENO),
                                          endpointOf(STDERR_FILENO), echoSetOnInput());
}

} // namespace

Console::Console(std::string_view programName)
    : program(programName), lines(connectionNow()), output(lines),
      input(::isatty(STDIN_FILENO) == 1, lines)
{
    if (live != nullptr) {
        throw std::logic_error("a program has one console at a time");
    }
    // Once per process, on purpose: the handler checks whichever console is alive at exit, and
    // a process that makes console after console (the fuzzer's) must not register one each.
    static const bool registered = std::atexit(finishAtExit) == 0;
    if (!registered) {
        throw std::runtime_error("the console could not be made to check the output at exit");
    }
    // Output written before the console came goes out before the console's: it leaves in the
    // order it was written.
    std::cout.flush();
    std::fflush(stdout);
    failedAtEnd = false;
    previousOutput = std::cout.rdbuf(&output);
    previousInput = std::cin.rdbuf(&input);
    live = this;
}

Console::~Console()
{
    if (live == this) {
        finishAndGiveBack();
    }
}

void Console::finishAtExit()
{
    if (live != nullptr) {
        live->finishAndGiveBack();
    }
    try {
        closeOutput();
    } catch (...) {
        // No memory left for the message: the output may be lost all the same.
        failedAtEnd = true;
    }
    // The trade that coreutils' close_stdout makes: exit() is already under way, and only
    // _Exit can still change its status. It skips the exit handlers registered before this one:
    // a FILE* of the program's own is not flushed, and LeakSanitizer, whose check is such a
    // handler, does not run. The programs write nothing through FILE*, and valgrind's memcheck,
    // which checks at the process's very end, still finds what such a run leaked.
    if (failedAtEnd) {
        std::_Exit(EXIT_FAILURE);
    }
}

void Console::finishAndGiveBack() noexcept
{
    const int before = messages;
    try {
        static_cast<void>(finish());
    } catch (...) {
        // No memory left for the message: the run fails all the same.
        ++messages;
    }
    failedAtEnd = failedAtEnd || messages != before;
    try {
        lastRun.emplace(program, lines, outputReported);
    } catch (...) {
        // No memory to keep the run's name: a failed close at the end goes unnamed.
        lastRun.reset();
    }
    // Giving a buffer back clears the stream's state as well.
    std::cout.rdbuf(previousOutput);
    std::cin.rdbuf(previousInput);
    live = nullptr;
}

bool Console::writeOut()
{
    if (std::cout.flush()) {
        return true;
    }
    if (!outputReported) {
        outputReported = true;
        report(std::string("output could not be written: ") + std::strerror(output.error()));
    }
    return false;
}

bool Console::awaitAnswer()
{
    if (!writeOut()) {
        return false;
    }
    if (std::cin.rdstate() == std::ios::failbit) {
        std::cin.clear();
    }
    if (!std::cin || (std::cin >> std::ws).eof()) {
        reportMissingAnswer();
        return false;
    }
    return true;
}

bool Console::inputFailed() const
{
    return input.error() != 0 || std::cin.bad();
}

void Console::reportMissingAnswer()
{
    if (const int error = input.error(); error != 0) {
        inputReported = true;
        report(std::string("input could not be read: ") + std::strerror(error));
    } else if (std::cin.bad()) {
        inputReported = true;
        report("not enough memory to read the input");
    } else {
        report("input ended before the dialogue was finished");
    }
}

bool Console::finish()
{
    const bool written = writeOut();
    if (inputFailed()) {
        if (!inputReported) {
            reportMissingAnswer();
        }
        return false;
    }
    return written;
}

void Console::report(std::string_view message)
{
    // Whatever output is still held goes out first, so that a prompt is shown before the
    // message that ends its dialogue, and the line it leaves is known.
    std::cout.flush();
    ++messages;
    writeMessage(program, lines, message);
}
