#ifndef TESTS_SUPPORT_PROGRAMS_H
#define TESTS_SUPPORT_PROGRAMS_H

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Every program the project builds, as tests/programs/<name>/ describes it, for the tests that
// run each of them: a new program needs its folder there, and is then in every one of them.
// What a test asks of one program's own dialogue stays in that program's test file.
namespace e2e {

struct Program {
    std::string name; // as the build names it, and it names itself in its messages
    // `input`: answers that drive its whole dialogue, a line each; none where it reads nothing.
    std::string input;
    // `output`: what it writes for that input, its clock fixed at 0 (see described()).
    std::string output;
    // `prompts`, a line each: what it writes without a newline, to be answered on that line.
    std::vector<std::string> prompts;
    // `messages`, a line each: every message it may write, as a regular expression
    // (ECMAScript's) of the whole line. Every run in every test is held to them.
    std::vector<std::string> messages;
    // `ends-that-answer`, a number a line: after this many lines of its input, the end of input
    // is by design an answer, and the program ends there with status 0. Anywhere else an end
    // of input, or a read that fails, before an answer stops the program with a message.
    std::vector<std::size_t> endsThatAnswer;

    std::string path() const { return std::string(PROGRAM_FOLDER) + "/" + name; }
    bool readsInput() const { return !input.empty(); }
};

// One file of a program's description, whole; empty where there is none, which the test
// Programs.AreEachDescribed names.
inline std::string describedIn(const std::string& program, const std::string& part)
{
    std::ifstream in(std::string(PROGRAMS_DESCRIBED) + "/" + program + "/" + part,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::size_t> numbersOf(const std::string& text)
{
    const std::vector<std::string> lines = linesOf(text);
    std::vector<std::size_t> numbers(lines.size());
    std::ranges::transform(lines, numbers.begin(),
                           [](const std::string& line) { return std::stoul(line); });
    return numbers;
}

// The programs that PROGRAM_NAMES lists, the names joined by commas, as the build makes them.
inline std::vector<Program> describedPrograms()
{
    std::vector<Program> found;
    std::istringstream names(PROGRAM_NAMES);
    for (std::string name; std::getline(names, name, ',');) {
        found.push_back({name, describedIn(name, "input"), describedIn(name, "output"),
                         linesOf(describedIn(name, "prompts")),
                         linesOf(describedIn(name, "messages")),
                         numbersOf(describedIn(name, "ends-that-answer"))});
    }
    return found;
}

inline const std::vector<Program> programs = describedPrograms();

// The program of that name.
inline const Program& programNamed(const std::string& name)
{
    const auto found = std::ranges::find_if(
        programs, [&](const Program& program) { return program.name == name; });
    if (found == programs.end()) {
        throw std::invalid_argument("no program is named " + name);
    }
    return *found;
}

// Whether `line`, without its newline, is one of `program`'s messages. EveryRun.cpp, which
// every test program that runs them builds in, holds every run of a program to its messages.
bool isDescribedMessage(const Program& program, const std::string& line);

// The options of a run as `program`'s description has it: its input piped, its clock fixed at
// 0, so that inventory deals as described.
inline Options described(const Program& program)
{
    Options options;
    options.in = program.input;
    options.environment = {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=0"};
    return options;
}

// Its input typed at the terminal, a line each time the program waits for one.
inline std::vector<Keys> typedLines(const Program& program)
{
    const std::vector<std::string> lines = linesOf(program.input);
    std::vector<Keys> steps(lines.size());
    std::ranges::transform(lines, steps.begin(), [](const std::string& line) {
        return Keys{"", line + "\r"};
    });
    return steps;
}

// For a parameterised test over the programs: each shown and named by its program.
inline void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

inline std::string nameOf(const testing::TestParamInfo<Program>& info)
{
    return info.param.name;
}

} // namespace e2e

#endif
