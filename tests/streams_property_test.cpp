#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Generated dialogues, each run with its three streams connected at random the ways people
// connect them, and its answers arriving at random the ways people give them. Whatever the
// connection, a run must end as the same dialogue run with every stream a pipe ends: the same
// status, the same output wherever the output can be read apart, the same message; and the
// message is one whole line that begins a line of the screen or the file, with no blank line
// before it wherever the program can know where that line stands.
namespace {

// A whole number from the environment, or `otherwise` where it is not set. A setting that is
// not a whole number from 1 (or 0, where zero is allowed) up is refused.
std::optional<unsigned long> setting(const char* name, unsigned long otherwise, bool zeroAllowed)
{
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return otherwise;
    }
    const std::string_view value(text);
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        (number == 0 && !zeroAllowed)) {
        return std::nullopt;
    }
    return number;
}

// What to explore: STREAMS_RUNS runs per program (40 unless set), from the seed STREAMS_SEED
// (a new one each time unless set); STREAMS_RUN=<index> replays that run alone, whatever the
// count.
struct Exploration {
    unsigned long runs = 0;
    unsigned long seed = 0;
    std::optional<unsigned long> only;
};

testing::AssertionResult readExploration(Exploration& exploration)
{
    const auto runs = setting("STREAMS_RUNS", 40, false);
    const auto seed = setting("STREAMS_SEED", std::random_device()(), true);
    if (!runs || !seed) {
        return testing::AssertionFailure()
               << "STREAMS_RUNS must be a whole number from 1 up, STREAMS_SEED one from 0 up";
    }
    exploration.runs = *runs;
    exploration.seed = *seed;
    if (std::getenv("STREAMS_RUN") != nullptr) {
        exploration.only = setting("STREAMS_RUN", 0, true);
        if (!exploration.only) {
            return testing::AssertionFailure() << "STREAMS_RUN must be a run's index";
        }
    }
    return testing::AssertionSuccess();
}

const std::string ctrlD = "\x04";

enum class Arrival {
    piped,      // `printf … | program`
    typedAfter, // typed at the terminal once the question is there
    pastedAhead // pasted at the terminal at once, before the first question
};
enum class Ending {
    afterALine,     // the input ends at the start of a line: Ctrl-D, or the pipe's end
    halfTypedAnswer // it ends inside an answer: Ctrl-D twice at a terminal
};

struct Connection {
    Arrival arrival;
    e2e::Output out;
    e2e::Output err;
    // Standard input left non-blocking (the pipe, or the terminal keys are typed at), as
    // Output::nonBlocking is for the others.
    bool inputNonBlocking = false;
};

std::string describe(const Connection& connection)
{
    const auto kind = [](const e2e::Output& output) {
        switch (output.kind) {
        case e2e::Output::Kind::pipe:
            return "pipe";
        case e2e::Output::Kind::terminal:
            return "terminal";
        case e2e::Output::Kind::file:
            return "file";
        case e2e::Output::Kind::tee:
            return "| tee";
        case e2e::Output::Kind::sameAsOut:
            return "2>&1";
        case e2e::Output::Kind::deviceFull:
            return "/dev/full";
        case e2e::Output::Kind::closed:
            return "closed";
        case e2e::Output::Kind::brokenPipe:
            return "a pipe nobody reads";
        case e2e::Output::Kind::otherTerminal:
            return "another terminal";
        }
        return "of no known kind";
    };
    const auto mode = [](bool nonBlocking, std::chrono::milliseconds readLate) {
        return std::string(nonBlocking ? " non-blocking" : "") +
               (readLate.count() != 0 ? ", read late" : "");
    };
    const std::array<const char*, 3> arrivals{"piped", "typed after each question", "pasted ahead"};
    return std::string("input ") + arrivals.at(static_cast<std::size_t>(connection.arrival)) +
           mode(connection.inputNonBlocking, {}) + ", out " + kind(connection.out) +
           mode(connection.out.nonBlocking, connection.out.readLate) + ", err " +
           kind(connection.err) + mode(connection.err.nonBlocking, connection.err.readLate);
}

bool onTheScreen(const e2e::Output& output)
{
    return output.kind == e2e::Output::Kind::terminal || output.kind == e2e::Output::Kind::tee;
}

bool messageOnTheScreen(const Connection& connection)
{
    return onTheScreen(connection.err) ||
           (connection.err.kind == e2e::Output::Kind::sameAsOut && onTheScreen(connection.out));
}

// The program knows where the screen's line stands when every answer was typed after its
// question and the output, if it shows there at all, reaches it straight: output into a pipe
// may be shown by its reader (`| tee`), whenever the reader gets to it.
bool knowsTheScreen(const Connection& connection)
{
    return connection.arrival != Arrival::pastedAhead &&
           (connection.out.kind == e2e::Output::Kind::terminal ||
            connection.out.kind == e2e::Output::Kind::file);
}

