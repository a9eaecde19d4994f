#include "InputBuffer.h"

#include "LineModel.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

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
    ssize_t count = 0;
    do {
        count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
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
