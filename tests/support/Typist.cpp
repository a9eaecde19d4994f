#include "Typist.h"

#include "ProcStat.h"
#include "SystemError.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <istream>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace e2e {
namespace {

// Whether /proc's `number` is a call that polls, as this architecture numbers them: poll where
// the system has it (not on arm64, whose C library makes poll a ppoll), ppoll, and the ppoll of
// 64-bit time on 32-bit systems.
bool isPoll(long number)
{
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
#ifdef SYS_ppoll_time64
    if (number == SYS_ppoll_time64) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

// Whether the call that /proc shows as "<number> <first argument> <second> ..." waits for
// standard input: read(0, ...), or a poll of standard input alone for POLLIN, where the
// console waits after a non-blocking read found nothing yet.
bool waitsForInput(pid_t pid, std::istream& call)
{
    long number = -1;
    std::string first;
    std::string second;
    call >> number >> first >> second;
    if (!call) {
        return false;
    }
    if (number == SYS_read) {
        return first == "0x0";
    }
    if (!isPoll(number) || second != "0x1") {
        return false;
    }
    pollfd polled{};
    std::ifstream memory("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
    memory.seekg(static_cast<std::streamoff>(std::stoull(first, nullptr, 16)));
    memory.read(reinterpret_cast<char*>(&polled), sizeof polled);
    return static_cast<bool>(memory) && polled.fd == STDIN_FILENO && polled.events == POLLIN;
}

// Whether the process is blocked waiting for its standard input now, as /proc shows it: asleep
// ("S" in its stat), in a read of standard input or a poll of it. A process that was woken, or
// preempted on its way out of the call, still shows the call but is not asleep.
bool blockedReadingInput(pid_t pid)
{
    if (const auto stat = procStat(pid); !stat || stat->state != 'S') {
        return false;
    }
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    return waitsForInput(pid, call);
}

// `text` as a C++ string literal, its controls escaped.
std::string shownAsCode(const std::string& text)
{
    std::string code = "\"";
    for (const char c : text) {
        if (c == '\r') {
            code += "\\r";
        } else if (c == '\n') {
            code += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", c);
            code += escaped.data();
        } else {
            code += c;
        }
    }
    return code + "\"";
}

} // namespace

std::string whyWaitsDoNotShow()
{
    // Read while this very read is under way, /proc shows it as the call that it is.
    std::ifstream self("/proc/self/syscall");
    long number = -1;
    if (!(self >> number)) {
        return "/proc/self/syscall cannot be read, which shows when a program waits for input";
    }
    if (number != SYS_read) {
        return "/proc numbers the system's calls otherwise than the runner was built for (read "
               "is " +
               std::to_string(number) + ", not " + std::to_string(SYS_read) +
               "; an emulator?), and cannot show when a program waits for input";
    }
    return "";
}

std::string unreadableProcFiles(pid_t pid)
{
    std::string unreadable;
    for (const char* name : {"syscall", "io", "stat", "mem"}) {
        const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
        std::ifstream procFile(path);
        std::string first;
        // Memory is read only where a poll's arguments lie; opening it is what takes leave.
        const bool memory = std::string_view(name) == "mem";
        if (!(memory ? procFile.is_open() : static_cast<bool>(procFile >> first))) {
            unreadable += (unreadable.empty() ? "" : ", ") + path;
        }
    }
    return unreadable;
}

std::string Typist::left() const
{
    const std::size_t step = unsent.empty() ? next : next - 1;
    std::string said = "step " + std::to_string(step + 1) + " of " + std::to_string(steps.size()) +
                       ": awaiting " + shownAsCode(steps[step].awaited) + ", then typing " +
                       shownAsCode(steps[step].typed);
    if (!unsent.empty()) {
        said += " (" + std::to_string(unsent.size()) + " keys of it never taken)";
    }
    return said;
}

void Typist::typeIfDue(const std::string& screen)
{
    if (terminal.get() < 0 || next == steps.size() || !unsent.empty() ||
        !screen.ends_with(steps[next].awaited)) {
        return;
    }
    // The count is read on both sides of the look at the read, so that a read that
    // returns in between is never taken for a new one.
    const long reads = readsMade(pid);
    if (reads <= readsWhenTyped || !blockedReadingInput(pid) || readsMade(pid) != reads) {
        return; // still in the read that the last keys will end, or not reading at all
    }
    if (tee > 0 && !blockedReadingInput(tee)) {
        return; // tee has not shown all that the program wrote
    }
    const std::string& typed = steps[next].typed;
    if (!typed.empty()) {
        readsWhenTyped = reads;
    }
    unsent = typed;
    ++next;
    send();
}

void Typist::send()
{
    while (sending()) {
        const ssize_t n = ::write(terminal.get(), unsent.data(), unsent.size());
        if (n > 0) {
            unsent.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            if (errno == EAGAIN) {
                return; // the rest once the terminal takes more
            }
            throwSystemError("write to the terminal");
        }
    }
}

} // namespace e2e
