#ifndef COMMON_CONSOLECORE_H
#define COMMON_CONSOLECORE_H

#include "LineModel.h"
#include "StandardOutput.h"

#include <ios>
#include <streambuf>
#include <string>
#include <string_view>

// Points a stream at a buffer while it lives, then back at the one it had. Putting a buffer
// back also clears the stream's state; nothing reads or writes the stream after that but the
// final flush of std::cout at exit, which has nothing left to write.
class BufferSwitch {
public:
    BufferSwitch(std::ios& switched, std::streambuf* buffer)
        : stream(switched), previous(switched.rdbuf(buffer))
    {
    }
    BufferSwitch(const BufferSwitch&) = delete;
    BufferSwitch& operator=(const BufferSwitch&) = delete;
    BufferSwitch(BufferSwitch&&) = delete;
    BufferSwitch& operator=(BufferSwitch&&) = delete;
    ~BufferSwitch() { stream.rdbuf(previous); }

private:
    std::ios& stream;
    std::streambuf* previous;
};

// What every program's console has: std::cout written straight to standard output, the model
// of where a message's line may stand open, and the messages, one line each on standard
// error, "<program>: <what went wrong>".
class ConsoleCore {
public:
    explicit ConsoleCore(std::string_view programName);

    // Whether standard input is a terminal.
    bool inputIsTerminal() const { return inputTerminal; }
    LineModel& lineModel() { return lines; }

    // Writes out what std::cout holds. False, after saying why, when it could not be written.
    bool writeOut();
    // One line on standard error, in one write, after whatever std::cout still holds. It starts
    // with a newline where the line it would be written on may stand open.
    void report(std::string_view message);

private:
    std::string program;
    bool inputTerminal;
    LineModel lines;
    StandardOutput output;
    BufferSwitch outputSwitch;
};

#endif
