// The fog of war on a 512 x 512 map with 300 circle units of radius 8..40 and 40 units whose
// 256-ray tables are cast against box colliders:
//  - the drawer with four workers against one worker (identical bytes are checked once);
//  - the fade and upload of the totals against a memcpy of the same bytes;
//  - a whole pass (units, fade, upload, blur of two iterations, composite at 1280 x 720), its
//    time in milliseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fog/FogOfWar.h"
#include "fog/FogOfWarUnit.h"
#include "platform/engine/Engine.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace {

using namespace corvanta::fog;
namespace eng = corvanta::platform::engine;

// Every benchmark here draws on one lazily built World, whose unit shapes are collected once and
// then redrawn, so scene set-up and ray casting stay out of the drawing times. DrawAll clears the
// shared drawer, rasterises those shapes on the calling thread or through a pool, and hands back
// the resulting bytes. The draw benchmarks time that call, while the fade and memcpy ones take its
// result as fixed input. The whole-pass benchmark bypasses the drawer and runs the FogOfWar
// component itself, followed by the composite.
constexpr int kRes = 512;

// One engine with the map, its units and colliders, and the shapes of one pass.
struct World {
    std::unique_ptr<eng::Engine> engine;
    FogOfWar* fow = nullptr;
    eng::Camera* camera = nullptr;
    std::vector<std::shared_ptr<FogOfWarShape>> shapes;

    World() {
        eng::Log::SetConsole(false);
        engine = std::make_unique<eng::Engine>();
        eng::SceneObject* cam = eng::SceneObject::Create("FogCamera");
        cam->GetTransform()->SetPosition({0, 0, -10});
        camera = cam->AddComponent<eng::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(256);
        fow = cam->AddComponent<FogOfWar>();
        fow->mapResolution = {kRes, kRes};
        // Equal size and resolution give one pixel per world unit, so a radius of 8..40 covers
        // 8..40 pixels.
        fow->mapSize = kRes;
        fow->plane = FogOfWarPlane::XY;
        fow->physics = FogOfWarPhysics::Physics2D;
        fow->blurAmount = 1;
        fow->blurIterations = 2;
        fow->maxMillisecondsPerFrame = 1e9;
        // Called once the settings above are in place, so that it sees all of them.
        fow->Reinitialize();
        // The fixed seed repeats the same layout on each run. Walls and units share one generator,
        // so adding or reordering a draw changes everything placed after it.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(-250, 250), rad(8, 40);
        for (int i = 0; i < 60; ++i) {
            eng::SceneObject* wall = eng::SceneObject::Create("Wall");
            wall->GetTransform()->SetPosition({pos(rng), pos(rng), 0});
            wall->AddComponent<eng::BoxCollider2D>()->SetSize({rad(rng), 3});
        }
        for (int i = 0; i < 340; ++i) {
            eng::SceneObject* o = eng::SceneObject::Create("Unit");
            o->GetTransform()->SetPosition({pos(rng), pos(rng), 0});
            auto* u = o->AddComponent<FogOfWarUnit>();
            u->circleRadius = rad(rng);
            u->innerRadius = 0.6f;
            // Units 300..339 are the 40 with line of sight; the first 300 stay plain circles.
            if (i >= 300) u->lineOfSightMask = 1;
        }
        engine->Step(0.02f);  // start everything, let the physics world see the colliders
        for (FogOfWarUnit* u : FogOfWarUnit::registeredUnits())
            if (auto s = u->GetShape(*fow, fow->physics, fow->plane)) shapes.push_back(s);
    }
};

World& TheWorld() {
    static World w;
    return w;
}

// Returns its own vector, so a result kept by the caller survives the next Clear of the shared
// drawer.
std::vector<std::uint8_t> DrawAll(int workers, FogOfWarDrawerSoftware& d) {
    World& w = TheWorld();
    d.Clear(255);
    if (workers <= 1) {
        for (auto& s : w.shapes) d.Draw(s.get(), false);
    } else {
        static FogOfWarThreadPool pool;
        pool.maxThreads = workers;
        // Each job copies the shared_ptr but refers to the drawer, so the wait below must finish
        // before the values are read.
        for (auto& s : w.shapes) pool.Run([&d, s] { d.Draw(s.get(), true); });
        while (!pool.hasAllFinished()) std::this_thread::yield();
    }
    return d.values();
}

FogOfWarDrawerSoftware& Drawer() {
    static FogOfWarDrawerSoftware d;
    static bool init = false;
    if (!init) {
        // Needs the World's map settings, so the first call also builds the World if nothing else
        // has.
        d.Initialise(FogOfWarMap(*TheWorld().fow));
        init = true;
    }
    return d;
}

void Draw(benchmark::State& state, int workers) {
    FogOfWarDrawerSoftware& d = Drawer();
    // Drawn once per process, outside the timed loop, and shared by both worker counts.
    static const std::vector<std::uint8_t> reference = DrawAll(1, d);
    // A mismatch marks the benchmark as failed, and the loop below then runs no iterations.
    if (DrawAll(workers, d) != reference) state.SkipWithError("bytes differ from one worker");
    for (auto _ : state) {
        d.Clear(255);
        DrawAll(workers, d);
        benchmark::DoNotOptimize(d.values().data());
    }
}
void BM_Draw4Workers(benchmark::State& state) {
    Draw(state, 4);
}
void BM_Draw1Worker(benchmark::State& state) {
    Draw(state, 1);
}
// Wall-clock time, because the main thread's CPU time would leave out the work done on the pool's
// threads.
BENCHMARK(BM_Draw4Workers)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw1Worker)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FadeAndUpload(benchmark::State& state) {
    std::vector<std::uint8_t> current = DrawAll(1, Drawer()), total(current.size(), 255);
    eng::Texture2D texture(kRes, kRes, eng::TextureFormat::Alpha8);
    int i = 0;
    for (auto _ : state) {
        // Starts from 0, then 255, alternately, so no fade continues from the previous result. The
        // memcpy benchmark does the same fill, which puts its cost in both times.
        std::fill(total.begin(), total.end(), (i++ & 1) ? 255 : 0);
        FogOfWarDrawerSoftware::FadeValues(current, total, 0.5f, 40);
        texture.LoadRawTextureData(total);
        benchmark::DoNotOptimize(texture.GetImage().pixels.data());
    }
}
void BM_MemcpyTotals(benchmark::State& state) {
    std::vector<std::uint8_t> current = DrawAll(1, Drawer()), total(current.size(), 255);
    std::vector<std::uint8_t> out(current.size());
    int i = 0;
    for (auto _ : state) {
        std::fill(total.begin(), total.end(), (i++ & 1) ? 255 : 0);
        std::memcpy(out.data(), total.data(), total.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FadeAndUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyTotals)->Unit(benchmark::kMicrosecond);

void BM_WholePass(benchmark::State& state) {
    World& w = TheWorld();
    auto source = eng::RenderTexture::Create(1280, 720, 0);
    auto destination = eng::RenderTexture::Create(1280, 720, 0);
    for (auto _ : state) {
        w.fow->updateAutomatically = false;
        w.fow->updateUnits = false;
        // Must precede RenderFog, which composites the fog this call has just updated.
        w.fow->ManualUpdate(0.05f);  // units, fade, upload and blur on this thread
        w.fow->RenderFog(*source, *destination, *w.camera);
        benchmark::DoNotOptimize(destination->ColorBuffer().pixels.data());
    }
}
BENCHMARK(BM_WholePass)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
