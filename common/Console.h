#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ios>
#include <iostream>
#include <memory>
#include <optional>
#include <poll.h>
#include <streambuf>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// A program's side of the console beyond its dialogue: output that could not be written, input
// that ended too soon or could not be read, and messages on standard error, one line each,
// "<program>: <what went wrong>".
//
// A message never shares a line with other text, on the screen or in a file. The console
// follows where that line may stand open: in standard error's own stream (a terminal, or a
// file or pipe that standard output shares with it), what the program wrote there and, on a
// terminal, the echo of what was typed; beside it, output into a pipe that the screen may show
// later (`| tee`), and the echo on a screen that a shared pipe reaches. Where it cannot be
// sure, the message starts with a newline: a blank line at worst, never a shared one.
//
// A Console is made at the start of main, before any input or output, and it alone reads
// standard input (through std::cin) while it lives.
class Console {
public:
    explicit Console(std::string_view programName) : program(programName)
    {
        const Stream err = Stream::of(STDERR_FILENO);
        const Stream out = Stream::of(STDOUT_FILENO);
        const Stream in = Stream::of(STDIN_FILENO);
        // The same terminal, file or pipe: what goes out is in the message's stream, in order.
        const bool shared = out.isSameAs(err);
        const bool echoes = in.terminal && echoesInput();

        Follow output = Follow::no;
        if (shared || (out.terminal && err.terminal)) {
            output = Follow::exactly;
        } else if (err.terminal && out.mayReachTheScreen()) {
            // Whoever reads the pipe shows it when it gets to it, maybe after the message.
            output = Follow::opensOnly;
        }
        Echo echo = Echo::no;
        if (echoes && err.terminal) {
            echo = Echo::inStream;
        } else if (echoes && shared && out.mayReachTheScreen()) {
            echo = Echo::beside;
        }

        lines = OpenLines(output, echo);
        // Both buffers are made before either stream is switched to them, so that a failure
        // to make one leaves std::cin and std::cout as they were.
        input = std::make_unique<InputBuffer>(in.terminal, lines);
        tap = std::make_unique<OutputTap>(std::cout.rdbuf(), lines);
        inputSwitch.emplace(std::cin, input.get());
        outputSwitch.emplace(std::cout, tap.get());
    }

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    Console(Console&&) = delete;
    Console& operator=(Console&&) = delete;
    ~Console() = default;

    // Writes out what standard output holds. False, after saying why, when it could not be
    // written.
    bool writeOut()
    {
        if (!std::cout.flush()) {
            // glibc drops what it could not write, so no later write can replace it.
            report(std::string("output could not be written: ") + std::strerror(tap->error()));
            return false;
        }
        return true;
    }

    // Writes out the question, then waits until an answer begins: skips blanks and newlines.
    // False, after saying why, when the question could not be written or no answer can come.
    bool awaitAnswer()
    {
        if (!writeOut()) {
            return false;
        }
        if ((std::cin >> std::ws).eof()) {
            reportMissingAnswer();
            return false;
        }
        return true;
    }

    // Whether reading failed for a reason other than the end of input: a read error, or no
    // memory left to hold what was read.
    bool inputFailed() const { return input->error() != 0 || std::cin.bad(); }

    // Says why the last read took nothing: the input could not be read, memory ran out for
    // the answer, or the input ended.
    void reportMissingAnswer()
    {
        if (const int error = input->error(); error != 0) {
            report(std::string("input could not be read: ") + std::strerror(error));
        } else if (std::cin.bad()) {
            report("not enough memory to read the input");
        } else {
            report("input ended before the dialogue was finished");
        }
    }

    // The end of a run: what is left of the output is written out, and a read that failed
    // after the last answer still makes a failed run. False, after saying why, on either.
    bool finish()
    {
        if (!writeOut()) {
            return false;
        }
        if (inputFailed()) {
            reportMissingAnswer();
            return false;
        }
        return true;
    }

    // Whether standard input is a terminal, which hands over what was typed a line at a time:
    // asking it for more than it has handed over waits for keys that need not come.
    bool readsATerminal() const { return input->readsATerminal(); }

    // The most characters of an answer that a message quotes.
    static constexpr std::size_t quotedLength = 40;

