/*
 * Pins the numeric contract of the scalar helpers in Mathf: rounding, conversion to int, wrapping,
 * interpolation and damping. The tests are independent and mostly table-driven or single calls;
 * the two motion tests feed a result back in over several steps. Exact comparison is used where a
 * result must land on a value, and a tolerance where rounding error is acceptable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine/math/Mathf.h"

using namespace corvanta::platform::engine;

TEST(Mathf, RoundsHalvesToEven) {
    struct Case {
        float in;
        float rounded;
    };
    const Case cases[] = {{0.5f, 0.0f},   {1.5f, 2.0f},    {2.5f, 2.0f},   {3.5f, 4.0f},
                          {-0.5f, -0.0f}, {-1.5f, -2.0f},  {-2.5f, -2.0f}, {0.49f, 0.0f},
                          {0.51f, 1.0f},  {-0.51f, -1.0f}, {2.0f, 2.0f},   {1e9f, 1e9f}};
    for (const Case& c : cases) {
        // -0.0f == 0.0f, so the sign of a zero result is not checked here.
        EXPECT_EQ(Mathf::Round(c.in), c.rounded) << c.in;
        EXPECT_EQ(Mathf::RoundToInt(c.in), static_cast<int>(c.rounded)) << c.in;
    }
}

TEST(Mathf, IntConversionsFloorCeilAndSaturate) {
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::FloorToInt(2.0f), 2);
    EXPECT_EQ(Mathf::CeilToInt(2.01f), 3);
    // Out-of-range values from data or scripts must not be undefined behaviour.
    EXPECT_EQ(Mathf::RoundToInt(1e20f), std::numeric_limits<int>::max());
    EXPECT_EQ(Mathf::FloorToInt(-Mathf::Infinity), std::numeric_limits<int>::min());
    // NaN has no nearest int, so it must map to a fixed value, 0.
    EXPECT_EQ(Mathf::CeilToInt(std::nanf("")), 0);
}

TEST(Mathf, AnglesWrapTheShortWay) {
    struct Case {
        float current, target, delta;
    };
    // The result keeps its sign and lies within half a turn: 350 to 10 is +20, not -340. An exact
    // half turn comes out positive, as 540 wraps to 180.
    const Case cases[] = {{0, 90, 90},   {350, 10, 20},  {10, 350, -20}, {0, 180, 180},
                          {0, 540, 180}, {-720, 30, 30}, {90, -270, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(Mathf::DeltaAngle(c.current, c.target), c.delta, 1e-4f)
            << c.current << " -> " << c.target;
    // The result is not wrapped: 350 + 20 * 0.5 gives 360, not 0.
    EXPECT_NEAR(Mathf::LerpAngle(350, 10, 0.5f), 360.0f, 1e-4f);
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350, 10, 5), 355.0f, 1e-4f);
    // The 20 degrees left are less than the step of 30, so the target itself is returned, as 10
    // and not 370.
    EXPECT_EQ(Mathf::MoveTowardsAngle(350, 10, 30), 10.0f);
}

TEST(Mathf, RepeatAndPingPong) {
    EXPECT_NEAR(Mathf::Repeat(7.5f, 3.0f), 1.5f, 1e-6f);
    // Negative input wraps upward into the range: -0.5 + 3 = 2.5, where fmod would give -0.5.
    EXPECT_NEAR(Mathf::Repeat(-0.5f, 3.0f), 2.5f, 1e-6f);
    // The wave has period 6: 4 is one past the peak at 3, giving 2, and 7 wraps to 1.
    EXPECT_NEAR(Mathf::PingPong(4.0f, 3.0f), 2.0f, 1e-6f);
    EXPECT_NEAR(Mathf::PingPong(7.0f, 3.0f), 1.0f, 1e-6f);
}

TEST(Mathf, InterpolationClampsWhereNamed) {
    EXPECT_EQ(Mathf::Lerp(0, 10, 2), 10.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(0, 10, 2), 20.0f);
    EXPECT_EQ(Mathf::InverseLerp(10, 20, 15), 0.5f);
    // An empty range would divide by zero, so it yields 0.
    EXPECT_EQ(Mathf::InverseLerp(5, 5, 7), 0.0f);
    EXPECT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5.0f);
    EXPECT_EQ(Mathf::SmoothStep(0, 10, -1), 0.0f);
}

TEST(Mathf, MoveTowardsNeverOvershoots) {
    float v = 0.0f;
    for (int i = 0; i < 5; ++i) v = Mathf::MoveTowards(v, 1.0f, 0.3f);
    // After 0.9 the remaining 0.1 is less than the step, so v becomes the target exactly and the
    // fifth call keeps it there.
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(Mathf::MoveTowards(5.0f, -5.0f, 4.0f), 1.0f);
}

TEST(Mathf, SmoothDampApproachesWithoutOvershoot) {
    float velocity = 0.0f, current = 0.0f;
    for (int i = 0; i < 200; ++i) {
        // velocity is passed by reference and carries the motion from one call to the next, so it
        // must outlive the loop body.
        current = Mathf::SmoothDamp(current, 10.0f, velocity, 0.3f, Mathf::Infinity, 1.0f / 60);
        ASSERT_LE(current, 10.0f);
    }
    EXPECT_NEAR(current, 10.0f, 1e-3f);
    // Speed limit: one step of a second at maxSpeed 2 moves at most 2.
    velocity = 0.0f;
    EXPECT_LE(Mathf::SmoothDamp(0.0f, 100.0f, velocity, 0.1f, 2.0f, 1.0f), 2.0f + 1e-4f);
    // A paused frame (dt = 0) at the target must not poison the velocity with NaN.
    velocity = 0.0f;
    EXPECT_EQ(Mathf::SmoothDamp(3.0f, 3.0f, velocity, 0.3f, Mathf::Infinity, 0.0f), 3.0f);
    EXPECT_EQ(velocity, 0.0f);
}

TEST(Mathf, ApproximatelyIsRelative) {
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.0001f));
    // The allowed gap grows with the operands: 0.5 is accepted at a million, while 0.0001 is
    // refused at 1.
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.1f), -1.0f);
}
