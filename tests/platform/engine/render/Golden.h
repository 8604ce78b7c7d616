// Golden-image comparison for render tests: a render texture against a PNG in
// tests/data/render/, each channel of each pixel within a tolerance. With CORVANTA_UPDATE_GOLDENS
// set the picture is written instead (review it before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/engine/render/Image.h"
#include "platform/engine/render/RenderTexture.h"
#include "support/TestSupport.h"

namespace corvanta::test {

// Channels may differ by this much (8-bit units) from the golden picture.
inline constexpr int kGoldenTolerance = 2;

inline ::testing::AssertionResult MatchesGolden(const platform::engine::RenderTexture& picture,
                                                const std::string& name) {
    const auto path = SourceDir() / "tests" / "data" / "render" / (name + ".png");
    if (std::getenv("CORVANTA_UPDATE_GOLDENS")) {
        auto png = picture.EncodeToPNG();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    auto golden = platform::engine::Image::DecodePng(bytes);
    if (!golden) return ::testing::AssertionFailure() << "no golden picture at " << path;
    const auto& img = picture.ColorBuffer();
    if (golden->width != img.width || golden->height != img.height)
        return ::testing::AssertionFailure() << "size differs from " << path;
    int bad = 0;
    std::string first;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        if (std::abs(int(img.pixels[i]) - int(golden->pixels[i])) > kGoldenTolerance) {
            if (bad++ == 0) {
                const std::size_t px = i / 4;
                first = "pixel (" + std::to_string(px % img.width) + ", row " +
                        std::to_string(px / img.width) + ") channel " + std::to_string(i % 4) +
                        ": " + std::to_string(img.pixels[i]) + " vs " +
                        std::to_string(golden->pixels[i]);
            }
        }
    }
    if (bad) return ::testing::AssertionFailure() << bad << " channels differ; first " << first;
    return ::testing::AssertionSuccess();
}

}  // namespace corvanta::test