    // `text` between single quotes, at most quotedLength characters of it and "..." when it
    // has more. Only characters that a terminal prints are shown as they are; a control
    // character (C0, DEL or C1, in one byte or in UTF-8) shows as '?', and so does each byte
    // that is not part of a valid UTF-8 character. The cut never splits a character.
    static std::string quote(std::string_view text)
    {
        std::string shown = "'";
        std::size_t characters = 0;
        for (std::size_t at = 0; at < text.size(); ++characters) {
            if (characters == quotedLength) {
                return shown + "...'";
            }
            const std::size_t length = utf8Length(text.substr(at));
            if (length == 0) {
                shown += '?';
                ++at;
                continue;
            }
            const std::string_view character = text.substr(at, length);
            shown += isControl(character) ? std::string_view("?") : character;
            at += length;
        }
        return shown + "'";
    }

    // One line on standard error, in one write. It starts with a newline where the line it
    // would be written on may stand open.
    void report(std::string_view message)
    {
        // Whatever output is still held goes out first, so that a prompt is shown before the
        // message that ends its dialogue, and the line it leaves is known.
        std::cout.flush();
        input->noteEchoNotRead();
        std::string line = lines.open() ? "\n" : "";
        line.append(program).append(": ").append(message).append("\n");
        std::cerr << line << std::flush;
        lines.closeAll();
    }

private:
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
        // A terminal shows what is written to it; whoever reads a pipe may show it too
        // (`| tee`). A file keeps it off the screen.
        bool mayReachTheScreen() const
        {
            return terminal || (known && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)));
        }
    };

    // Whether the terminal on standard input shows what is typed, read once: nothing in the
    // dialogue changes it.
    static bool echoesInput()
    {
        termios mode{};
        return ::tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    }

    // How the output moves the line a message would start on.
    enum class Follow {
        no,        // it never shows where the message goes
        exactly,   // it comes before the message, in order: its last character decides
        opensOnly, // it may be shown after the message: it can leave the line open, never close it
    };
    // How the echo of typed answers moves it.
    enum class Echo {
        no,
        inStream, // the terminal that shows the echo is standard error itself
        beside,   // standard error goes into a pipe that the screen showing the echo reaches
    };

    // Where the line a message would start on may stand open, and how the output and the echo
    // move it. Three writers: the output tap (the program's own output), the input buffer (the
    // echo of a terminal) and report().
    class OpenLines {
    public:
        OpenLines() = default;
        OpenLines(Follow followed, Echo echoed) : follow(followed), echo(echoed) {}

        bool open() const { return inStream || beside; }
        void closeAll() { inStream = beside = false; }
        // Whether the echo of what is typed can move the line at all.
        bool followsEcho() const { return echo != Echo::no; }

        // Output was written out; `last` is its last character.
        void wrote(char last)
        {
            if (follow == Follow::exactly) {
                inStream = last != '\n';
                // Output written after an echo is shown after it, before any message.
                beside = false;
            } else if (follow == Follow::opensOnly && last != '\n') {
                inStream = true;
            }
        }

        // A piece that had to be waited for was typed, and echoed, after everything the
        // program wrote; one that was already waiting may have been echoed before it, so it
        // can open the line but never close it.
        void echoed(bool typedAfter, char last)
        {
            if (followsEcho()) {
                bool& line = echo == Echo::inStream ? inStream : beside;
                line = last != '\n' || (line && !typedAfter);
            }
        }

    private:
        Follow follow = Follow::no;
        Echo echo = Echo::no;
        bool inStream = false; // standard error's own stream
        bool beside = false;   // the screen beside it, where the echo of a shared pipe shows
    };

    // Passes standard output on unchanged, noting where it leaves the line each time it is
    // written out (a prompt before its answer is read, a line ended with std::endl, whatever
    // is held before a message), and why a write failed while errno still says so.
    class OutputTap : public std::streambuf {
    public:
        OutputTap(std::streambuf* targetBuffer, OpenLines& openLines)
            : destination(targetBuffer), lines(openLines)
        {
        }
        // The reason the first failed write gave.
        int error() const { return writeError; }

    protected:
        int_type overflow(int_type character) override
        {
            if (traits_type::eq_int_type(character, traits_type::eof())) {
                return traits_type::not_eof(character);
            }
            const char text = traits_type::to_char_type(character);
            return xsputn(&text, 1) == 1 ? character : traits_type::eof();
        }
        std::streamsize xsputn(const char* text, std::streamsize size) override
        {
            const std::streamsize put = destination->sputn(text, size);
            if (put < size) {
                failed();
            }
            if (put > 0) {
                last = text[put - 1];
                held = true;
            }
            return put;
        }
        int sync() override
        {
            const int synced = destination->pubsync();
            if (synced != 0) {
                failed();
            }
            if (held) {
                lines.wrote(last);
                held = false;
            }
            return synced;
        }

    private:
        void failed()
        {
            if (writeError == 0) {
                writeError = errno;
            }
        }

        std::streambuf* destination;
        OpenLines& lines;
        char last = '\n';
        bool held = false; // written since it was last written out
        int writeError = 0;
    };

    // Standard input, read straight from its descriptor so that a failed read keeps its
    // reason. A terminal hands it over a line at a time, or what was typed before Ctrl-D, each
    // piece already echoed.
    class InputBuffer : public std::streambuf {
    public:
        InputBuffer(bool terminal, OpenLines& openLines) : fromTerminal(terminal), lines(openLines)
        {
        }
        bool readsATerminal() const { return fromTerminal; }
        int error() const { return readError; }

        // Keys typed ahead that the program never read were echoed all the same, and may have
        // left the line open.
        void noteEchoNotRead()
        {
            pollfd waiting{STDIN_FILENO, POLLIN, 0};
            if (lines.followsEcho() && ::poll(&waiting, 1, 0) == 1) {
                lines.echoed(false, '\0');
            }
        }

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
            pollfd waiting{STDIN_FILENO, POLLIN, 0};
            const bool typedAfter = lines.followsEcho() && ::poll(&waiting, 1, 0) == 0;
            ssize_t count = 0;
            do {
                count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            } while (count < 0 && errno == EINTR);
            if (count <= 0) {
                ended = true;
                // A background job may not read its terminal (EIO), nor may anyone once it
                // has hung up: for a terminal, that is where its input ends.
                if (count < 0 && !(fromTerminal && errno == EIO)) {
                    readError = errno;
                }
                return traits_type::eof();
            }
            char* const end = buffer.data() + count;
            setg(buffer.data(), buffer.data(), end);
            lines.echoed(typedAfter, end[-1]);
            return traits_type::to_int_type(buffer[0]);
        }

    private:
        std::array<char, 65536> buffer{};
        bool fromTerminal;
        OpenLines& lines;
        bool ended = false;
        int readError = 0;
    };

    // Points a stream at a buffer until it goes, then back at the one it had. Putting a buffer
    // back also clears the stream's state; nothing reads or writes the stream after that but
    // the final flush of std::cout at exit, which has nothing left to write.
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

    // The length of the valid UTF-8 character that `text` starts with; 0 when it starts with
    // no valid character (a stray or missing continuation byte, an overlong form, a surrogate
    // or a code point beyond U+10FFFF).
    static std::size_t utf8Length(std::string_view text)
    {
        const auto byte = [&](std::size_t at) {
            return at < text.size() ? static_cast<unsigned char>(text[at]) : 0U;
        };
        const auto continues = [&](std::size_t at, unsigned int low, unsigned int high) {
            return byte(at) >= low && byte(at) <= high;
        };
        const unsigned int lead = byte(0);
        if (lead < 0x80) {
            return 1;
        }
        if (lead >= 0xc2 && lead <= 0xdf) {
            return continues(1, 0x80, 0xbf) ? 2 : 0;
        }
        if (lead >= 0xe0 && lead <= 0xef) {
            const unsigned int low = lead == 0xe0 ? 0xa0 : 0x80;
            const unsigned int high = lead == 0xed ? 0x9f : 0xbf;
            return continues(1, low, high) && continues(2, 0x80, 0xbf) ? 3 : 0;
        }
        if (lead >= 0xf0 && lead <= 0xf4) {
            const unsigned int low = lead == 0xf0 ? 0x90 : 0x80;
            const unsigned int high = lead == 0xf4 ? 0x8f : 0xbf;
            return continues(1, low, high) && continues(2, 0x80, 0xbf) && continues(3, 0x80, 0xbf)
                       ? 4
                       : 0;
        }
        return 0;
    }

    // C0 controls, DEL, and the C1 controls U+0080 to U+009F (in UTF-8, 0xC2 0x80 to 0xC2 0x9F).
    static bool isControl(std::string_view character)
    {
        const auto lead = static_cast<unsigned char>(character[0]);
        if (character.size() == 1) {
            return lead < 0x20 || lead == 0x7f;
        }
        return character.size() == 2 && lead == 0xc2 &&
               static_cast<unsigned char>(character[1]) <= 0x9f;
    }

    std::string program;
    OpenLines lines;
    std::unique_ptr<InputBuffer> input;
    std::unique_ptr<OutputTap> tap;
    // Declared after the buffers they point the streams at, so they are undone first.
    std::optional<BufferSwitch> inputSwitch;
    std::optional<BufferSwitch> outputSwitch;
};

#endif
