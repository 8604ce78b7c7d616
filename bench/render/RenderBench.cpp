// The renderer against a plain hand-written loop that blends the same pixels in the same order,
// in the same run: one 1280x720 frame of 2,000 alpha-blended 64x64 sprites, and one of 200
// textured meshes (opaque, depth-tested quads of 128x128 pixels). The renderer runs with one and
// with four threads. Frames per second are reported as the "fps" counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Renderer.h"
#include "platform/engine/render/Sampler.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace {

using namespace corvanta::platform::engine;

// Before clipping, the sprites cover 2000 * 64 * 64 = 8,192,000 pixels, nearly nine times the
// 921,600 of the frame, so overdraw dominates. The meshes cover 3,276,800, about three and a half
// times.
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSprites = 2000, kSpriteSize = 64;
constexpr int kMeshes = 200, kMeshSize = 128;

// The common input of both sides: the scene turns it into transforms and colours, the hand loop
// reads it directly.
struct Placed {
    int x, y;  // bottom-left pixel
    Color tint;
};

// Makes a soft disc. Alpha is 255 at (32, 32), 255 - 961 / 4 = 15 at (63, 32), and clamped to 0 in
// the corners, where the formula gives 255 - 512. The colour sums stay within a byte: at most 231
// and 163.
std::shared_ptr<Texture2D> SpriteTexture() {
    auto t = std::make_shared<Texture2D>(kSpriteSize, kSpriteSize);
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x) {
            const int dx = x - 32, dy = y - 32;
            const int a = std::max(0, 255 - (dx * dx + dy * dy) / 4);
            t->SetPixel32(x, y, Color32(200 + x / 2, 100 + y, 50, static_cast<std::uint8_t>(a)));
        }
    // The hand loop takes the single nearest texel, so any smoothing filter here would make the
    // two pictures differ.
    t->SetFilterMode(FilterMode::Point);
    t->SetWrapMode(TextureWrapMode::Clamp);
    return t;
}

// The same seed gives the same layout on each run, so the renderer and hand-loop benchmarks draw
// identical scenes.
std::vector<Placed> Layout(int count, int size, unsigned seed) {
    std::vector<Placed> out;
    unsigned s = seed;
    // The comma operator first advances s, then returns it without its low eight bits, which vary
    // least in this kind of generator.
    auto next = [&] { return s = s * 1664525u + 1013904223u, s >> 8; };
    for (int i = 0; i < count; ++i) {
        // Squares may hang over the edges, so clipping is part of the work. For size 64, x runs
        // from -16 to 1231, which puts up to 16 pixels off the left and 15 off the right.
        const int x = static_cast<int>(next() % (kWidth - size / 2)) - size / 4;
        const int y = static_cast<int>(next() % (kHeight - size / 2)) - size / 4;
        const float r = 0.5f + static_cast<float>(next() % 128) / 255.0f;
        out.push_back(
            {x, y, Color(r, 1.0f - r * 0.5f, 0.8f, 0.5f + static_cast<float>(i % 5) * 0.1f)});
    }
    return out;
}

// One scene: a pixel-exact orthographic camera (one world unit per pixel) and its renderers.
struct Frame {
    // Declared first so that the engine exists before the other members and the constructor body,
    // which creates scene objects, and is destroyed after them.
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::shared_ptr<RenderTexture> target = RenderTexture::Create(kWidth, kHeight, 24);
    Camera* camera = nullptr;
    std::vector<SceneObject*> roots;
    // Collected once after the scene is built, so walking the object tree is not part of a timed
    // frame.
    std::vector<RenderComponent*> renderers;
    std::vector<Placed> placed;
    std::shared_ptr<Texture2D> texture = SpriteTexture();

