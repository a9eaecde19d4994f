#include "Child.h"
#include "Command.h"
#include "Descriptor.h"
#include "Handshake.h"
#include "Inputs.h"
#include "Outputs.h"
#include "ProgramRun.h"
#include "Screen.h"
#include "Start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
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
// the runner. `cat` shows what it read and its status where the row can see them.
struct Connection {
    const char* name;
    e2e::Output out;
    e2e::Output err;
    e2e::Input in;
    e2e::Outcome expected;
};

void PrintTo(const Connection& connection, std::ostream* os)
{
    *os << connection.name;
}

const std::string someInput = "some input\n";
const std::string catEnded = "cat ended: 0\n";

e2e::Outcome onTheScreen(std::string screen)
{
    e2e::Outcome outcome = e2e::exited(0, "");
    outcome.screen = std::move(screen);
    return outcome;
}

class PipedInput : public testing::TestWithParam<Connection> {};

TEST_P(PipedInput, IsReadToItsEnd)
{
    e2e::Options options = running("cat; echo \"cat ended: $?\" >&2");
    options.out = GetParam().out;
    options.err = GetParam().err;
    options.in = GetParam().in;
    options.timeLimit = std::chrono::seconds(5);
    EXPECT_EQ(e2e::run(shell, options), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runner, PipedInput,
    testing::Values(
        Connection{"Pipes", e2e::pipe, e2e::pipe, someInput, e2e::exited(0, someInput, catEnded)},
        Connection{"BothToFiles", e2e::file, e2e::file, someInput,
                   e2e::exited(0, someInput, catEnded)},
        Connection{"OutputAndErrorsToOneFile", e2e::file, e2e::sameAsOut, someInput,
                   e2e::exited(0, someInput + catEnded)},
        // A job in the background may not read its terminal: cat fails at once, and says so,
        // rather than waiting for input that cannot come.
        Connection{"InTheBackground", e2e::terminal, e2e::terminal, e2e::inTheBackground(),
                   onTheScreen("cat: -: Input/output error\ncat ended: 1\n")}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A test process started with some of its standard streams closed still hands the program the
// streams it asks for: the runner's own descriptors never take a closed one's place, where a
// dup2() onto itself would leave it close-on-exec. Every set of closed streams, each with every
// stream in turn the first descriptor that the runner opens.
TEST(Runner, ConnectsTheStreamsWhenTheTestsOwnAreClosed)
{
    struct Setup {
        const char* name;
        std::string script;
        e2e::Input in;
        e2e::Output out;
        e2e::Output err;
        e2e::Outcome expected;
    };
    const std::string cat = "cat; echo \"cat ended: $?\" >&2";
    const std::vector<Setup> setups{
        {"input piped first", cat, someInput, e2e::pipe, e2e::pipe,
         e2e::exited(0, someInput, catEnded)},
        {"input from a file first", cat, e2e::fromFile(someInput), e2e::pipe, e2e::pipe,
         e2e::exited(0, someInput, catEnded)},
        {"output to a file first", "echo out; echo err >&2", e2e::fromFolder(), e2e::file,
         e2e::pipe, e2e::exited(0, "out\n", "err\n")},
        {"errors to a file first", "echo err >&2", e2e::fromFolder(), e2e::deviceFull, e2e::file,
         e2e::exited(0, "", "err\n")},
    };
    for (unsigned int closedSet = 1; closedSet < 8; ++closedSet) {
        for (const Setup& setup : setups) {
            std::array<int, 3> saved{-1, -1, -1};
            for (int fd = 0; fd < 3; ++fd) {
                if ((closedSet & (1U << static_cast<unsigned int>(fd))) != 0) {
                    // Above the standard three, which are closed in turn; -1 where the test
                    // itself was started without it.
                    saved.at(static_cast<std::size_t>(fd)) = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
                    ::close(fd);
                }
            }
            e2e::Options options = running(setup.script);
            options.in = setup.in;
            options.out = setup.out;
            options.err = setup.err;
            e2e::Outcome outcome;
            try {
                outcome = e2e::run(shell, options);
            } catch (const std::exception& failure) {
                outcome.err = failure.what();
            }
            for (int fd = 0; fd < 3; ++fd) {
                if (const int copy = saved.at(static_cast<std::size_t>(fd)); copy >= 0) {
                    ::dup2(copy, fd);
                    ::close(copy);
                }
            }
            EXPECT_EQ(outcome, setup.expected)
                << setup.name
                << ", the test's own descriptors closed: " << ((closedSet & 1U) != 0 ? "0 " : "")
                << ((closedSet & 2U) != 0 ? "1 " : "") << ((closedSet & 4U) != 0 ? "2" : "");
        }
    }
}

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

// What the runner cannot set up is refused, never quietly done otherwise.
TEST(Runner, RefusesWhatItCannotSetUp)
{
    e2e::Options errorsWithAClosedOutput = running("echo lost >&2");
    errorsWithAClosedOutput.out = e2e::closed;
    errorsWithAClosedOutput.err = e2e::sameAsOut;
    EXPECT_THROW(e2e::run(shell, "", errorsWithAClosedOutput), std::invalid_argument);
    EXPECT_THROW(e2e::run(shell, std::vector<e2e::Keys>{{"", "no enter"}}, running("read x")),
                 std::invalid_argument);
    e2e::Options keysForAPipe = running("read x");
    keysForAPipe.in = std::string("x\n");
    keysForAPipe.in.steps = {{"", "y\r"}};
    EXPECT_THROW(e2e::run(shell, keysForAPipe), std::invalid_argument);
    e2e::Options closedAndNonBlocking = running("echo lost");
    closedAndNonBlocking.out = e2e::nonBlocking(e2e::closed);
    EXPECT_THROW(e2e::run(shell, "", closedAndNonBlocking), std::invalid_argument);
    e2e::Options fileReadLate = running("echo kept");
    fileReadLate.out = e2e::nonBlocking(e2e::file, std::chrono::milliseconds(10));
    EXPECT_THROW(e2e::run(shell, "", fileReadLate), std::invalid_argument);
    e2e::Options keysWithPauses = running("read x");
    keysWithPauses.in =
        e2e::nonBlocking(std::vector<e2e::Keys>{{"", "x\r"}}, std::chrono::milliseconds(10));
    EXPECT_THROW(e2e::run(shell, keysWithPauses), std::invalid_argument);
    // Keys typed ahead whose echo the runner cannot wait for: a control key, more than the
    // terminal holds while nothing reads, and any without echo.
    e2e::Options typedAhead = running("read x");
    for (const std::string& keys : {std::string("x\r\x03"), std::string(4096, 'x')}) {
        typedAhead.in = e2e::typedAhead(keys);
        EXPECT_THROW(e2e::run(shell, typedAhead), std::invalid_argument) << keys.size() << " keys";
    }
    typedAhead.in = e2e::typedAhead("x\r");
    typedAhead.echo = false;
    EXPECT_THROW(e2e::run(shell, typedAhead), std::invalid_argument);
}

// A stream served late is not ready when the program first turns to it: a pipe read late
// starts full, and input with pauses has nothing yet. A program that does not wait, as the
// shell's printf and cat do not, fails there.
TEST(Runner, ServesAStreamLate)
{
    e2e::Options full = running("printf x 2>/dev/null; echo \"printf ended: $?\" >&2");
    full.out = e2e::nonBlocking(e2e::pipe, std::chrono::milliseconds(100));
    EXPECT_EQ(e2e::run(shell, "", full), e2e::exited(0, "", "printf ended: 1\n"));
    e2e::Options empty = running("cat 2>/dev/null; echo \"cat ended: $?\" >&2");
    empty.in = e2e::nonBlocking(std::string("a line\n"), std::chrono::milliseconds(300));
    EXPECT_EQ(e2e::run(shell, empty), e2e::exited(0, "", "cat ended: 1\n"));
    // Each line comes after a pause of its own, so three lines take three pauses at least.
    e2e::Options paused = running("cat");
    paused.in = std::string("one\ntwo\nthree\n");
    paused.in.pause = std::chrono::milliseconds(100);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(e2e::run(shell, paused), e2e::exited(0, "one\ntwo\nthree\n"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
}

// A pipe read late starts full, filled through an end made non-blocking for the filling and
// then set back: the program gets the mode the test asked for.
TEST(Runner, ReadsAPipeLateInTheModeAskedFor)
{
    for (const bool nonBlocking : {false, true}) {
        // The shell's own standard output, which sed, reading /proc, does not share.
        e2e::Options options =
            running(R"(flags=$(sed -n 's/^flags:\t*//p' "/proc/$$/fdinfo/1"); echo "$flags" >&2)");
        options.out = e2e::pipe;
        options.out.nonBlocking = nonBlocking;
        options.out.readLate = std::chrono::milliseconds(100);
        const e2e::Outcome outcome = e2e::run(shell, "", options);
        ASSERT_EQ(outcome.exitStatus, 0) << outcome;
        EXPECT_EQ((std::stoul(outcome.err, nullptr, 8) & static_cast<unsigned long>(O_NONBLOCK)) !=
                      0,
                  nonBlocking)
            << "flags " << outcome.err;
    }
}

// A line of as many keys as the terminal keeps is read whole; one key more is refused, naming
// the step and the limit, rather than cut short in silence.
TEST(Runner, TypesLinesAsLongAsTheTerminalKeeps)
{
    const std::string longest(4095, 'k');
    const e2e::Outcome outcome =
        e2e::run(shell, std::vector<e2e::Keys>{{"", "\r"}, {"", longest + "\r"}},
                 running("read first; read x; echo \"${#x}\" >&2"));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "4095\n");
    try {
        e2e::run(shell, std::vector<e2e::Keys>{{"", "\r"}, {"", longest + "k\r"}},
                 running("read first; read x"));
        ADD_FAILURE() << "a line of 4096 keys was typed";
    } catch (const std::invalid_argument& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "step 2 types a line of 4096 keys, and the terminal keeps only 4095 of a line: "
                  "the rest would be lost in silence");
    }
}

// A program that ends with keys left to type fails the run, naming the first of them, unless
// the test allows it.
TEST(Runner, FailsWithStepsLeft)
{
    const std::vector<e2e::Keys> steps{{"? ", "0\r"}, {"a screen that never comes", "42\r"}};
    e2e::Options options = running("printf '? '; read x");
    options.out = e2e::terminal;
    try {
        e2e::run(shell, steps, options);
        ADD_FAILURE() << "the run passed with a step left";
    } catch (const std::runtime_error& failure) {
        const std::string said = failure.what();
        EXPECT_NE(
            said.find(R"(step 2 of 2: awaiting "a screen that never comes", then typing "42\r")"),
            std::string::npos)
            << said;
    }
    options.mayEndBeforeAllSteps = true;
    EXPECT_EQ(e2e::run(shell, steps, options), e2e::shown(0, "? 0\n"));
}

// A folder of the test's own, made new in the temporary folder (TMPDIR, or /tmp) under an
// unpredictable name (mkdtemp), and removed with all it holds when it goes, also when an
// assertion ends the test early: nobody else's folder is ever taken for it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) : path(made(name)) {}
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder(ScratchFolder&&) = delete;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ~ScratchFolder() { std::filesystem::remove_all(path); }

    const std::filesystem::path path;

private:
    static std::filesystem::path made(const std::string& name)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        return pattern;
    }
};

// A program that leads the terminal's session and lets go of the terminal before it ends, as
// a program whose streams are all pipes does when it closes its output to tee, is not hung up
// on: it ends as it would under a shell.
TEST(Runner, LetsGoOfTheTerminalOnlyOnceTheProgramHasEnded)
{
    e2e::Options options = running("exec </dev/null >/dev/null 2>&1; sleep 1; exit 3");
    options.out = e2e::terminal;
    options.err = e2e::terminal;
    EXPECT_EQ(e2e::run(shell, options), e2e::shown(3, ""));
}

// A failing run's report shows each stream once, under its own heading, and how it ended.
TEST(OutcomeReport, ShowsEachStreamUnderItsHeading)
{
    e2e::Outcome outcome = e2e::exited(1, "the output\n", "the message\n");
    outcome.screen = "the screen";
    outcome.timedOut = true;
    std::ostringstream report;
    report << outcome;
    EXPECT_EQ(report.str(), "exit status 1, timed out\n"
                            "--- stdout (11 bytes) ---\nthe output\n\n"
                            "--- stderr (12 bytes) ---\nthe message\n\n"
                            "--- screen (10 bytes) ---\nthe screen");
}

// A file capped for standard error alone caps it, whatever standard output is.
TEST(Runner, CapsAFileOfStandardErrorAlone)
{
    for (const e2e::Output out : {e2e::pipe, e2e::terminal}) {
        e2e::Options options =
            running("printf 0123456789 >&2; printf 'written %s' \"$?\"; printf more >&2");
        options.out = out;
        options.err = e2e::cappedFile(4);
        const e2e::Outcome outcome = e2e::run(shell, "", options);
        EXPECT_EQ(outcome.err, "0123");
        EXPECT_EQ(out.kind == e2e::Output::Kind::pipe ? outcome.out : outcome.screen, "written 1");
    }
}

// A scratch folder is made in the temporary folder that TMPDIR names, never where the test
// runs: a test killed early leaves nothing in the build tree.
TEST(ScratchFolders, AreMadeInTheTemporaryFolder)
{
    const ScratchFolder temporary("temporary");
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TMPDIR", temporary.path.c_str(), 1);
    std::filesystem::path made;
    {
        const ScratchFolder inside("scratch");
        made = inside.path;
    }
    if (before != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(made.parent_path(), temporary.path);
}

// Two folders of one name are two folders: neither takes one that is there already.
TEST(ScratchFolders, AreNewEachTime)
{
    std::filesystem::path first;
    {
        const ScratchFolder one("scratch");
        const ScratchFolder other("scratch");
        first = one.path;
        EXPECT_NE(one.path, other.path);
        EXPECT_TRUE(std::filesystem::is_empty(one.path));
        EXPECT_TRUE(std::filesystem::is_empty(other.path));
    }
    EXPECT_FALSE(std::filesystem::exists(first));
}

// Keys typed after a question wait until the question is on the screen, even where nothing on
// the screen tells them so: here a tee that is slow to start shows the question late.
TEST(Runner, TypesOnlyOnceTeeHasShownTheQuestion)
{
    const ScratchFolder scratch("slow-tee");
    const std::filesystem::path& folder = scratch.path;
    {
        std::ofstream slowTee(folder / "tee");
        slowTee << "#!/bin/sh\nsleep 0.3\nexec cat\n";
    }
    std::filesystem::permissions(folder / "tee", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (folder.string() + ":" + path).c_str(), 1);
    e2e::Options options = running("printf 'question? '; read x; echo \"got $x\" >&2");
    options.out = e2e::throughTee;
    options.err = e2e::terminal;
    const e2e::Outcome outcome = e2e::run(shell, std::vector<e2e::Keys>{{"", "a\r"}}, options);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(outcome, e2e::shown(0, "question? a\ngot a\n"));
}

std::size_t openDescriptors()
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// The processes that /proc shows, with the fields that follow the name in their stat:
// `wanted` says which to keep.
std::vector<std::string>
processes(const std::function<bool(const std::string& state, const std::string& parent,
                                   const std::string& group)>& wanted)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (std::getline(stat, line) && line.rfind(") ") != std::string::npos) {
            std::istringstream fields(line.substr(line.rfind(") ") + 2));
            std::string state;
            std::string parent;
            std::string group;
            fields >> state >> parent >> group;
            if (wanted(state, parent, group)) {
                found.push_back(entry.path().filename());
            }
        }
    }
    return found;
}

