// A game folder's game.json: any text gives settings or an error, and accepted settings are
// ones the runner can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runner/GameFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto settings = corvanta::runner::ParseGameSettings(
        std::string_view(reinterpret_cast<const char*>(data), size), "/games/fuzz", error);
    if (!settings) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (settings->startScene.empty() || !(settings->fixedStep > 0) || settings->screenWidth <= 0 ||
        settings->screenHeight <= 0)
        std::abort();
    return 0;
}
