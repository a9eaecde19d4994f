#include "ProgramRun.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

// Built into every test program that runs the described programs, for what holds of every run,
// whatever the test compares: each message it writes is one of its program's description, and a
// memory check asked for (E2E_VALGRIND) is made, or every test skips, saying why.
namespace e2e {
namespace {

// Each program's messages, compiled once.
const std::vector<std::regex>& patternsOf(const Program& program)
{
    static std::map<std::string, std::vector<std::regex>> compiled;
    auto [at, added] = compiled.try_emplace(program.name);
    if (added) {
        for (const std::string& message : program.messages) {
            at->second.emplace_back(message);
        }
    }
    return at->second;
}

// The described program that `path` runs, if it runs one.
const Program* describedAt(const std::string& path)
{
    const std::filesystem::path running = std::filesystem::path(path).lexically_normal();
    const auto found = std::ranges::find_if(programs, [&](const Program& program) {
        return std::filesystem::path(program.path()).lexically_normal() == running;
    });
    return found == programs.end() ? nullptr : &*found;
}

// Where the error stream was collected alone, each of its lines is a message; where it shared
// the output or the screen, each line there that begins with the program's name is one.
void expectOnlyDescribedMessages(const std::string& path, const Options& options,
                                 const Outcome& outcome)
{
    const Program* program = describedAt(path);
    if (program == nullptr) {
        return;
    }
    const bool errorsAlone = options.err.kind == Output::Kind::pipe ||
                             options.err.kind == Output::Kind::file ||
                             options.err.kind == Output::Kind::otherTerminal;
    const std::string named = program->name + ": ";
    for (const std::string* text : {&outcome.err, &outcome.out, &outcome.screen}) {
        for (const std::string& line : linesOf(*text)) {
            if ((text == &outcome.err && errorsAlone) || line.starts_with(named)) {
                EXPECT_TRUE(isDescribedMessage(*program, line))
                    << program->name << " wrote a message that tests/programs/" << program->name
                    << "/messages does not describe: '" << line << "'";
            }
        }
    }
}

class EveryRun : public testing::Environment {
public:
    void SetUp() override
    {
        // GoogleTest counts a skip here as a pass: the mark that ctest reads as a skip, and a
        // status that no caller takes for a pass, say it instead.
        if (const char* named = std::getenv("E2E_VALGRIND");
            named != nullptr && *named != '\0' && findInPath(named).empty()) {
            std::cout << "[  SKIPPED ] E2E_VALGRIND names " << named
                      << ", which is not installed (package valgrind)" << std::endl;
            std::_Exit(77);
        }
        watchEachRun(expectOnlyDescribedMessages);
    }
    void TearDown() override { watchEachRun(nullptr); }
};

[[maybe_unused]] testing::Environment* const everyRun =
    testing::AddGlobalTestEnvironment(new EveryRun);

} // namespace

bool isDescribedMessage(const Program& program, const std::string& line)
{
    return std::ranges::any_of(patternsOf(program), [&](const std::regex& pattern) {
        return std::regex_match(line, pattern);
    });
}

} // namespace e2e
