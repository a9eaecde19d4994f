#include "Console.h"

#include <iostream>

class A {
public:
    // Implicit on purpose: g(20) builds its A straight from the int.
    // cppcheck-suppress noExplicitConstructor
    A(int number) : value(number) {} // NOLINT(google-explicit-constructor)

    void show() { std::cout << value << std::endl; }

private:
    int value;
};

class B {
public:
    explicit B(int number) : value(number) {}

    // Implicit on purpose: g(b) turns the B into an A through this operator.
    operator A() const { return A(value); } // NOLINT(google-explicit-constructor)

private:
    int value;
};

void g(A a)
{
    a.show();
}

int main()
{
    Console console("conversion");
    const B b(10);
    g(b);
    g(20);
    // Lines that could not be written make a failed run, not a quiet success.
    return console.finish() ? 0 : 1;
}
