#ifndef COMMON_OUTPUTBUFFER_H
#define COMMON_OUTPUTBUFFER_H

#include <array>
#include <cstddef>
#include <streambuf>
#include <string_view>

class LineModel;

// Writes all of `text` to `descriptor`, again after a short or interrupted write, and waiting
// where a non-blocking stream is not ready; leaves in `text` what could not be written. 0, or
// the errno of the write that failed. Every byte the console writes goes through here.
int writeAll(int descriptor, std::string_view& text);

// The stream buffer of standard output, written straight to its descriptor: each flush (a line
// ended with std::endl, a prompt before its answer) goes in one write, and the line model
// learns where it leaves the line.
class OutputBuffer : public std::streambuf {
public:
    explicit OutputBuffer(LineModel& lineModel);
    // The errno of the first write that failed, 0 while none has.
    int error() const { return writeError; }

protected:
    int_type overflow(int_type character) override;
    int sync() override;

private:
    std::array<char, 8192> buffer; // written before anything is sent
    LineModel& lines;
    int writeError = 0;
};

#endif
