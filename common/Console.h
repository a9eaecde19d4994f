#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

// A program's side of the console beyond its dialogue: whether standard output could be
// written, and messages on standard error, one line each, "<program>: <what went wrong>".
//
// At a terminal a message begins on a line of its own. A prompt may leave the cursor on its
// line to wait for the answer, and the terminal echoes what the user types, so the cursor may
// stand after a prompt or a half-typed answer; the console follows both to know whether a
// line is open.
class Console {
public:
    enum class Input { unread, read };

    explicit Console(std::string_view programName, Input input = Input::unread)
        : program(programName), outputIsTerminal(isTerminal(STDOUT_FILENO)),
          errorIsTerminal(isTerminal(STDERR_FILENO))
    {
        // Only a terminal echoes what is typed, and only a terminal shows where it stands.
        if (input == Input::read && errorIsTerminal && isTerminal(STDIN_FILENO)) {
            terminalInput = std::make_unique<TerminalInput>(lineOpen);
            previousInput = std::cin.rdbuf(terminalInput.get());
        }
    }

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    Console(Console&&) = delete;
    Console& operator=(Console&&) = delete;

    ~Console()
    {
        if (terminalInput) {
            std::cin.rdbuf(previousInput);
        }
    }

    // Sends what standard output holds on its way. `endsInsideALine`: the output ends with a
    // prompt whose answer is typed on the same line. False, after saying why, when the output
    // could not be written.
    bool flushed(bool endsInsideALine = false)
    {
        if (!std::cout.flush()) {
            // The write that failed left its reason; glibc dropped what it could not write, so
            // no later write can replace it.
            report(std::string("output could not be written: ") + std::strerror(errno));
            return false;
        }
        if (outputIsTerminal) {
            lineOpen = endsInsideALine;
        }
        return true;
    }

    // One line on standard error, in one write.
    void report(std::string_view message)
    {
        std::string line = errorIsTerminal && lineOpen ? "\n" : "";
        line.append(program).append(": ").append(message).append("\n");
        std::cerr << line << std::flush;
        lineOpen = false;
    }

private:
    // Leaves errno as it was: a failed write may have to be explained by it much later.
    static bool isTerminal(int descriptor)
    {
        const int error = errno;
        const bool terminal = ::isatty(descriptor) == 1;
        errno = error;
        return terminal;
    }

    // Standard input from a terminal, taken as the terminal hands it over: a line at a time,
    // or what was typed before Ctrl-D, each piece already echoed. Whether the last piece ended
    // its line tells whether the user left the cursor inside one.
    class TerminalInput : public std::streambuf {
    public:
        explicit TerminalInput(bool& lineOpenFlag) : lineOpen(lineOpenFlag) {}

    protected:
        int_type underflow() override
        {
            if (gptr() < egptr()) {
                return traits_type::to_int_type(*gptr());
            }
            // Once input has ended it stays ended, as it does for the C library's stdin.
            if (ended) {
                return traits_type::eof();
            }
            ssize_t count = 0;
            do {
                count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            } while (count < 0 && errno == EINTR);
            // A terminal that hangs up (EIO) can give no more answers either.
            if (count <= 0) {
                ended = true;
                return traits_type::eof();
            }
            char* const end = buffer.data() + count;
            setg(buffer.data(), buffer.data(), end);
            // Input that the terminal does not echo leaves the cursor where it was.
            if (termios mode{};
                ::tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0) {
                lineOpen = end[-1] != '\n';
            }
            return traits_type::to_int_type(buffer[0]);
        }

    private:
        std::array<char, 4096> buffer{};
        bool& lineOpen;
        bool ended = false;
    };

    std::string program;
    bool outputIsTerminal;
    bool errorIsTerminal;
    bool lineOpen = false; // the terminal's cursor stands inside a line
    std::unique_ptr<TerminalInput> terminalInput;
    std::streambuf* previousInput = nullptr;
};

#endif
