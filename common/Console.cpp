#include "Console.h"

#include "Quote.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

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
    // What was written before the console goes out before what is written through it.
    std::cout.flush();
    std::fflush(stdout);
    previousOutput = std::cout.rdbuf(&output);
    previousInput = std::cin.rdbuf(&input);
}

Console::~Console()
{
    try {
        static_cast<void>(finish());
    } catch (...) {
        // No memory left for a message: nothing more can be said.
    }
    // Giving a buffer back clears the stream's state as well.
    std::cout.rdbuf(previousOutput);
    std::cin.rdbuf(previousInput);
}

bool Console::writeOut()
{
    if (std::cout.flush()) {
        return true;
    }
    reportLostOutput(output.error());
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

std::string Console::quotedAnswer(int first)
{
    std::cin.clear();
    std::string taken;
    if (first == '+' || first == '-') {
        taken = static_cast<char>(first);
    }
    // Enough of the word for one character more than the quote shows, however long each is.
    while (taken.size() < (quotedLength + 1) * 4) {
        // Asking a terminal for more than it handed over would wait for keys that need not come.
        if (input.isTerminal() && input.in_avail() <= 0) {
            break;
        }
        const int next = input.sgetc();
        if (next == std::char_traits<char>::eof() || std::isspace(next) != 0) {
            break;
        }
        taken += static_cast<char>(next);
        input.sbumpc();
    }
    return quote(taken);
}

bool Console::finish()
{
    if (finished) {
        return succeeded;
    }
    finished = true;
    succeeded = writeOut();
    if (inputFailed()) {
        if (!inputReported) {
            reportMissingAnswer();
        }
        succeeded = false;
    }
    // EBADF: standard output was never open, and what was written to it is reported already.
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF) {
        reportLostOutput(errno);
        succeeded = false;
    }
    return succeeded;
}

void Console::reportLostOutput(int error)
{
    if (!outputReported) {
        outputReported = true;
        report(std::string("output could not be written: ") + std::strerror(error));
    }
}

void Console::report(std::string_view message)
{
    // Whatever output is still held goes out first, so that a prompt is shown before the
    // message that ends its dialogue, and the line it leaves is known.
    std::cout.flush();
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
