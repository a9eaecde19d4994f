#include "Descriptor.h"
#include "ProcStat.h"
#include "Typist.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The runner's typist, at its interface, with a terminal that takes keys only when the test
// reads them, and a process blocked in reads of its standard input that the test ends one at a
// time: each step of the typist's is then made certain, with no timing window.
namespace {

// /proc shows when a program waits for input only where it numbers the calls as this build
// does: everywhere the tests run natively. A cross build runs under an emulator, where it may
// not; there, and only there, the tests that need it are skipped.
#ifdef CROSS_BUILT
constexpr bool crossBuilt = true;
#else
constexpr bool crossBuilt = false;
#endif

TEST(Typist, SeesWhenAProgramWaitsForInput)
{
    const std::string why = e2e::whyWaitsDoNotShow();
    if (crossBuilt && !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(why, "");
}

// A process reaped between the moment its folder in /proc was found and the open of its stat
// is gone, not a failure to read /proc: the open answers ESRCH then (here every time, through
// the folder held open), as it does now and then when the sweep lists the processes.
TEST(ProcStat, FindsAProcessReapedMeanwhileGone)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const e2e::Descriptor folder(
        ::open(("/proc/" + std::to_string(child)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(folder.get(), 0);
    const std::string held = "/proc/self/fd/" + std::to_string(folder.get());
    ASSERT_TRUE(e2e::procStat(held).has_value());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::optional<e2e::ProcStat> stat;
    ASSERT_NO_THROW(stat = e2e::procStat(held));
    EXPECT_FALSE(stat.has_value());
}

// Waits until `done` holds, for at most ten seconds: only a fault takes that long.
bool eventually(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A process that reads its standard input, a pipe of the test's, a byte at a time: each byte
// the test writes ends one read, and the process starts the next.
class Reader {
public:
    Reader()
    {
        input.open();
        pid = ::fork();
        if (pid == 0) {
            ::dup2(input.read.get(), STDIN_FILENO);
            char byte = 0;
            while (::read(STDIN_FILENO, &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        input.read.close();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Reader(Reader&&) = delete;
    Reader& operator=(Reader&&) = delete;
    ~Reader()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    pid_t id() const { return pid; }

    // Ends the read it is blocked in; true once it is blocked in the next one.
    bool readsAgain()
    {
        const long before = e2e::readsMade(pid);
        if (::write(input.write.get(), "x", 1) != 1) {
            return false;
        }
        return eventually([&] {
            const auto stat = e2e::procStat(pid);
            return e2e::readsMade(pid) > before && stat && stat->state == 'S';
        });
    }

private:
    e2e::Pipe input;
    pid_t pid = -1;
};

// A terminal whose slave nobody reads until the test does: its master takes some twenty
// thousand keys, then no more. Raw, so that what arrives is what was typed, and nothing echoes.
class SlowTerminal {
public:
    SlowTerminal()
    {
        terminal.open();
        termios mode{};
        ::tcgetattr(terminal.slave.get(), &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(terminal.slave.get(), TCSANOW, &mode);
    }

    const e2e::Descriptor& master() const { return terminal.master; }
    void close() { terminal.master.close(); }

    // What the slave holds now, read to its end.
    std::string taken()
    {
        e2e::setNonBlocking(terminal.slave.get(), true);
        std::string keys;
        std::array<char, 4096> buffer{};
        ssize_t n = 0;
        while ((n = ::read(terminal.slave.get(), buffer.data(), buffer.size())) > 0) {
            keys.append(buffer.data(), static_cast<std::size_t>(n));
        }
        return keys;
    }

private:
    e2e::Terminal terminal;
};

// More keys than the terminal takes at once, in lines it accepts.
std::string manyLines()
{
    std::string keys;
    for (int line = 0; line < 40; ++line) {
        keys += std::string(1000, 'k') + "\r";
    }
    return keys;
}

class TypistAtASlowTerminal : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = e2e::whyWaitsDoNotShow(); crossBuilt && !why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    // Types the first step once the reader waits for it: some of its keys wait for the terminal.
    void typeTheFirstStep()
    {
        ASSERT_TRUE(eventually([&] {
            typist.typeIfDue("");
            return typist.sending();
        }));
    }

    const std::string first = manyLines();
    const std::vector<e2e::Keys> steps{{"", first}, {"", "second\r"}};
    SlowTerminal terminal;
    Reader reader;
    e2e::Typist typist{steps, terminal.master(), reader.id(), -1};
};

// The next step waits until the last one's keys are all taken, however ready the program is
// for it: its keys would otherwise take the place of the rest of the last step.
TEST_F(TypistAtASlowTerminal, TypesTheNextStepOnlyOnceTheLastHasGoneWhole)
{
    ASSERT_NO_FATAL_FAILURE(typeTheFirstStep());
    ASSERT_TRUE(reader.readsAgain());
    typist.typeIfDue("");

    std::string taken;
    ASSERT_TRUE(eventually([&] {
        taken += terminal.taken();
        typist.send();
        return !typist.sending();
    }));
    taken += terminal.taken();
    EXPECT_EQ(taken.size(), first.size());
    EXPECT_TRUE(taken == first) << "the terminal got other keys than the first step's";

    ASSERT_TRUE(reader.readsAgain());
    typist.typeIfDue("");
    EXPECT_TRUE(typist.done());
    EXPECT_EQ(terminal.taken(), "second\r");
}

// Once the run has closed the terminal, the keys not yet taken stay untaken: nothing is written
// to the closed descriptor, nor to whatever takes its number, and the typist says what is left.
TEST_F(TypistAtASlowTerminal, SendsNothingOnceTheTerminalIsClosed)
{
    ASSERT_NO_FATAL_FAILURE(typeTheFirstStep());
    const int number = terminal.master().get();
    terminal.close();
    e2e::Pipe reused;
    reused.open();
    ASSERT_TRUE(reused.read.get() == number || reused.write.get() == number);

    EXPECT_NO_THROW(typist.send());
    EXPECT_FALSE(typist.sending());
    EXPECT_FALSE(typist.done());
    EXPECT_NE(typist.left().find("keys of it never taken"), std::string::npos) << typist.left();
    e2e::setNonBlocking(reused.read.get(), true);
    char byte = 0;
    EXPECT_EQ(::read(reused.read.get(), &byte, 1), -1) << "keys went to the reused descriptor";

    ASSERT_TRUE(reader.readsAgain());
    typist.typeIfDue("");
    EXPECT_FALSE(typist.done());
}

} // namespace
