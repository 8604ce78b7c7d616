// The runner's input timeline (one timed event per line): any text parses or names its bad line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runner/InputTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto timeline = corvanta::runner::InputTimeline::Parse(
        std::string(reinterpret_cast<const char*>(data), size), error);
    if (!timeline && error.empty()) std::abort();
    return 0;
}
