#include "LineModel.h"
#include "Quote.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>

// The console's rules that need no program: where a message's line stands open, and the quote.
namespace {

// Where a message's line may stand open, for every way of connecting the streams (the columns)
// after every sequence of events (the rows). Events: 'p' output written out that ends within a
// line (a prompt), 'l' output that ends its line, 'E' Enter typed after everything written,
// 'H' half a line typed after it and ended with Ctrl-D, 'P' a line pasted ahead that was
// waiting (echoed at some time before), 'U' keys waiting that the program never read, 'M' a
// message.
struct Connection {
    const char* name;
    LineModel::Connection facts;
};

// Facts: standard error a terminal, output into a pipe, output the same stream as errors,
// input an echoing terminal, that terminal standard error's own.
const std::array connections{
    // A: all three on one terminal.
    Connection{"terminal", {true, false, true, true, true}},
    // B: the same after `stty -echo`.
    Connection{"terminal, no echo", {true, false, true, false, false}},
    // C: `printf ... | program` at a terminal.
    Connection{"answers piped", {true, false, true, false, false}},
    // D: `2>errors.log`.
    Connection{"errors in a log", {false, false, false, true, false}},
    // E: `>transcript`.
    Connection{"output in a file", {true, false, false, true, true}},
    // F: `| tee`, standard error on the terminal.
    Connection{"output through tee", {true, true, false, true, true}},
    // G: `2>&1 | tee`.
    Connection{"both through tee", {false, true, true, true, false}},
    // H: `>log 2>&1`.
    Connection{"both in a log", {false, false, true, true, false}},
    // I: answers typed at one terminal, output and errors shown on another.
    Connection{"two terminals", {true, false, true, true, false}},
    // J: every stream a pipe of its own.
    Connection{"all piped", {false, true, false, false, false}},
    // K: answers piped, output on one terminal, errors on another (`2>/dev/pts/3`).
    Connection{"output and errors on two terminals", {true, false, false, false, false}},
    // L: answers typed where errors show, output on another terminal.
    Connection{"output on another terminal", {true, false, false, true, true}},
};

struct Row {
    const char* events;
    const char* open; // one per connection, A to L: 'o' open, '.' closed
};

// One row a line, its columns under the letters.
// clang-format off
const std::array rows{
    //   events  ABCDEFGHIJKL
    Row{"",      "............"},
    Row{"p",     "ooo..oooo..."},
    Row{"l",     "............"},
    Row{"pE",    ".oo...ooo..."},
    Row{"lH",    "o...oo.....o"},
    Row{"lHl",   "....oo.....o"},
    Row{"pP",    "ooo..oooo..."},
    Row{"lP",    "............"},
    Row{"lU",    "o...oo.....o"},
    Row{"pM",    "............"},
    Row{"lHM",   "............"},
    Row{"pMp",   "ooo..oooo..."},
};
// clang-format on

void play(LineModel& lines, char event)
{
    switch (event) {
    case 'p':
        lines.wrote(' ');
        break;
    case 'l':
        lines.wrote('\n');
        break;
    case 'E':
        lines.echoed(true, '\n');
        break;
    case 'H':
        lines.echoed(true, 'e');
        break;
    case 'P':
        lines.echoed(false, '\n');
        break;
    case 'U':
        lines.unreadKeysEchoed();
        break;
    case 'M':
        lines.messageWritten();
        break;
    default:
        FAIL() << "no event '" << event << "'";
    }
}

TEST(LineModel, OpenAfterEachSequenceOnEachConnection)
{
    for (const Row& row : rows) {
        ASSERT_EQ(std::string_view(row.open).size(), connections.size()) << row.events;
        for (std::size_t column = 0; column < connections.size(); ++column) {
            LineModel lines(connections[column].facts);
            for (const char event : std::string_view(row.events)) {
                play(lines, event);
            }
            EXPECT_EQ(lines.lineStandsOpen(), row.open[column] == 'o')
                << "after \"" << row.events << "\" with " << connections[column].name;
        }
    }
}

// What each standard stream is connected to, as fstat() and isatty() would find it.
LineModel::Endpoint endpoint(bool terminal, mode_t type, dev_t device, ino_t inode, dev_t rdev = 0)
{
    LineModel::Endpoint found;
    found.terminal = terminal;
    found.known = true;
    found.status.st_mode = type | 0600;
    found.status.st_dev = device;
    found.status.st_ino = inode;
    found.status.st_rdev = rdev;
    return found;
}
// Terminal `number`, through its node `inode` (one terminal can have more than one node).
LineModel::Endpoint terminal(dev_t number, ino_t inode = 0)
{
    return endpoint(true, S_IFCHR, 5, inode == 0 ? 100 + number : inode, number);
}
LineModel::Endpoint file(dev_t device, ino_t inode)
{
    return endpoint(false, S_IFREG, device, inode);
}
LineModel::Endpoint pipe(ino_t inode)
{
    return endpoint(false, S_IFIFO, 12, inode);
}
LineModel::Endpoint socket(ino_t inode)
{
    return endpoint(false, S_IFSOCK, 8, inode);
}
LineModel::Endpoint unknown()
{
    return {};
}

struct Connecting {
    const char* name;
    LineModel::Endpoint in, out, err;
    bool echoes;
    // As LineModel::Connection lists them: standard error a terminal, output into a pipe,
    // output the same stream as errors, input an echoing terminal, its terminal standard
    // error's: '1' or '0'.
    const char* facts;
};

const std::array connectings{
    Connecting{"OneTerminal", terminal(1), terminal(1), terminal(1), true, "10111"},
    Connecting{"OneTerminalNoEcho", terminal(1), terminal(1), terminal(1), false, "10101"},
    Connecting{"OneTerminalThroughTwoNodes", terminal(1), terminal(1), terminal(1, 7), true,
               "10111"},
    Connecting{"OutputAndErrorsOnTwoTerminals", pipe(3), terminal(2), terminal(1), false, "10000"},
    Connecting{"TypedAtTheErrorsTerminal", terminal(1), terminal(2), terminal(1), true, "10011"},
    Connecting{"TypedAtAnotherTerminal", terminal(2), terminal(1), terminal(1), true, "10110"},
    Connecting{"OutputIntoAPipe", terminal(1), pipe(3), terminal(1), true, "11011"},
    Connecting{"OutputIntoASocket", terminal(1), socket(3), terminal(1), true, "11011"},
    Connecting{"BothIntoOnePipe", pipe(2), pipe(3), pipe(3), false, "01100"},
    Connecting{"BothIntoOneFile", pipe(2), file(20, 4), file(20, 4), false, "00100"},
    Connecting{"SameInodeOnTwoFilesystems", pipe(2), file(20, 4), file(21, 4), false, "00000"},
    Connecting{"TwoFilesOnOneFilesystem", pipe(2), file(20, 4), file(20, 5), false, "00000"},
    Connecting{"NothingKnown", unknown(), unknown(), unknown(), false, "00000"},
    Connecting{"ErrorsClosed", terminal(1), terminal(1), unknown(), true, "00010"},
};

class ConnectionBetween : public testing::TestWithParam<Connecting> {};

TEST_P(ConnectionBetween, FindsTheFacts)
{
    const Connecting& given = GetParam();
    const auto found = LineModel::Connection::between(given.in, given.out, given.err, given.echoes);
    const std::string facts{found.errTerminal ? '1' : '0', found.outIntoPipe ? '1' : '0',
                            found.outSameAsErr ? '1' : '0', found.inputEchoed ? '1' : '0',
                            found.inputOnErrTerminal ? '1' : '0'};
    EXPECT_EQ(facts, given.facts);
}

INSTANTIATE_TEST_SUITE_P(LineModel, ConnectionBetween, testing::ValuesIn(connectings),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

std::string repeated(std::string_view text, std::size_t times)
{
    std::string all;
    for (std::size_t i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// `count` characters shown as '?' (written out: "??" followed by a quote is a trigraph).
std::string unshown(std::size_t count)
{
    return std::string(count, '?');
}

struct QuoteCase {
    const char* name;
    std::string text;
    std::string shown;
};

const std::array quoteCases{
    QuoteCase{"Empty", "", "''"},
    QuoteCase{"Ascii", "forty two", "'forty two'"},
    QuoteCase{"ControlsAndEscape", "\t\x1b[31m\x7f", "'??[31m?'"},
    QuoteCase{"NulByte", std::string("a\0b", 3), "'a?b'"},
    QuoteCase{"Accented", "caf\xc3\xa9", "'caf\xc3\xa9'"},
    QuoteCase{"WideCharacter", "\xe3\x81\x82", "'\xe3\x81\x82'"},
    QuoteCase{"FourBytes", "\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},
    QuoteCase{"C1InUtf8", "a\xc2\x85z", "'a?z'"},
    QuoteCase{"C1AsOneByte", "a\x85z", "'a?z'"},
    QuoteCase{"RightToLeftOverride", "a\xe2\x80\xaez", "'a?z'"},
    QuoteCase{"ZeroWidthSpace", "a\xe2\x80\x8bz", "'a?z'"},
    QuoteCase{"LineSeparator", "a\xe2\x80\xa8z", "'a?z'"},
    QuoteCase{"CombiningMark", "e\xcc\x81", "'e?'"},
    QuoteCase{"Overlong", "\xc0\x80", "'" + unshown(2) + "'"},
    QuoteCase{"Surrogate", "\xed\xa0\x80", "'" + unshown(3) + "'"},
    QuoteCase{"BeyondUnicode", "\xf4\x90\x80\x80", "'" + unshown(4) + "'"},
    QuoteCase{"CutShort", "a\xe2\x82", "'a" + unshown(2) + "'"},
    QuoteCase{"StrayContinuation", "\x80z", "'?z'"},
    QuoteCase{"FortyCharacters", repeated("\xe2\x82\xac", 40),
              "'" + repeated("\xe2\x82\xac", 40) + "'"},
    QuoteCase{"FortyOneCharacters", repeated("a", 41), "'" + repeated("a", 40) + "...'"},
    QuoteCase{"CutBetweenFourByteCharacters", repeated("\xf0\x9f\x98\x80", 41),
              "'" + repeated("\xf0\x9f\x98\x80", 40) + "...'"},
    QuoteCase{"EachInvalidByteIsACharacter", repeated("\xff", 41), "'" + unshown(40) + "...'"},
};

class Quoting : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quoting, ShowsOnlyWhatATerminalPrints)
{
    EXPECT_EQ(quote(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Quote, Quoting, testing::ValuesIn(quoteCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Where the UTF-8 locale cannot be made, only printable ASCII is shown: every control, DEL and
// every byte above 0x7f, even one of a valid UTF-8 character, shows as '?'.
std::string everyByteFrom(int first, int last)
{
    std::string bytes;
    for (int byte = first; byte <= last; ++byte) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

const std::array asciiCases{
    QuoteCase{"Empty", "", "''"},
    QuoteCase{"PrintableAscii", everyByteFrom(0x20, 0x7e),
              "'" + everyByteFrom(0x20, 0x47) + "...'"},
    QuoteCase{"EveryControl", everyByteFrom(0x00, 0x1f), "'" + unshown(32) + "'"},
    QuoteCase{"Delete", "a\x7fz", "'a?z'"},
    QuoteCase{"Accented", "caf\xc3\xa9", "'caf" + unshown(2) + "'"},
    QuoteCase{"HighBytes", everyByteFrom(0x80, 0xa7), "'" + unshown(40) + "'"},
    QuoteCase{"LastByte", "\xff", "'?'"},
    QuoteCase{"FortyOneBytes", repeated("a", 41), "'" + repeated("a", 40) + "...'"},
};

class QuotingAscii : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuotingAscii, ShowsOnlyPrintableAscii)
{
    EXPECT_EQ(quoteAscii(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Quote, QuotingAscii, testing::ValuesIn(asciiCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Quote, LeavesTheProgramsLocaleAlone)
{
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const std::size_t before = MB_CUR_MAX;
    EXPECT_EQ(quote("\xc3\xa9"), "'\xc3\xa9'");
    EXPECT_EQ(MB_CUR_MAX, before);
}

} // namespace
