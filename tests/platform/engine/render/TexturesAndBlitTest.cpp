/*
 * Checks blits through shader passes, the render texture pool and its size limits, and pixel
 * access in several texture formats. A gradient whose colour encodes the pixel position serves as
 * source, so expected values can be worked out by hand. The blit tests run it through a small
 * two-pass shader written here as plain functions. Several tests install a log sink and count
 * error lines, then remove the sink again. The temporary pool is shared state, so its test empties
 * it before counting.
 */
#include <gtest/gtest.h>

#include "Golden.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Log.h"

using namespace corvanta::platform::engine;
using corvanta::test::MatchesGolden;

namespace {

// Red grows with x and green with y, using integer division: for n = 32, x = 30 gives 30 * 255 /
// 31 = 246. A size of 1 would divide by zero, so n must be at least 2.
std::shared_ptr<Texture2D> Gradient(int n) {
    auto t = std::make_shared<Texture2D>(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            t->SetPixel32(x, y, Color32(x * 255 / (n - 1), y * 255 / (n - 1), 80, 255));
    t->SetFilterMode(FilterMode::Point);
    return t;
}

// Two passes: the first inverts the source scaled by "_Gain" (or, with the keyword
// "TINT", tints it with "_Tint"); the second darkens the right half of what is there.
Color InvertPass(const FragmentInput& in, const DrawContext& ctx) {
    Color c = ctx.mainTexture.Sample(in.uv);
    // With the keyword on, the pass returns before reading "_Gain", so the gain set earlier has no
    // effect on a tinted blit.
    if (ctx.Keyword("TINT")) return c * ctx.ColorProperty("_Tint");
    const float g = ctx.Float("_Gain");
    return Color((1 - c.r) * g, (1 - c.g) * g, (1 - c.b) * g, 1);
}
Color DarkenRight(const FragmentInput& in, const DrawContext&) {
    // Ignores the source and returns black whose alpha says how much to darken. Alpha 0.5 halves
    // what is in the target and alpha 0 leaves it. At 32 pixels wide, pixel 16 is the first
    // darkened one, with u = 16.5 / 32.
    return in.uv.x > 0.5f ? Color(0, 0, 0, 0.5f) : Color(0, 0, 0, 0);
}

std::shared_ptr<Shader> TwoPassShader() {
    RenderState blit;
    blit.cull = CullMode::Off;
    // A blit covers the whole target whatever lies there, so facing and depth play no part. The
    // targets used with this shader have no depth buffer.
    blit.depthTest = CompareFunction::Always;
    blit.depthWrite = false;
    RenderState over = blit;
    // The second pass relies on alpha blending. Written without it, its transparent black would
    // replace the left half instead of leaving it alone.
    over.blend = BlendMode::Alpha;
    ShaderProgram p;
    p.passes = {ShaderPass{"Invert", nullptr, InvertPass, blit},
                ShaderPass{"Darken", nullptr, DarkenRight, over}};
    p.keywords = {"TINT"};
    return Shader::Register("Test/TwoPass", p);
}

}  // namespace

TEST(Blit, ThroughEveryPassOrOne) {
    auto src = Gradient(32);
    auto dst = RenderTexture::Create(32, 32, 0);
    Material m(TwoPassShader());
    m.SetFloat("_Gain", 0.8f);
    // Without a pass index the passes run in order, the second blending over the first one's
    // result.
    Graphics::Blit(src, dst.get(), &m);  // both passes
    EXPECT_TRUE(MatchesGolden(*dst, "blit"));
    // The blit leaves its source set as the material's main texture, which is what the passes
    // sample.
    EXPECT_EQ(m.MainTexture(), src);
    // Pixel 2 holds 2 * 255 / 31 = 16 in red and in green. The right pixel is first inverted to
    // about 7, and half of that rounds to 4.
    const Color32 left = dst->GetPixel32(2, 2), right = dst->GetPixel32(30, 2);
    EXPECT_EQ(left, Color32(191, 191, 140, 255));  // (255 - 16) * 0.8, (255 - 80) * 0.8
    EXPECT_EQ(right.r, 4);                         // (255 - 246) * 0.8, halved

    m.EnableKeyword("TINT");
    m.SetColor("_Tint", Color(1, 0, 0, 1));
    // Only the named pass runs, so the right edge is tinted but not darkened: (255, 255, 80) times
    // pure red leaves (255, 0, 0).
    Graphics::Blit(src, dst.get(), &m, m.GetShader()->FindPass("Invert"));
    EXPECT_EQ(dst->GetPixel32(31, 31), Color32(255, 0, 0, 255));

    // A plain copy, and a blit of a texture onto itself through a pass that reads it.
    Graphics::Blit(src, dst.get());
    EXPECT_EQ(dst->GetPixel32(31, 0), Color32(255, 0, 80, 255));
    // The keyword stays on the material until it is disabled; left on, the next blit would tint
    // instead of invert.
    m.DisableKeyword("TINT");
    m.SetFloat("_Gain", 1);
    // Source and target are the same texture, so each result is the inverse of the copy just made:
    // (255, 0, 80) becomes (0, 255, 175).
    Graphics::Blit(dst, dst.get(), &m, 0);
    EXPECT_EQ(dst->GetPixel32(31, 0), Color32(0, 255, 175, 255));
    EXPECT_EQ(dst->GetPixel32(0, 31), Color32(255, 0, 175, 255));
}

TEST(Blit, UnknownShaderDrawsTheErrorShaderAndLogsOnce) {
    auto log = TestLogSink::Install();
    auto a = Shader::FindOrError("No/Such Shader");
    auto b = Shader::FindOrError("No/Such Shader");
    EXPECT_EQ(a, Shader::Error());
    EXPECT_EQ(b, a);
    EXPECT_EQ(Shader::Find("No/Such Shader"), nullptr);
    // Counted after all three lookups: the two FindOrError calls share one line for the same name,
    // and Find returns null without logging.
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "No/Such Shader"));
    Material m(a);
    auto dst = RenderTexture::Create(4, 4, 0);
    Graphics::Blit(Gradient(4), dst.get(), &m);
    EXPECT_EQ(dst->GetPixel32(1, 1), Color32(255, 0, 255, 255));
    Log::RemoveSink(log);
}

