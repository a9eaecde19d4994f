/*
 * Routes std::cout through a ConsoleCore it owns, whose final flush finish() checks.
 */
#include "OutputCheck.h"

#include "ConsoleCore.h"

OutputCheck::OutputCheck(std::string_view programName)
    : core(std::make_unique<ConsoleCore>(programName))
{
}

OutputCheck::~OutputCheck() = default;

bool OutputCheck::finish()
{
    return core->writeOut();
}
