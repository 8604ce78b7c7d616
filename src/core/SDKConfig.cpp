/*
 * Converts channel values to names and back through one table whose index is the enum value, so
 * the order of the names must follow the enum.
 */
#include "core/SDKConfig.h"

#include <array>
#include <string>

namespace corvanta {
namespace {

// Index = value. Spelled out so a search for a channel's name finds it here.
constexpr std::array<const char*, kSDKConfigCount> kNames = {
    "SDK_Default",  "SDK_E01", "SDK_E01_TEST", "SDK_E02", "SDK_E02_TEST", "SDK_E03",
    "SDK_E03_TEST", "SDK_E04", "SDK_E04_TEST", "SDK_E05", "SDK_E05_TEST", "SDK_E06",
    "SDK_E06_TEST", "SDK_E07", "SDK_E07_TEST", "SDK_E08", "SDK_E08_TEST", "SDK_E09",
    "SDK_E09_TEST", "SDK_E10", "SDK_E10_TEST", "SDK_E11", "SDK_E11_TEST", "SDK_E12",
    "SDK_E12_TEST", "SDK_E13", "SDK_E13_TEST", "SDK_E14", "SDK_E14_TEST", "SDK_E15",
    "SDK_E15_TEST", "SDK_E16", "SDK_E16_TEST", "SDK_E17", "SDK_E17_TEST", "SDK_E18",
    "SDK_E18_TEST", "SDK_E19", "SDK_E19_TEST", "SDK_E20", "SDK_E20_TEST", "SDK_E21",
    "SDK_E21_TEST", "SDK_E22", "SDK_E22_TEST",
};

}  // namespace

// The range check keeps a value cast from an arbitrary integer from indexing outside the table; 3
// gives "SDK_E02".
const char* SDKConfigName(SDKConfig value) {
    const int v = static_cast<int>(value);
    return v >= 0 && v < kSDKConfigCount ? kNames[v] : "";
}

// Matching is exact and case-sensitive: "SDK_E02_TEST" gives 4.
std::optional<SDKConfig> SDKConfigFromName(std::string_view name) {
    for (int v = 0; v < kSDKConfigCount; ++v)
        if (name == kNames[v]) return static_cast<SDKConfig>(v);
    // An unknown name stays distinct from "SDK_Default", which is value 0.
    return std::nullopt;
}

}  // namespace corvanta
