#include "Command.h"

#include "Handshake.h"
#include "Sanitizer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

// Settings of the memory checkers that a sanitizer or valgrind build needs to see in the child.
constexpr std::array<const char*, 3> checkerVariables{"ASAN_OPTIONS", "UBSAN_OPTIONS",
                                                      "LSAN_OPTIONS"};

std::vector<std::string> commandLine(const std::string& program, const std::string& valgrind,
                                     const Options& options)
{
    std::vector<std::string> argv;
    if (!valgrind.empty()) {
        // No gdb server: it would write a file of its own, which a capped output file forbids.
        // No inlined frames in a report: the programs' Debug build inlines nothing, and
        // reading where the libraries inlined what costs a tenth of every start.
        argv = {valgrind,
                "-q",
                "--vgdb=no",
                "--read-inline-info=no",
                "--leak-check=full",
                "--errors-for-leak-kinds=definite,indirect",
                "--error-exitcode=99",
                "--"};
    }
    argv.push_back(program);
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    return argv;
}

// NAME=value added to `env`; where NAME is set already, value is added to it after a ':', as
// LD_PRELOAD takes a list.
void addSetting(std::vector<std::string>& env, const std::string& setting)
{
    const std::string prefix = setting.substr(0, setting.find('=') + 1);
    const auto set = std::ranges::find_if(
        env, [&](const std::string& variable) { return variable.starts_with(prefix); });
    if (set == env.end()) {
        env.push_back(setting);
    } else {
        *set += ":" + setting.substr(prefix.size());
    }
}

// The test's settings, those that standard input needs, and the memory checkers'.
std::vector<std::string> childEnvironment(const Options& options,
                                          const std::vector<std::string>& inputSettings)
{
    std::vector<std::string> env = options.environment;
    for (const std::string& setting : inputSettings) {
        addSetting(env, setting);
    }
    for (const char* name : checkerVariables) {
        const std::string prefix = std::string(name) + "=";
        const bool setByTest = std::ranges::any_of(
            env, [&](const std::string& variable) { return variable.starts_with(prefix); });
        if (const char* value = std::getenv(name); value != nullptr && !setByTest) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    if (addressSanitizer && options.addressSpaceLimit != 0) {
        addSetting(env, "ASAN_OPTIONS=max_allocation_size_mb=" +
                            std::to_string(options.addressSpaceLimit >> 20U) +
                            ":allocator_may_return_null=1");
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result(strings.size() + 1, nullptr);
    std::ranges::transform(strings, result.begin(), [](std::string& s) { return s.data(); });
    return result;
}

} // namespace

std::string memcheck(const Options& options)
{
    const char* named = std::getenv("E2E_VALGRIND");
    if (!options.underMemcheck || options.addressSpaceLimit != 0 || named == nullptr ||
        *named == '\0') {
        return "";
    }
    std::string valgrind = findInPath(named);
    if (valgrind.empty()) {
        throw std::runtime_error(std::string("E2E_VALGRIND names ") + named +
                                 ", which is not installed: apt-get install valgrind");
    }
    return valgrind;
}

std::string findInPath(const std::string& name)
{
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/bin:/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat found {};
        if (::stat(candidate.c_str(), &found) == 0 && !S_ISDIR(found.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

Executable::Executable(const std::string& name) : path(findInPath(name)), step("exec " + name)
{
    if (path.empty()) {
        throw std::runtime_error("cannot start the program: " + step +
                                 ": No such file or directory");
    }
}

void Executable::exec(char* const* argv, char* const* envp, const Handshake& handshake,
                      Handshake::Becomes becomes) const
{
    handshake.reachedExec(becomes);
    ::execve(path.c_str(), argv, envp);
    handshake.failed(step.c_str());
}

Command::Command(const std::string& program, const Options& options,
                 const std::vector<std::string>& inputSettings)
    : Command(program, options, inputSettings, memcheck(options))
{
}

Command::Command(const std::string& program, const Options& options,
                 const std::vector<std::string>& inputSettings, const std::string& valgrind)
    : argvStrings(commandLine(program, valgrind, options)),
      envStrings(childEnvironment(options, inputSettings)), argv(pointers(argvStrings)),
      envp(pointers(envStrings)),
      limit(valgrind.empty() ? options.timeLimit : options.timeLimit * 20),
      executable(argvStrings.front())
{
}

void Command::exec(const Handshake& handshake) const
{
    // The program gets only envp, and its argv[0] as it was given.
    executable.exec(argv.data(), envp.data(), handshake, Handshake::Becomes::theProgram);
}

} // namespace e2e
