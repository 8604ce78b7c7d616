/*
 * Fixes the rotation conventions of Quaternion and checks that its conversions, interpolation and
 * aiming functions agree with them. The basic axis cases come first, and later tests build their
 * expected values from Quaternion::Euler, so a failure there makes the other failures hard to
 * read. Quaternion equality accepts q and -q as equal, and vector results are compared with a
 * small tolerance.
 */
#include <gtest/gtest.h>

#include "platform/engine/math/Quaternion.h"

using namespace corvanta::platform::engine;

namespace {

// Rotations compared by what they do to two directions, so q and -q count as the same.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, const char* what) {
    // Two directions that are not parallel fix a rotation completely; one alone would leave the
    // turn about itself unseen.
    EXPECT_LT(Vector3::Distance(a * Vector3::Forward(), b * Vector3::Forward()), 1e-4f) << what;
    EXPECT_LT(Vector3::Distance(a * Vector3::Up(), b * Vector3::Up()), 1e-4f) << what;
}

}  // namespace

TEST(Quaternion, AxisConventions) {
    struct Case {
        Vector3 euler, input, output;
    };
    // Positive yaw turns Forward to Right, positive pitch tips Forward Down and positive roll
    // lifts Right to Up. In the last case pitch takes Up to Forward and yaw takes that to Right.
    const Case cases[] = {
        {{0, 90, 0}, Vector3::Forward(), Vector3::Right()},
        {{90, 0, 0}, Vector3::Forward(), Vector3::Down()},
        {{0, 0, 90}, Vector3::Right(), Vector3::Up()},
        {{0, -90, 0}, Vector3::Forward(), Vector3::Left()},
        {{0, 180, 0}, Vector3::Right(), Vector3::Left()},
        // z first, then x, then y: the roll leaves Forward alone, the pitch tips it down, the
        // yaw then swings it to the right.
        {{90, 90, 90}, Vector3::Forward(), Vector3::Down()},
        {{0, 90, 90}, Vector3::Right(), Vector3::Up()},
        {{90, 90, 0}, Vector3::Up(), Vector3::Right()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quaternion::Euler(c.euler) * c.input, c.output) << c.euler.ToString();
    EXPECT_EQ(Quaternion::AngleAxis(90, Vector3::Up()) * Vector3::Forward(), Vector3::Right());
    // The same order written as a product: the rightmost factor, the roll, acts first, then pitch,
    // then yaw.
    EXPECT_EQ(
        Quaternion::Euler(30, 40, 50),
        Quaternion::Euler(0, 40, 0) * Quaternion::Euler(30, 0, 0) * Quaternion::Euler(0, 0, 50));
}

TEST(Quaternion, EulerAnglesRoundTrip) {
    // Pitch stays within 90 degrees of level, and the cases at exactly 90 or 270 have no roll.
    // Outside these limits another triple describes the same rotation, so comparing angle by angle
    // would fail on a correct result.
    const Vector3 cases[] = {{0, 0, 0},      {10, 20, 30},   {45, 0, 0},    {0, 270, 0},
                             {300, 45, 10},  {80, 200, 350}, {359, 1, 180}, {30, 0, 90},
                             {90, 0, 0},     {270, 0, 0},    {90, 135, 0},  {270, 60, 0},
                             {89.9f, 10, 20}};
    for (const Vector3& e : cases) {
        const Vector3 got = Quaternion::Euler(e).EulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(got[i], 0.0f);
            EXPECT_LT(got[i], 360.0f);
            // DeltaAngle compares around the circle, so 359.99 counts as close to 0.
            EXPECT_NEAR(Mathf::DeltaAngle(got[i], e[i]), 0.0f, 0.05f)
                << e.ToString() << " -> " << got.ToString();
        }
    }
    // Negative input comes back in [0, 360).
    const Vector3 wrapped = Quaternion::Euler(-10, -20, -30).EulerAngles();
    EXPECT_NEAR(wrapped.x, 350.0f, 1e-3f);
    EXPECT_NEAR(wrapped.y, 340.0f, 1e-3f);
    EXPECT_NEAR(wrapped.z, 330.0f, 1e-3f);
}

TEST(Quaternion, GimbalEulerAnglesDescribeTheSameRotation) {
    // With pitch straight up or down, yaw and roll turn about the same line, so only their
    // combination can be recovered. Roll is reported as 0 and yaw takes up the rest: (90, 30, 40)
    // equals (90, 350, 0), and (-90, 30, 40) equals (270, 70, 0).
    const Vector3 cases[] = {{90, 30, 40}, {-90, 30, 40}, {90, 0, 90}, {270, 200, 10}};
    for (const Vector3& e : cases) {
        const Quaternion q = Quaternion::Euler(e);
        const Vector3 got = q.EulerAngles();
        EXPECT_EQ(got.z, 0.0f) << e.ToString();
        ExpectSameRotation(Quaternion::Euler(got), q, "gimbal");
    }
}