class Generator {
public:
    // Each run of an exploration is drawn from the seed and its index alone, so that it can be
    // replayed alone.
    Generator(unsigned long seed, unsigned long run)
        : sequence{seed, seed >> 32U, run}, engine(sequence)
    {
    }

    std::size_t below(std::size_t bound)
    {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(engine);
    }
    template <typename T> const T& pick(const std::vector<T>& pool)
    {
        return pool[below(pool.size())];
    }

    Connection connection()
    {
        const std::vector<e2e::Output> outs{e2e::pipe, e2e::file, e2e::terminal, e2e::throughTee};
        const std::vector<e2e::Output> errs{e2e::pipe, e2e::file, e2e::terminal, e2e::sameAsOut};
        Connection drawn{static_cast<Arrival>(below(3)), pick(outs), pick(errs)};
        drawn.inputNonBlocking = below(2) == 1;
        leaveOrNot(drawn.out);
        leaveOrNot(drawn.err);
        return drawn;
    }

    // Leaves `output` non-blocking or not; a pipe left so may start full and be read late, so
    // that the first write finds it full.
    void leaveOrNot(e2e::Output& output)
    {
        output.nonBlocking = below(2) == 1;
        if (output.nonBlocking && output.kind == e2e::Output::Kind::pipe && below(2) == 1) {
            output.readLate = std::chrono::milliseconds(20);
        }
    }

    // Up to eight answers, one a line, from the program's pools in turn.
    std::vector<std::string> answers(const std::vector<std::vector<std::string>>& pools)
    {
        std::vector<std::string> lines;
        const std::size_t count = below(9);
        for (std::size_t i = 0; i < count; ++i) {
            lines.push_back(pick(pools[i % pools.size()]));
        }
        return lines;
    }

private:
    std::seed_seq sequence;
    std::mt19937 engine;
};

struct Dialogue {
    std::vector<std::string> lines;
    Ending ending;
    std::string half; // the half-typed answer
};

// The same answers as bytes in a pipe.
std::string piped(const Dialogue& dialogue)
{
    std::string text;
    for (const std::string& line : dialogue.lines) {
        text += line + "\n";
    }
    return dialogue.ending == Ending::halfTypedAnswer ? text + dialogue.half : text;
}

// The same answers as keys at the terminal.
e2e::Input keys(const Dialogue& dialogue, Arrival arrival)
{
    std::vector<std::string> typed(dialogue.lines.size());
    std::ranges::transform(dialogue.lines, typed.begin(),
                           [](const std::string& line) { return line + "\r"; });
    if (dialogue.ending == Ending::halfTypedAnswer) {
        typed.push_back(dialogue.half + ctrlD);
    }
    typed.push_back(ctrlD);
    if (arrival == Arrival::pastedAhead) {
        return e2e::typedAhead(std::accumulate(typed.begin(), typed.end(), std::string()));
    }
    std::vector<e2e::Keys> steps(typed.size());
    std::ranges::transform(typed, steps.begin(), [](const std::string& piece) {
        return e2e::Keys{"", piece};
    });
    return steps;
}

// `text` followed by `message` on a line of its own, with a newline between them only where
// `text` leaves its last line open.
std::string followedBy(const std::string& text, const std::string& message)
{
    const bool open = !text.empty() && !text.ends_with("\n");
    return text + (open && !message.empty() ? "\n" : "") + message;
}

// `message` is one whole line of the screen, at the start of a line.
testing::AssertionResult placedWell(const std::string& screen, const std::string& message)
{
    const std::size_t at = screen.find(message);
    if (at == std::string::npos) {
        return testing::AssertionFailure() << "the message is not whole on the screen";
    }
    if (at > 0 && screen[at - 1] != '\n') {
        return testing::AssertionFailure() << "the message shares a line of the screen";
    }
    return testing::AssertionSuccess();
}

