#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include "InputBuffer.h"
#include "LineModel.h"
#include "OutputBuffer.h"

#include <streambuf>
#include <string>
#include <string_view>

// A program's standard streams: std::cout written straight to standard output and checked,
// std::cin read straight from standard input, and messages on standard error, one line each,
// "<program>: <what went wrong>", which never share a line with other text, on the screen or in
// a file, except for keys that were typed after the last Enter and that the program never
// read: a terminal hands over only whole lines, so nothing can see them.
//
// One Console is made at the start of main, and while it lives it alone reads and writes
// through std::cin and std::cout; what was written before it is written out first. However the
// run ends (main returns, or std::exit), what std::cout still holds is written out and checked,
// and the run fails with a message if it could not be: finish() decides the status before main
// returns, but a program that never calls it loses nothing. That failure is the run's that the
// console ended: a later console starts a new run. At the process's end, and only then,
// standard output is closed, and a close that fails (a file system that says only then that it
// could not keep what it took) fails the last run the same way.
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

    // The end of a run: what is left of the output is written out, and a read that failed
    // after the last answer still makes a failed run. False, after saying why, on either. Safe
    // to call again; each problem is reported once.
    [[nodiscard]] bool finish();

    // Whether standard input is a terminal, which hands over what was typed a line at a time:
    // asking it for more than it has handed over waits for keys that need not come.
    bool inputIsTerminal() const { return input.isTerminal(); }

    // One line on standard error, in one write, after whatever output is still held. It starts
    // with a newline where the line it would be written on stands open.
    void report(std::string_view message);

private:
    // The last check of the console still alive when the process exits, and the exit status
    // made a failure if any last check found a problem.
    static void finishAtExit();
    // The last check, and the streams given back.
    void finishAndGiveBack() noexcept;

    std::string program;
    LineModel lines;
    OutputBuffer output;
    InputBuffer input;
    std::streambuf* previousOutput = nullptr;
    std::streambuf* previousInput = nullptr;
    int messages = 0;
    bool outputReported = false;
    bool inputReported = false;
};

#endif
