// AFL++ post-processor for fuzzing `records`. Every pass of that dialogue copies the whole
// record set, so a run with a count of a few thousand takes seconds by design: such inputs
// would be reported as hangs and drown the real ones. This keeps the leading record count,
// read as the program reads it, to at most two digits; everything after it is left alone.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct State {
    std::vector<std::uint8_t> buffer;
};

} // namespace

extern "C" {

void* afl_custom_init(void* /*afl*/, unsigned int /*seed*/)
{
    return new State;
}

std::size_t afl_custom_post_process(void* data, std::uint8_t* input, std::size_t size,
                                    std::uint8_t** output)
{
    auto* state = static_cast<State*>(data);
    std::size_t digits = 0;
    while (digits < size && std::isspace(input[digits]) != 0) {
        ++digits;
    }
    if (digits < size && (input[digits] == '+' || input[digits] == '-')) {
        ++digits;
    }
    std::size_t end = digits;
    while (end < size && std::isdigit(input[end]) != 0) {
        ++end;
    }
    if (end - digits <= 2) {
        *output = input;
        return size;
    }
    state->buffer.assign(input, input + digits + 2);
    state->buffer.insert(state->buffer.end(), input + end, input + size);
    *output = state->buffer.data();
    return state->buffer.size();
}

void afl_custom_deinit(void* data)
{
    delete static_cast<State*>(data);
}
}