// The processes whose parent is this one, zombies included.
std::vector<std::string> children()
{
    const std::string self = std::to_string(::getpid());
    return processes([&](const std::string& /*state*/, const std::string& parent,
                         const std::string& /*group*/) { return parent == self; });
}

// The processes of a group that still run, once they had a moment to die: a killed one that
// its new parent has not reaped yet is a zombie.
std::vector<std::string> runningInGroup(pid_t leader)
{
    const std::string group = std::to_string(leader);
    const auto alive = [&](const std::string& state, const std::string& /*parent*/,
                           const std::string& inGroup) { return inGroup == group && state != "Z"; };
    for (int tries = 0; tries < 100 && !processes(alive).empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return processes(alive);
}

// Whatever way the run leaves, nothing it started is left running or unreaped, and no
// descriptor it opened is left open: here a failure right after the start, with tee, a second
// terminal and a process that the program started.
TEST(Runner, LeavesNothingBehindWhenItFails)
{
    const std::size_t descriptorsBefore = openDescriptors();
    e2e::Options options = running("sleep 60 & cat");
    options.out = e2e::throughTee;
    options.err = e2e::otherTerminal;
    options.in = std::vector<e2e::Keys>{{"never", "\r"}};
    pid_t program = 0;
    options.launched = [&](pid_t pid) {
        program = pid;
        throw std::runtime_error("failed after the start");
    };
    EXPECT_THROW(e2e::run(shell, options), std::runtime_error);
    ASSERT_NE(program, 0);
    EXPECT_EQ(runningInGroup(program), std::vector<std::string>{});
    EXPECT_EQ(children(), std::vector<std::string>{});
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// Ends the test process if it outlives its time, so that a hang fails the test instead of
// stopping the suite until ctest gives up.
class Watchdog {
public:
    explicit Watchdog(unsigned int seconds) { ::alarm(seconds); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    Watchdog(Watchdog&&) = delete;
    Watchdog& operator=(Watchdog&&) = delete;
    ~Watchdog() { ::alarm(0); }
};

// A failure in the first instant after the start, with nothing but pipes: the program is ended
// however far it got, every time.
TEST(Runner, EndsAProgramThatFailsAtOnce)
{
    const Watchdog watchdog(60);
    const std::size_t descriptorsBefore = openDescriptors();
    e2e::Options options;
    options.underMemcheck = false;
    options.in = std::string("waits for more\n");
    options.launched = [](pid_t /*pid*/) { throw std::runtime_error("failed at once"); };
    for (int run = 0; run < 50; ++run) {
        EXPECT_THROW(e2e::run("/bin/cat", options), std::runtime_error);
    }
    EXPECT_EQ(children(), std::vector<std::string>{});
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// A step's keys go to the terminal as it takes them, never in a write that waits for the
// program: a step of more keys than the terminal holds at once reaches a program that reads them
// all, and one that stops reading after a line ends its run in time, the rest never taken.
TEST(Runner, TypesAStepLargerThanTheTerminalHolds)
{
    const Watchdog watchdog(30);
    std::string lines;
    for (int line = 0; line < 20; ++line) {
        lines += std::string(1000, 'k') + "\r";
    }
    const std::vector<e2e::Keys> steps{{"", lines}};
    const e2e::Outcome all =
        e2e::run(shell, steps,
                 running("n=0; while [ $n -lt 20 ] && read x; do n=$((n+1)); done; echo $n >&2"));
    EXPECT_EQ(all.exitStatus, 0) << all;
    EXPECT_EQ(all.err, "20\n");

    e2e::Options firstLineOnly = running("read first");
    firstLineOnly.timeLimit = std::chrono::seconds(2);
    try {
        e2e::run(shell, steps, firstLineOnly);
        ADD_FAILURE() << "the run passed with keys never taken";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("keys of it never taken"), std::string::npos)
            << failure.what();
    }
    firstLineOnly.mayEndBeforeAllSteps = true;
    const e2e::Outcome ended = e2e::run(shell, steps, firstLineOnly);
    EXPECT_EQ(ended.exitStatus, 0) << ended;
    EXPECT_FALSE(ended.timedOut);
}

// A program that cannot be started fails the run with the reason, not with a status of 127.
TEST(Runner, SaysWhyAProgramCouldNotStart)
{
    struct Case {
        std::string program;
        e2e::Output err;
        std::string reason;
    };
    for (const Case& start :
         {Case{"/nonexistent/program", e2e::pipe, "No such file or directory"},
          Case{"/nonexistent/program", e2e::terminal, "No such file or directory"},
          Case{"/etc", e2e::pipe, "Permission denied"}}) {
        e2e::Options options;
        options.underMemcheck = false;
        options.err = start.err;
        try {
            e2e::run(start.program, "", options);
            ADD_FAILURE() << start.program << " ran";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "cannot start the program: exec " + start.program + ": " + start.reason);
        }
    }
    EXPECT_EQ(children(), std::vector<std::string>{});
}

// The test process's signals as nohup or a CI wrapper leaves them, some ignored and some
// blocked, for a scope: put back when it goes.
class SignalsAsAWrapperLeavesThem {
public:
    SignalsAsAWrapperLeavesThem()
    {
        std::ranges::transform(ignored, saved.begin(),
                               [](int signal) { return std::signal(signal, SIG_IGN); });
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : {SIGUSR2, SIGINT, SIGWINCH}) {
            sigaddset(&blocked, signal);
        }
        ::sigprocmask(SIG_BLOCK, &blocked, &savedMask);
    }
    SignalsAsAWrapperLeavesThem(const SignalsAsAWrapperLeavesThem&) = delete;
    SignalsAsAWrapperLeavesThem& operator=(const SignalsAsAWrapperLeavesThem&) = delete;
    SignalsAsAWrapperLeavesThem(SignalsAsAWrapperLeavesThem&&) = delete;
    SignalsAsAWrapperLeavesThem& operator=(SignalsAsAWrapperLeavesThem&&) = delete;
    ~SignalsAsAWrapperLeavesThem()
    {
        ::sigprocmask(SIG_SETMASK, &savedMask, nullptr);
        for (std::size_t at = 0; at < ignored.size(); ++at) {
            std::signal(ignored.at(at), saved.at(at));
        }
    }

private:
    static constexpr std::array ignored{SIGHUP, SIGTERM, SIGUSR1, SIGQUIT};
    std::array<void (*)(int), ignored.size()> saved{};
    sigset_t savedMask{};
};

// The program gets every signal with its default action and none blocked, whatever the test
// process ignores or blocks.
TEST(Runner, GivesTheProgramEverySignalAsAShellWould)
{
    e2e::Outcome outcome;
    {
        const SignalsAsAWrapperLeavesThem wrapped;
        e2e::Options options;
        options.underMemcheck = false;
        options.arguments = {"-E", "^Sig(Blk|Ign):", "/proc/self/status"};
        outcome = e2e::run("/bin/grep", "", options);
    }
    EXPECT_EQ(outcome, e2e::exited(0, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"));
}

// A child killed by a signal before its exec never started the program: the start fails,
// saying so, rather than passing the signal off as the program's own end.
TEST(Handshake, FailsAStartThatEndedBeforeExec)
{
    e2e::Handshake handshake;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::raise(SIGKILL);
    }
    try {
        handshake.await(1, child);
        ADD_FAILURE() << "a child killed before its exec was taken for a start";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "cannot start the program: killed by signal 9 (Killed) before exec");
    }
    ::waitpid(child, nullptr, 0);
}

// Where tee ends before its exec, the program has started all the same: the start fails, at
// once and naming tee, whether the program runs on or ends a moment later (as it does of SIGPIPE,
// writing to a tee that is gone), never as though the program had ended before its exec; and
// so it does where the other stream's tee reached its exec after the program did.
TEST(Handshake, FailsAStartWhoseTeeEndedBeforeExec)
{
    const Watchdog watchdog(30);
    for (const auto& [programRunsOn, otherTee] :
         {std::pair{true, false}, std::pair{false, false}, std::pair{false, true}}) {
        e2e::Handshake handshake;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Gone with the test, should the start wait for it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            handshake.reachedExec(e2e::Handshake::Becomes::theProgram);
            if (otherTee) {
                handshake.reachedExec(e2e::Handshake::Becomes::tee);
            }
            if (!programRunsOn) {
                // The runner ignores SIGPIPE for the test process once it has made a run.
                std::signal(SIGPIPE, SIG_DFL);
                ::raise(SIGPIPE);
            }
            handshake.letGo();
            ::pause();
            ::_exit(0);
        }
        try {
            handshake.await(otherTee ? 3 : 2, child);
            ADD_FAILURE() << "a start without tee's exec was taken for a start";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "cannot start the program: tee ended before exec")
                << (programRunsOn ? "the program runs on" : "the program ended")
                << (otherTee ? ", after the other tee's exec" : "");
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

// Standard output to a reader that is killed before its exec, as tee may be: the start
// counts on every reader's exec, standard error's as much as standard output's.
class ReaderKilledBeforeExec : public e2e::OutputConnection {
public:
    void attach(int /*descriptor*/, int /*slave*/,
                const e2e::Handshake& /*handshake*/) const override
    {
        if (::fork() == 0) {
            ::raise(SIGKILL);
        }
    }
    bool startsAReader() const override { return true; }
};

TEST(Start, FailsWhereEitherOutputsReaderEndedBeforeExec)
{
    e2e::Options options;
    options.underMemcheck = false;
    const auto in = e2e::makeInput(std::string());
    const e2e::Command command("/bin/true", options, in->environment());
    const e2e::Terminal noTerminal;
    const ReaderKilledBeforeExec reader;
    const e2e::OutputConnection& killed = reader;
    const auto pipe = e2e::makeOutput(e2e::pipe, nullptr);
    for (const bool ofStandardError : {false, true}) {
        const e2e::OutputConnection& out = ofStandardError ? *pipe : killed;
        const e2e::OutputConnection& err = ofStandardError ? killed : *pipe;
        e2e::Child program;
        try {
            e2e::start({command, *in, out, err, noTerminal, true, 0, {false, false, false}},
                       program);
            ADD_FAILURE() << "the start went on without the reader of standard "
                          << (ofStandardError ? "error" : "output");
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "cannot start the program: tee ended before exec");
        }
    }
}

// A program killed before its exec, once its output's tee has reached its own: the start names
// how the program ended, not tee.
class KilledOnAttach : public e2e::OutputConnection {
public:
    void attach(int /*descriptor*/, int /*slave*/,
                const e2e::Handshake& /*handshake*/) const override
    {
        ::raise(SIGKILL);
    }
};

TEST(Start, NamesHowAProgramEndedBeforeExecBesideTee)
{
    const Watchdog watchdog(30);
    e2e::Options options;
    options.underMemcheck = false;
    const auto in = e2e::makeInput(std::string());
    const e2e::Command command("/bin/true", options, in->environment());
    e2e::Terminal terminal;
    terminal.open();
    const auto tee = e2e::makeOutput(e2e::throughTee, nullptr);
    const KilledOnAttach killed;
    e2e::Child program;
    try {
        e2e::start({command, *in, *tee, killed, terminal, true, 0, {false, false, false}}, program);
        ADD_FAILURE() << "a program killed before its exec was taken for a start";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "cannot start the program: killed by signal 9 (Killed) before exec");
    }
}