TEST(RenderTexture, SizesOutsideOneTo8192AreRefused) {
    auto log = TestLogSink::Install();
    // Each pair breaks one limit: zero, negative, or one past 8192 in either direction. Both ways
    // of creating a texture log their refusal, so five sizes give ten errors.
    for (auto [w, h] : {std::pair{0, 16}, {16, 0}, {-4, 4}, {8193, 1}, {1, 8193}}) {
        std::string error;
        EXPECT_EQ(RenderTexture::Create(w, h, 24, &error), nullptr) << w << "x" << h;
        EXPECT_NE(error.find("refused"), std::string::npos);
        EXPECT_EQ(RenderTexture::GetTemporary(w, h), nullptr);
    }
    EXPECT_EQ(log->Count(LogLevel::Error), 10u);
    EXPECT_NE(RenderTexture::Create(8192, 1, 0), nullptr);
    Log::RemoveSink(log);
}

TEST(RenderTexture, TemporaryPoolReusesBySizeAndDepth) {
    // The counts below are absolute, so textures left in the pool by earlier tests would upset
    // them.
    RenderTexture::ClearTemporaryPool();
    auto a = RenderTexture::GetTemporary(32, 16, 24);
    a->Clear(true, Color::Red(), true);
    // The address is noted before the release because the released object gives up its buffers.
    // Finding the same address later proves that memory was reused, not just that the size
    // matches.
    const std::uint8_t* pixels = a->ColorBuffer().pixels.data();
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(RenderTexture::PooledCount(), 1u);
    // Another size or depth gets new memory; the same size and depth get the released buffers,
    // pixels as they were left.
    auto other = RenderTexture::GetTemporary(32, 16, 0);
    auto wide = RenderTexture::GetTemporary(16, 32, 24);
    EXPECT_EQ(RenderTexture::PooledCount(), 1u);
    auto b = RenderTexture::GetTemporary(32, 16, 24);
    EXPECT_EQ(b->ColorBuffer().pixels.data(), pixels);
    EXPECT_EQ(b->GetPixel32(3, 3), Color32(255, 0, 0, 255));
    EXPECT_TRUE(b->HasStencil());
    EXPECT_FALSE(other->HasDepth());
    EXPECT_EQ(RenderTexture::PooledCount(), 0u);

    // The released object stays empty: drawing from or into it is blank, with one line.
    auto log = TestLogSink::Install();
    EXPECT_TRUE(a->IsReleased());
    EXPECT_EQ(a->Width(), 0);
    auto dst = RenderTexture::Create(4, 4, 0);
    Graphics::Blit(a, dst.get());
    Graphics::Blit(a, dst.get());
    Graphics::Blit(dst, a.get());
    EXPECT_EQ(dst->GetPixel32(1, 1), Color32(255, 255, 255, 255));
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    RenderTexture::ReleaseTemporary(a);  // twice: ignored
    EXPECT_EQ(RenderTexture::PooledCount(), 0u);
    Log::RemoveSink(log);
}

