#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Output that cannot be written makes a failed run, with the system's reason on standard
// error, and a dialogue stops instead of asking questions nobody can see. A pipe that nobody
// reads any more ends a program quietly, as it does any filter.
struct Program {
    const char* name;
    const char* path;
    std::string input; // a whole, successful run when the output can be written
};

void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

struct Destination {
    const char* name;
    e2e::StandardOutput where;
    const char* reason; // the system's reason for the failed write; none: killed by SIGPIPE
};

void PrintTo(const Destination& destination, std::ostream* os)
{
    *os << destination.name;
}

e2e::Outcome killedBy(int signal)
{
    e2e::Outcome outcome;
    outcome.signal = signal;
    return outcome;
}

const std::vector<Program> programs{
    {"inventory", INVENTORY_PROGRAM, "1\nSword\nn\n0\ny\nn\n0\ny\ny\n"},
    {"records", RECORDS_PROGRAM, "2\nAnn\n42\nasthma\n0\nBob\n7\nflu\n1\n"},
    {"roster", ROSTER_PROGRAM, ""},
    {"conversion", CONVERSION_PROGRAM, ""},
};

const std::vector<Destination> destinations{
    {"DeviceFull", e2e::StandardOutput::deviceFull, "No space left on device"},
    {"Closed", e2e::StandardOutput::closed, "Bad file descriptor"},
    {"BrokenPipe", e2e::StandardOutput::brokenPipe, nullptr},
};

class UnwritableOutput : public testing::TestWithParam<std::tuple<Program, Destination>> {};

TEST_P(UnwritableOutput, Fails)
{
    const auto& [program, destination] = GetParam();
    e2e::Options options;
    options.standardOutput = destination.where;
    const e2e::Outcome expected =
        destination.reason == nullptr
            ? killedBy(SIGPIPE)
            : e2e::exited(1, "",
                          std::string(program.name) +
                              ": output could not be written: " + destination.reason + "\n");
    EXPECT_EQ(e2e::run(program.path, program.input, options), expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, UnwritableOutput,
                         testing::Combine(testing::ValuesIn(programs),
                                          testing::ValuesIn(destinations)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

} // namespace
