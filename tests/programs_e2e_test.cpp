#include "Dealing.h"
#include "ProgramRun.h"
#include "Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Each program as its description says, and as its manual page shows it; and the descriptions
// themselves: one for every program the build makes.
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

// A program that reads nothing leaves waiting input alone, and never tries to read: from a
// folder, any read would fail, and the console would end the run with status 1.
class ReadingNothing : public testing::TestWithParam<e2e::Program> {};

TEST_P(ReadingNothing, LeavesWaitingInputAlone)
{
    const e2e::Program& program = GetParam();
    for (const e2e::Input& input :
         {e2e::Input(std::string("1\nAnn 42 asthma\ny\n")), e2e::fromFolder()}) {
        e2e::Options options = e2e::described(program);
        options.in = input;
        EXPECT_EQ(e2e::run(program.path(), options), e2e::exited(0, program.output))
            << (input.kind == e2e::Input::Kind::folder ? "from a folder" : "text waiting");
    }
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

// Input that ends, or a read that fails, before an answer has come: the program stops there,
// status 1, with one of its messages, having written its output up to there and no more. It
// never goes on as if the answer had come, unless its description says that there the end of
// input is the answer (`ends-that-answer`): then it ends with status 0, saying nothing.
struct Cut {
    e2e::Program program;
    std::size_t answered; // the lines of its input given before the cut
};

void PrintTo(const Cut& cut, std::ostream* os)
{
    *os << cut.program.name << " after " << cut.answered << " answers";
}

class CutShort : public testing::TestWithParam<Cut> {};

TEST_P(CutShort, StopsWhereAnAnswerNeverComes)
{
    const auto& [program, answered] = GetParam();
    const std::vector<std::string> lines = e2e::linesOf(program.input);
    std::string given;
    for (std::size_t line = 0; line < answered; ++line) {
        given += lines[line] + "\n";
    }
    for (const bool readFails : {false, true}) {
        e2e::Options options = e2e::described(program);
        options.in = readFails ? e2e::failingAfter(given, given.size()) : e2e::Input(given);
        // A read that fails takes the program down the path that the end of input does, which
        // the first run has valgrind watch (E2E_VALGRIND): once is enough.
        options.underMemcheck = !readFails;
        const e2e::Outcome outcome = e2e::run(program.path(), options);
        const char* const cut = readFails ? "a read that fails" : "the end of input";
        EXPECT_TRUE(program.output.starts_with(outcome.out))
            << cut << ": more, or other, than the output up to there\n"
            << outcome;
        if (!readFails &&
            std::ranges::find(program.endsThatAnswer, answered) != program.endsThatAnswer.end()) {
            EXPECT_EQ(outcome.exitStatus, 0) << cut << " is an answer here\n" << outcome;
            EXPECT_EQ(outcome.err, "") << cut << " is an answer here";
            continue;
        }
        const std::vector<std::string> said = e2e::linesOf(outcome.err);
        EXPECT_EQ(outcome.exitStatus, 1) << cut << "\n" << outcome;
        EXPECT_TRUE(said.size() == 1 && outcome.err.ends_with('\n') &&
                    e2e::isDescribedMessage(program, said.front()))
            << cut << ": not one line of the program's messages\n"
            << outcome;
    }
}

std::vector<Cut> cuts()
{
    std::vector<Cut> found;
    for (const e2e::Program& program : e2e::programs) {
        for (std::size_t answered = 0; answered < e2e::linesOf(program.input).size(); ++answered) {
            found.push_back({program, answered});
        }
    }
    return found;
}

INSTANTIATE_TEST_SUITE_P(Programs, CutShort, testing::ValuesIn(cuts()),
                         [](const testing::TestParamInfo<Cut>& testInfo) {
                             return testInfo.param.program.name + "_After" +
                                    std::to_string(testInfo.param.answered);
                         });

// The names of the folders in `folder` that hold `file`.
std::set<std::string> foldersHolding(const std::filesystem::path& folder, const std::string& file)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (std::filesystem::exists(entry.path() / file)) {
            names.insert(entry.path().filename());
        }
    }
    return names;
}

