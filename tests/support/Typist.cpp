#include "Typist.h"

#include "SystemError.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace e2e {
namespace {

// How many reads the process has made, as /proc counts them: a read counts once it returns.
long readsMade(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; io >> name;) {
        long count = 0;
        io >> count;
        if (name == "syscr:") {
            return count;
        }
    }
    return -1;
}

// Whether the process is blocked in a read of its standard input now, as /proc shows it: asleep
// ("S" in its stat), in the call "0 0x0 ..." on x86-64 for read(0, ...). A process that was
// woken, or preempted on its way out of the call, still shows the call but is not asleep.
bool blockedReadingInput(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string statLine;
    std::getline(stat, statLine);
    const std::size_t afterName = statLine.rfind(") ");
    if (afterName == std::string::npos || statLine.compare(afterName + 2, 1, "S") != 0) {
        return false;
    }
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string descriptor;
    call >> number >> descriptor;
    return static_cast<bool>(call) && number == SYS_read && descriptor == "0x0";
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

std::string unreadableProcFiles(pid_t pid)
{
    std::string unreadable;
    for (const char* name : {"syscall", "io", "stat"}) {
        const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
        std::ifstream procFile(path);
        std::string first;
        if (!(procFile >> first)) {
            unreadable += (unreadable.empty() ? "" : ", ") + path;
        }
    }
    return unreadable;
}

std::string Typist::left() const
{
    return "step " + std::to_string(next + 1) + " of " + std::to_string(steps.size()) +
           ": awaiting " + shownAsCode(steps[next].awaited) + ", then typing " +
           shownAsCode(steps[next].typed);
}

void Typist::typeIfDue(const std::string& screen)
{
    if (done() || !screen.ends_with(steps[next].awaited)) {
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
    if (::write(terminal, typed.data(), typed.size()) < 0) {
        throwSystemError("write to the terminal");
    }
    if (!typed.empty()) {
        readsWhenTyped = reads;
    }
    ++next;
}

} // namespace e2e
