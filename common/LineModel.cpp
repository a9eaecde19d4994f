#include "LineModel.h"

LineModel::LineModel(const Connection& connection)
    : echoCounts(connection.inputEchoed && connection.echoOnErr)
{
    if (connection.outSameAsErr || (connection.outTerminal && connection.errTerminal)) {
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
    if (echoCounts) {
        lineOpen = last != '\n' || (lineOpen && !typedAfter);
    }
}
