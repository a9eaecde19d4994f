#ifndef COMMON_STANDARDINPUT_H
#define COMMON_STANDARDINPUT_H

#include <array>
#include <streambuf>

class LineModel;

// Standard input, read straight from its descriptor so that a failed read keeps its reason. A
// terminal hands it over a line at a time, or what was typed before Ctrl-D, each piece already
// echoed: the line model learns of each.
class StandardInput : public std::streambuf {
public:
    StandardInput(bool terminal, LineModel& lineModel);
    bool readsATerminal() const { return fromTerminal; }
    // The errno of the read that failed, 0 while none has.
    int error() const { return readError; }

protected:
    int_type underflow() override;

private:
    std::array<char, 65536> buffer; // filled by each read before anything reads it
    bool fromTerminal;
    LineModel& lines;
    bool ended = false;
    int readError = 0;
};

// Whether keys wait at standard input that nobody has read yet.
bool keysWaiting();

#endif
