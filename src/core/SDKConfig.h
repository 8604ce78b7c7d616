// The release channels: the default build, then a release and a test build for each of the 22
// publisher editions (edition p: release 2p-1, test 2p). Edition 3 is the Arabic-language one.
#pragma once

#include <optional>
#include <string_view>

namespace corvanta {

enum class SDKConfig : int {
    SDK_Default = 0,
    SDK_E01 = 1,
    SDK_E01_TEST = 2,
    SDK_E02 = 3,
    SDK_E02_TEST = 4,
    SDK_E03 = 5,
    SDK_E03_TEST = 6,
    SDK_E04 = 7,
    SDK_E04_TEST = 8,
    SDK_E05 = 9,
    SDK_E05_TEST = 10,
    SDK_E06 = 11,
    SDK_E06_TEST = 12,
    SDK_E07 = 13,
    SDK_E07_TEST = 14,
    SDK_E08 = 15,
    SDK_E08_TEST = 16,
    SDK_E09 = 17,
    SDK_E09_TEST = 18,
    SDK_E10 = 19,
    SDK_E10_TEST = 20,
    SDK_E11 = 21,
    SDK_E11_TEST = 22,
    SDK_E12 = 23,
    SDK_E12_TEST = 24,
    SDK_E13 = 25,
    SDK_E13_TEST = 26,
    SDK_E14 = 27,
    SDK_E14_TEST = 28,
    SDK_E15 = 29,
    SDK_E15_TEST = 30,
    SDK_E16 = 31,
    SDK_E16_TEST = 32,
    SDK_E17 = 33,
    SDK_E17_TEST = 34,
    SDK_E18 = 35,
    SDK_E18_TEST = 36,
    SDK_E19 = 37,
    SDK_E19_TEST = 38,
    SDK_E20 = 39,
    SDK_E20_TEST = 40,
    SDK_E21 = 41,
    SDK_E21_TEST = 42,
    SDK_E22 = 43,
    SDK_E22_TEST = 44,
};

inline constexpr int kSDKConfigCount = 45;

// "SDK_Default", "SDK_E01", "SDK_E01_TEST", ...; "" for a value outside the enumeration.
const char* SDKConfigName(SDKConfig value);
// The value of an exact name; nothing for an unknown one.
std::optional<SDKConfig> SDKConfigFromName(std::string_view name);

}  // namespace corvanta