TEST(Quaternion, InverseAndComposition) {
    const Quaternion q = Quaternion::Euler(12, 34, 56);
    EXPECT_EQ(q * Quaternion::Inverse(q), Quaternion::Identity());
    const Vector3 v(1, 2, 3);
    EXPECT_EQ(Quaternion::Inverse(q) * (q * v), v);
    const Quaternion p = Quaternion::Euler(-40, 5, 170);
    // In a product the right factor acts first, as with matrices.
    EXPECT_EQ((p * q) * v, p * (q * v));
    // q and -q are the same rotation.
    EXPECT_EQ(q, Quaternion(-q.x, -q.y, -q.z, -q.w));
    EXPECT_NE(q, p);
    // A zero quaternion has no direction to keep, so normalizing it gives Identity instead of
    // dividing by zero.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).Normalized(), Quaternion::Identity());
}

TEST(Quaternion, AngleAndAxis) {
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 90, 0)), 90.0f,
                1e-3f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0)), 20.0f,
                1e-3f);
    // The cosine of half this angle differs from 1 by about 4e-9, which a float cannot hold. An
    // angle taken from acos of a float dot product would be 0 and miss the tolerance.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0.01f, 0, 0)), 0.01f,
                1e-3f);
    float angle = 0;
    Vector3 axis;
    // The axis has length 2, so AngleAxis must normalize it for the angle to come back as 70.
    Quaternion::AngleAxis(70, {0, 0, 2}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 70.0f, 1e-3f);
    EXPECT_EQ(axis, Vector3::Forward());
    EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::Zero()), Quaternion::Identity());
}

TEST(Quaternion, InterpolationAndRotateTowards) {
    const Quaternion a = Quaternion::Identity();
    const Quaternion b = Quaternion::Euler(0, 90, 0);
    ExpectSameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0), "slerp");
    ExpectSameRotation(Quaternion::Slerp(a, b, 2.0f), b, "slerp clamps");
    ExpectSameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 180, 0),
                       "slerp unclamped");
    // At the midpoint a normalized linear blend agrees with Slerp by symmetry; at other fractions
    // the two differ.
    ExpectSameRotation(Quaternion::Lerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0), "lerp");
    // The short way round, even when the second quaternion has the opposite sign.
    const Quaternion nb(-b.x, -b.y, -b.z, -b.w);
    ExpectSameRotation(Quaternion::Slerp(a, nb, 0.5f), Quaternion::Euler(0, 45, 0), "sign");
    ExpectSameRotation(Quaternion::RotateTowards(a, b, 30), Quaternion::Euler(0, 30, 0), "step");
    ExpectSameRotation(Quaternion::RotateTowards(a, b, 120), b, "no overshoot");
}

TEST(Quaternion, LookAndFromToRotations) {
    // The directions are mostly not unit length, and {0, -1, 0.001f} is almost straight down,
    // where the horizontal axis from the cross product is only 0.001 long before it is normalized.
    const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 2, 3}, {0, -1, 0.001f}, {-5, 0.5f, -2}};
    for (const Vector3& d : dirs) {
        const Quaternion look = Quaternion::LookRotation(d);
        EXPECT_EQ(look * Vector3::Forward(), d.Normalized()) << d.ToString();
        // Up stays in the vertical plane through the forward direction, on the upper side.
        const Vector3 up = look * Vector3::Up();
        // The cross product is the horizontal axis beside the view; up being perpendicular to it
        // means the rotation adds no roll.
        EXPECT_NEAR(Vector3::Dot(up, Vector3::Cross(Vector3::Up(), d).Normalized()), 0.0f, 1e-4f);
        EXPECT_GE(up.y, 0.0f);
        EXPECT_EQ(Quaternion::FromToRotation(Vector3::Up(), d) * Vector3::Up(), d.Normalized());
    }
    // A zero direction gives nothing to look at, so the result is Identity.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity());
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Right()), Quaternion::Euler(0, 90, 0));
    // The second argument picks the roll: bringing Up round to Right is a roll of -90, since +90
    // takes Right to Up.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Forward(), Vector3::Right()),
              Quaternion::Euler(0, 0, -90));
    // Looking straight up or down leaves the roll free but must still face the right way.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Up()) * Vector3::Forward(), Vector3::Up());
    // Opposite directions need a half turn about some perpendicular axis.
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::Forward(), Vector3::Back()) * Vector3::Forward(),
              Vector3::Back());
    // A second axis pair is tried because a helper axis for the half turn that suits one direction
    // may be parallel to the other.
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::Right(), Vector3::Left()) * Vector3::Right(),
              Vector3::Left());
}
