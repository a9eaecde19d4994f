#ifndef TESTS_BENCHMARK_CONSOLE_H
#define TESTS_BENCHMARK_CONSOLE_H

#include <iostream>
#include <string>
#include <string_view>

// The floor for the benchmark: a dialogue's own main.cpp built against this instead of the
// console library is a plain program doing the same dialogue, writing with std::cout and
// std::endl and reading with std::cin as they come, with nothing checked or followed.
class Console {
public:
    explicit Console(std::string_view programName) : program(programName) {}

    bool writeOut() { return static_cast<bool>(std::cout.flush()); }
    bool awaitAnswer() { return writeOut() && !(std::cin >> std::ws).eof(); }
    bool inputFailed() const { return std::cin.bad(); }
    void reportMissingAnswer() { report("input ended"); }
    bool finish() { return writeOut(); }
    std::string quotedAnswer(int /*first*/)
    {
        std::cin.clear();
        std::string word;
        std::cin >> word;
        return "'" + word + "'";
    }
    void report(std::string_view message) { std::cerr << program << ": " << message << '\n'; }

private:
    std::string program;
};

#endif