    Frame() {
        Log::SetConsole(false);
        SceneObject* cam = SceneObject::Create("camera");
        // With the camera at (640, 360) and a half height of 360, the view spans 0 to 1280 by 0 to
        // 720, so a world position equals a pixel position.
        cam->GetTransform()->SetPosition({kWidth / 2.0f, kHeight / 2.0f, -10});
        camera = cam->AddComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kHeight / 2.0f);
        camera->SetTargetTexture(target);
        // Must equal the clear colour in HandFrame, or Check fails on the uncovered pixels.
        camera->SetBackgroundColor(Color(0.1f, 0.2f, 0.3f, 1));
    }

    void Sprites() {
        placed = Layout(kSprites, kSpriteSize, 7);
        // A pivot at the bottom-left corner and one pixel per unit make the sprite cover exactly
        // the 64x64 pixels that start at the placed position.
        auto sprite = Sprite::Create(texture, Rect(0, 0, kSpriteSize, kSpriteSize), {0, 0}, 1);
        for (const Placed& p : placed) {
            SceneObject* o = SceneObject::Create("sprite");
            // All sprites share z = 0. Blending depends on order, so the picture matches the hand
            // loop only if the renderer draws them in the order of placed.
            o->GetTransform()->SetPosition({static_cast<float>(p.x), static_cast<float>(p.y), 0});
            auto* r = o->AddComponent<SpriteRenderer>();
            r->SetSprite(sprite);
            r->SetColor(p.tint);
            roots.push_back(o);
        }
        renderers = Renderer::Collect(roots);
    }

    void Meshes() {
        placed = Layout(kMeshes, kMeshSize, 11);
        auto mesh = std::make_shared<Mesh>();
        // A unit quad shared by all objects; the local scale of 128 gives its size in pixels, so
        // each of the 64 texels spans two pixels.
        mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        mesh->triangles = {0, 1, 2, 0, 2, 3};
        for (const Placed& p : placed) {
            SceneObject* o = SceneObject::Create("mesh");
            o->GetTransform()->SetPosition({static_cast<float>(p.x), static_cast<float>(p.y), 0});
            o->GetTransform()->SetLocalScale({kMeshSize, kMeshSize, 1});
            o->AddComponent<MeshFilter>()->SetMesh(mesh);
            auto* r = o->AddComponent<MeshRenderer>();
            // Each object needs its own material because the tint is stored there.
            auto m = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
            m->SetMainTexture(texture);
            m->SetMainColor(p.tint);
            r->SetMaterial(m);
            roots.push_back(o);
        }
        renderers = Renderer::Collect(roots);
    }
};

// The hand loop: clear, then for each placed square in order every covered pixel: point-sample,
// tint, and blend (alpha for sprites; opaque with a depth test and write for meshes).
void HandFrame(RenderTexture& target, const Texture2D& texture, const std::vector<Placed>& placed,
               int size, bool blend) {
    Image& img = target.ColorBuffer();
    auto& depth = target.DepthBuffer();
    const Color32 bg(Color(0.1f, 0.2f, 0.3f, 1));
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = bg.r;
        img.pixels[i + 1] = bg.g;
        img.pixels[i + 2] = bg.b;
        img.pixels[i + 3] = bg.a;
    }
    std::fill(depth.begin(), depth.end(), 1.0f);
    std::fill(target.StencilBuffer().begin(), target.StencilBuffer().end(), 0);
    const std::uint8_t* tex = texture.GetImage().pixels.data();
    const int tw = texture.Width();
    for (const Placed& p : placed) {
        // Clipping changes only the loop bounds. Texels are still computed from p.x, so a square
        // at x = -16 starts at its own column 16 and not at column 0.
        const int x0 = std::max(p.x, 0), x1 = std::min(p.x + size, kWidth);
        const int y0 = std::max(p.y, 0), y1 = std::min(p.y + size, kHeight);
        for (int y = y0; y < y1; ++y) {
            // Integer form of (offset + 0.5) * tw / size. For a mesh, offset 5 gives 11 * 64 / 256
            // = 2, and the last offset, 127, gives 63, so the index stays in range. The width
            // serves for rows too, so the texture must be square.
            const int ty = (2 * (y - p.y) + 1) * tw / (2 * size);  // texel under the centre
            // Image rows are stored top first while y counts from the bottom, so texture and
            // colour rows are flipped. The depth buffer is indexed by y directly.
            const std::uint8_t* trow = tex + static_cast<std::size_t>(tw - 1 - ty) * tw * 4;
            std::uint8_t* row =
                img.pixels.data() + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 4;
            float* drow = depth.data() + static_cast<std::size_t>(y) * kWidth;
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* t =
                    trow + static_cast<std::size_t>((2 * (x - p.x) + 1) * tw / (2 * size)) * 4;
                const float r = kByteToFloat.v[t[0]] * p.tint.r,
                            g = kByteToFloat.v[t[1]] * p.tint.g;
                const float b = kByteToFloat.v[t[2]] * p.tint.b,
                            a = kByteToFloat.v[t[3]] * p.tint.a;
                std::uint8_t* d = row + static_cast<std::size_t>(x) * 4;
                if (!blend) {
                    // All quads lie at one depth, for which 0.5 stands. The test accepts equality,
                    // so a later quad overwrites an earlier one; a strict test would keep the
                    // first.
                    if (!(0.5f <= drow[x])) continue;
                    drow[x] = 0.5f;
                    d[0] = Color32::ToByte(r);
                    d[1] = Color32::ToByte(g);
                    d[2] = Color32::ToByte(b);
                    d[3] = Color32::ToByte(a);
                    continue;
                }
                // Results are rounded back to bytes after each layer, so the next one blends with
                // the rounded value, as in an 8-bit target.
                const float k = 1.0f - a;
                d[0] = Color32::ToByte(r * a + kByteToFloat.v[d[0]] * k);
                d[1] = Color32::ToByte(g * a + kByteToFloat.v[d[1]] * k);
                d[2] = Color32::ToByte(b * a + kByteToFloat.v[d[2]] * k);
                // The source alpha is not multiplied by itself here. Over an opaque background, a
                // = 0.5 gives 0.5 + 1 * 0.5 = 1, so the frame stays opaque.
                d[3] = Color32::ToByte(a + kByteToFloat.v[d[3]] * k);
            }
        }
    }
}

