#include "ProgramRun.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Output goes out a piece at a time, as a user must see it: every write call is one whole
// line, or a prompt that waits on its own line for the answer. A lost flush would join a
// line to what follows it; an extra one would split a line. A message on standard error is
// one write too, so that nothing written at the same time can come between its pieces.
struct FlushCase {
    std::string name;
    std::string program;
    std::string input;
    std::vector<std::string> prompts; // written without a newline, before a read
    int status = 0;
    std::vector<std::string> messages{}; // each write to standard error, in order
};

void PrintTo(const FlushCase& flushCase, std::ostream* os)
{
    *os << flushCase.name;
}

// The text of each write(descriptor, ...) call in a trace made with `strace -xx`, which shows
// every byte as \xNN.
std::vector<std::string> writesTo(int descriptor, const std::string& trace)
{
    const std::string start = "write(" + std::to_string(descriptor) + ", \"";
    std::vector<std::string> writes;
    std::istringstream lines(trace);
    for (std::string call; std::getline(lines, call);) {
        if (!call.starts_with(start)) {
            continue;
        }
        std::string text;
        for (std::size_t at = start.size(); call.compare(at, 2, "\\x") == 0; at += 4) {
            text += static_cast<char>(std::stoi(call.substr(at + 2, 2), nullptr, 16));
        }
        writes.push_back(text);
    }
    return writes;
}

class WritePattern : public testing::TestWithParam<FlushCase> {};

TEST_P(WritePattern, EachWriteIsOneLineOrAPrompt)
{
    if (std::string(STRACE_PROGRAM).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    e2e::Options options;
    options.arguments = {"-qq", "-e",      "trace=write",     "-e", "signal=none", "-xx",
                         "-s",  "1000000", GetParam().program};
    // The leak checker cannot work under a tracer; the memory checks run without one.
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    options.underMemcheck = false;
    const e2e::Outcome traced = e2e::run(STRACE_PROGRAM, GetParam().input, options);
    ASSERT_EQ(traced.exitStatus, GetParam().status) << traced;

    // The trace and the program's own messages share standard error; the trace is told apart
    // by its lines, each a system call.
    EXPECT_EQ(writesTo(2, traced.err), GetParam().messages);
    const std::vector<std::string> writes = writesTo(1, traced.err);
    std::string written;
    for (const std::string& text : writes) {
        written += text;
        const bool oneLine = std::ranges::count(text, '\n') == 1 && text.ends_with('\n');
        EXPECT_TRUE(oneLine ||
                    std::ranges::find(GetParam().prompts, text) != GetParam().prompts.end())
            << "write of \"" << text << "\"";
    }
    EXPECT_EQ(written, traced.out) << "the trace does not show every write";
}

// Each program's whole dialogue, and runs that end with a message.
std::vector<FlushCase> flushCases()
{
    std::vector<FlushCase> cases(e2e::programs.size());
    std::ranges::transform(e2e::programs, cases.begin(), [](const e2e::Program& program) {
        return FlushCase{program.name, program.path(), program.input, program.prompts};
    });
    cases.push_back({"records_AgeNotANumber",
                     RECORDS_PROGRAM,
                     "1\nAnn\nforty\n",
                     {"Please enter number of records: ", "Please enter patient name: ",
                      "Please enter patient age: "},
                     1,
                     {"records: the patient age is not a number: 'forty'\n"}});
    cases.push_back({"inventory_InputEnded",
                     INVENTORY_PROGRAM,
                     "0\n",
                     {},
                     1,
                     {"inventory: input ended before the dialogue was finished\n"}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, WritePattern, testing::ValuesIn(flushCases()),
                         [](const auto& testInfo) { return testInfo.param.name; });

} // namespace
