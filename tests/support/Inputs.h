#ifndef TESTS_SUPPORT_INPUTS_H
#define TESTS_SUPPORT_INPUTS_H

#include "Handshake.h"
#include "ProgramRun.h"

#include <memory>
#include <string>
#include <vector>

// The ways the runner connects a program's standard input, each a class in Inputs.cpp.
namespace e2e {

// Standard input, connected one way: what the parent sets up, what the child attaches, what
// the parent writes or types while the program runs. A new way is a new class here and a line
// in makeInput().
class InputConnection {
public:
    InputConnection() = default;
    InputConnection(const InputConnection&) = delete;
    InputConnection& operator=(const InputConnection&) = delete;
    InputConnection(InputConnection&&) = delete;
    InputConnection& operator=(InputConnection&&) = delete;
    virtual ~InputConnection() = default;

    virtual bool needsTheTerminal() const { return false; }
    // The keys typed at the terminal.
    virtual const std::vector<Keys>& steps() const
    {
        static const std::vector<Keys> none;
        return none;
    }
    // Whether a shell leaves the program in the background.
    virtual bool inTheBackground() const { return false; }
    // NAME=value settings the program needs for it.
    virtual std::vector<std::string> environment() const { return {}; }
    // In the child: makes standard input this connection, as OutputConnection::attach does.
    virtual void attach(int slave, const Handshake& handshake) const = 0;
    // In the parent, once the child has started: lets go of what only the child uses.
    virtual void started() {}
    // Whether the next piece of input waits for a pause to end.
    virtual bool pausing() const { return false; }
    // The runner's end: what it writes while the program runs, -1 for nothing or nothing yet;
    // the next piece of it; and letting go of it once the program has ended.
    virtual int runnerEnd() const { return -1; }
    virtual void feed() {}
    virtual void programEnded() {}
};

// The connection that `input` asks for.
std::unique_ptr<InputConnection> makeInput(const Input& input);

} // namespace e2e

#endif
