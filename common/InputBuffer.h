#ifndef COMMON_INPUTBUFFER_H
#define COMMON_INPUTBUFFER_H

#include <array>
#include <cstddef>
#include <streambuf>
#include <sys/types.h>

class LineModel;

// Reads up to `size` bytes of what `descriptor` has into `into`, going on after an interrupted
// read and waiting where a non-blocking stream has nothing yet. The count, 0 at the end of the
// input, or -1 with errno set.
ssize_t readSome(int descriptor, char* into, std::size_t size);

// The stream buffer of standard input, read straight from its descriptor so that a failed read
// keeps its reason. A terminal hands it over a line at a time, or what was typed before Ctrl-D,
// each piece already echoed: the line model learns of each.
class InputBuffer : public std::streambuf {
public:
    InputBuffer(bool inputIsTerminal, LineModel& lineModel);
    bool isTerminal() const { return terminal; }
    // The errno of the read that failed, 0 while none has.
    int error() const { return readError; }

    // Whether keys wait at standard input that nobody has read yet.
    static bool keysWaiting();

protected:
    int_type underflow() override;

private:
    std::array<char, 65536> buffer; // filled by each read before anything reads it
    bool terminal;
    LineModel& lines;
    bool ended = false;
    int readError = 0;
};

#endif