// A test process that ignores SIGCHLD (as one started by a wrapper that does may) still learns
// how the program ended.
TEST(Runner, KeepsTheStatusWithSigchldIgnored)
{
    const auto previous = std::signal(SIGCHLD, SIG_IGN);
    const e2e::Outcome outcome = e2e::run(shell, "", running("exit 3"));
    std::signal(SIGCHLD, previous);
    EXPECT_EQ(outcome, e2e::exited(3, ""));
}

// What a program leaves running when it ends on its own goes with the run, and is reaped before
// run() returns: in its group, behind tee, from a job in the background, a grandchild whose
// parent is gone, and one that left the group for a session of its own.
struct LeftRunning {
    const char* name;
    const char* script; // writes the process id of what it leaves running
    e2e::Output out;
    e2e::Input in;
};

void PrintTo(const LeftRunning& left, std::ostream* os)
{
    *os << left.name;
}

class LeftBehind : public testing::TestWithParam<LeftRunning> {};

TEST_P(LeftBehind, GoesWithTheRun)
{
    const LeftRunning& left = GetParam();
    e2e::Options options = running(left.script);
    options.out = left.out;
    options.in = left.in;
    pid_t program = 0;
    options.launched = [&](pid_t pid) { program = pid; };
    const e2e::Outcome outcome = e2e::run(shell, options);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome;
    ASSERT_NE(program, 0);
    const std::string shown =
        left.out.kind == e2e::Output::Kind::pipe ? outcome.out : outcome.screen;
    const std::string leftPid = shown.substr(0, shown.find('\n'));
    ASSERT_FALSE(leftPid.empty()) << outcome;
    // Ended and reaped already: not even a zombie is left for anyone to reap.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + leftPid)) << "left running: " << leftPid;
    EXPECT_EQ(runningInGroup(program), std::vector<std::string>{});
    EXPECT_EQ(children(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Runner, LeftBehind,
    testing::Values(
        LeftRunning{"InItsGroup", "sleep 301 </dev/null >/dev/null 2>&1 & echo $!", e2e::pipe,
                    std::string()},
        LeftRunning{"BehindTee", "sleep 302 </dev/null >/dev/null 2>&1 & echo $!", e2e::throughTee,
                    std::string()},
        LeftRunning{"ByABackgroundJob", "sleep 303 </dev/null >/dev/null 2>&1 & echo $!",
                    e2e::terminal, e2e::inTheBackground()},
        LeftRunning{"AGrandchild",
                    "sh -c 'sleep 304 </dev/null >/dev/null 2>&1 & echo $!'; sleep 0.1", e2e::pipe,
                    std::string()},
        // Started in the background, setsid is no group leader, so it becomes sleep itself.
        LeftRunning{"InASessionOfItsOwn", "setsid sleep 305 </dev/null >/dev/null 2>&1 & echo $!",
                    e2e::pipe, std::string()},
        // A grandchild whose parent, in a session of its own, still runs when the program ends:
        // it comes to the test process only once its parent has been ended.
        LeftRunning{"AGrandchildWhoseParentLivesOn",
                    "setsid sh -c 'sleep 306 </dev/null >/dev/null 2>&1 & echo $!; "
                    "exec >/dev/null 2>&1; wait' </dev/null &",
                    e2e::pipe, std::string()},
        // A process whose name holds ") " followed by what reads as a state and a parent, as
        // /proc/<pid>/stat shows it: its parent is after the last ") ", not the first.
        LeftRunning{"NamedWithAParenthesis",
                    "d=$(mktemp -d); cp /bin/sleep \"$d/x) S 1 z\"; "
                    "setsid \"$d/x) S 1 z\" 307 </dev/null >/dev/null 2>&1 & p=$!; "
                    "while [ \"$(cat /proc/$p/comm 2>/dev/null)\" != 'x) S 1 z' ]; do :; done; "
                    "rm -rf \"$d\"; echo $p",
                    e2e::pipe, std::string()}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A process of the test's own, started before a run, is not the run's: the run's sweep of
// what its program left behind passes it over, on a program's own end and on a timeout alike.
TEST(Runner, LeavesTheTestsOwnChildrenAlone)
{
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::pause();
        ::_exit(0);
    }
    EXPECT_EQ(e2e::run(shell, "", running("exit 0")), e2e::exited(0, ""));
    e2e::Options hangs = running("sleep 60");
    hangs.timeLimit = std::chrono::milliseconds(200);
    EXPECT_TRUE(e2e::run(shell, "", hangs).timedOut);
    EXPECT_EQ(::waitpid(helper, nullptr, WNOHANG), 0) << "the test's own child was ended";
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
}

} // namespace

// The soft limit on open descriptors, lowered for a scope and put back when it goes.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        const rlimit lowered{soft, saved.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    DescriptorLimit(DescriptorLimit&&) = delete;
    DescriptorLimit& operator=(DescriptorLimit&&) = delete;
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }

private:
    rlimit saved{};
};

