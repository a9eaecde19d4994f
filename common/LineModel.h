#ifndef COMMON_LINEMODEL_H
#define COMMON_LINEMODEL_H

#include <sys/stat.h>

// Whether the line a message on standard error would start on may stand open, so that the
// message starts with a newline there (a blank line at worst) and never shares a line. It is
// told once how the streams are connected, then what happens; it holds no descriptors. Keys
// typed after the last Enter and never read are beyond it: a terminal does not show them.
class LineModel {
public:
    // What one standard stream is connected to, as isatty() and fstat() find it.
    struct Endpoint {
        bool terminal = false;
        bool known = false; // fstat() told what it is
        struct stat status {};
    };

    // How the three standard streams are connected, as the program finds them at its start.
    struct Connection {
        bool errTerminal = false;        // standard error is a terminal
        bool outIntoPipe = false;        // standard output is a pipe or a socket (`| tee`)
        bool outSameAsErr = false;       // one terminal, file or pipe (`> log 2>&1`)
        bool inputEchoed = false;        // standard input is a terminal that echoes what is typed
        bool inputOnErrTerminal = false; // standard input is standard error's own terminal

        // `echoSet`: standard input's terminal, if it is one, has its ECHO mode set.
        static Connection between(const Endpoint& in, const Endpoint& out, const Endpoint& err,
                                  bool echoSet);
    };

    explicit LineModel(const Connection& connection);

    // Whether a message now must start with a newline.
    bool lineStandsOpen() const { return lineOpen; }
    // Whether the echo of typed keys can move the line at all: input is echoed, on standard
    // error's terminal.
    bool echoMovesTheLine() const { return echoMovesLine; }

    // Output was written out; `last` is its last character.
    void wrote(char last);
    // Keys were echoed, `last` the last of them. Keys typed after everything the program wrote
    // are echoed after it; keys that were already waiting may have been echoed before it.
    void echoed(bool typedAfter, char last);
    // Keys wait that the program never read: the terminal echoed them all the same.
    void unreadKeysEchoed() { echoed(false, '\0'); }
    // A message was written: it ends its line.
    void messageWritten() { lineOpen = false; }

private:
    // How the output moves the line.
    enum class Follow {
        no,        // it never shows where the message goes
        exactly,   // it comes before the message, in order: its last character decides
        opensOnly, // it may be shown after the message: it can open the line, never close it
    };

    Follow follow = Follow::no;
    bool echoMovesLine = false;
    bool lineOpen = false;
};

#endif
