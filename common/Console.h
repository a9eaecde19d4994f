#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <memory>
#include <poll.h>
#include <streambuf>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// A program's side of the console beyond its dialogue: output that could not be written, input
// that ended too soon, and messages on standard error, one line each,
// "<program>: <what went wrong>".
//
// A message never shares a line of the screen with other text. When standard error is a
// terminal, the console follows where the cursor may stand: the last thing to reach the screen
// is either the program's own output (a prompt waits on its line) or the terminal's echo of an
// answer (Ctrl-D after half-typed text leaves the line open). Where it cannot be sure, the
// message starts with a newline: a blank line at worst, never a shared one.
class Console {
public:
    explicit Console(std::string_view programName) : program(programName)
    {
        // Where the cursor stands matters only on a screen that shows standard error.
        const bool errorOnScreen = isTerminal(STDERR_FILENO);
        if (errorOnScreen && mayReachTheScreen(STDOUT_FILENO)) {
            output = std::make_unique<ScreenOutput>(std::cout.rdbuf(), lineOpen);
            std::cout.rdbuf(output.get());
        }
        // Read directly, a terminal gives no more once it has ended, and only a signal (not a
        // failure) is a reason to read it again.
        if (isTerminal(STDIN_FILENO)) {
            termios mode{};
            const bool echoes = ::tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
            input = std::make_unique<TerminalInput>(errorOnScreen && echoes, lineOpen);
            std::cin.rdbuf(input.get());
        }
    }

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    Console(Console&&) = delete;
    Console& operator=(Console&&) = delete;

    ~Console()
    {
        if (output) {
            std::cout.rdbuf(output->target());
        }
        if (input) {
            std::cin.rdbuf(input->previous());
        }
    }

    // Writes out what standard output holds. False, after saying why, when it could not be
    // written.
    bool writeOut()
    {
        if (!std::cout.flush()) {
            // The write that failed left its reason; glibc dropped what it could not write, so
            // no later write can replace it.
            report(std::string("output could not be written: ") + std::strerror(errno));
            return false;
        }
        return true;
    }

    // Writes out the question and waits for an answer to begin. False, after saying why, when
    // the question could not be written, or input ends with nothing but blanks before it.
    bool ask()
    {
        if (!writeOut()) {
            return false;
        }
        if ((std::cin >> std::ws).eof()) {
            reportInputEnded();
            return false;
        }
        return true;
    }

    void reportInputEnded() { report("input ended before the dialogue was finished"); }

    // The answer that could not be read, quoted for a message: `answer`, what the failed read
    // already took of it, and the rest of its word, at most quotedLength characters, with
    // control characters shown as '?'. A terminal is not asked for more than it has handed
    // over: that would wait for keys that need not come.
    std::string quoteAnswer(std::string answer)
    {
        std::streambuf* const source = std::cin.rdbuf();
        while (answer.size() <= quotedLength) {
            if (input && source->in_avail() <= 0) {
                break;
            }
            const int next = source->sgetc();
            if (next == std::char_traits<char>::eof() || std::isspace(next) != 0) {
                break;
            }
            answer += std::iscntrl(next) != 0 ? '?' : static_cast<char>(next);
            source->sbumpc();
        }
        if (answer.size() > quotedLength) {
            answer.replace(quotedLength, std::string::npos, "...");
        }
        return "'" + answer + "'";
    }

    // One line on standard error, in one write.
    void report(std::string_view message)
    {
        std::string line = lineOpen ? "\n" : "";
        line.append(program).append(": ").append(message).append("\n");
        std::cerr << line << std::flush;
        lineOpen = false;
    }

private:
    // Leaves errno as it was: a failed write may have to be explained by it later.
    static bool isTerminal(int descriptor)
    {
        const int error = errno;
        const bool terminal = ::isatty(descriptor) == 1;
        errno = error;
        return terminal;
    }

    // A terminal shows what is written to it; whoever reads a pipe may show it too (`| tee`).
    // A file keeps it off the screen.
    static bool mayReachTheScreen(int descriptor)
    {
        struct stat status {};
        return isTerminal(descriptor) || (::fstat(descriptor, &status) == 0 &&
                                          (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)));
    }

    // Passes standard output on unchanged, noting whether it ends inside a line.
    class ScreenOutput : public std::streambuf {
    public:
        ScreenOutput(std::streambuf* targetBuffer, bool& lineOpenFlag)
            : destination(targetBuffer), lineOpen(lineOpenFlag)
        {
        }
        std::streambuf* target() const { return destination; }

    protected:
        int_type overflow(int_type character) override
        {
            if (traits_type::eq_int_type(character, traits_type::eof())) {
                return traits_type::not_eof(character);
            }
            const int_type put = destination->sputc(traits_type::to_char_type(character));
            if (!traits_type::eq_int_type(put, traits_type::eof())) {
                lineOpen = traits_type::to_char_type(character) != '\n';
            }
            return put;
        }
        std::streamsize xsputn(const char* text, std::streamsize size) override
        {
            const std::streamsize put = destination->sputn(text, size);
            if (put > 0) {
                lineOpen = text[put - 1] != '\n';
            }
            return put;
        }
        int sync() override { return destination->pubsync(); }

    private:
        std::streambuf* destination;
        bool& lineOpen;
    };

    // Standard input from a terminal, read as the terminal hands it over: a line at a time, or
    // what was typed before Ctrl-D, each piece already echoed.
    class TerminalInput : public std::streambuf {
    public:
        TerminalInput(bool followsEcho, bool& lineOpenFlag)
            : echoShown(followsEcho), lineOpen(lineOpenFlag), before(std::cin.rdbuf())
        {
        }
        std::streambuf* previous() const { return before; }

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
            // A piece that had to be waited for was typed, and echoed, after everything the
            // program wrote; one that was already waiting may have been echoed before it.
            pollfd waiting{STDIN_FILENO, POLLIN, 0};
            const bool typedAfter = ::poll(&waiting, 1, 0) == 0;
            ssize_t count = 0;
            do {
                count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            } while (count < 0 && errno == EINTR);
            // Ctrl-D, or a read that fails: a background job may not read the terminal (EIO),
            // nor may anyone once it has hung up.
            if (count <= 0) {
                ended = true;
                return traits_type::eof();
            }
            char* const end = buffer.data() + count;
            setg(buffer.data(), buffer.data(), end);
            if (echoShown) {
                lineOpen = end[-1] != '\n' || (lineOpen && !typedAfter);
            }
            return traits_type::to_int_type(buffer[0]);
        }

    private:
        std::array<char, 4096> buffer{};
        bool echoShown;
        bool& lineOpen;
        std::streambuf* before;
        bool ended = false;
    };

    static constexpr std::size_t quotedLength = 40;

    std::string program;
    bool lineOpen = false; // the cursor of the screen that shows standard error may be in a line
    std::unique_ptr<ScreenOutput> output;
    std::unique_ptr<TerminalInput> input;
};

#endif
