#include "LineModel.h"

LineModel::LineModel(const Connection& connection)
{
    const Connection& c = connection;
    if (c.outSameAsErr || (c.outTerminal && c.errTerminal)) {
        follow = Follow::exactly;
    } else if (c.errTerminal && c.outIntoPipe) {
        // Whoever reads the pipe shows it when it gets to it, maybe after the message.
        follow = Follow::opensOnly;
    }
    if (c.inputEchoed && c.echoOnErr) {
        echo = Echo::inStream;
    } else if (c.inputEchoed && c.outSameAsErr && c.outIntoPipe) {
        echo = Echo::beside;
    }
}

void LineModel::wrote(char last)
{
    if (follow == Follow::exactly) {
        inStream = last != '\n';
        // Output written after an echo is shown after it, before any message.
        beside = false;
    } else if (follow == Follow::opensOnly && last != '\n') {
        inStream = true;
    }
}

void LineModel::echoed(bool typedAfter, char last)
{
    if (echo == Echo::no) {
        return;
    }
    bool& line = echo == Echo::inStream ? inStream : beside;
    line = last != '\n' || (line && !typedAfter);
}
