// A small program that uses the console library as a program may, for the library's own
// end-to-end tests. Its one argument says what it does; it is called "probe" in its messages.
#include "Console.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Writes two lines and returns without finish(): the console finishes as it goes.
int returnWithoutFinish()
{
    const Console console("probe");
    std::cout << "line one\nline two" << '\n';
    return 0;
}

// Writes a line, then asks twice how the run went.
int finishTwice()
{
    Console console("probe");
    std::cout << "line" << '\n';
    const bool first = console.finish();
    const bool second = console.finish();
    return first && second ? 0 : 1;
}

// Awaits an answer on a stream that only failed to take the last answer as a number.
int awaitAfterAFailedNumber()
{
    Console console("probe");
    std::cin.setstate(std::ios::failbit);
    std::cout << "answer? ";
    if (!console.awaitAnswer()) {
        return 1;
    }
    std::string word;
    std::cin >> word;
    std::cout << word << '\n';
    return console.finish() ? 0 : 1;
}

// Two messages and a line of output, and a failed run.
int twoMessages()
{
    Console console("probe");
    std::cout << "a line of output, long enough to be cut short more than once" << '\n';
    console.report("the first message, long enough to be cut short more than once");
    console.report("the second message");
    return 1;
}

// Output written before the console is made, then through it.
int writeBeforeTheConsole()
{
    std::cout << "before" << '\n';
    Console console("probe");
    std::cout << "after" << '\n';
    return console.finish() ? 0 : 1;
}

// Output written through the C library's stdout, apart from std::cout, before the console.
int printfBeforeTheConsole()
{
    std::ios::sync_with_stdio(false);
    std::printf("before\n");
    Console console("probe");
    std::cout << "after" << '\n';
    return console.finish() ? 0 : 1;
}

// Copies each answer to the output, held until the end, until no answer comes.
int copyAnswers()
{
    Console console("probe");
    for (std::string word; std::cin >> word;) {
        std::cout << word << '\n';
    }
    return console.finish() ? 0 : 1;
}

// Memory that nothing points to any more, once this returns.
void leak()
{
    auto* const lost = new std::string(64, 'x');
    std::cout << lost->size() << '\n';
}

// Leaks, then ends a run that fails.
int leakThenFail()
{
    Console console("probe");
    leak();
    return console.finish() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view what = argc == 2 ? argv[1] : "";
    if (what == "return") {
        return returnWithoutFinish();
    }
    if (what == "finish-twice") {
        return finishTwice();
    }
    if (what == "await-after-a-failed-number") {
        return awaitAfterAFailedNumber();
    }
    if (what == "two-messages") {
        return twoMessages();
    }
    if (what == "write-before-the-console") {
        return writeBeforeTheConsole();
    }
    if (what == "printf-before-the-console") {
        return printfBeforeTheConsole();
    }
    if (what == "copy-answers") {
        return copyAnswers();
    }
    if (what == "leak-then-fail") {
        return leakThenFail();
    }
    return 2;
}
