/*
 * Runs whole programs and checks that arguments, and input they have no use for, change nothing.
 * The roster and conversion programs are paired with every case and compared with exit status 0
 * and their exact output. The dialogues do depend on their input, so each runs twice on the same
 * input, without and with arguments, and the two outcomes are compared.
 */
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Programs that read nothing: arguments and waiting input must change nothing.
struct FixedOutputCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; a failure then shows the case's name.
void PrintTo(const FixedOutputCase& run, std::ostream* os)
{
    *os << run.name;
}

const std::vector<FixedOutputCase> fixedOutputCases{
    {"Plain", {}, ""},
    {"Arguments", {"--help", "-x", "42", ""}, ""},
    {"Input", {}, "1\nAnn 42 asthma\ny\n"},
};

struct Program {
    const char* name;
    const char* path;
    const char* output;
};

void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

const std::vector<Program> fixedOutputPrograms{
    {"roster", ROSTER_PROGRAM,
     "Tobrin Vale performed Knight Attack wearing Pallidium Armor!\n"
     "Lunessa performed Mage Attack with their 300 amount of mana.\n"
     "Hadric performed Knight Attack wearing Chainmail Armor!\n"
     "Ivoren performed Mage Attack with their 900 amount of mana.\n"},
    {"conversion", CONVERSION_PROGRAM, "10\n20\n"},
};

class FixedOutput : public testing::TestWithParam<std::tuple<Program, FixedOutputCase>> {};

TEST_P(FixedOutput, Exact)
{
    const auto& [program, run] = GetParam();
    e2e::Options options;
    options.arguments = run.arguments;
    EXPECT_EQ(e2e::run(program.path, run.input, options), e2e::exited(0, program.output));
}

// Combine pairs two programs with three cases, giving six tests with names such as roster_Plain
// and conversion_Input.
INSTANTIATE_TEST_SUITE_P(Programs, FixedOutput,
                         testing::Combine(testing::ValuesIn(fixedOutputPrograms),
                                          testing::ValuesIn(fixedOutputCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

// The dialogues ignore their arguments too: `inventory --help` starts a dialogue.
struct Dialogue {
    const char* name;
    const char* path;
    std::string input;
};

void PrintTo(const Dialogue& dialogue, std::ostream* os)
{
    *os << dialogue.name;
}

class DialogueArguments : public testing::TestWithParam<Dialogue> {};

TEST_P(DialogueArguments, ChangeNothing)
{
    e2e::Options options;
    // Both runs get the same clock setting, so a difference between them cannot come from the
    // time.
    options.environment = {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=0"};
    options.underMemcheck = false;
    const e2e::Outcome plain = e2e::run(GetParam().path, GetParam().input, options);
    // Without this check, two runs that failed in the same way would compare equal and pass.
    ASSERT_EQ(plain.exitStatus, 0) << plain;
    options.underMemcheck = true;
    options.arguments = {"--help", "-x", "42", ""};
    EXPECT_EQ(e2e::run(GetParam().path, GetParam().input, options), plain);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DialogueArguments,
    testing::Values(Dialogue{"inventory", INVENTORY_PROGRAM, "1\nSword\ny\ny\n"},
                    Dialogue{"records", RECORDS_PROGRAM, "1\nAnn\n42\nx\n0\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
