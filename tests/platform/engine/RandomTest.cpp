/*
 * Draws from one shared random source after seeding it with fixed numbers, then checks properties
 * that hold for the whole sequence, not single expected values. Seeding comes first in each test
 * because the state is static and carries over between calls. The loops are long enough that range
 * ends, rare values and broken bounds have a fair chance to show.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/engine/system/Random.h"

using namespace corvanta::platform::engine;

TEST(Random, IntRangeExcludesMaxAndCoversEveryValue) {
    Random::InitState(7);
    std::set<int> seen;
    for (int i = 0; i < 10000; ++i) {
        const int v = Random::Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        seen.insert(v);
    }
    // The half-open range -3 to 4 holds -3, -2, -1, 0, 1, 2 and 3, so seven distinct values mean
    // none was skipped.
    EXPECT_EQ(seen.size(), 7u);
    // An empty or inverted range answers min; the full int range does not overflow.
    EXPECT_EQ(Random::Range(1, 2), 1);
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, -5), 5);
    for (int i = 0; i < 1000; ++i) {
        const int v = Random::Range(INT32_MIN, INT32_MAX);
        ASSERT_LT(v, INT32_MAX);
    }
}

TEST(Random, FloatRangeStaysInsideInclusiveBoundsAndReachesBothEnds) {
    Random::InitState(11);
    float lo = 10.0f, hi = -10.0f;
    for (int i = 0; i < 100000; ++i) {
        const float v = Random::Range(-2.5f, 2.5f);
        ASSERT_GE(v, -2.5f);
        ASSERT_LE(v, 2.5f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        const float u = Random::Value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    // Each end strip is 0.01 wide in a range of 5, so even draws would put about 200 of the 100000
    // in each.
    EXPECT_LT(lo, -2.49f);
    EXPECT_GT(hi, 2.49f);
    EXPECT_EQ(Random::Range(3.0f, 3.0f), 3.0f);
    // Reversed bounds still answer a value between them.
    for (int i = 0; i < 100; ++i) {
        const float v = Random::Range(1.0f, -1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST(Random, SameSeedSameSequenceAcrossEveryDraw) {
    auto draw = [](int seed) {
        Random::InitState(seed);
        std::vector<float> out;
        for (int i = 0; i < 50; ++i) {
            out.push_back(static_cast<float>(Random::Range(0, 1000)));
            out.push_back(Random::Range(0.0f, 1.0f));
            const Vector2 c = Random::InsideUnitCircle();
            out.push_back(c.x);
            out.push_back(c.y);
        }
        return out;
    };
    const auto a = draw(42);
    // The lambda reseeds before drawing, so the second run with 42 replays all 200 floats whatever
    // was drawn in between.
    EXPECT_EQ(draw(42), a);
    EXPECT_NE(draw(43), a);
    EXPECT_NE(draw(0), draw(1));
}

TEST(Random, UnitShapesKeepTheirLengths) {
    Random::InitState(3);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_LE(Random::InsideUnitCircle().SqrMagnitude(), 1.0f);
        ASSERT_LE(Random::InsideUnitSphere().SqrMagnitude(), 1.0f);
        ASSERT_NEAR(Random::OnUnitSphere().Magnitude(), 1.0f, 1e-5f);
    }
}
