/*
 * Draws small scenes with the software rasterizer and checks them against exact pixel values,
 * golden pictures or both. A test binds a target with Begin, usually clears it, submits triangles
 * with Draw and calls End before it reads the final pixels, since shading may wait until then. The
 * helpers build vertices, quads, textures and shaders that differ only in their render state, and
 * pixel coordinates serve as positions so that expected pixels can be worked out by hand. Together
 * the tests cover edge coverage, blending, depth, stencil, culling, clipping, sampling and
 * independence from the thread count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Golden.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Rasterizer.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Log.h"

using namespace corvanta::platform::engine;
using corvanta::test::MatchesGolden;

namespace {

constexpr int kSize = 64;

// Pixel coordinates (origin bottom-left) to clip space; z in -1..1 maps to depth 1..0 (z = 1
// nearest, as the view looks down -z).
Matrix4x4 PixelSpace(int w = kSize, int h = kSize) {
    // Depth comes out as (1 - z) / 2: z = 0.8 gives 0.1 and z = -0.8 gives 0.9.
    return Matrix4x4::Ortho(0, static_cast<float>(w), 0, static_cast<float>(h), -1, 1);
}

// The defaults give a white vertex at the middle depth of 0.5, so a test spells out only what it
// is about.
VertexInput V(float x, float y, float z = 0, Color c = Color::White(), Vector2 uv = {}) {
    VertexInput v;
    v.position = Vector3(x, y, z);
    v.color = c;
    v.uv = uv;
    return v;
}

// Both pointers of the pass stay null, so shaders made here differ only in their state. Register
// gets the name with a "Test/" prefix; CullModes reuses one name for each case and therefore works
// with the returned pointer, not with a lookup.
std::shared_ptr<Shader> StateShader(const std::string& name, RenderState state) {
    ShaderProgram p;
    p.passes.push_back(ShaderPass{"", nullptr, nullptr, state});
    return Shader::Register("Test/" + name, p);
}

// A quad from (x0, y0) to (x1, y1), counter-clockwise, UVs 0..1.
void Quad(Rasterizer& r, const DrawParams& p, float x0, float y0, float x1, float y1, float z,
          Color c) {
    const VertexInput v[4] = {V(x0, y0, z, c, {0, 0}), V(x1, y0, z, c, {1, 0}),
                              V(x1, y1, z, c, {1, 1}), V(x0, y1, z, c, {0, 1})};
    // Both triangles run counter-clockwise and share the diagonal from corner 0 to corner 2. The
    // arrays are local, so Draw has to take what it needs from them before it returns, even though
    // shading comes later.
    const std::uint32_t i[6] = {0, 1, 2, 0, 2, 3};
    r.Draw(v, i, p);
}

// Cells with an odd x + y are light grey. The others take red from the column and blue from the
// row, so a shifted, flipped or transposed texture changes the picture instead of looking like the
// same checkerboard.
std::shared_ptr<Texture2D> Checker(int n, FilterMode filter, TextureWrapMode wrap) {
    auto t = std::make_shared<Texture2D>(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            t->SetPixel32(x, y, (x + y) % 2 ? Color32(240, 240, 240) : Color32(x * 60, 40, y * 60));
    t->SetFilterMode(filter);
    t->SetWrapMode(wrap);
    return t;
}

// A cleared target with a pass already begun on one thread, ready for Draw. The parameters point
// at the scene's own material, so copies of them are valid only while the scene lives. The caller
// ends the pass.
struct Scene {
    std::shared_ptr<RenderTexture> target = RenderTexture::Create(kSize, kSize, 24);
    Rasterizer r{1};
    Material m{Shader::Find("Unlit/Texture")};
    DrawParams p;
    Scene() {
        p.material = &m;
        p.projection = PixelSpace();
        r.Begin(*target);
        r.Clear(true, Color(0.1f, 0.1f, 0.2f, 1), true, 1.0f, true, 0);
    }
};

}  // namespace

TEST(Rasterizer, VertexColoursAndPerspectiveCorrectTexturing) {
    Scene s;
    s.m.SetShader(Shader::Find("Unlit/Texture"));
    StateShader("TwoSided", [] {
        RenderState st;
        st.cull = CullMode::Off;
        return st;
    }());
    Material twoSided(Shader::Find("Test/TwoSided"));
    DrawParams p = s.p;
    p.material = &twoSided;
    const VertexInput tri[3] = {V(2, 34, 0, Color::Red()), V(30, 34, 0, Color::Green()),
                                V(16, 62, 0, Color::Blue())};
    const std::uint32_t idx[3] = {0, 1, 2};
    s.r.Draw(tri, idx, p);

    // A checkered floor receding from the camera: squares must shrink with distance along
    // straight lines (affine interpolation would bend them).
    auto checker = Checker(8, FilterMode::Point, TextureWrapMode::Repeat);
    Material floor(Shader::Find("Unlit/Texture"));
    floor.SetMainTexture(checker);
    DrawParams fp;
    fp.material = &floor;
    fp.projection = Matrix4x4::Perspective(60, 1, 0.1f, 100);
    // Applied from right to left: the unit quad is stretched to 2 by 4, tilted by -70 degrees
    // about x, then moved down and away from the camera. In another order the tilt would act on a
    // quad that has already been moved, or the stretch on a tilted one.
    fp.model = Matrix4x4::Translate({0, -1, -3}) * Matrix4x4::Rotate(Quaternion::Euler(-70, 0, 0)) *
               Matrix4x4::Scale({2, 4, 1});
    const VertexInput q[4] = {
        V(-0.5f, -0.5f, 0, Color::White(), {0, 0}), V(0.5f, -0.5f, 0, Color::White(), {1, 0}),
        V(0.5f, 0.5f, 0, Color::White(), {1, 1}), V(-0.5f, 0.5f, 0, Color::White(), {0, 1})};
    const std::uint32_t qi[6] = {0, 1, 2, 0, 2, 3};
    s.r.Draw(q, qi, fp);
    s.r.End();
    EXPECT_TRUE(MatchesGolden(*s.target, "raster"));
    // The vertex colour at the red corner is red.
    Color32 c = s.target->GetPixel32(3, 34);
    // The centre of pixel (3, 34) is (3.5, 34.5), where the red corner weighs about 0.94, green
    // 0.04 and blue 0.02. That leaves red near 239 and green near 11.
    EXPECT_GT(c.r, 200);
    EXPECT_LT(c.g, 60);
}

TEST(Rasterizer, SharedEdgesAreCoveredExactlyOnce) {
    // Two additive half-bright triangles per quad, and a fan around a centre: any pixel drawn
    // twice comes out brighter, any gap stays black.
    auto target = RenderTexture::Create(kSize, kSize, 0);
    Rasterizer r;
    r.Begin(*target);
    r.Clear(true, Color::Black(), false);
    RenderState st;
    st.blend = BlendMode::Additive;
    st.cull = CullMode::Off;
    Material m(StateShader("AddOnce", st));
    DrawParams p;
    p.material = &m;
    // The centre of the fan lies off the pixel grid and its rim 80 pixels out. The farthest corner
    // of the target is about 46 pixels from the centre, so the fan covers every pixel and no outer
    // edge shows.
    p.projection = PixelSpace();
    const Color half(0.25f, 0.25f, 0.25f, 1);
    std::vector<VertexInput> v{V(32.3f, 31.7f, 0, half)};
    std::vector<std::uint32_t> idx;
    const int n = 13;
    // The loop includes k = n, which repeats the angle of the first rim vertex to close the fan:
    // 14 rim vertices for 13 triangles.
    for (int k = 0; k <= n; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / n;
        v.push_back(V(32.3f + 80 * std::cos(a), 31.7f + 80 * std::sin(a), 0, half));
        // Vertex 0 is the centre and rim point k is vertex k + 1, so this triangle joins the
        // centre with rim points k - 1 and k.
        if (k > 0) idx.insert(idx.end(), {0u, static_cast<std::uint32_t>(k), k + 1u});
    }
    r.Draw(v, idx, p);
    r.End();
    // One layer of 0.25 over black is 63.75, stored as 64. A pixel covered twice would be near 128
    // and a gap 0.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) ASSERT_EQ(target->GetPixel32(x, y).r, 64) << x << "," << y;
}

TEST(Rasterizer, BlendModes) {
    struct Case {
        BlendMode mode;
        Color32 expected;  // (0.8, 0.4, 0.2, 0.5) drawn over (0.2, 0.4, 0.6, 1)
    };
    // Red shows the formulas, with source 0.8, alpha 0.5 and destination 0.2. Alpha gives 0.8 *
    // 0.5 + 0.2 * 0.5 = 0.5, or 128; additive 0.8 * 0.5 + 0.2 = 0.6, or 153; premultiplied 0.8 +
    // 0.2 * 0.5 = 0.9, or 230; multiply 0.8 * 0.2 = 0.16, or 41. Opaque also replaces the alpha,
    // hence 128 there and 255 elsewhere.
    const Case cases[] = {
        {BlendMode::Opaque, Color32(204, 102, 51, 128)},
        {BlendMode::Alpha, Color32(128, 102, 102, 255)},
        {BlendMode::Additive, Color32(153, 153, 179, 255)},
        {BlendMode::Premultiplied, Color32(230, 153, 128, 255)},
        {BlendMode::Multiply, Color32(41, 41, 31, 255)},
    };
    auto target = RenderTexture::Create(kSize, kSize, 0);
    Rasterizer r;
    r.Begin(*target);
    r.Clear(true, Color(0.2f, 0.4f, 0.6f, 1), false);
    // Shading may wait until End, so the materials must live that long. Holding them by pointer
    // keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<Material>> mats;
    int i = 0;
    for (const auto& c : cases) {
        RenderState st;
        st.blend = c.mode;
        mats.push_back(std::make_unique<Material>(
            StateShader("Blend" + std::to_string(static_cast<int>(c.mode)), st)));
        DrawParams p;
        p.material = mats.back().get();
        p.projection = PixelSpace();
        // Each mode gets a column 10 pixels wide, 12 apart; the fifth ends at x = 60, inside the
        // 64-pixel target.
        const float x0 = static_cast<float>(i++) * 12 + 2;
        // Solid over the lower half, a vertex-colour ramp of alpha over the upper.
        Quad(r, p, x0, 2, x0 + 10, 30, 0, Color(0.8f, 0.4f, 0.2f, 0.5f));
        const VertexInput ramp[4] = {
            V(x0, 34, 0, Color(1, 0.5f, 0, 0)), V(x0 + 10, 34, 0, Color(1, 0.5f, 0, 0)),
            V(x0 + 10, 62, 0, Color(0, 0.5f, 1, 1)), V(x0, 62, 0, Color(0, 0.5f, 1, 1))};
        const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        r.Draw(ramp, idx, p);
    }
    r.End();
    i = 0;
    for (const auto& c : cases) {
        // Four pixels into the column and at y = 10, well inside the solid quad. The ramps are
        // checked only by the golden picture.
        const Color32 got = target->GetPixel32(i++ * 12 + 6, 10);
        EXPECT_NEAR(got.r, c.expected.r, 1) << static_cast<int>(c.mode);
        EXPECT_NEAR(got.g, c.expected.g, 1) << static_cast<int>(c.mode);
        EXPECT_NEAR(got.b, c.expected.b, 1) << static_cast<int>(c.mode);
        EXPECT_NEAR(got.a, c.expected.a, 1) << static_cast<int>(c.mode);
    }
    EXPECT_TRUE(MatchesGolden(*target, "blend"));
}

TEST(Rasterizer, DepthTestAndWrite) {
    Scene s;
    // Two quads crossing each other in depth: each shows where it is nearer.
    const VertexInput a[4] = {V(4, 8, 0.8f, Color::Red()), V(60, 8, -0.8f, Color::Red()),
                              V(60, 40, -0.8f, Color::Red()), V(4, 40, 0.8f, Color::Red())};
    // Red runs from depth 0.1 on the left to 0.9 on the right and green the other way, so in the
    // shared rows 24..40 they cross at x = 32.
    const VertexInput b[4] = {V(4, 24, -0.8f, Color::Green()), V(60, 24, 0.8f, Color::Green()),
                              V(60, 56, 0.8f, Color::Green()), V(4, 56, -0.8f, Color::Green())};
    const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    s.r.Draw(a, idx, s.p);
    s.r.Draw(b, idx, s.p);
    // Without depth writes a far blue quad drawn last is hidden, and leaves depth as it was.
    RenderState noWrite;
    noWrite.depthWrite = false;
    Material blue(StateShader("NoDepthWrite", noWrite));
    DrawParams p = s.p;
    p.material = &blue;
    // At z = -0.9 the depth is 0.95. The nearer of red and green is at most 0.5 deep here, so no
    // blue may show.
    Quad(s.r, p, 20, 30, 44, 34, -0.9f, Color::Blue());
    s.r.End();
    EXPECT_EQ(s.target->GetPixel32(8, 30), Color32(255, 0, 0, 255));   // red nearer on the left
    EXPECT_EQ(s.target->GetPixel32(56, 30), Color32(0, 255, 0, 255));  // green on the right
    // Red's z at the centre of this pixel is about 0.67, a depth of about 0.16. Row 12 lies below
    // the green quad, so only red can have written it.
    EXPECT_LT(s.target->GetDepth(8, 12), 0.2f);  // the red quad's near end was written
    EXPECT_TRUE(MatchesGolden(*s.target, "depth"));
}

TEST(Rasterizer, CoplanarDrawsAtOneDepthPassAnEqualTest) {
    // The same plane cut into different triangles: a later draw at the same depth must win
    // everywhere under LessEqual, as painters' order expects of flat layers.
    Scene s;
    // The uneven corners and depth make rounding visible: if the two triangulations interpolated
    // slightly different depths, red would show through in places.
    Quad(s.r, s.p, 3.3f, 5.1f, 61.7f, 58.9f, 0.37f, Color::Red());
    const VertexInput fan[5] = {
        V(30.1f, 31.3f, 0.37f, Color::Green()), V(3.3f, 5.1f, 0.37f, Color::Green()),
        V(61.7f, 5.1f, 0.37f, Color::Green()), V(61.7f, 58.9f, 0.37f, Color::Green()),
        V(3.3f, 58.9f, 0.37f, Color::Green())};
    const std::uint32_t idx[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    s.r.Draw(fan, idx, s.p);
    s.r.End();
    // The range leaves out the pixels cut by the outline, which runs from 3.3 to 61.7 in x and
    // from 5.1 to 58.9 in y.
    for (int y = 6; y < 58; ++y)
        for (int x = 4; x < 61; ++x)
            ASSERT_EQ(s.target->GetPixel32(x, y), Color32(0, 255, 0, 255)) << x << "," << y;
}

TEST(Rasterizer, StencilMaskThenTest) {
    Scene s;
    // Pass 1 writes 1 into the low bits of the stencil inside a diamond, colour untouched;
    // the clear value's high bits stay (0xF0 -> 0xF1).
    RenderState mask;
    mask.colorWrite = false;
    mask.depthWrite = false;
    mask.cull = CullMode::Off;
    mask.stencil.enabled = true;
    mask.stencil.ref = 1;
    // Only the low four bits may change, so Replace with 1 turns 0xF0 into 0xF1 and not into 0x01.
    mask.stencil.writeMask = 0x0F;
    mask.stencil.pass = StencilOp::Replace;
    Material maskMat(StateShader("StencilWrite", mask));
    // Pass 2 draws where the low bits equal 1 and increments them; pass 3 where they are not 2.
    RenderState inside = mask;
    // The rest is inherited from the mask state: reference 1, the write mask and no depth writes.
    // The read mask is needed because the stored 0xF1 equals 1 only in its low bits.
    inside.colorWrite = true;
    inside.stencil.readMask = 0x0F;
    inside.stencil.compare = CompareFunction::Equal;
    inside.stencil.pass = StencilOp::IncrementSaturate;
    Material insideMat(StateShader("StencilEqual", inside));
    RenderState outside = inside;
    outside.stencil.ref = 2;
    outside.stencil.compare = CompareFunction::NotEqual;
    outside.stencil.pass = StencilOp::Keep;
    Material outsideMat(StateShader("StencilNotEqual", outside));

    // A second clear within the same pass that resets the stencil alone; colour and depth keep the
    // values from the scene's own clear.
    s.r.Clear(false, Color::Black(), false, 1, true, 0xF0);
    DrawParams p = s.p;
    p.material = &maskMat;
    const VertexInput d[4] = {V(32, 4), V(60, 32), V(32, 60), V(4, 32)};
    const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    s.r.Draw(d, idx, p);
    // 26 is the clear colour's red, 0.1 * 255 rounded.
    EXPECT_EQ(s.target->GetPixel32(32, 32).r, 26);  // nothing shaded before the flush
    p.material = &insideMat;
    Quad(s.r, p, 0, 0, 64, 64, 0, Color::Red());
    s.r.End();
    // Inside the diamond 0xF0 became 0xF1 and then 0xF2. Outside it the low bits were 0, the Equal
    // test failed and the value stayed.
    EXPECT_EQ(s.target->GetStencil(32, 32), 0xF2);
    EXPECT_EQ(s.target->GetStencil(2, 2), 0xF0);
    EXPECT_EQ(s.target->GetPixel32(32, 32).r, 255);
    // The target is bound again without a clear, because the next draw tests the stencil left by
    // the pass before. The low bits are 2 inside the diamond, so NotEqual rejects it there and
    // yellow lands only outside.
    s.r.Begin(*s.target);
    p.material = &outsideMat;
    Quad(s.r, p, 0, 0, 64, 64, 0, Color::Yellow());
    s.r.End();
    EXPECT_EQ(s.target->GetStencil(32, 32), 0xF2);
    EXPECT_EQ(s.target->GetPixel32(32, 32), Color32(255, 0, 0, 255));
    EXPECT_EQ(s.target->GetPixel32(2, 2), Color32(255, 255, 0, 255));
    EXPECT_TRUE(MatchesGolden(*s.target, "stencil"));
}

TEST(Rasterizer, CullModes) {
    struct Case {
        CullMode cull;
        bool clockwise;
        bool drawn;
    };
    // Counter-clockwise triangles are front faces: Back keeps them, Front drops them and Off draws
    // both windings.
    const Case cases[] = {{CullMode::Back, false, true},   {CullMode::Back, true, false},
                          {CullMode::Front, false, false}, {CullMode::Front, true, true},
                          {CullMode::Off, false, true},    {CullMode::Off, true, true}};
    for (const auto& c : cases) {
        auto target = RenderTexture::Create(8, 8, 0);
        Rasterizer r;
        r.Begin(*target);
        RenderState st;
        st.cull = c.cull;
        Material m(StateShader("Cull", st));
        DrawParams p;
        p.material = &m;
        p.projection = PixelSpace(8, 8);
        const VertexInput v[3] = {V(0, 0), V(8, 0), V(0, 8)};
        const std::uint32_t ccw[3] = {0, 1, 2}, cw[3] = {0, 2, 1};
        // Swapping the last two indices reverses the winding over the same three corners, so
        // coverage of pixel (1, 1) depends on the culling alone.
        r.Draw(v, c.clockwise ? std::span<const std::uint32_t>(cw) : ccw, p);
        r.End();
        EXPECT_EQ(target->GetPixel32(1, 1).r == 255, c.drawn)
            << static_cast<int>(c.cull) << (c.clockwise ? " clockwise" : " counter-clockwise");
    }
}

TEST(Rasterizer, ClipsNearPlaneAndDropsBrokenVertices) {
    Scene s;
    auto checker = Checker(8, FilterMode::Point, TextureWrapMode::Repeat);
    Material floor(Shader::Find("Unlit/Texture"));
    floor.SetMainTexture(checker);
    StateShader("TwoSidedFloor", [] {
        RenderState st;
        st.cull = CullMode::Off;
        return st;
    }());
    floor.SetShader(Shader::Find("Test/TwoSidedFloor"));
    DrawParams p;
    p.material = &floor;
    p.projection = Matrix4x4::Perspective(70, 1, 0.5f, 50);
    // A floor that runs from behind the camera to far in front of it.
    const VertexInput q[4] = {
        V(-3, -1, 5, Color::White(), {0, 0}), V(3, -1, 5, Color::White(), {4, 0}),
        V(3, -1, -40, Color::White(), {4, 30}), V(-3, -1, -40, Color::White(), {0, 30})};
    // The camera looks down -z, so the two corners at z = 5 are behind it. Both triangles must be
    // cut at the near plane of 0.5 before the perspective divide, which would otherwise mirror
    // those corners.
    const std::uint32_t qi[6] = {0, 1, 2, 0, 2, 3};
    s.r.Draw(q, qi, p);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = 1e30f, large = 1e6f;
    // Broken and enormous triangles: dropped or clipped, never a crash or a stray pixel.
    DrawParams flat = s.p;
    const VertexInput bad[] = {V(nan, 10, 0),        V(40, 10, 0),        V(40, 40, 0),
                               V(10, 10, 0),         V(inf, 10, 0),       V(10, 40, 0),
                               V(40, 50, 0),         V(huge, 50, 0),      V(40, huge, 0),
                               V(-large, -large, 0), V(large, -large, 0), V(0, large, 0)};
    // The first three triangles contain a NaN, an infinity and coordinates of 1e30. The fourth
    // uses valid vertices but ends with index 99, past the 12 in the array.
    const std::uint32_t bi[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 99};
    s.r.Draw(bad, bi, flat);
    s.r.End();
    EXPECT_EQ(s.r.GetStats().dropped, 3u);
    EXPECT_TRUE(MatchesGolden(*s.target, "clipping"));

    // A very large triangle covering everything fills every pixel, clipped to the guard band.
    Scene big;
    // Vertices 9 to 11 lie a million pixels out on all sides of the target, so every sampled pixel
    // is inside the triangle.
    const std::uint32_t all[] = {9, 10, 11};
    big.r.Draw(bad, all, big.p);
    big.r.End();
    for (int y = 0; y < kSize; y += 7)
        for (int x = 0; x < kSize; x += 7) EXPECT_EQ(big.target->GetPixel32(x, y).r, 255);
}

TEST(Rasterizer, SamplingFiltersAndWraps) {
    Scene s;
    struct Case {
        FilterMode filter;
        TextureWrapMode wrap;
        float x, y;
    };
    // x and y are the lower-left corner of the 32-pixel quarter that the case fills.
    const Case cases[] = {{FilterMode::Point, TextureWrapMode::Clamp, 0, 0},
                          {FilterMode::Point, TextureWrapMode::Repeat, 32, 0},
                          {FilterMode::Bilinear, TextureWrapMode::Clamp, 0, 32},
                          {FilterMode::Bilinear, TextureWrapMode::Repeat, 32, 32}};
    std::vector<std::unique_ptr<Material>> mats;
    for (const auto& c : cases) {
        mats.push_back(std::make_unique<Material>(Shader::Find("Unlit/Texture")));
        mats.back()->SetMainTexture(Checker(4, c.filter, c.wrap));
        // UVs -0.5..1.5 show what lies beyond the edges.
        mats.back()->SetTextureScale(Material::kMainTextureProperty, {2, 2});
        // A UV becomes uv * 2 - 0.5, so a quarter shows two texture widths and a texel is 4 pixels
        // wide. Pixel 1 maps to about -0.41, clamped to texel 0, and pixel 9 to about 0.09, inside
        // texel 0, which is why the two match below.
        mats.back()->SetTextureOffset(Material::kMainTextureProperty, {-0.5f, -0.5f});
        DrawParams p = s.p;
        p.material = mats.back().get();
        Quad(s.r, p, c.x, c.y, c.x + 32, c.y + 32, 0, Color::White());
    }
    s.r.End();
    // Clamped point sampling repeats the corner texel beyond the edge.
    EXPECT_EQ(s.target->GetPixel32(1, 1), s.target->GetPixel32(9, 9));
    EXPECT_TRUE(MatchesGolden(*s.target, "sampling"));
}

TEST(Rasterizer, SameImageWhateverTheThreadCount) {
    auto render = [](int threads) {
        auto target = RenderTexture::Create(200, 130, 24);
        Rasterizer r(threads);
        r.Begin(*target);
        r.Clear(true, Color::Black(), true);
        auto checker = Checker(8, FilterMode::Bilinear, TextureWrapMode::Repeat);
        Material m(Shader::Find("Sprites/Default"));
        m.SetMainTexture(checker);
        DrawParams p;
        p.material = &m;
        p.projection = PixelSpace(200, 130);
        // The fixed multipliers scatter the quads the same way on each run, some of them across
        // the target's edges. The quads overlap at one depth, so drawing them out of order would
        // change the result.
        for (int i = 0; i < 300; ++i) {
            const float x = static_cast<float>((i * 37) % 190),
                        y = static_cast<float>((i * 53) % 120);
            Quad(r, p, x - 20, y - 10, x + 25.5f, y + 30.25f, 0,
                 Color(0.3f + (i % 7) * 0.1f, 0.5f, 1.0f - (i % 5) * 0.2f, 0.4f));
        }
        r.End();
        return target->ColorBuffer().pixels;
    };
    // The raw bytes are compared with no tolerance, so work split over several threads must give
    // exactly what one thread gives.
    const auto one = render(1);
    EXPECT_EQ(render(4), one);
    EXPECT_EQ(render(3), one);
}

TEST(Rasterizer, ReleasedTemporaryTargetDrawsNothingAndLogsOnce) {
    auto log = TestLogSink::Install();
    auto rt = RenderTexture::GetTemporary(16, 16, 0);
    RenderTexture::ReleaseTemporary(rt);
    Rasterizer r;
    // The shared pointer still keeps the object alive, but as a temporary it has been given back,
    // so Begin refuses it each time and reports the error only the first time.
    EXPECT_FALSE(r.Begin(*rt));
    EXPECT_FALSE(r.Begin(*rt));
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    Log::RemoveSink(log);
}
