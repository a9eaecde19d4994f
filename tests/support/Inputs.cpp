/*
 * Turns the description of a test's standard input into the object that connects it. makeInput
 * rejects contradictory descriptions and picks the class; attach then runs in the child and puts
 * the connection on descriptor 0. In the parent, started comes after the fork, feed writes while
 * runnerEnd gives a descriptor, and programEnded drops whatever is left. Only the pipe classes do
 * anything in those parent steps: a file, folder or terminal needs nothing more once attached.
 */
#include "Inputs.h"

#include "SystemError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace e2e {
namespace {

// `text` through a pipe, then its end; with a pause, a line at a time, each after the pause.
class FromPipe : public InputConnection {
public:
    FromPipe(std::string piped, std::chrono::milliseconds pause)
        : text(std::move(piped)), pauseBeforeALine(pause)
    {
        // Opened before the fork, so that the child inherits the read end and the parent keeps the
        // write end.
        pipe.open();
    }
    void attach(int /*slave*/, const Handshake& handshake) const override
    {
        handshake.redirect(pipe.read.get(), STDIN_FILENO);
    }
    void started() override
    {
        // With the parent's copy of the read end gone, writing fails once the program's side is
        // closed, rather than filling a pipe that nobody reads.
        pipe.read.close();
        // A program that is slow to read must not block the runner inside feed.
        setNonBlocking(pipe.write.get(), true);
        // There will be no last byte for feed to close after, so empty text gives end of input
        // here.
        if (text.empty()) {
            pipe.write.close();
        }
        nextLineAt = std::chrono::steady_clock::now() + pauseBeforeALine;
    }
    bool pausing() const override { return std::chrono::steady_clock::now() < nextLineAt; }
    // Also -1 after the last byte, because closing empties the descriptor.
    int runnerEnd() const override { return pausing() ? -1 : pipe.write.get(); }
    // Writes what the pipe takes of the rest, or of its line, and closes it after the last byte.
    void feed() override
    {
        // With a pause, "ab\ncd" goes as 3 bytes ("ab\n"), then 2: the last line has no newline,
        // so the piece stays the whole rest.
        std::size_t piece = text.size() - written;
        if (const std::size_t lineEnd = text.find('\n', written);
            pauseBeforeALine.count() != 0 && lineEnd != std::string::npos) {
            piece = lineEnd + 1 - written;
        }
        const ssize_t n = ::write(pipe.write.get(), text.data() + written, piece);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            // The next pause starts only after a complete line with more text behind it. A line
            // the pipe took in part leaves nextLineAt in the past, so its remainder goes without a
            // wait.
            if (written != text.size() && text[written - 1] == '\n') {
                nextLineAt = std::chrono::steady_clock::now() + pauseBeforeALine;
            }
        }
        // EAGAIN means the pipe is full: `written` keeps the place for the next call. Other errors
        // end the input.
        if (written == text.size() || (n < 0 && errno != EAGAIN)) {
            pipe.write.close();
        }
    }
    void programEnded() override { pipe.write.close(); }

private:
    std::string text;
    std::chrono::milliseconds pauseBeforeALine;
    Pipe pipe;
    std::size_t written = 0;
    std::chrono::steady_clock::time_point nextLineAt;
};

// `text` in a regular file.
class FromFile : public InputConnection {
public:
    explicit FromFile(const std::string& text) : file(scratchFile())
    {
        // pwrite leaves the file offset at 0. The child's standard input shares that offset, so
        // the program reads from the first byte.
        if (::pwrite(file.get(), text.data(), text.size(), 0) !=
            static_cast<ssize_t>(text.size())) {
            throwSystemError("pwrite");
        }
    }
    void attach(int /*slave*/, const Handshake& handshake) const override
    {
        handshake.redirect(file.get(), STDIN_FILENO);
    }

private:
    Descriptor file;
};

// A folder: every read fails with EISDIR.
class FromFolder : public InputConnection {
public:
    void attach(int /*slave*/, const Handshake& handshake) const override
    {
        // Opened in the child, so a failure is reported through the handshake and not thrown.
        const int folder =
            handshake.check(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open /");
        handshake.redirect(folder, STDIN_FILENO);
        ::close(folder);
    }
};

// A pipe whose reads fail with EIO after the first `readable` bytes.
class FailingReads : public FromPipe {
public:
    FailingReads(std::string piped, std::chrono::milliseconds pause, std::size_t bytes)
        : FromPipe(std::move(piped), pause), readable(bytes)
    {
    }
    std::vector<std::string> environment() const override
    {
        // The pipe still carries the whole text; the preloaded library gets the limit from the
        // environment, for example FAILING_READ_AFTER=5 when `readable` is 5.
        return {"LD_PRELOAD=" FAILING_READ_LIBRARY,
                "FAILING_READ_AFTER=" + std::to_string(readable)};
    }

private:
    std::size_t readable;
};

// The terminal, at which the steps are typed.
class FromTerminal : public InputConnection {
public:
    explicit FromTerminal(std::vector<Keys> keys) : typed(std::move(keys)) {}
    bool needsTheTerminal() const override { return true; }
    const std::vector<Keys>& steps() const override { return typed; }
    void attach(int slave, const Handshake& handshake) const override
    {
        handshake.redirect(slave, STDIN_FILENO);
    }

private:
    std::vector<Keys> typed;
};

// The terminal, read by a job in the background.
class FromTheBackground : public InputConnection {
public:
    bool needsTheTerminal() const override { return true; }
    bool inTheBackground() const override { return true; }
    void attach(int slave, const Handshake& handshake) const override
    {
        handshake.redirect(slave, STDIN_FILENO);
    }
};

} // namespace

std::unique_ptr<InputConnection> makeInput(const Input& input)
{
    // These two checks make a mistaken test fail loudly, where its keys or text would otherwise be
    // dropped unnoticed.
    const auto noSteps = [&] {
        if (!input.steps.empty()) {
            throw std::invalid_argument("keys to type, but standard input is not the terminal");
        }
    };
    const auto noText = [&] {
        if (!input.text.empty()) {
            throw std::invalid_argument("text for standard input, which does not read it");
        }
    };
    switch (input.kind) {
    case Input::Kind::piped:
        noSteps();
        return std::make_unique<FromPipe>(input.text, input.pause);
    case Input::Kind::inAFile:
        noSteps();
        return std::make_unique<FromFile>(input.text);
    case Input::Kind::folder:
        noSteps();
        noText();
        return std::make_unique<FromFolder>();
    case Input::Kind::failingReads:
        noSteps();
        return std::make_unique<FailingReads>(input.text, input.pause, input.readable);
    case Input::Kind::typed:
        // Its text is typed ahead by the runner itself, before the program starts.
        return std::make_unique<FromTerminal>(input.steps);
    case Input::Kind::background:
        noSteps();
        noText();
        return std::make_unique<FromTheBackground>();
    }
    // Reached only if `kind` holds a value outside the cases above.
    throw std::invalid_argument("an input of no known kind");
}

} // namespace e2e
