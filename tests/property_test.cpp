#include "OutputBound.h"
#include "ProgramRun.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Generated dialogues: random mixes of what a user might type, with junk and blank lines,
// cut off at a random point. Whatever comes in, every run must end by itself, with status 0 or
// 1, a bounded amount of output and only the program's own messages on standard error.
namespace {

constexpr int runsPerProgram = 300;

class InputGenerator {
public:
    explicit InputGenerator(unsigned int seed) : engine(seed) {}

    std::string pick(const std::vector<std::string>& pool) { return pool[below(pool.size())]; }

    std::string junk()
    {
        std::string bytes;
        const std::size_t length = 1 + below(12);
        for (std::size_t i = 0; i < length; ++i) {
            bytes += static_cast<char>(below(256));
        }
        return bytes;
    }

    std::size_t below(std::size_t bound)
    {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(engine);
    }

    // `start` as it is, then tokens joined by newlines or blanks, sometimes junk, often cut off
    // at a random length.
    std::string dialogue(const std::string& start,
                         const std::vector<std::vector<std::string>>& pools)
    {
        std::string text;
        const std::size_t tokens = below(60);
        for (std::size_t i = 0; i < tokens; ++i) {
            const std::size_t kind = below(pools.size() + 2);
            if (kind < pools.size()) {
                text += pick(pools[kind]);
            } else if (kind == pools.size()) {
                text += junk();
            } // else: an empty token, so a blank line or a doubled blank
            text += below(4) == 0 ? " " : "\n";
        }
        return start + (below(3) == 0 ? text : text.substr(0, below(text.size() + 1)));
    }

private:
    std::mt19937 engine;
};

std::string visible(const std::string& input)
{
    std::string shown;
    for (const char c : input) {
        if (c == '\n') {
            shown += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            shown += "\\x" + std::to_string(static_cast<unsigned char>(c));
        } else {
            shown += c;
        }
    }
    return shown;
}

testing::AssertionResult endedProperly(const e2e::Outcome& outcome, const e2e::Program& program)
{
    if (outcome.timedOut || outcome.outputLimitHit || outcome.signal != 0) {
        return testing::AssertionFailure() << "did not end by itself: " << outcome;
    }
    if (outcome.exitStatus == 0 && outcome.err.empty()) {
        return testing::AssertionSuccess();
    }
    const std::vector<std::string> lines = e2e::linesOf(outcome.err);
    if (outcome.exitStatus == 1 && lines.size() == 1 && outcome.err.ends_with('\n') &&
        e2e::isDescribedMessage(program, lines.front())) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "unexpected ending: " << outcome;
}

// A run is stopped, and fails, once it writes out of proportion to its input. Counts that
// cannot fit in memory are among the inputs: the cap makes them fail at once on every host.
e2e::Options propertyOptions(const std::string& input)
{
    e2e::Options options;
    options.outputLimit = outputBound(input.size());
    options.addressSpaceLimit = std::size_t{1} << 30U;
    return options;
}

TEST(GeneratedInput, InventoryAlwaysEndsCleanly)
{
    InputGenerator generate(20261216);
    const std::vector<std::vector<std::string>> pools{
        {"0", "1", "2", "3", "4", "-1", "+2", "03", "99999999999", "2 Bread", "1x", "-", "3 "},
        {"Sword", "Shield", "InvisibilityPotion", "Bread", "MysteryPotion", "sword", " Shield",
         "Bread ", "Invisibility Potion", "MYSTERYPOTION", ""},
        {"y", "Y", "n", "N", "yes", "no", "q", "1"},
    };
    for (int run = 0; run < runsPerProgram; ++run) {
        const std::string input = generate.dialogue("", pools);
        const e2e::Outcome outcome = e2e::run(INVENTORY_PROGRAM, input, propertyOptions(input));
        ASSERT_TRUE(endedProperly(outcome, e2e::programNamed("inventory")))
            << "input: " << visible(input);
        if (outcome.exitStatus == 0) {
            ASSERT_TRUE(outcome.out.find("\nNumber of bundle objects: ") != std::string::npos &&
                        outcome.out.ends_with("\n"))
                << "input: " << visible(input) << "\n"
                << outcome;
        }
    }
}

TEST(GeneratedInput, RecordsAlwaysEndsCleanly)
{
    InputGenerator generate(16122026);
    // The count stays small or fails outright: every pass copies the whole set, so a run's time
    // grows with the square of its count by design.
    const std::vector<std::string> counts{"0", "1",    "2",           "3",          "5",
                                          "8", "-1",   "-2147483648", "2147483647", "99999999999",
                                          "x", "4Ann", "+3"};
    const std::vector<std::vector<std::string>> pools{
        {"Ann", "Bob", "Ann Lee", "Émile", ""},
        {"42", "-3", "0", "+7", "2147483647", "99999999999", "4x2", "-"},
        {"asthma", "flu", "broken arm", ""},
        {"0", "1", "2", "-1", "7", "2147483647", "-2147483648", "first"},
    };
    for (int run = 0; run < runsPerProgram; ++run) {
        const std::string input = generate.dialogue(generate.pick(counts) + "\n", pools);
        const e2e::Outcome outcome = e2e::run(RECORDS_PROGRAM, input, propertyOptions(input));
        ASSERT_TRUE(endedProperly(outcome, e2e::programNamed("records")))
            << "input: " << visible(input);
        ASSERT_TRUE(outcome.out.starts_with("Please enter number of records: \n"))
            << "input: " << visible(input) << "\n"
            << outcome;
    }
}

// Inputs that the fuzzing campaign found, each of which reached code that no other input did,
// for every program with a corpus. The fuzzer's clock stands at 0, so inventory deals here as
// it did there.
TEST(FuzzCorpus, EveryFoundInputEndsCleanly)
{
    int corpora = 0;
    for (const e2e::Program& program : e2e::programs) {
        const std::filesystem::path folder = std::filesystem::path(FUZZ_CORPUS) / program.name;
        if (!std::filesystem::exists(folder)) {
            continue;
        }
        ++corpora;
        ASSERT_FALSE(std::filesystem::is_empty(folder)) << folder;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string input{std::istreambuf_iterator<char>(file), {}};
            e2e::Options options = propertyOptions(input);
            options.environment = {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=0"};
            EXPECT_TRUE(endedProperly(e2e::run(program.path(), input, options), program))
                << entry.path() << ": " << visible(input);
        }
    }
    EXPECT_GT(corpora, 0) << "no program's corpus in " << FUZZ_CORPUS;
}

} // namespace
