// A 4x4 float matrix for transforms and camera projections. Storage is column-major (m[col * 4 +
// row]) so it can be handed to graphics code as is; m(row, col) reads an element. Vectors are
// columns: M * v, and A * B applies B first.
#pragma once

#include <string>

#include "platform/engine/math/Quaternion.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/math/Vector4.h"

namespace corvanta::platform::engine {

struct Matrix4x4 {
    float m[16] = {};

    constexpr Matrix4x4() = default;
    // Built from four columns.
    constexpr Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3)
        : m{c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w,
            c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w} {}

    constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
    constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }

    static constexpr Matrix4x4 Zero() { return {}; }
    static constexpr Matrix4x4 Identity() {
        return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    }

    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static Matrix4x4 Translate(const Vector3& v);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& v);
    // Projections use the OpenGL clip conventions: the view looks down -z and clip-space z runs
    // from -1 at the near plane to +1 at the far plane.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar);
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);

    // Full projective transform of a point, divided by the resulting w (unless w is 0).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform of a point: the bottom row is taken to be (0, 0, 0, 1).
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    // Rotation and scale only, for directions.
    Vector3 MultiplyVector(const Vector3& v) const;

    // The general inverse; a singular matrix gives Zero().
    Matrix4x4 Inverse() const;
    static Matrix4x4 Inverse(const Matrix4x4& a) { return a.Inverse(); }
    Matrix4x4 Transpose() const;
    static Matrix4x4 Transpose(const Matrix4x4& a) { return a.Transpose(); }
    float Determinant() const;
    bool IsIdentity() const;

    // Index 0..3; others throw std::out_of_range.
    Vector4 GetColumn(int index) const;
    void SetColumn(int index, const Vector4& column);
    Vector4 GetRow(int index) const;
    void SetRow(int index, const Vector4& row);

    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    // The rotation of a TRS matrix (scale removed; a mirrored matrix is treated as mirrored in x).
    Quaternion Rotation() const;
    // The scale of a TRS matrix, as column lengths; negative x for a mirrored matrix.
    Vector3 LossyScale() const;

    std::string ToString() const;
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& a, const Vector4& v);
// Element-wise, with the tolerance of Vector4 equality on each column.
bool operator==(const Matrix4x4& a, const Matrix4x4& b);
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) {
    return !(a == b);
}

inline std::string ToString(const Matrix4x4& a) {
    return a.ToString();
}

}  // namespace corvanta::platform::engine
