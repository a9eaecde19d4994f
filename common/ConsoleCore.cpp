#include "ConsoleCore.h"

#include "StandardInput.h"

#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What a descriptor is connected to.
struct Stream {
    bool terminal = false;
    bool known = false;
    struct stat status {};

    static Stream of(int descriptor)
    {
        Stream stream;
        stream.terminal = ::isatty(descriptor) == 1;
        stream.known = ::fstat(descriptor, &stream.status) == 0;
        return stream;
    }
    bool isSameAs(const Stream& other) const
    {
        return known && other.known && status.st_dev == other.status.st_dev &&
               status.st_ino == other.status.st_ino;
    }
    bool isSameTerminalAs(const Stream& other) const
    {
        return terminal && other.terminal && known && other.known &&
               status.st_rdev == other.status.st_rdev;
    }
    bool isPipe() const { return known && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)); }
};

// Whether the terminal on standard input shows what is typed, read once: nothing in the
// dialogue changes it.
bool echoesInput()
{
    termios mode{};
    return ::tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

LineModel::Connection connection(const Stream& in, const Stream& out, const Stream& err)
{
    LineModel::Connection found;
    found.outTerminal = out.terminal;
    found.errTerminal = err.terminal;
    found.outIntoPipe = out.isPipe();
    found.outSameAsErr = out.isSameAs(err);
    found.inputEchoed = in.terminal && echoesInput();
    // The echo shows on standard input's terminal, which is not always standard error's.
    found.echoOnErr = in.isSameTerminalAs(err);
    return found;
}

} // namespace

ConsoleCore::ConsoleCore(std::string_view programName)
    : program(programName), inputTerminal(::isatty(STDIN_FILENO) == 1),
      lines(connection(Stream::of(STDIN_FILENO), Stream::of(STDOUT_FILENO),
                       Stream::of(STDERR_FILENO))),
      output(lines), outputSwitch(std::cout, &output)
{
}

bool ConsoleCore::writeOut()
{
    if (!std::cout.flush()) {
        report(std::string("output could not be written: ") + std::strerror(output.error()));
        return false;
    }
    return true;
}

void ConsoleCore::report(std::string_view message)
{
    // Whatever output is still held goes out first, so that a prompt is shown before the
    // message that ends its dialogue, and the line it leaves is known.
    std::cout.flush();
    if (lines.followsEcho() && keysWaiting()) {
        lines.keysWaiting();
    }
    std::string line = lines.open() ? "\n" : "";
    line.append(program).append(": ").append(message).append("\n");
    std::cerr << line << std::flush;
    lines.messageWritten();
}
