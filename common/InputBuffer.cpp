#include "InputBuffer.h"

#include "LineModel.h"
#include "Waiting.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

ssize_t readSome(int descriptor, char* into, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(descriptor, into, size);
        if (count >= 0) {
            return count;
        }
        if (const int error = errorUnlessRetried(descriptor, POLLIN); error != 0) {
            errno = error;
            return -1;
        }
    }
}

bool InputBuffer::keysWaiting()
{
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    // A hang-up or a closed descriptor also ends the poll, with no keys behind it.
    return ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

InputBuffer::InputBuffer(bool inputIsTerminal, LineModel& lineModel)
    : terminal(inputIsTerminal), lines(lineModel)
{
}

InputBuffer::int_type InputBuffer::underflow()
{
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    // Once input has ended it stays ended, as it does for the C library's stdin.
    if (ended) {
        return traits_type::eof();
    }
    const bool typedAfter = lines.echoMovesTheLine() && !keysWaiting();
    const ssize_t count = readSome(STDIN_FILENO, buffer.data(), buffer.size());
    if (count <= 0) {
        ended = true;
        // A background job may not read its terminal (EIO), nor may anyone once it has hung
        // up: for a terminal, that is where its input ends.
        if (count < 0 && !(terminal && errno == EIO)) {
            readError = errno;
        }
        return traits_type::eof();
    }
    char* const end = buffer.data() + count;
    setg(buffer.data(), buffer.data(), end);
    lines.echoed(typedAfter, end[-1]);
    return traits_type::to_int_type(buffer[0]);
}
