#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include "Quote.h"

#include <memory>
#include <string_view>

class ConsoleCore;

// A dialogue's side of the console beyond its questions and answers: output that could not be
// written, input that ended too soon or could not be read, and messages on standard error, one
// line each, "<program>: <what went wrong>", which never share a line with other text, on the
// screen or in a file, except for keys that were typed after the last Enter and that the
// program never read: a terminal hands over only whole lines, so nothing can see them.
//
// A Console is made at the start of main, before any input or output, and it alone reads
// standard input (through std::cin) while it lives.
class Console {
public:
    explicit Console(std::string_view programName);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    Console(Console&&) = delete;
    Console& operator=(Console&&) = delete;
    ~Console();

    // Writes out what standard output holds. False, after saying why, when it could not be
    // written.
    bool writeOut();

    // Writes out the question, then waits until an answer begins: skips blanks and newlines.
    // False, after saying why, when the question could not be written or no answer can come.
    bool awaitAnswer();

    // Whether reading failed for a reason other than the end of input: a read error, or no
    // memory left to hold what was read.
    bool inputFailed() const;

    // Says why the last read took nothing: the input could not be read, memory ran out for
    // the answer, or the input ended.
    void reportMissingAnswer();

    // The end of a run: what is left of the output is written out, and a read that failed
    // after the last answer still makes a failed run. False, after saying why, on either.
    bool finish();

    // Whether standard input is a terminal, which hands over what was typed a line at a time:
    // asking it for more than it has handed over waits for keys that need not come.
    bool readsATerminal() const;

    // One line on standard error, in one write, after whatever output is still held. It starts
    // with a newline where the line it would be written on may stand open.
    void report(std::string_view message);

private:
    struct Input;
    std::unique_ptr<ConsoleCore> core;
    // Declared after the core, so it goes first: it reads into the core's line model.
    std::unique_ptr<Input> input;
};

#endif