// A step of the child's set-up that fails (here each open, pipe and fork that a way of
// connecting a stream makes, short of descriptors) is named with its reason, as a failed exec
// is; it never passes for the program's own exit status. Every limit from what the test holds
// open up is tried, so that each step in turn is the one that runs out.
TEST(Runner, NamesTheSetUpStepThatFailed)
{
    if (e2e::underAddressSanitizer()) {
        // UBSan checks each virtual call with a pipe of its own, which a child short of
        // descriptors cannot make: it would report the runner's own calls as invalid.
        GTEST_SKIP() << "the sanitizers need descriptors of their own in the child";
    }
    struct Case {
        const char* name;
        e2e::Output out;
        e2e::Input in;
        std::string step; // the failed step, as the runner names it
    };
    const std::string tooMany = ": Too many open files";
    for (const Case& setUp : {Case{"/dev/full", e2e::deviceFull, std::string(), "open /dev/full"},
                              Case{"a broken pipe", e2e::brokenPipe, std::string(), "pipe"},
                              Case{"tee", e2e::throughTee, std::string(), "pipe to tee"},
                              Case{"a folder", e2e::pipe, e2e::fromFolder(), "open /"}}) {
        std::vector<std::string> failures;
        const auto open = static_cast<rlim_t>(openDescriptors());
        for (rlim_t limit = open; limit < open + 16; ++limit) {
            e2e::Options options;
            options.underMemcheck = false;
            options.out = setUp.out;
            options.in = setUp.in;
            std::string failure;
            e2e::Outcome outcome;
            {
                const DescriptorLimit lowered(limit);
                try {
                    outcome = e2e::run("/bin/true", options);
                } catch (const std::runtime_error& thrown) {
                    failure = thrown.what();
                }
            }
            if (failure.empty()) {
                EXPECT_EQ(outcome.exitStatus, 0) << setUp.name << ", limit " << limit << "\n"
                                                 << outcome;
            } else {
                EXPECT_TRUE(failure.ends_with(tooMany)) << setUp.name << ": " << failure;
                failures.push_back(failure);
            }
        }
        EXPECT_GT(std::ranges::count(failures, "cannot start the program: " + setUp.step + tooMany),
                  0)
            << setUp.name << ": " << testing::PrintToString(failures);
        EXPECT_EQ(children(), std::vector<std::string>{});
    }
}