TEST(Texture2D, FormatsRawDataReadPixelsAndPng) {
    Texture2D rgb(2, 1, TextureFormat::RGB24);
    rgb.SetPixel32(0, 0, Color32(10, 20, 30, 40));
    // RGB24 has no room for alpha, so the 40 is dropped and the pixel reads back opaque.
    EXPECT_EQ(rgb.GetPixel32(0, 0), Color32(10, 20, 30, 255));
    EXPECT_EQ(rgb.GetPixel32(1, 0), Color32(0, 0, 0, 255));
    Texture2D alpha(2, 2, TextureFormat::Alpha8);
    const std::uint8_t raw[4] = {0, 100, 200, 255};  // bottom row first
    EXPECT_TRUE(alpha.LoadRawTextureData(raw));
    // In Alpha8 the byte becomes alpha over white. With two pixels a row, byte 1 is pixel (1, 0)
    // and byte 2 is pixel (0, 1).
    EXPECT_EQ(alpha.GetPixel32(1, 0), Color32(255, 255, 255, 100));
    EXPECT_EQ(alpha.GetPixel32(0, 1), Color32(255, 255, 255, 200));
    // Three bytes cannot fill four pixels, so the load is refused.
    EXPECT_FALSE(alpha.LoadRawTextureData(std::span(raw, 3)));
    const std::uint8_t rgbRaw[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(rgb.LoadRawTextureData(rgbRaw));
    EXPECT_EQ(rgb.GetPixel32(1, 0), Color32(4, 5, 6, 255));

    auto rt = RenderTexture::Create(8, 8, 0);
    Graphics::Blit(Gradient(8), rt.get());
    Texture2D copy(4, 4);
    // Pixel (1, 1) comes from (7, 7), the last one inside the source. Pixel (2, 2) would come from
    // (8, 8), which is outside, and holds zero.
    copy.ReadPixels(*rt, 6, 6, 4, 4, 0, 0);  // half outside the source
    EXPECT_EQ(copy.GetPixel32(1, 1), rt->GetPixel32(7, 7));
    EXPECT_EQ(copy.GetPixel32(2, 2), Color32(0, 0, 0, 0));
    std::vector<Color> pixels = copy.GetPixels();
    pixels[0] = Color(0, 1, 0, 1);
    EXPECT_TRUE(copy.SetPixels(pixels));
    // The array must match the texture's 16 pixels, so a single colour is refused.
    EXPECT_FALSE(copy.SetPixels({Color::Red()}));
    copy.Apply();
    auto decoded = Texture2D::Decode("copy", copy.EncodeToPNG());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetPixels32(), copy.GetPixels32());
    auto rtDecoded = Texture2D::Decode("rt", rt->EncodeToPNG());
    ASSERT_TRUE(rtDecoded);
    // The pixel is off the middle rows, so a picture flipped on the way through PNG would give a
    // different green here.
    EXPECT_EQ(rtDecoded->GetPixel32(5, 2), rt->GetPixel32(5, 2));
}
