/*
 * Checks Vector2, Vector3 and Vector4: comparison, normalization, angles, projection, conversions,
 * text and motion. Comparison with == has a tolerance, which the first test pins, and the later
 * EXPECT_EQ checks on vectors depend on it. Degenerate input such as a zero vector is expected to
 * give zero rather than NaN.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/math/Vector4.h"

using namespace corvanta::platform::engine;

TEST(Vector, EqualityHasASquaredDistanceTolerance) {
    // The limit on the squared distance lies between these two cases. Equality is therefore not
    // transitive: a chain of steps each counted as equal can end at a vector that is not.
    EXPECT_EQ(Vector3(1, 2, 3), Vector3(1 + 5e-6f, 2, 3));  // 2.5e-11 apart
    EXPECT_NE(Vector3(1, 2, 3), Vector3(1 + 2e-5f, 2, 3));  // 4e-10 apart
    EXPECT_EQ(Vector2(0.1f + 0.2f, 0), Vector2(0.3f, 0));
    EXPECT_NE(Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 1.0001f));
}

TEST(Vector, NormalizedOfTinyVectorIsZero) {
    // Below some small length the direction is mostly rounding error, so the result is zero
    // instead of a unit vector.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).Normalized(), Vector3::Zero());
    EXPECT_EQ(Vector2(3, 4).Normalized(), Vector2(0.6f, 0.8f));
    Vector3 v(0, 0, 5);
    v.Normalize();
    EXPECT_EQ(v, Vector3::Forward());
    EXPECT_EQ(Vector4(2, 0, 0, 0).Normalized(), Vector4(1, 0, 0, 0));
}

TEST(Vector, MoveTowardsStopsAtTarget) {
    Vector3 p;
    const Vector3 target(3, 4, 0);
    // The distance is 5, so steps of 2 leave 3, then 1, and the third lands on the target.
    for (int i = 0; i < 3; ++i) p = Vector3::MoveTowards(p, target, 2.0f);
    EXPECT_EQ(p, target);
    // One step covers 2/5 of the way, giving 0.4 * (3, 4).
    EXPECT_EQ(Vector3::MoveTowards({}, target, 2.0f), Vector3(1.2f, 1.6f, 0));
    EXPECT_EQ(Vector2::MoveTowards({}, {0, 1}, 5.0f), Vector2(0, 1));
    // With no distance left there is no direction to divide out, and the point must stay put.
    EXPECT_EQ(Vector2::MoveTowards({1, 1}, {1, 1}, 1.0f), Vector2(1, 1));
}

TEST(Vector, AnglesInDegrees) {
    EXPECT_NEAR(Vector3::Angle(Vector3::Forward(), Vector3::Right()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle(Vector3::Up(), Vector3::Down()), 180.0f, 1e-4f);
    EXPECT_EQ(Vector3::Angle(Vector3::Zero(), Vector3::Up()), 0.0f);
    // In 2D counterclockwise is positive. In 3D the sign depends on the given axis, and Forward to
    // Right about Up is positive, like yaw.
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::Right(), Vector2::Up()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::Up(), Vector2::Right()), -90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::Forward(), Vector3::Right(), Vector3::Up()), 90.0f,
                1e-4f);
}

TEST(Vector, ProjectionsAndReflection) {
    const Vector3 v(2, 3, 4);
    // The vector projected onto need not be unit length: the dot product 30 over the squared
    // length 100, times 10, gives 3.
    EXPECT_EQ(Vector3::Project(v, {0, 10, 0}), Vector3(0, 3, 0));
    EXPECT_EQ(Vector3::ProjectOnPlane(v, Vector3::Up()), Vector3(2, 0, 4));
    // Here that squared length is 0, so the division has to be skipped.
    EXPECT_EQ(Vector3::Project(v, Vector3::Zero()), Vector3::Zero());
    EXPECT_EQ(Vector3::Reflect({1, -1, 0}, Vector3::Up()), Vector3(1, 1, 0));
    EXPECT_EQ(Vector2::Reflect({1, -1}, Vector2::Up()), Vector2(1, 1));
    EXPECT_EQ(Vector3::Cross(Vector3::Up(), Vector3::Forward()), Vector3::Right());
    EXPECT_EQ(Vector2::Perpendicular({1, 0}), Vector2(0, 1));
    EXPECT_EQ(Vector3::ClampMagnitude({0, 10, 0}, 2), Vector3(0, 2, 0));
    // A vector already within the limit keeps its length; it is not stretched to 2.
    EXPECT_EQ(Vector3::ClampMagnitude({0, 1, 0}, 2), Vector3(0, 1, 0));
}

TEST(Vector, ArithmeticConversionsAndIndexing) {
    EXPECT_EQ(2.0f * Vector3(1, 2, 3) - Vector3::One(), Vector3(1, 3, 5));
    // The product of two vectors is taken component by component, here (2, 4, 0); it is neither a
    // dot nor a cross product.
    EXPECT_EQ(Vector3(1, 2, 3) * Vector3(2, 2, 0), Vector3::Scale({1, 2, 3}, {2, 2, 0}));
    EXPECT_EQ(Vector2(Vector3(1, 2, 3)), Vector2(1, 2));
    EXPECT_EQ(Vector3(Vector2(1, 2)), Vector3(1, 2, 0));
    EXPECT_EQ(Vector4(Vector3(1, 2, 3), 1).w, 1.0f);
    Vector3 v(1, 2, 3);
    // operator[] returns a reference, so this writes z.
    v[2] = 7;
    EXPECT_EQ(v.z, 7.0f);
    EXPECT_THROW(v[3], std::out_of_range);
    EXPECT_THROW(Vector2()[-1], std::out_of_range);
    // Lerp clamps the fraction to 1, while the unclamped form carries on to 15.
    EXPECT_EQ(Vector3::Lerp({}, {10, 0, 0}, 1.5f), Vector3(10, 0, 0));
    EXPECT_EQ(Vector3::LerpUnclamped({}, {10, 0, 0}, 1.5f), Vector3(15, 0, 0));
}

TEST(Vector, TextForm) {
    EXPECT_EQ(Vector3(1, 2, 3).ToString(), "(1.00, 2.00, 3.00)");
    EXPECT_EQ(ToString(Vector2(-0.126f, 10)), "(-0.13, 10.00)");
    EXPECT_EQ(ToString(Vector4(1, 2, 3, 4)), "(1.00, 2.00, 3.00, 4.00)");
}

TEST(Vector, SlerpTurnsAndScales) {
    // Direction and length are blended separately: 45 of the 90 degrees, and length 2 between 1
    // and 3. A straight blend would have length of about 1.58.
    const Vector3 half = Vector3::Slerp(Vector3::Right(), Vector3::Forward() * 3.0f, 0.5f);
    EXPECT_NEAR(half.Magnitude(), 2.0f, 1e-5f);
    EXPECT_NEAR(Vector3::Angle(half, Vector3::Right()), 45.0f, 1e-3f);
    // Opposite directions still produce a turn of the right angle, not a collapse through zero.
    const Vector3 quarter = Vector3::Slerp(Vector3::Up(), Vector3::Down(), 0.5f);
    EXPECT_NEAR(quarter.Magnitude(), 1.0f, 1e-5f);
    EXPECT_NEAR(Vector3::Angle(quarter, Vector3::Up()), 90.0f, 1e-3f);
}

TEST(Vector, SmoothDampReachesTargetWithoutOvershoot) {
    Vector3 velocity, p;
    const Vector3 target(5, 0, -5);
    for (int i = 0; i < 300; ++i) {
        p = Vector3::SmoothDamp(p, target, velocity, 0.2f, Mathf::Infinity, 1.0f / 30);
        // The dot product is negative before the target, 0 on it and positive beyond it, so this
        // catches overshoot along the path on every step.
        ASSERT_LE(Vector3::Dot(p - target, target), 1e-4f);
    }
    EXPECT_EQ(p, target);
}