// `withoutMessage`: the screen of the same run with standard error in a file of its own.
testing::AssertionResult sameEnding(const e2e::Outcome& outcome, const e2e::Outcome& reference,
                                    const Connection& connection, const std::string& withoutMessage)
{
    if (outcome.timedOut || outcome.signal != 0 || outcome.exitStatus != reference.exitStatus) {
        return testing::AssertionFailure() << "ended otherwise than through pipes";
    }
    const std::string& message = reference.err;
    const bool shared = connection.err.kind == e2e::Output::Kind::sameAsOut;
    const bool outApart = !onTheScreen(connection.out);
    if (outApart && !shared && outcome.out != reference.out) {
        return testing::AssertionFailure() << "another output";
    }
    if (outApart && shared) {
        // The file or pipe holds the output and then the message, on a line of its own. A pipe
        // may reach the screen, where keys typed ahead may have been echoed into the line: one
        // blank line is allowed there.
        const bool mayBeBlank = connection.out.kind == e2e::Output::Kind::pipe &&
                                connection.arrival == Arrival::pastedAhead;
        if (outcome.out != followedBy(reference.out, message) &&
            !(mayBeBlank && outcome.out == reference.out + "\n" + message)) {
            return testing::AssertionFailure() << "not the output and then the message";
        }
    }
    if (!onTheScreen(connection.err) && !shared && outcome.err != message) {
        return testing::AssertionFailure() << "another message";
    }
    if (message.empty() || !messageOnTheScreen(connection)) {
        return testing::AssertionSuccess();
    }
    if (knowsTheScreen(connection)) {
        if (outcome.screen == followedBy(withoutMessage, message)) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "not the screen and then the message; without it the screen was:\n"
               << withoutMessage;
    }
    return placedWell(outcome.screen, message);
}

struct Program {
    const char* path;
    std::vector<std::string> environment;
    std::vector<std::vector<std::string>> pools;
    std::vector<std::string> halves;
};

void explore(const Program& program, const char* testName)
{
    Exploration exploration;
    ASSERT_TRUE(readExploration(exploration));
    const unsigned long first = exploration.only.value_or(0);
    const unsigned long end = exploration.only ? first + 1 : exploration.runs;
    // Shown by ctest only when the test fails or runs out of time, which is when it is needed.
    std::cout << "seed " << exploration.seed << ", runs " << first << " to " << end - 1
              << "; replay them with\n  STREAMS_SEED=" << exploration.seed
              << (exploration.only ? " STREAMS_RUN=" + std::to_string(first)
                                   : " STREAMS_RUNS=" + std::to_string(exploration.runs))
              << " ctest --preset dev -R GeneratedConnections." << testName << std::endl;
    for (unsigned long run = first; run < end; ++run) {
        Generator generate(exploration.seed, run);
        Dialogue dialogue{generate.answers(program.pools), static_cast<Ending>(generate.below(2)),
                          generate.pick(program.halves)};
        const Connection connection = generate.connection();
        e2e::Options options;
        options.environment = program.environment;
        const e2e::Outcome reference = e2e::run(program.path, piped(dialogue), options);

        options.out = connection.out;
        options.err = connection.err;
        // The program stops at the first answer it cannot take, with keys left to type.
        options.mayEndBeforeAllSteps = true;
        const auto runAs = [&](e2e::Options how) {
            if (connection.arrival == Arrival::piped) {
                how.in = piped(dialogue);
            } else {
                how.in = keys(dialogue, connection.arrival);
            }
            how.in.nonBlocking = connection.inputNonBlocking;
            return e2e::run(program.path, how);
        };
        const e2e::Outcome outcome = runAs(options);
        std::string withoutMessage;
        if (!reference.err.empty() && messageOnTheScreen(connection) &&
            knowsTheScreen(connection)) {
            options.err = e2e::file;
            withoutMessage = runAs(options).screen;
        }
        ASSERT_TRUE(sameEnding(outcome, reference, connection, withoutMessage))
            << "run " << run << " of seed " << exploration.seed << "; replay it alone with\n"
            << "  STREAMS_SEED=" << exploration.seed << " STREAMS_RUN=" << run
            << " ctest --preset dev -R GeneratedConnections." << testName << "\n"
            << describe(connection) << "\ninput: " << testing::PrintToString(piped(dialogue))
            << "\ngot: " << outcome << "\nthrough pipes: " << reference;
    }
}

// CSI, the C1 control that starts a terminal's control sequences, in UTF-8, then "2J".
const std::string c1ControlSequence = std::string("\xc2\x9b") + "2J";

TEST(GeneratedConnections, RecordsEndsAsThroughPipes)
{
    explore({RECORDS_PROGRAM,
             {},
             {{"1", "2", "0", "-1", "x"},
              {"Ann", "Ann Lee", "\xc3\x89mile"},
              {"42", "forty", "-", "4x", c1ControlSequence},
              {"asthma", "flu"},
              {"0", "1", "first", "99999999999"}},
             {"4", "Lee", "-", "Ann"}},
            "RecordsEndsAsThroughPipes");
}

TEST(GeneratedConnections, InventoryEndsAsThroughPipes)
{
    explore({INVENTORY_PROGRAM,
             {"LD_PRELOAD=" FIXED_TIME_LIBRARY, "FIXED_TIME=0"},
             {{"0", "1", "2", "9", "x", "2 Bread"},
              {"Bread", "bread", "Sword", "Shield"},
              {"y", "n", "yes"},
              {"n", "y", "Y"}},
             {"Brea", "1", "y", "Swo"}},
            "InventoryEndsAsThroughPipes");
}

} // namespace