// Every program the build makes (`programs` in the top-level CMakeLists) has a description, with
// an output at least, and every program's folder and every description is one of `programs`: a
// program left out of the list, or added to it without a description, fails here, not in silence.
TEST(Programs, AreEachDescribed)
{
    ASSERT_FALSE(e2e::programs.empty());
    std::set<std::string> listed;
    for (const e2e::Program& program : e2e::programs) {
        listed.insert(program.name);
        EXPECT_FALSE(program.output.empty())
            << "no tests/programs/" << program.name << "/output, which describes the program";
        EXPECT_FALSE(program.messages.empty())
            << "no tests/programs/" << program.name << "/messages, which describes the program";
    }
    EXPECT_EQ(foldersHolding(PROJECT_SOURCES, "main.cpp"), listed)
        << "the folders that hold a main.cpp, and `programs` in the top-level CMakeLists.txt";
    EXPECT_EQ(foldersHolding(PROGRAMS_DESCRIBED, "."), listed)
        << "the descriptions in tests/programs/, and `programs` in the top-level CMakeLists.txt";
}

// Each program's manual page shows one run in its EXAMPLES: the command, with the input it pipes
// in, and what the program writes. That run, made with the built program, writes exactly that,
// line by line, but for the blanks that end a prompt, which the page does not show. The one run
// that depends on the clock is inventory's: it is made at a second that deals the bundle the
// page shows first.

struct Example {
    std::string command; // after "$ "
    std::string output;  // each line as the page shows it, ended by a newline
};

// The page's text of an example line, its escapes read: only those an example needs.
std::string unescaped(const std::string& line)
{
    std::string text;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '\\') {
            text += line[at];
        } else if (line.compare(at, 2, "\\e") == 0) {
            text += '\\';
            ++at;
        } else if (line.compare(at, 2, "\\-") == 0) {
            text += '-';
            ++at;
        } else if (line.compare(at, 2, "\\&") == 0) {
            ++at;
        } else if (line.compare(at, 4, "\\(aq") == 0) {
            text += '\'';
            at += 3;
        } else {
            throw std::invalid_argument("an escape this test does not read: " + line.substr(at));
        }
    }
    return text;
}

// The example of the page at `path`: the lines between .EX and .EE in its EXAMPLES.
Example exampleOf(const std::string& path)
{
    std::ifstream page(path);
    std::string line;
    while (std::getline(page, line) && line != ".SH EXAMPLES") {
    }
    while (std::getline(page, line) && line != ".EX") {
    }
    Example example;
    if (!std::getline(page, line) || !line.starts_with("$ ")) {
        throw std::invalid_argument(path + ": no example that begins with a command");
    }
    example.command = unescaped(line.substr(2));
    while (std::getline(page, line) && line != ".EE") {
        example.output += unescaped(line) + "\n";
    }
    return example;
}

// What `printf FORMAT` writes, for the escapes an example uses.
std::string printed(const std::string& format)
{
    std::string text;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] == '\\' && at + 1 < format.size()) {
            const char escaped = format[++at];
            text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
            text += format[at];
        }
    }
    return text;
}

// `text` with the blanks at the end of each line taken away.
std::string withoutTrailingBlanks(const std::string& text)
{
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines += line + "\n";
    }
    return lines;
}

// The first bundle that an inventory example shows, if it shows one.
std::optional<Bundle> firstBundleShown(const std::string& output)
{
    const std::size_t listing = output.find("Your Bundle Selection:\n");
    if (listing == std::string::npos) {
        return std::nullopt;
    }
    Bundle bundle;
    std::istringstream lines(output.substr(listing));
    std::string line;
    std::getline(lines, line);
    for (std::string& item : bundle) {
        std::getline(lines, line);
        item = line.substr(line.find(": ") + 2);
    }
    return bundle;
}

class PageExample : public testing::TestWithParam<e2e::Program> {};

TEST_P(PageExample, IsWhatTheProgramWrites)
{
    const e2e::Program& program = GetParam();
    const Example example = exampleOf(std::string(MAN_FOLDER) + "/" + program.name + ".1");
    e2e::Options options;
    const std::string piped = "printf '";
    if (example.command.starts_with(piped)) {
        const std::size_t end = example.command.find("' | ");
        ASSERT_NE(end, std::string::npos) << example.command;
        ASSERT_EQ(example.command.substr(end + 4), program.name) << example.command;
        options.in = printed(example.command.substr(piped.size(), end - piped.size()));
    } else {
        ASSERT_EQ(example.command, program.name);
    }
    const std::optional<Bundle> bundle = firstBundleShown(example.output);
    options.environment = {"LD_PRELOAD=" FIXED_TIME_LIBRARY,
                           "FIXED_TIME=" + std::to_string(bundle ? seedDealingFirst(*bundle) : 0)};
    const e2e::Outcome outcome = e2e::run(program.path(), options);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(withoutTrailingBlanks(outcome.out), example.output);
}

INSTANTIATE_TEST_SUITE_P(Programs, PageExample, testing::ValuesIn(e2e::programs), e2e::nameOf);

} // namespace
