#include "ProcStat.h"

#include "SystemError.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace e2e {

std::optional<ProcStat> procStat(pid_t pid)
{
    return procStat("/proc/" + std::to_string(pid));
}

std::optional<ProcStat> procStat(const std::string& folder)
{
    const std::string path = folder + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A process reaped since its folder was found answers ESRCH rather than ENOENT.
    if (fd < 0 && (errno == ENOENT || errno == ESRCH)) {
        return std::nullopt;
    }
    if (fd < 0) {
        throwSystemError("open " + path);
    }
    std::array<char, 1024> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size() - 1);
    ::close(fd);
    if (n <= 0) {
        return std::nullopt; // it ended between the open and the read
    }
    // "<pid> (<name>) <state> <parent> ...": the name may hold anything, ") " included.
    const std::string_view line(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t afterName = line.rfind(") ");
    if (afterName == std::string_view::npos) {
        return std::nullopt;
    }
    std::istringstream fields(std::string(line.substr(afterName + 2)));
    ProcStat stat;
    if (!(fields >> stat.state >> stat.parent)) {
        return std::nullopt;
    }
    return stat;
}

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

} // namespace e2e
