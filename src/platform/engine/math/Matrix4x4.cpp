/*
 * Builds, applies, inverts and takes apart 4x4 transforms and projections. Builders fill a fresh
 * matrix and return it by value, and most code goes through m(row, col) so that the column-major
 * layout stays out of the formulas. The point and vector functions differ in how much of the
 * matrix they use: one runs the full Vector4 product and divides by w, the others skip the bottom
 * row. Decomposition reverses TRS: LossyScale measures the upper-left columns, and Rotation uses
 * that result before handing the axes to Quaternion.
 */
#include "platform/engine/math/Matrix4x4.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace corvanta::platform::engine {

namespace {

// Guards the row and column accessors, which compute offsets into m directly. operator() does not
// go through it, so its callers must keep to 0..3 themselves.
void CheckIndex(int index) {
    if (index < 0 || index > 3) throw std::out_of_range("Matrix4x4 index out of range");
}

}  // namespace

// Expects a unit quaternion: q is not normalised here, and another length would distort the axes.
Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) {
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    // Each brace is a column, the image of one axis. A quarter turn about y has y = w = 0.7071, so
    // yy = wy = 1 and the first column is (0, 0, -1): right turns to backward.
    return {{1.0f - (yy + zz), xy + wz, xz - wy, 0.0f},
            {xy - wz, 1.0f - (xx + zz), yz + wx, 0.0f},
            {xz + wy, yz - wx, 1.0f - (xx + yy), 0.0f},
            {0.0f, 0.0f, 0.0f, 1.0f}};
}

Matrix4x4 Matrix4x4::TRS(const Vector3& position, const Quaternion& rotation,
                         const Vector3& scale) {
    Matrix4x4 r = Rotate(rotation);
    // Scaling columns equals multiplying by a scale matrix on the right, so the scale acts along
    // the object's own axes before the rotation. Scaling rows would apply it after.
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= scale.x;
        r(row, 1) *= scale.y;
        r(row, 2) *= scale.z;
    }
    r(0, 3) = position.x;
    r(1, 3) = position.y;
    r(2, 3) = position.z;
    return r;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
    Matrix4x4 r = Identity();
    r(0, 3) = v.x;
    r(1, 3) = v.y;
    r(2, 3) = v.z;
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& v) {
    Matrix4x4 r = Identity();
    r(0, 0) = v.x;
    r(1, 1) = v.y;
    r(2, 2) = v.z;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar) {
    Matrix4x4 r = Identity();
    // Opposite planes must differ, as each pair's difference is a divisor. With left = 0 and right
    // = 800 the x terms are 0.0025 and -1, so 0 maps to -1 and 800 to +1.
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = -2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovDegrees, float aspect, float zNear, float zFar) {
    const float f = 1.0f / std::tan(fovDegrees * Mathf::Deg2Rad * 0.5f);
    // Starts from zeros, not Identity, because r(3, 3) must stay 0: with -1 beside it, w becomes
    // -z, the distance in front of the camera.
    Matrix4x4 r;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // With zNear = 1 and zFar = 3 these terms are -2 and -3. A point at z = -1 gives -1 over w =
    // 1, and one at z = -3 gives 3 over w = 3, so depth ends at -1 and +1.
    r(2, 2) = (zFar + zNear) / (zNear - zFar);
    r(2, 3) = 2.0f * zFar * zNear / (zNear - zFar);
    r(3, 2) = -1.0f;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Vector4 v = *this * Vector4(p, 1.0f);
    // Under a Perspective matrix w is 0 for points level with the camera (z = 0); they come back
    // undivided.
    if (v.w == 0.0f) return {v.x, v.y, v.z};
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation column, since moving an object does not change a direction. The
// result keeps the matrix's scale and is not normalised.
Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Cofactor expansion in double: the adjugate over the determinant.
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the first column of cofactors, so the determinant costs four more products.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The test is exact, so a nearly singular matrix is still inverted and may give huge elements.
    // isfinite also catches NaN or infinite input.
    if (det == 0.0 || !std::isfinite(det)) return Zero();
    Matrix4x4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
    return r;
}

