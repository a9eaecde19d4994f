#include "Console.h"

#include "ConsoleCore.h"
#include "StandardInput.h"

#include <cstring>
#include <iostream>
#include <string>

// Standard input, and std::cin pointed at it while it lives.
struct Console::Input {
    StandardInput buffer;
    BufferSwitch inputSwitch;

    Input(bool terminal, LineModel& lines) : buffer(terminal, lines), inputSwitch(std::cin, &buffer)
    {
    }
};

Console::Console(std::string_view programName)
    : core(std::make_unique<ConsoleCore>(programName)),
      input(std::make_unique<Input>(core->inputIsTerminal(), core->lineModel()))
{
}

Console::~Console() = default;

bool Console::writeOut()
{
    return core->writeOut();
}

bool Console::awaitAnswer()
{
    if (!writeOut()) {
        return false;
    }
    if ((std::cin >> std::ws).eof()) {
        reportMissingAnswer();
        return false;
    }
    return true;
}

bool Console::inputFailed() const
{
    return input->buffer.error() != 0 || std::cin.bad();
}

void Console::reportMissingAnswer()
{
    if (const int error = input->buffer.error(); error != 0) {
        report(std::string("input could not be read: ") + std::strerror(error));
    } else if (std::cin.bad()) {
        report("not enough memory to read the input");
    } else {
        report("input ended before the dialogue was finished");
    }
}

bool Console::finish()
{
    if (!writeOut()) {
        return false;
    }
    if (inputFailed()) {
        reportMissingAnswer();
        return false;
    }
    return true;
}

bool Console::readsATerminal() const
{
    return input->buffer.readsATerminal();
}

void Console::report(std::string_view message)
{
    core->report(message);
}
