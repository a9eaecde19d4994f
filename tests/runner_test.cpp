#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The end-to-end runner itself: its deadline holds whatever it was asked to connect, and it
// refuses what it cannot do rather than hang.
namespace {

const std::string shell = "/bin/sh";

e2e::Options running(const std::string& script)
{
    e2e::Options options;
    options.arguments = {"-c", script};
    options.underMemcheck = false;
    return options;
}

// Input that is read to its end, whatever the output is connected to: a run never waits on
// the runner.
struct Connection {
    const char* name;
    e2e::Output out;
    e2e::Output err;
    bool background = false;
};

void PrintTo(const Connection& connection, std::ostream* os)
{
    *os << connection.name;
}

class PipedInput : public testing::TestWithParam<Connection> {};

TEST_P(PipedInput, IsReadToItsEnd)
{
    e2e::Options options = running("cat; echo done >&2");
    options.out = GetParam().out;
    options.err = GetParam().err;
    options.background = GetParam().background;
    options.timeLimit = std::chrono::seconds(5);
    const e2e::Outcome outcome = e2e::run(shell, "some input\n", options);
    EXPECT_FALSE(outcome.timedOut) << outcome;
    EXPECT_EQ(outcome.exitStatus, 0) << outcome;
}

INSTANTIATE_TEST_SUITE_P(
    Runner, PipedInput,
    testing::Values(Connection{"Pipes", e2e::pipe, e2e::pipe},
                    Connection{"BothToFiles", e2e::file, e2e::file},
                    Connection{"OutputAndErrorsToOneFile", e2e::file, e2e::sameAsOut},
                    Connection{"InTheBackground", e2e::terminal, e2e::terminal, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Whether a process is gone, or left as a zombie for whoever inherits it.
bool gone(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    return !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
}

TEST(Runner, TimeoutEndsAllThatTheProgramStarted)
{
    for (const bool withTerminal : {false, true}) {
        e2e::Options options = running("sleep 60 & echo $!; wait");
        options.timeLimit = std::chrono::milliseconds(500);
        if (withTerminal) {
            options.err = e2e::terminal;
        }
        const e2e::Outcome outcome = e2e::run(shell, "", options);
        ASSERT_TRUE(outcome.timedOut) << outcome;
        const std::string child = outcome.out.substr(0, outcome.out.find('\n'));
        ASSERT_FALSE(child.empty()) << outcome;
        for (int tries = 0; tries < 100 && !gone(child); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone(child)) << "left running: " << child;
    }
}

TEST(Runner, RefusesKeysThatEndNoRead)
{
    EXPECT_THROW(e2e::run(shell, std::vector<e2e::Keys>{{"", "no enter"}}, running("read x")),
                 std::invalid_argument);
}

} // namespace
