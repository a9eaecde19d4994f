#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include "InputBuffer.h"
#include "LineModel.h"
#include "OutputBuffer.h"

#include <streambuf>
#include <string>
#include <string_view>

// A program's standard streams for the length of its main: std::cout written straight to
// standard output and checked, std::cin read straight from standard input, and each problem one
// line on standard error, "<program>: <what went wrong>", on a line of its own.
//
// Made once, at the start of main, before anything is read or written through std::cin or
// std::cout; main ends with `return console.finish() ? 0 : 1;`. A console that goes without
// finish() finishes all the same, but cannot change the status main returned.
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
    [[nodiscard]] bool writeOut();

    // Writes out the question, then waits until an answer begins: skips blanks and newlines.
    // False, after saying why, when the question could not be written or no answer can come.
    // A stream that only failed to take the last answer as a number can still give one.
    [[nodiscard]] bool awaitAnswer();

    // Whether reading failed for a reason other than the end of input: a read error, or no
    // memory left to hold what was read.
    bool inputFailed() const;

    // Says why the last read took nothing: the input could not be read, memory ran out for
    // the answer, or the input ended.
    void reportMissingAnswer();

    // The answer that a read of a number just failed to take, quoted for a message (Quote.h):
    // the sign the read took, if `first`, the character the answer began with, was one, then
    // the rest of its word, no more of it than a terminal has handed over. Clears the failure.
    std::string quotedAnswer(int first);

    // The end of the run: what standard output holds is written out and standard output closed,
    // for a file system may take a write and say only at the close that it could not keep it.
    // False if output was lost, or a read failed, at any time: each said once. Only the first
    // call does anything.
    [[nodiscard]] bool finish();

    // One line on standard error, in one write, after whatever output is still held. It starts
    // with a newline where the line it would be written on stands open.
    void report(std::string_view message);

private:
    // "output could not be written: <reason>", unless that was said already.
    void reportLostOutput(int error);

    std::string program;
    LineModel lines;
    OutputBuffer output;
    InputBuffer input;
    std::streambuf* previousOutput = nullptr;
    std::streambuf* previousInput = nullptr;
    bool outputReported = false;
    bool inputReported = false;
    bool finished = false;
    bool succeeded = false;
};

#endif
