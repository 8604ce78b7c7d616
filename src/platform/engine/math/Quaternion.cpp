#include "platform/engine/math/Quaternion.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace corvanta::platform::engine {

namespace {

// Maps an angle in degrees into [0, 360); results that round up to 360 become 0.
float WrapDegrees(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0.0) d += 360.0;
    const float f = static_cast<float>(d);
    return f >= 360.0f - 1e-4f ? 0.0f : f;
}

}  // namespace

float& Quaternion::operator[](int i) {
    switch (i) {
        case 0:
            return x;
        case 1:
            return y;
        case 2:
            return z;
        case 3:
            return w;
    }
    throw std::out_of_range("Quaternion index out of range");
}

float Quaternion::operator[](int i) const {
    return const_cast<Quaternion&>(*this)[i];
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // The angle of the relative rotation, from its half-angle sine and cosine; atan2 keeps
    // small angles accurate where acos of a dot product near 1 would not.
    const Quaternion r = Inverse(a).Normalized() * b.Normalized();
    const float s = Vector3(r.x, r.y, r.z).Magnitude();
    return 2.0f * std::atan2(s, std::fabs(r.w)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
    const Vector3 n = axis.Normalized();
    if (n == Vector3::Zero()) return Identity();
    const float half = degrees * Mathf::Deg2Rad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    const double hx = ex * (Mathf::PI / 360.0), hy = ey * (Mathf::PI / 360.0),
                 hz = ez * (Mathf::PI / 360.0);
    const double sx = std::sin(hx), cx = std::cos(hx);
    const double sy = std::sin(hy), cy = std::cos(hy);
    const double sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx * qz, expanded.
    return {static_cast<float>(cy * sx * cz + sy * cx * sz),
            static_cast<float>(sy * cx * cz - cy * sx * sz),
            static_cast<float>(cy * cx * sz - sy * sx * cz),
            static_cast<float>(cy * cx * cz + sy * sx * sz)};
}

Vector3 Quaternion::EulerAngles() const {
    double qx = x, qy = y, qz = z, qw = w;
    const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (n < 1e-12) return Vector3::Zero();
    qx /= n, qy /= n, qz /= n, qw /= n;
    // The rotation matrix R = Ry * Rx * Rz has R12 = -sin x, R02 = sin y cos x, R22 = cos y cos x,
    // R10 = sin z cos x, R11 = cos z cos x.
    const double r00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    const double r01 = 2.0 * (qx * qy - qw * qz);
    const double r02 = 2.0 * (qx * qz + qw * qy);
    const double r10 = 2.0 * (qx * qy + qw * qz);
    const double r11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    const double r12 = 2.0 * (qy * qz - qw * qx);
    const double r22 = 1.0 - 2.0 * (qx * qx + qy * qy);
    const double cosX = std::sqrt(r02 * r02 + r22 * r22);
    const double ax = std::atan2(-r12, cosX);
    double ay, az;
    if (cosX > 1e-4) {
        ay = std::atan2(r02, r22);
        az = std::atan2(r10, r11);
    } else {
        // Gimbal lock: only y - z (x = +90) or y + z (x = -90) is defined; report it in y.
        az = 0.0;
        ay = -r12 > 0.0 ? std::atan2(r01, r00) : std::atan2(-r01, r00);
    }
    constexpr double toDeg = 180.0 / 3.14159265358979323846;
    return {WrapDegrees(ax * toDeg), WrapDegrees(ay * toDeg), WrapDegrees(az * toDeg)};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
    const Quaternion q = Normalized();
    const float s = Vector3(q.x, q.y, q.z).Magnitude();
    if (s < 1e-7f) {
        degrees = 0.0f;
        axis = Vector3::Right();
        return;
    }
    degrees = 2.0f * std::atan2(s, q.w) * Mathf::Rad2Deg;
    axis = Vector3(q.x / s, q.y / s, q.z / s);
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float n = Dot(q, q);
    if (n < 1e-20f) return Identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalized() const {
    const float n = std::sqrt(Dot(*this, *this));
    if (n < 1e-6f) return Identity();
    return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    return Quaternion(a.x + (sign * b.x - a.x) * t, a.y + (sign * b.y - a.y) * t,
                      a.z + (sign * b.z - a.z) * t, a.w + (sign * b.w - a.w) * t)
        .Normalized();
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const Quaternion na = a.Normalized();
    Quaternion nb = b.Normalized();
    float d = Dot(na, nb);
    if (d < 0.0f) {
        d = -d;
        nb = {-nb.x, -nb.y, -nb.z, -nb.w};
    }
    if (d > 0.9995f) return LerpUnclamped(na, nb, t);
    const float theta = std::acos(Mathf::Min(d, 1.0f));
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    return Quaternion(wa * na.x + wb * nb.x, wa * na.y + wb * nb.y, wa * na.z + wb * nb.z,
                      wa * na.w + wb * nb.w)
        .Normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to,
                                     float maxDegrees) {
    const float angle = Angle(from, to);
    if (angle == 0.0f || maxDegrees >= angle) return to.Normalized();
    return SlerpUnclamped(from, to, maxDegrees / angle);
}

Quaternion Quaternion::FromAxes(const Vector3& r, const Vector3& u, const Vector3& f) {
    // Rotation matrix with columns r, u, f, to quaternion, choosing the best-conditioned branch.
    const float m00 = r.x, m10 = r.y, m20 = r.z;
    const float m01 = u.x, m11 = u.y, m21 = u.z;
    const float m02 = f.x, m12 = f.y, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = forward.Normalized();
    if (f == Vector3::Zero()) return Identity();
    Vector3 r = Vector3::Cross(up, f).Normalized();
    // An up parallel to forward (or zero) leaves the roll undefined; take the shortest turn.
    if (r == Vector3::Zero()) return FromToRotation(Vector3::Forward(), f);
    const Vector3 u = Vector3::Cross(f, r);
    return FromAxes(r, u, f);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    // In double: nearly opposite directions leave only a small difference to work with.
    const double fl =
        std::sqrt(double(from.x) * from.x + double(from.y) * from.y + double(from.z) * from.z);
    const double tl = std::sqrt(double(to.x) * to.x + double(to.y) * to.y + double(to.z) * to.z);
    if (fl < 1e-5 || tl < 1e-5) return Identity();
    const double a[3] = {from.x / fl, from.y / fl, from.z / fl};
    double h[3] = {a[0] + to.x / tl, a[1] + to.y / tl, a[2] + to.z / tl};
    const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    if (hl < 1e-9) {
        // Opposite directions: half a turn about any axis at right angles to `from`.
        const Vector3 af{static_cast<float>(a[0]), static_cast<float>(a[1]),
                         static_cast<float>(a[2])};
        Vector3 axis = Vector3::Cross(Vector3::Right(), af);
        if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up(), af);
        return AngleAxis(180.0f, axis);
    }
    // The turn from a to the half-way direction h is half of the whole turn, so (a x h, a . h)
    // is the whole turn; unlike (a x b, 1 + a . b) this stays accurate near opposite.
    for (double& c : h) c /= hl;
    return Quaternion(float(a[1] * h[2] - a[2] * h[1]), float(a[2] * h[0] - a[0] * h[2]),
                      float(a[0] * h[1] - a[1] * h[0]),
                      float(a[0] * h[0] + a[1] * h[1] + a[2] * h[2]))
        .Normalized();
}

std::string Quaternion::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", x, y, z, w);
    return buf;
}

}  // namespace corvanta::platform::engine
