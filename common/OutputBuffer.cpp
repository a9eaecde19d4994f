/*
 * Collects what std::cout is given in a fixed array and sends it to standard output when the array
 * fills or is flushed; the first write error is kept and stops all later writing.
 */
#include "OutputBuffer.h"

#include "LineModel.h"
#include "Waiting.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

int writeAll(int descriptor, std::string_view& text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        // A write that returns 0 sets no errno, so EIO stands in and ends the loop.
        if (const int error = written == 0 ? EIO : errorUnlessRetried(descriptor, POLLOUT);
            error != 0) {
            return error;
        }
    }
    return 0;
}

OutputBuffer::OutputBuffer(LineModel& lineModel) : lines(lineModel)
{
    setp(buffer.data(), buffer.data() + buffer.size());
}

OutputBuffer::int_type OutputBuffer::overflow(int_type character)
{
    if (sync() != 0) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        // sync() has just emptied the array, so this finds room and cannot call overflow() again.
        sputc(traits_type::to_char_type(character));
    }
    return traits_type::not_eof(character);
}

int OutputBuffer::sync()
{
    const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // What could not be written is dropped: no later write could put it back in its place.
    setp(buffer.data(), buffer.data() + buffer.size());
    if (held.empty() || writeError != 0) {
        return writeError != 0 ? -1 : 0;
    }
    std::string_view rest = held;
    writeError = writeAll(STDOUT_FILENO, rest);
    if (rest.size() < held.size()) {
        // With 10 held and 4 unsent, held[5] went out last, even if a later write failed.
        lines.wrote(held[held.size() - rest.size() - 1]);
    }
    return writeError != 0 ? -1 : 0;
}
