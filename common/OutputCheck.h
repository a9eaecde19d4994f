#ifndef COMMON_OUTPUTCHECK_H
#define COMMON_OUTPUTCHECK_H

#include <memory>
#include <string_view>

class ConsoleCore;

// The exit path of a program that only writes: its standard output is checked at the end, and
// output that could not be written makes a failed run, with one line on standard error,
// "<program>: output could not be written: <reason>". Made at the start of main, before any
// output.
class OutputCheck {
public:
    explicit OutputCheck(std::string_view programName);
    OutputCheck(const OutputCheck&) = delete;
    OutputCheck& operator=(const OutputCheck&) = delete;
    OutputCheck(OutputCheck&&) = delete;
    OutputCheck& operator=(OutputCheck&&) = delete;
    ~OutputCheck();

    // The end of a run: what is left of the output is written out. False, after saying why,
    // when any of it could not be written.
    bool finish();

private:
    std::unique_ptr<ConsoleCore> core;
};

#endif