// What a terminal shows is collected in time linear in its bytes: a megabyte comes through well
// within the time limit, and a program that writes without end there is stopped by the output
// limit, not by the clock.
TEST(Runner, CollectsATerminalScreenInLinearTime)
{
    e2e::Options megabyte = running("head -c 1048576 /dev/zero | tr '\\0' x");
    megabyte.out = e2e::terminal;
    megabyte.timeLimit = std::chrono::seconds(5);
    const e2e::Outcome shown = e2e::run(shell, "", megabyte);
    EXPECT_FALSE(shown.timedOut);
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_TRUE(shown.screen == std::string(1048576, 'x')) << shown.screen.size() << " bytes";

    e2e::Options runaway = running("tr '\\0' x </dev/zero");
    runaway.out = e2e::terminal;
    runaway.outputLimit = 4U << 20U;
    runaway.timeLimit = std::chrono::seconds(10);
    const e2e::Outcome stopped = e2e::run(shell, "", runaway);
    EXPECT_TRUE(stopped.outputLimitHit);
    EXPECT_FALSE(stopped.timedOut);
}

// A program that ends on its own leaves its group's number to the runner only while it is
// unreaped: what it left in its group must be ended before it is reaped, or the kill could
// reach a group that has since taken the same number. The order is the runner's own, so the
// test process is watched from outside: strace shows, among the runner's calls, the kill of
// the program's group before the wait that reaps the program.
TEST(Runner, EndsTheGroupBeforeReapingItsLeader)
{
    if (std::string(STRACE_PROGRAM).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    e2e::Options options;
    options.arguments = {"-qq",
                         "-e",
                         "trace=kill,wait4",
                         "-e",
                         "signal=none",
                         RUNNER_PROBE,
                         "sleep 30 </dev/null >/dev/null 2>&1 & exit 0"};
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    options.underMemcheck = false;
    const e2e::Outcome traced = e2e::run(STRACE_PROGRAM, "", options);
    ASSERT_EQ(traced.exitStatus, 0) << traced;
    const std::string leader = traced.out.substr(0, traced.out.find('\n'));
    ASSERT_FALSE(leader.empty()) << traced;
    const std::size_t groupEnded = traced.err.find("kill(-" + leader + ", SIGKILL)");
    const std::size_t reaped = traced.err.find("wait4(" + leader + ",");
    ASSERT_NE(reaped, std::string::npos) << traced.err;
    EXPECT_LT(groupEnded, reaped) << traced.err;
}

// What a terminal sent, in the pieces that reads gave, read as the test reads it: each "\r\n"
// as "\n", also where a read ends between the two; any other "\r" kept.
TEST(Screen, ReadsEachLineEndAsOneNewline)
{
    struct Case {
        std::vector<std::string> reads;
        std::string screen;
    };
    for (const Case& shown : {
             Case{{"a\r\nb\r\n"}, "a\nb\n"},
             Case{{"a\r", "\nb"}, "a\nb"},
             Case{{"a\r", "", "\n"}, "a\n"},
             Case{{"\r\r\n"}, "\r\n"},
             Case{{"\r", "\r", "\n"}, "\r\n"},
             Case{{"a\rb\n"}, "a\rb\n"},
             Case{{"\n\r"}, "\n\r"},
             Case{{"\r\n\n"}, "\n\n"},
         }) {
        std::string screen;
        for (const std::string& read : shown.reads) {
            e2e::addToScreen(screen, read);
        }
        EXPECT_EQ(screen, shown.screen) << testing::PrintToString(shown.reads);
    }
}