float Matrix4x4::Determinant() const {
    const Matrix4x4& a = *this;
    // Expansion along the first row by 2x2 minors of the bottom two rows.
    const double s0 = double(a(2, 0)) * a(3, 1) - double(a(3, 0)) * a(2, 1);
    const double s1 = double(a(2, 0)) * a(3, 2) - double(a(3, 0)) * a(2, 2);
    const double s2 = double(a(2, 0)) * a(3, 3) - double(a(3, 0)) * a(2, 3);
    const double s3 = double(a(2, 1)) * a(3, 2) - double(a(3, 1)) * a(2, 2);
    const double s4 = double(a(2, 1)) * a(3, 3) - double(a(3, 1)) * a(2, 3);
    const double s5 = double(a(2, 2)) * a(3, 3) - double(a(3, 2)) * a(2, 3);
    // c0 to c3 are the 3x3 minors left after removing the first row and that column. For Scale(2,
    // 3, 4), s5 = 4, c0 = 12 and the result is 24.
    const double c0 = a(1, 1) * s5 - a(1, 2) * s4 + a(1, 3) * s3;
    const double c1 = a(1, 0) * s5 - a(1, 2) * s2 + a(1, 3) * s1;
    const double c2 = a(1, 0) * s4 - a(1, 1) * s2 + a(1, 3) * s0;
    const double c3 = a(1, 0) * s3 - a(1, 1) * s1 + a(1, 2) * s0;
    return static_cast<float>(a(0, 0) * c0 - a(0, 1) * c1 + a(0, 2) * c2 - a(0, 3) * c3);
}

Matrix4x4 Matrix4x4::Transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
    return r;
}

// Compares exactly, so a product that only rounds close to the identity gives false.
bool Matrix4x4::IsIdentity() const {
    const Matrix4x4 id = Identity();
    for (int i = 0; i < 16; ++i)
        if (m[i] != id.m[i]) return false;
    return true;
}

Vector4 Matrix4x4::GetColumn(int index) const {
    CheckIndex(index);
    const float* c = m + index * 4;
    return {c[0], c[1], c[2], c[3]};
}

void Matrix4x4::SetColumn(int index, const Vector4& column) {
    CheckIndex(index);
    float* c = m + index * 4;
    c[0] = column.x;
    c[1] = column.y;
    c[2] = column.z;
    c[3] = column.w;
}

Vector4 Matrix4x4::GetRow(int index) const {
    CheckIndex(index);
    // Elements of a row lie four apart: row 1 is m[1], m[5], m[9], m[13].
    return {m[index], m[4 + index], m[8 + index], m[12 + index]};
}

void Matrix4x4::SetRow(int index, const Vector4& row) {
    CheckIndex(index);
    m[index] = row.x;
    m[4 + index] = row.y;
    m[8 + index] = row.z;
    m[12 + index] = row.w;
}

Vector3 Matrix4x4::LossyScale() const {
    const Vector3 sx(m[0], m[1], m[2]), sy(m[4], m[5], m[6]), sz(m[8], m[9], m[10]);
    // The triple product is negative when an odd number of axes is flipped. Lengths cannot tell
    // which one, so x takes the sign: Scale(1, -1, 1) reads back as (-1, 1, 1), and Rotation
    // supplies the matching half turn about z.
    const float mirror = Vector3::Dot(Vector3::Cross(sx, sy), sz) < 0.0f ? -1.0f : 1.0f;
    return {mirror * sx.Magnitude(), sy.Magnitude(), sz.Magnitude()};
}

Quaternion Matrix4x4::Rotation() const {
    const Vector3 s = LossyScale();
    Vector3 r(m[0], m[1], m[2]), u(m[4], m[5], m[6]), f(m[8], m[9], m[10]);
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) {
        // A flattened axis: rebuild it from the other two where possible.
        return Quaternion::LookRotation(f, u);
    }
    r /= s.x;
    u /= s.y;
    f /= s.z;
    // Re-orthogonalise so that small shear or rounding cannot skew the result.
    f.Normalize();
    // Forward is kept and up gives way to any shear. The order u x f yields right for these axes,
    // so a mirrored matrix still ends as a proper rotation.
    r = Vector3::Cross(u, f).Normalized();
    u = Vector3::Cross(f, r);
    return Quaternion::FromAxes(r, u, f);
}

std::string Matrix4x4::ToString() const {
    std::string out;
    char buf[128];
    for (int row = 0; row < 4; ++row) {
        const Matrix4x4& a = *this;
        std::snprintf(buf, sizeof buf, "%.5f\t%.5f\t%.5f\t%.5f\n", a(row, 0), a(row, 1), a(row, 2),
                      a(row, 3));
        out += buf;
    }
    return out;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    // Writes to a separate matrix, so a and b may be the same object.
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
            r(row, col) = sum;
        }
    return r;
}

Vector4 operator*(const Matrix4x4& a, const Vector4& v) {
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
            a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int c = 0; c < 4; ++c)
        if (a.GetColumn(c) != b.GetColumn(c)) return false;
    return true;
}

}  // namespace corvanta::platform::engine
