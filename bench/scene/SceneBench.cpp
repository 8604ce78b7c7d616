// What a frame and a destruction cost as a scene grows. A frame should cost what runs, not what
// exists: one frame with 100,000 root objects that have no components against the same frame in
// an empty scene. Destroying should stay constant per object: destroying 100,000 roots against
// destroying 10,000, each reported per object (the "objects" counter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace {

using namespace corvanta::platform::engine;

constexpr int kManyObjects = 100'000;
constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<Engine> QuietEngine() {
    Log::SetConsole(false);
    return std::make_unique<Engine>();
}

void FrameWith(benchmark::State& state, int objects) {
    auto engine = QuietEngine();
    for (int i = 0; i < objects; ++i) SceneObject::Create("o");
    engine->Step(kFrame);  // the first frame settles whatever is lazily built
    for (auto _ : state) engine->Step(kFrame);
    state.counters["objects"] = static_cast<double>(engine->ObjectCount());
}

void BM_FrameNoObjects(benchmark::State& state) {
    FrameWith(state, 0);
}
BENCHMARK(BM_FrameNoObjects);

void BM_Frame100kObjects(benchmark::State& state) {
    FrameWith(state, kManyObjects);
}
BENCHMARK(BM_Frame100kObjects);

// Each iteration builds `count` roots untimed and destroys them all: in creation order (what a
// scene unload and the engine's end do), or in an order shuffled once, so that removals hit the
// front, the back and the middle of the root list. The shuffled walk also touches memory at
// random, so at 100,000 objects it measures cache misses as much as the root list.
void DestroyRoots(benchmark::State& state, int count, bool shuffled) {
    auto engine = QuietEngine();
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(42));
    std::vector<SceneObject*> objects(static_cast<std::size_t>(count));
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& o : objects) o = SceneObject::Create("o");
        state.ResumeTiming();
        for (int i : order) Object::Destroy(objects[static_cast<std::size_t>(i)]);
    }
    if (engine->ObjectCount() != 0) state.SkipWithError("objects left after destroying");
    state.counters["objects"] = count;
}

void BM_Destroy10kRoots(benchmark::State& state) {
    DestroyRoots(state, 10'000, false);
}
BENCHMARK(BM_Destroy10kRoots)->Unit(benchmark::kMicrosecond);

void BM_Destroy100kRoots(benchmark::State& state) {
    DestroyRoots(state, kManyObjects, false);
}
BENCHMARK(BM_Destroy100kRoots)->Unit(benchmark::kMillisecond);

void BM_Destroy10kRootsShuffled(benchmark::State& state) {
    DestroyRoots(state, 10'000, true);
}
BENCHMARK(BM_Destroy10kRootsShuffled)->Unit(benchmark::kMicrosecond);

void BM_Destroy100kRootsShuffled(benchmark::State& state) {
    DestroyRoots(state, kManyObjects, true);
}
BENCHMARK(BM_Destroy100kRootsShuffled)->Unit(benchmark::kMillisecond);

}  // namespace
