// Runs one program through the end-to-end runner, for the runner's own tests of what it does in
// the test process itself, which they watch from outside (under strace): the program is
// `/bin/sh -c SCRIPT`, its output is copied to standard output, and the process id of the
// program's process is written first, on a line of its own.
#include "ProgramRun.h"

#include <iostream>
#include <string>
#include <sys/types.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: runner_probe SCRIPT" << std::endl;
        return 2;
    }
    e2e::Options options;
    options.arguments = {"-c", argv[1]};
    options.underMemcheck = false;
    options.launched = [](pid_t pid) { std::cout << pid << std::endl; };
    const e2e::Outcome outcome = e2e::run("/bin/sh", "", options);
    std::cout << outcome.out << std::flush;
    return outcome.exitStatus == 0 ? 0 : 1;
}
