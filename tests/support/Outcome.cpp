/*
 * Builds the outcomes that tests expect, compares them with what a run gave, and prints them when
 * they differ. Fields that exited and shown leave alone keep their defaults, so an expected
 * outcome also demands no signal, no timeout and no output limit hit.
 */
#include "Outcome.h"

#include <utility>

namespace e2e {

Outcome exited(int status, std::string out, std::string err)
{
    Outcome outcome;
    outcome.exitStatus = status;
    outcome.out = std::move(out);
    outcome.err = std::move(err);
    return outcome;
}

Outcome shown(int status, std::string screen)
{
    Outcome outcome;
    outcome.exitStatus = status;
    outcome.screen = std::move(screen);
    return outcome;
}

bool Outcome::operator==(const Outcome& other) const
{
    return out == other.out && err == other.err && screen == other.screen &&
           exitStatus == other.exitStatus && signal == other.signal && timedOut == other.timedOut &&
           outputLimitHit == other.outputLimitHit;
}

std::ostream& operator<<(std::ostream& os, const Outcome& outcome)
{
    // Reads -1 for a program that did not exit on its own; the parts after it say why.
    os << "exit status " << outcome.exitStatus;
    if (outcome.signal != 0) {
        os << ", killed by signal " << outcome.signal;
    }
    if (outcome.timedOut) {
        os << ", timed out";
    }
    if (outcome.outputLimitHit) {
        os << ", output limit hit";
    }
    // Sizes count the whole text, though at most 4096 bytes are shown: 10,000 bytes of output
    // print "(10000 bytes)" above the first 4096.
    return os << "\n--- stdout (" << outcome.out.size() << " bytes) ---\n"
              << outcome.out.substr(0, 4096) << "\n--- stderr (" << outcome.err.size()
              << " bytes) ---\n"
              << outcome.err.substr(0, 4096) << "\n--- screen (" << outcome.screen.size()
              << " bytes) ---\n"
              << outcome.screen.substr(0, 4096);
}

} // namespace e2e
