#ifndef COMMON_INPUTBUFFER_H
#define COMMON_INPUTBUFFER_H

#include <array>
#include <cstddef>
#include <streambuf>
#include <sys/types.h>

class LineModel;

// Reads up to `size` bytes of `descriptor` into `into`, again after an interrupted read, and
// waiting where a non-blocking stream has nothing yet. The count, 0 at the end, or -1 and errno.
ssize_t readSome(int descriptor, char* into, std::size_t size);

// The stream buffer of standard input, read straight from its descriptor so that a failed read
// keeps its reason. It tells the line model of each piece a terminal hands over (a line, or
// what was typed before Ctrl-D), which the terminal has echoed.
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