// Largest channel difference between the two pictures.
int MaxDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

// Runs before the timed loop and draws one frame each way, with a single thread whatever count is
// timed later. A difference of 1 is accepted as rounding; a larger one marks the benchmark as
// failed, and its loop is then not entered.
void Check(benchmark::State& state, Frame& f, int size, bool blend) {
    Renderer renderer(1);
    renderer.RenderCamera(*f.camera, f.renderers);
    // A separate target, so the renderer's picture is still there to compare.
    auto hand = RenderTexture::Create(kWidth, kHeight, 24);
    HandFrame(*hand, *f.texture, f.placed, size, blend);
    if (int d = MaxDifference(f.target->ColorBuffer(), hand->ColorBuffer()); d > 1)
        state.SkipWithError(("renderer and hand loop differ by " + std::to_string(d)).c_str());
}

void Report(benchmark::State& state) {
    // One iteration is one frame, and the rate divides by elapsed time: 100 iterations in 2
    // seconds report 50.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SpritesRenderer(benchmark::State& state) {
    Frame f;
    f.Sprites();
    Check(state, f, kSpriteSize, true);
    // Created outside the loop, so setting up the renderer for the requested thread count is not
    // timed.
    Renderer renderer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        renderer.RenderCamera(*f.camera, f.renderers);
        benchmark::DoNotOptimize(f.target->ColorBuffer().pixels.data());
    }
    Report(state);
}
// The argument is the thread count. Wall time is needed because CPU time is by default measured on
// the main thread only and would miss work done by others.
BENCHMARK(BM_SpritesRenderer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpritesHandLoop(benchmark::State& state) {
    Frame f;
    f.Sprites();
    for (auto _ : state) {
        // Draws into the same kind of target, which HandFrame clears itself, so both sides pay for
        // a full clear in each frame.
        HandFrame(*f.target, *f.texture, f.placed, kSpriteSize, true);
        benchmark::DoNotOptimize(f.target->ColorBuffer().pixels.data());
    }
    Report(state);
}
BENCHMARK(BM_SpritesHandLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeshesRenderer(benchmark::State& state) {
    Frame f;
    f.Meshes();
    Check(state, f, kMeshSize, false);
    Renderer renderer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        renderer.RenderCamera(*f.camera, f.renderers);
        benchmark::DoNotOptimize(f.target->ColorBuffer().pixels.data());
    }
    Report(state);
}
BENCHMARK(BM_MeshesRenderer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeshesHandLoop(benchmark::State& state) {
    Frame f;
    f.Meshes();
    for (auto _ : state) {
        // The size must be the one Meshes passed to Layout, and blend is false to select the
        // opaque path with depth test.
        HandFrame(*f.target, *f.texture, f.placed, kMeshSize, false);
        benchmark::DoNotOptimize(f.target->ColorBuffer().pixels.data());
    }
    Report(state);
}
BENCHMARK(BM_MeshesHandLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
