#ifndef TESTS_SUPPORT_COUTCAPTURE_H
#define TESTS_SUPPORT_COUTCAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

// Collects what the code under test writes to std::cout while the capture is alive.
class CoutCapture {
public:
    CoutCapture() : previous(std::cout.rdbuf(captured.rdbuf())) {}
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    CoutCapture(CoutCapture&&) = delete;
    CoutCapture& operator=(CoutCapture&&) = delete;
    ~CoutCapture() { std::cout.rdbuf(previous); }

    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

#endif
