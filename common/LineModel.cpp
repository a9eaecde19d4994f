#include "LineModel.h"

namespace {

using Endpoint = LineModel::Endpoint;

// One file, pipe or device: an inode number alone is unique only on its own filesystem.
bool isSameFile(const Endpoint& one, const Endpoint& other)
{
    return one.known && other.known && one.status.st_dev == other.status.st_dev &&
           one.status.st_ino == other.status.st_ino;
}

// One terminal, however each stream reached it.
bool isSameTerminal(const Endpoint& one, const Endpoint& other)
{
    return one.terminal && other.terminal && one.known && other.known &&
           one.status.st_rdev == other.status.st_rdev;
}

bool isPipe(const Endpoint& endpoint)
{
    return endpoint.known &&
           (S_ISFIFO(endpoint.status.st_mode) || S_ISSOCK(endpoint.status.st_mode));
}

} // namespace

LineModel::Connection LineModel::Connection::between(const Endpoint& in, const Endpoint& out,
                                                     const Endpoint& err, bool echoSet)
{
    Connection found;
    found.errTerminal = err.terminal;
    found.outIntoPipe = isPipe(out);
    found.outSameAsErr = isSameFile(out, err) || isSameTerminal(out, err);
    found.inputEchoed = in.terminal && echoSet;
    // The echo shows on standard input's terminal, which is not always standard error's.
    found.inputOnErrTerminal = isSameTerminal(in, err);
    return found;
}

LineModel::LineModel(const Connection& connection)
    : echoMovesLine(connection.inputEchoed && connection.inputOnErrTerminal)
{
    if (connection.outSameAsErr) {
        follow = Follow::exactly;
    } else if (connection.errTerminal && connection.outIntoPipe) {
        // Whoever reads the pipe shows it when it gets to it, maybe after the message.
        follow = Follow::opensOnly;
    }
}

void LineModel::wrote(char last)
{
    if (follow == Follow::exactly) {
        lineOpen = last != '\n';
    } else if (follow == Follow::opensOnly && last != '\n') {
        lineOpen = true;
    }
}

void LineModel::echoed(bool typedAfter, char last)
{
    if (echoMovesLine) {
        lineOpen = last != '\n' || (lineOpen && !typedAfter);
    }
}
