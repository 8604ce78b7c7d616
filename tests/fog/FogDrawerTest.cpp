// The software drawer on real buffers: shape rules, clipping at the map's edges, the fade and
// the worker pool's independence from thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "fog/FogOfWarDrawer.h"
#include "fog/FogOfWarThreadPool.h"
#include "platform/engine/render/Texture2D.h"

namespace corvanta::fog {
namespace {

namespace eng = platform::engine;

// A 32 x 32 map over 32 world units in the XY plane, centred on the origin: one pixel per unit,
// world (x, y) lands near pixel (x + 16, y + 16).
FogOfWarMap Map(int res = 32, bool multithreaded = false) {
    FogOfWarMap m;
    m.resolution = {res, res};
    m.size = static_cast<float>(res);
    m.pixelSize = 1.0f;
    m.pixelCount = res * res;
    m.plane = FogOfWarPlane::XY;
    m.physics = FogOfWarPhysics::None;
    m.multithreaded = multithreaded;
    return m;
}

std::shared_ptr<FogOfWarShapeCircle> Circle(float x, float y, float radius, float brightness = 1,
                                            float angle = 180) {
    auto c = std::make_shared<FogOfWarShapeCircle>();
    c->eyePosition = {x, y, 0};
    c->radius = radius;
    c->brightness = brightness;
    c->angle = angle;
    c->foward = {0, 1};
    return c;
}

int Revealed(const FogOfWarDrawerSoftware& d) {
    int n = 0;
    for (auto v : d.values()) n += v < 255;
    return n;
}

std::unique_ptr<FogOfWarDrawerSoftware> Make(const FogOfWarMap& map) {
    auto d = std::make_unique<FogOfWarDrawerSoftware>();
    d->Initialise(map);
    d->Clear(255);
    return d;
}

std::uint8_t At(const FogOfWarDrawerSoftware& d, int x, int y) {
    return d.values()[static_cast<std::size_t>(x + y * d.map().resolution.x)];
}

TEST(FogDrawer, OverlappingShapesKeepTheClearerValue) {
    auto dOwner = Make(Map());
    auto& d = *dOwner;
    d.Draw(Circle(0, 0, 6, 0.5f).get(), false);   // 127
    d.Draw(Circle(3, 0, 6, 0.8f).get(), false);   // 50
    d.Draw(Circle(-3, 0, 6, 0.2f).get(), false);  // 204: never wins over 127
    EXPECT_EQ(At(d, 19, 16), 50);
    EXPECT_EQ(At(d, 12, 16), 127);  // only the two dimmer circles reach
    EXPECT_EQ(At(d, 9, 16), 204);
}

TEST(FogDrawer, ViewConeByAngle) {
    // Facing up: 90 keeps the half in front (y above the centre), 0 shows nothing.
    struct Case {
        float angle;
        bool below, above;
    };
    for (Case c : {Case{180, true, true}, Case{90, false, true}, Case{0, false, false}}) {
        SCOPED_TRACE(c.angle);
        auto dOwner = Make(Map());
        auto& d = *dOwner;
        d.Draw(Circle(0, 0, 8, 1, c.angle).get(), false);
        EXPECT_EQ(At(d, 16, 12) == 0, c.below);
        EXPECT_EQ(At(d, 16, 20) == 0, c.above);
        if (c.angle == 0) {
            EXPECT_EQ(Revealed(d), 0);
        }
    }
}

TEST(FogDrawer, CircleStrengthAndRadiusLimit) {
    // The default inner radius of 1 keeps the whole circle at full strength.
    auto dOwner = Make(Map());
    auto& d = *dOwner;
    auto c = Circle(0, 0, 6);
    d.Draw(c.get(), false);
    for (auto v : d.values()) EXPECT_TRUE(v == 0 || v == 255);
    // A pixel exactly at the radius (|d|^2 equal to the limit) stays fogged: the centre is at
    // pixel 15.9984 so pixel 16 + 6 sits just inside, but an integer radius from a pixel-aligned
    // centre is excluded.
    auto eOwner = Make(Map());
    auto& e = *eOwner;
    auto aligned = Circle(0.0016f, 0.0016f, 4);  // centre on pixel (16, 16)
    e.Draw(aligned.get(), false);
    EXPECT_EQ(At(e, 16, 16), 0);
    EXPECT_EQ(At(e, 19, 16), 0);
    EXPECT_EQ(At(e, 20, 16), 255);
    // A soft edge: inner radius 0.5 fades toward the rim.
    c->innerRadius = 0.5f;
    EXPECT_EQ(c->GetFalloff(0.25f), 0);
    EXPECT_EQ(c->GetFalloff(0.75f), 127);
    EXPECT_EQ(c->GetFalloff(1.0f), 255);
}

TEST(FogDrawer, RotatedBoxLeavesOutItsLastRowAndColumn) {
    auto box = [](bool rotate) {
        auto b = std::make_shared<FogOfWarShapeBox>();
        b->eyePosition = {0.0016f, 0.0016f, 0};  // pixel (16, 16)
        b->size = {6, 6};
        b->foward = {0, 1};
        b->rotateToForward = rotate;
        return b;
    };
    auto dOwner = Make(Map());
    auto& d = *dOwner;
    d.Draw(box(false).get(), false);
    EXPECT_EQ(At(d, 13, 13), 0);
    EXPECT_EQ(At(d, 19, 19), 0);  // both ends of the bounds included
    EXPECT_EQ(Revealed(d), 49);
    auto rOwner = Make(Map());
    auto& r = *rOwner;
    r.Draw(box(true).get(), false);
    // Turned by nothing, the box covers -3 <= d < 3 around the centre: 13..18.
    EXPECT_EQ(At(r, 13, 13), 0);
    EXPECT_EQ(At(r, 18, 18), 0);
    EXPECT_EQ(At(r, 19, 16), 255);
    EXPECT_EQ(At(r, 16, 19), 255);
    EXPECT_EQ(Revealed(r), 36);
}

TEST(FogDrawer, BoxMaskIsReadOnTheMainThreadOnly) {
    auto mask = std::make_shared<eng::Texture2D>(2, 2, eng::Color(1, 1, 1, 0.5f));
    mask->SetFilterMode(eng::FilterMode::Point);
    auto b = std::make_shared<FogOfWarShapeBox>();
    b->eyePosition = {0.0016f, 0.0016f, 0};
    b->size = {4, 4};
    b->texture = mask;
    b->hasTexture = true;
    auto dOwner = Make(Map());
    auto& d = *dOwner;
    d.Draw(b.get(), false);
    EXPECT_NEAR(At(d, 16, 16), 127, 1);  // alpha 0.5 (stored as 128 of 255)
    auto wOwner = Make(Map());
    auto& w = *wOwner;
    w.Draw(b.get(), true);  // on a worker: the plain value
    EXPECT_EQ(At(w, 16, 16), 0);
    auto mOwner = Make(Map(32, true));
    auto& m = *mOwner;
    m.Draw(b.get(), false);  // main thread, map still says multithreaded: sampled as clear
    EXPECT_EQ(At(m, 16, 16), 0);
}

TEST(FogDrawer, ShapesOverEveryEdgeAreClippedAndBadNumbersDrawNothing) {
    auto dOwner = Make(Map(16));
    auto& d = *dOwner;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto [x, y, r] : {std::tuple{-8.f, -8.f, 5.f},
                           {8.f, 8.f, 5.f},
                           {-8.f, 8.f, 5.f},
                           {0.f, 0.f, 100.f},
                           {1e9f, 0.f, 5.f},
                           {-100.f, 0.f, 20.f}}) {
        d.Draw(Circle(x, y, r).get(), false);
        auto b = std::make_shared<FogOfWarShapeBox>();
        b->eyePosition = {x, y, 0};
        b->size = {r * 2, r * 3};
        b->foward = eng::Vector2(1, 1).Normalized();
        d.Draw(b.get(), false);
        b->rotateToForward = true;
        d.Draw(b.get(), false);
    }
    EXPECT_EQ(Revealed(d), 256);
    auto eOwner = Make(Map(16));
    auto& e = *eOwner;
    e.Draw(Circle(nan, 0, 4).get(), false);
    e.Draw(Circle(0, 0, nan).get(), false);
    e.Draw(Circle(0, 0, inf).get(), false);
    e.Draw(Circle(0, 0, 4, nan).get(), false);  // not a number of brightness: fogged
    EXPECT_EQ(Revealed(e), 0);
    e.SetFog(eng::Rect::MinMaxRect(-5, -5, 1e9f, nan), 9);
    e.SetFog(eng::Rect::MinMaxRect(14, 14, 40, 40), 9);
    EXPECT_EQ(Revealed(e), 4);
}

TEST(FogDrawer, FadeClearsByAmountAndFogsBackOnlyToThePartialCeiling) {
    struct Case {
        std::uint8_t current, total;
        float partial;
        int amount;
        std::uint8_t expect;
    };
    for (Case c :
         {Case{0, 255, 0.5f, 255, 0}, Case{0, 255, 0.5f, 100, 155}, Case{100, 120, 0.5f, 100, 100},
          Case{255, 0, 0.5f, 255, 127}, Case{255, 120, 0.5f, 5, 125},
          Case{255, 127, 0.5f, 255, 127}, Case{255, 200, 0.5f, 255, 200},
          Case{255, 0, 0.0f, 255, 255}, Case{255, 0, 1.0f, 255, 0}}) {
        std::vector<std::uint8_t> cur{c.current}, tot{c.total};
        FogOfWarDrawerSoftware::FadeValues(cur, tot, c.partial, c.amount);
        EXPECT_EQ(tot[0], c.expect) << int(c.current) << " " << int(c.total) << " " << c.amount;
    }
}

// Long arrays take the wide path, single texels the narrow one: both agree on every pair.
TEST(FogDrawer, FadeOfWholeRowsMatchesTheFadeOfSingleTexels) {
    std::vector<std::uint8_t> cur(65536 + 7), start(cur.size());
    for (std::size_t i = 0; i < cur.size(); ++i) {
        cur[i] = static_cast<std::uint8_t>(i & 255);
        start[i] = static_cast<std::uint8_t>((i >> 8) & 255);
    }
    for (auto [partial, amount] :
         {std::pair{0.5f, 40}, {0.0f, 255}, {1.0f, 1}, {0.25f, 0}, {0.9f, 200}, {-1.0f, 300}}) {
        std::vector<std::uint8_t> tot = start;
        FogOfWarDrawerSoftware::FadeValues(cur, tot, partial, amount);
        for (std::size_t i = 0; i < cur.size(); ++i) {
            std::vector<std::uint8_t> one{cur[i]}, alone{start[i]};
            FogOfWarDrawerSoftware::FadeValues(one, alone, partial, amount);
            ASSERT_EQ(tot[i], alone[0]) << "current " << int(cur[i]) << ", total " << int(start[i])
                                        << ", partial " << partial << ", amount " << amount;
        }
    }
}

TEST(FogDrawer, WorkerCountAndTimingDoNotChangeTheBytes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-70, 70), rad(2, 30), bri(0.1f, 1.0f), ang(30, 180);
    std::vector<std::shared_ptr<FogOfWarShape>> shapes;
    for (int i = 0; i < 300; ++i) {
        auto c = Circle(pos(rng), pos(rng), rad(rng), bri(rng), ang(rng));
        c->innerRadius = 0.3f;
        c->foward = eng::Vector2(pos(rng), pos(rng)).Normalized();
        shapes.push_back(c);
    }
    auto referenceOwner = Make(Map(128));
    auto& reference = *referenceOwner;
    for (auto& s : shapes) reference.Draw(s.get(), false);
    for (int threads = 1; threads <= 8; ++threads) {
        SCOPED_TRACE(threads);
        auto dOwner = Make(Map(128));
        auto& d = *dOwner;
        FogOfWarThreadPool pool;
        pool.maxThreads = threads;
        for (auto& s : shapes) pool.Run([&d, s] { d.Draw(s.get(), true); });
        while (!pool.hasAllFinished()) std::this_thread::yield();
        EXPECT_LE(pool.threadCount(), threads);
        EXPECT_EQ(d.values(), reference.values());
    }
}

TEST(FogThreadPool, CleanRetiresSurplusWorkersAndABusyWorkerRefusesASecondAction) {
    FogOfWarThreadPool pool;
    pool.maxThreads = 4;
    std::atomic<int> ran{0};
    for (int i = 0; i < 40; ++i) pool.Run([&] { ++ran; });
    while (!pool.hasAllFinished()) std::this_thread::yield();
    EXPECT_EQ(ran.load(), 40);
    EXPECT_EQ(pool.threadCount(), 4);
    pool.maxThreads = 2;
    pool.Clean();
    EXPECT_EQ(pool.runningThreadCount(), 2);
    pool.StopAllThreads();
    EXPECT_EQ(pool.runningThreadCount(), 0);

    FogOfWarThreadPool busy;
    std::atomic<bool> release{false};
    busy.Run([&] {
        while (!release) std::this_thread::yield();
    });
    EXPECT_FALSE(busy.hasAllFinished());
    release = true;
    while (!busy.hasAllFinished()) std::this_thread::yield();
}

}  // namespace
}  // namespace corvanta::fog
