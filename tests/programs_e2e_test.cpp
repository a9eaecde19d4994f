#include "ProgramRun.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

// Each program as its description says, and the descriptions themselves: one for every program
// the build makes.
namespace {

class Described : public testing::TestWithParam<e2e::Program> {};

// The input drives the whole dialogue, to the output described, whatever the arguments: every
// program ignores them (`inventory --help` starts a dialogue).
TEST_P(Described, WritesItsOutputWhateverTheArguments)
{
    const e2e::Program& program = GetParam();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--help", "-x", "42", ""}}) {
        e2e::Options options = e2e::described(program);
        options.arguments = arguments;
        EXPECT_EQ(e2e::run(program.path(), options), e2e::exited(0, program.output))
            << arguments.size() << " arguments";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Described, testing::ValuesIn(e2e::programs), e2e::nameOf);

// A program that reads nothing leaves waiting input alone.
class ReadingNothing : public testing::TestWithParam<e2e::Program> {};

TEST_P(ReadingNothing, LeavesWaitingInputAlone)
{
    const e2e::Program& program = GetParam();
    e2e::Options options = e2e::described(program);
    options.in = std::string("1\nAnn 42 asthma\ny\n");
    EXPECT_EQ(e2e::run(program.path(), options), e2e::exited(0, program.output));
}

std::vector<e2e::Program> readingNothing()
{
    std::vector<e2e::Program> found;
    std::ranges::copy_if(e2e::programs, std::back_inserter(found),
                         [](const e2e::Program& program) { return !program.readsInput(); });
    return found;
}

INSTANTIATE_TEST_SUITE_P(Programs, ReadingNothing, testing::ValuesIn(readingNothing()),
                         e2e::nameOf);

// Every program the build makes (`programs` in the top-level CMakeLists) has a description, with
// an output at least: a program added to the build without one fails here, not in silence.
TEST(Programs, AreEachDescribed)
{
    ASSERT_FALSE(e2e::programs.empty());
    for (const e2e::Program& program : e2e::programs) {
        EXPECT_FALSE(program.output.empty())
            << "no tests/programs/" << program.name << "/output, which describes the program";
        EXPECT_FALSE(program.messages.empty())
            << "no tests/programs/" << program.name << "/messages, which describes the program";
    }
}

} // namespace
