#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every output line is flushed on its own, and nothing more: one write call per line, so a
// reader on a pipe sees each line as soon as it is complete.
struct FlushCase {
    const char* name;
    const char* program;
    std::string input;
};

void PrintTo(const FlushCase& flushCase, std::ostream* os)
{
    *os << flushCase.name;
}

class OneWritePerLine : public testing::TestWithParam<FlushCase> {};

TEST_P(OneWritePerLine, EachLineIsWrittenWhole)
{
    if (std::string(STRACE_PROGRAM).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    e2e::Options options;
    options.arguments = {"-qq", "-e", "trace=write", "-e", "signal=none", GetParam().program};
    // The leak checker cannot work under a tracer; the memory checks run without one.
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    options.underMemcheck = false;
    const e2e::Outcome traced = e2e::run(STRACE_PROGRAM, GetParam().input, options);
    ASSERT_EQ(traced.exitStatus, 0) << traced;

    std::istringstream trace(traced.err);
    int writes = 0;
    for (std::string call; std::getline(trace, call);) {
        writes += call.starts_with("write(1,") ? 1 : 0;
    }
    EXPECT_EQ(writes, std::ranges::count(traced.out, '\n')) << traced;
}

INSTANTIATE_TEST_SUITE_P(Programs, OneWritePerLine,
                         testing::Values(FlushCase{"inventory", INVENTORY_PROGRAM,
                                                   "1\nSword\nn\n0\ny\nn\n0\ny\ny\n"},
                                         FlushCase{"roster", ROSTER_PROGRAM, ""},
                                         FlushCase{"conversion", CONVERSION_PROGRAM, ""}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
