/*
 * Checks the Image class by encoding small pictures to PNG and JPEG bytes in memory and decoding
 * them again. PNG must return identical pixels, while JPEG may drift a little and loses its alpha.
 * The refusal test cuts or patches the encoded bytes and looks for a word of the expected reason
 * in the error text. A pixel is one 32-bit number with red in the top byte, then green, blue and
 * alpha.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/engine/render/Image.h"

using namespace corvanta::platform::engine;

namespace {

// Alpha follows x + y, so pixel (0, 0) is fully transparent yet has blue 0x40. A codec that drops
// or premultiplies the colour of transparent pixels would fail the exact comparison. Width and
// height must not be zero once the loops run, because both are divisors.
Image Gradient(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.SetPixel(x, y,
                         (std::uint32_t(x * 255 / w) << 24) | (std::uint32_t(y * 255 / h) << 16) |
                             (0x40u << 8) | std::uint32_t((x + y) & 0xFF));
        }
    }
    return img;
}

// Rewrites the width and height of a PNG's header chunk, with a valid checksum.
std::vector<std::uint8_t> WithPngSize(std::vector<std::uint8_t> png, std::uint32_t w,
                                      std::uint32_t h) {
    // PNG stores numbers with the high byte first. After the 8-byte signature and the 4-byte chunk
    // length, the type sits at 12, the width at 16, the height at 20 and the checksum at 29.
    auto put = [&](std::size_t at, std::uint32_t v) {
        png[at] = std::uint8_t(v >> 24);
        png[at + 1] = std::uint8_t(v >> 16);
        png[at + 2] = std::uint8_t(v >> 8);
        png[at + 3] = std::uint8_t(v);
    };
    put(16, w);
    put(20, h);
    // The checksum covers the chunk type and data: 4 + 13 bytes from offset 12.
    put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

}  // namespace

TEST(Image, PngRoundTripKeepsEveryPixelAndAlpha) {
    const Image original = Gradient(37, 11);
    const auto png = original.EncodePng();
    ASSERT_FALSE(png.empty());
    EXPECT_TRUE(Image::IsPng(png));
    // Decode has to recognise the format by itself, so it must give the same result as the PNG
    // decoder called directly.
    for (auto decode : {&Image::DecodePng, &Image::Decode}) {
        std::string error;
        auto back = decode(png, &error);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(back->width, 37);
        EXPECT_EQ(back->height, 11);
        EXPECT_EQ(back->pixels, original.pixels);
    }
}

TEST(Image, JpegRoundTripIsCloseAndOpaque) {
    // One flat colour keeps the JPEG loss within the tolerance of 4. The alpha of 0x80 is there to
    // be lost: JPEG has no alpha, so it comes back as 0xFF.
    const Image original(24, 8, 0xC8643280);
    const auto jpeg = original.EncodeJpeg(95);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_TRUE(Image::IsJpeg(jpeg));
    std::string error;
    auto back = Image::Decode(jpeg, &error);
    ASSERT_TRUE(back.has_value()) << error;
    ASSERT_EQ(back->width, 24);
    ASSERT_EQ(back->height, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 24; ++x) {
            const std::uint32_t p = back->GetPixel(x, y);
            EXPECT_NEAR(int(p >> 24), 0xC8, 4);
            EXPECT_NEAR(int((p >> 16) & 0xFF), 0x64, 4);
            EXPECT_NEAR(int((p >> 8) & 0xFF), 0x32, 4);
            EXPECT_EQ(p & 0xFF, 0xFFu);
        }
    }
}

TEST(Image, BadInputIsRefusedWithAReason) {
    const auto png = Gradient(8, 8).EncodePng();
    const auto jpeg = Gradient(64, 64).EncodeJpeg(90);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // The size patches carry a correct checksum, so the refusal must come from the size itself.
    // 100000 x 100000 is ten thousand million pixels, about 40 GB at four bytes each.
    const Case cases[] = {
        {"empty", {}, "unknown format"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "unknown format"},
        {"png signature only", {png.begin(), png.begin() + 8}, "PNG"},
        {"truncated png", {png.begin(), png.begin() + png.size() / 2}, "PNG"},
        {"jpeg marker only", {0xFF, 0xD8, 0xFF}, "JPEG"},
        {"truncated jpeg", {jpeg.begin(), jpeg.begin() + jpeg.size() / 2}, "JPEG"},
        {"png claiming a huge size", WithPngSize(png, 100000, 100000), "too large"},
        {"png with no width", WithPngSize(png, 0, 8), "PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Image::Decode(c.bytes, &error).has_value());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Each decoder refuses the other's format, and no reason is needed.
    EXPECT_FALSE(Image::DecodePng(jpeg).has_value());
    EXPECT_FALSE(Image::DecodeJpeg(png).has_value());
}

TEST(Image, PixelsOutsideThePictureAreIgnored) {
    // Valid coordinates are 0 and 1 here, so x = 2 is the first column past the right edge. Reads
    // outside give 0.
    Image img(2, 2, 0x11223344);
    img.SetPixel(-1, 0, 0xFFFFFFFF);
    img.SetPixel(2, 1, 0xFFFFFFFF);
    EXPECT_EQ(img.GetPixel(1, 1), 0x11223344u);
    EXPECT_EQ(img.GetPixel(5, 5), 0u);
    EXPECT_TRUE(Image().EncodePng().empty());
    EXPECT_TRUE(Image().Empty());
}
