/*
 * Checks the layout, inverse, composition and projections of Matrix4x4. Many expectations compare
 * a matrix result with the same thing computed through Vector3 and Quaternion, so a change of
 * convention in one type shows up here. Points are treated as column vectors, so in a product the
 * rightmost matrix acts first.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/math/Matrix4x4.h"

using namespace corvanta::platform::engine;

namespace {

// Compares the raw storage with an absolute tolerance, so a failure names the storage index, which
// is column * 4 + row.
void ExpectNearMatrix(const Matrix4x4& a, const Matrix4x4& b, float tol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

}  // namespace

TEST(Matrix4x4, StorageIsColumnMajor) {
    const Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
    // Index 12 is column 3, row 0, the x of the translation; operator() takes the row first, so
    // (1, 3) is its y.
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t(1, 3), 2.0f);
    EXPECT_EQ(t.GetColumn(3), Vector4(1, 2, 3, 1));
    EXPECT_EQ(t.GetRow(2), Vector4(0, 0, 1, 3));
    EXPECT_EQ(t.GetPosition(), Vector3(1, 2, 3));
    Matrix4x4 m = Matrix4x4::Identity();
    m.SetRow(0, {1, 2, 3, 4});
    m.SetColumn(1, {5, 6, 7, 8});
    // The column was written after the row, so it replaced the 2 that SetRow had put at (0, 1).
    EXPECT_EQ(m(0, 1), 5.0f);
    EXPECT_EQ(m(0, 2), 3.0f);
    EXPECT_EQ(m.Transpose()(2, 0), 3.0f);
    EXPECT_THROW(m.GetRow(4), std::out_of_range);
    EXPECT_THROW(m.SetColumn(-1, {}), std::out_of_range);
}

TEST(Matrix4x4, InverseTimesMatrixIsIdentity) {
    Matrix4x4 skewed = Matrix4x4::TRS({1, -2, 3}, Quaternion::Euler(10, 20, 30), {1, 2, 3});
    skewed(3, 0) = 0.25f;  // a projective row, so the general path is exercised
    skewed(0, 1) += 0.5f;  // and shear
    const Matrix4x4 cases[] = {
        Matrix4x4::Identity(),
        Matrix4x4::TRS({5, 6, 7}, Quaternion::Euler(45, 90, 0), {0.5f, 0.5f, 0.5f}),
        Matrix4x4::TRS({0, 0, 0}, Quaternion::Euler(0, 0, 0), {-1, 1, 1}),
        Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000),
        Matrix4x4::Ortho(-4, 4, -3, 3, 0.1f, 100),
        skewed,
    };
    for (const Matrix4x4& m : cases) {
        ExpectNearMatrix(m.Inverse() * m, Matrix4x4::Identity(), 1e-4f);
        // Both orders are checked because errors that stay small in one product can show in the
        // other.
        ExpectNearMatrix(m * m.Inverse(), Matrix4x4::Identity(), 1e-4f);
        EXPECT_NEAR(m.Determinant() * m.Inverse().Determinant(), 1.0f, 1e-3f);
    }
    // A flattened axis makes the determinant 0 and no inverse exists; the zero matrix is the
    // answer, with no exception or infinities.
    EXPECT_TRUE(Matrix4x4::Scale({1, 0, 1}).Inverse() == Matrix4x4::Zero());
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).Determinant(), 0.0f);
    EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).Determinant(), 24.0f, 1e-5f);
}

TEST(Matrix4x4, TRSScalesThenRotatesThenTranslates) {
    const Vector3 pos(10, -3, 2), scale(2, 3, 0.5f);
    const Quaternion rot = Quaternion::Euler(30, -60, 15);
    const Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 3}, {-4, 0.5f, 7}};
    for (const Vector3& p : points) {
        const Vector3 expected = rot * Vector3::Scale(p, scale) + pos;
        EXPECT_EQ(m.MultiplyPoint(p), expected) << p.ToString();
        EXPECT_EQ(m.MultiplyPoint3x4(p), expected) << p.ToString();
        // A direction is scaled and rotated but not translated, so pos is missing from the
        // expected value.
        EXPECT_EQ(m.MultiplyVector(p), rot * Vector3::Scale(p, scale)) << p.ToString();
    }
    EXPECT_EQ(Matrix4x4::Translate(pos) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(scale), m);
    EXPECT_EQ(m.GetPosition(), pos);
    EXPECT_EQ(m.LossyScale(), scale);
    EXPECT_EQ(m.Rotation(), rot);
    // A mirror flips the sign of the determinant. Here it has to come back as a negative x scale,
    // leaving the rotation free of it; otherwise the next check would not recover rot.
    EXPECT_EQ(Matrix4x4::TRS({}, rot, {-2, 1, 1}).LossyScale(), Vector3(-2, 1, 1));
    EXPECT_EQ(Matrix4x4::TRS({}, rot, {-2, 1, 1}).Rotation(), rot);
}

TEST(Matrix4x4, ProjectionsMapNearAndFarToClipRange) {
    const Matrix4x4 ortho = Matrix4x4::Ortho(-4, 4, -3, 3, 1, 11);
    // The view looks along negative z, so the near plane at distance 1 is z = -1 and maps to -1,
    // while the far plane maps to +1.
    EXPECT_EQ(ortho.MultiplyPoint({4, 3, -1}), Vector3(1, 1, -1));
    EXPECT_EQ(ortho.MultiplyPoint({-4, -3, -11}), Vector3(-1, -1, 1));
    const Matrix4x4 persp = Matrix4x4::Perspective(90, 2, 1, 100);
    EXPECT_EQ(persp.MultiplyPoint({0, 0, -1}), Vector3(0, 0, -1));
    EXPECT_EQ(persp.MultiplyPoint({0, 0, -100}), Vector3(0, 0, 1));
    // At 90 degrees the top edge of the frustum at depth d is at height d.
    EXPECT_NEAR(persp.MultiplyPoint({20, 10, -10}).y, 1.0f, 1e-5f);
    // Aspect 2 makes the frustum twice as wide as high, so at depth 10 its right edge is at x =
    // 20.
    EXPECT_NEAR(persp.MultiplyPoint({20, 10, -10}).x, 1.0f, 1e-5f);
    // The plain product does not divide by w. At z = -1 w is 1, so it equals the divided result.
    EXPECT_EQ(persp * Vector4(0, 0, -1, 1), Vector4(0, 0, -1, 1));
}
