/*
 * Builds the drivers of the common tweens as pairs of closures, start and apply, that share state
 * through a shared pointer. Plain tweens write a value between start and end, so two on one
 * property overwrite each other. The blendable ones and the shake write only the change since
 * their last update, so they add up. Transform and camera closures hold a Handle and look the
 * object up on each call. Register makes the tween and hands it to the TweenSystem.
 */
#include "platform/tween/Tweens.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine/math/Quaternion.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/system/Random.h"

namespace corvanta::platform::tween {
namespace {

using engine::Handle;
using engine::Mathf;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// A shake of more segments than this is no longer visible as one; it also bounds the memory a
// silly vibrato could ask for.
constexpr int kMaxShakeSegments = 10000;

// Add answers a reference to the local pointer passed in, so this must return by value.
TweenPtr Register(Tween::Driver driver, float duration, Handle<engine::Object> target) {
    auto tween = std::make_shared<Tween>(std::move(driver), duration, std::move(target));
    return TweenSystem::Current().Add(tween);
}

Vector3 Snap(const Vector3& v) {
    return {Mathf::Round(v.x), Mathf::Round(v.y), Mathf::Round(v.z)};
}

// The transform tweens: read the start with `from`, write with `to`; both get a live transform.
template <class V, class Read, class Write>
TweenPtr TransformTween(Transform* transform, float duration, Read read, Write write,
                        std::function<V(const V& from, float eased)> at) {
    if (!engine::IsAlive(transform)) return nullptr;
    Handle<Transform> h(transform);
    // Start writes this value and apply reads it later; the two closures are separate objects, so
    // the value lives on the heap and goes when the last of them does.
    auto from = std::make_shared<V>();
    Tween::Driver driver;
    driver.start = [h, from, read] {
        if (Transform* t = h.Get()) *from = read(*t);
    };
    driver.apply = [h, from, write, at](float e) {
        if (Transform* t = h.Get()) write(*t, at(*from, e));
    };
    return Register(std::move(driver), duration, Handle<engine::Object>(h));
}

TweenPtr MoveTween(Transform* transform, Vector3 end, float duration, bool snapping, bool local) {
    return TransformTween<Vector3>(
        transform, duration,
        [local](const Transform& t) { return local ? t.LocalPosition() : t.Position(); },
        [local](Transform& t, const Vector3& p) {
            if (local) {
                t.SetLocalPosition(p);
            } else {
                t.SetPosition(p);
            }
        },
        [end, snapping](const Vector3& from, float e) {
            // Only the written value is rounded, never the start, so rounding doesn't build up:
            // from 0 to 3, an eased 0.4 gives 1.2 and writes 1.
            Vector3 p = Vector3::LerpUnclamped(from, end, e);
            return snapping ? Snap(p) : p;
        });
}

TweenPtr RotateTween(Transform* transform, Vector3 end, float duration, bool local) {
    // As a rotation, 370 degrees is the same as 10, so angles beyond a full turn add no extra
    // turns.
    const Quaternion to = Quaternion::Euler(end);
    return TransformTween<Quaternion>(
        transform, duration,
        [local](const Transform& t) { return local ? t.LocalRotation() : t.Rotation(); },
        [local](Transform& t, const Quaternion& q) {
            if (local) {
                t.SetLocalRotation(q);
            } else {
                t.SetRotation(q);
            }
        },
        [to](const Quaternion& from, float e) { return Quaternion::SlerpUnclamped(from, to, e); });
}

// xorshift32 seeded through splitmix: small, and the same on every platform.
class ShakeRandom {
  public:
    explicit ShakeRandom(std::uint32_t seed) {
        std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The lowest bit is forced on because xorshift never leaves a state of zero and would then
        // give the same number forever.
        state_ = static_cast<std::uint32_t>(z ^ (z >> 31)) | 1u;
    }
    // Uniform in [lo, hi].
    float Range(float lo, float hi) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Divided as a double, so that the 32 bits of state aren't rounded before the cast; the
        // largest state gives exactly hi.
        return lo + (hi - lo) * static_cast<float>(state_ / 4294967295.0);
    }

  private:
    std::uint32_t state_;
};

// The offsets a shake passes through: from none, through one point per segment, back to none.
std::vector<Vector3> ShakePoints(float duration, const ShakeSettings& s) {
    const float shakes = static_cast<float>(std::max(0, s.vibrato)) * duration;
    // A vibrato of 10 over 0.5 s makes 5 offsets. A zero duration or vibrato still makes one, so n
    // can be divided by below.
    const int n = std::clamp(Mathf::RoundToInt(shakes), 1, kMaxShakeSegments);
    const float randomness =
        Mathf::Clamp(std::isfinite(s.randomness) ? s.randomness : 0.0f, 0.0f, 180.0f);
    // Without z strength the directions stay in the XY plane; a z part would be scaled away later
    // and leave the offset shorter than the strength asks. The number and order of draws from rng
    // shape the result, so an added draw changes the shake a given seed produces.
    const bool flat = s.strength.z == 0.0f;
    ShakeRandom rng(s.seed ? *s.seed
                           : static_cast<std::uint32_t>(engine::Random::Range(0, INT_MAX)));
    Vector3 dir;
    if (flat) {
        const float a = rng.Range(0.0f, 360.0f) * Mathf::Deg2Rad;
        dir = Vector3(std::cos(a), std::sin(a), 0.0f);
    } else {
        dir = Vector3(rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)).Normalized();
        // Normalizing a vector of almost no length may give zero, which would leave the shake
        // without a direction.
        if (dir == Vector3::Zero()) dir = Vector3::Right();
    }
    std::vector<Vector3> points{Vector3::Zero()};
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            Vector3 axis = Vector3::Forward();
            if (!flat) {
                const Vector3 r(rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1));
                // The cross product is perpendicular to dir, so the turn below swings the
                // direction by its full angle. It is zero when r is parallel to dir; Up is tried
                // next, and Forward serves when dir is itself vertical.
                axis = Vector3::Cross(dir, r).Normalized();
                if (axis == Vector3::Zero()) axis = Vector3::Cross(dir, Vector3::Up()).Normalized();
                if (axis == Vector3::Zero()) axis = Vector3::Forward();
            }
            // Reverses the last direction, then lets it stray. With a randomness of 0 the shake
            // goes back and forth along one line; with 180 it may turn anywhere.
            dir = Quaternion::AngleAxis(rng.Range(-randomness, randomness), axis) * -dir;
        }
        // With n of 5 the offsets are scaled by 1, 0.8, 0.6, 0.4 and 0.2.
        const float fade = s.fadeOut ? static_cast<float>(n - i) / static_cast<float>(n) : 1.0f;
        points.push_back(Vector3::Scale(dir, s.strength) * fade);
    }
    points.push_back(Vector3::Zero());
    return points;
}

// Takes points as evenly spaced over 0..1 and blends the two neighbours. Seven points make six
// stretches, so t 0.25 gives x 1.5, halfway between points 1 and 2. Needs at least two points.
Vector3 PointAt(const std::vector<Vector3>& points, float t) {
    const int segments = static_cast<int>(points.size()) - 1;
    const float x = Mathf::Clamp01(t) * static_cast<float>(segments);
    // At t 1, x equals the number of segments; holding the index at the last one keeps points[i +
    // 1] in range and answers the final point.
    const int i = std::min(static_cast<int>(x), segments - 1);
    return Vector3::LerpUnclamped(points[i], points[i + 1], x - static_cast<float>(i));
}

}  // namespace

TweenPtr Tweens::Float(std::function<float()> getter, std::function<void(float)> setter, float end,
                       float duration, Handle<engine::Object> target) {
    // Calling an empty std::function throws, so no tween is made from one.
    if (!getter || !setter) return nullptr;
    auto from = std::make_shared<float>(0.0f);
    Tween::Driver driver;
    driver.start = [from, getter = std::move(getter)] { *from = getter(); };
    driver.apply = [from, setter = std::move(setter), end](float e) {
        // Unclamped, so that Back and Elastic curves can pass beyond the end value.
        setter(Mathf::LerpUnclamped(*from, end, e));
    };
    return Register(std::move(driver), duration, std::move(target));
}

TweenPtr Tweens::Vector(std::function<Vector3()> getter, std::function<void(Vector3)> setter,
                        Vector3 end, float duration, Handle<engine::Object> target) {
    if (!getter || !setter) return nullptr;
    auto from = std::make_shared<Vector3>();
    Tween::Driver driver;
    driver.start = [from, getter = std::move(getter)] { *from = getter(); };
    driver.apply = [from, setter = std::move(setter), end](float e) {
        setter(Vector3::LerpUnclamped(*from, end, e));
    };
    return Register(std::move(driver), duration, std::move(target));
}

TweenPtr Tweens::Move(Transform* transform, Vector3 end, float duration, bool snapping) {
    return MoveTween(transform, end, duration, snapping, false);
}

TweenPtr Tweens::MoveLocal(Transform* transform, Vector3 end, float duration, bool snapping) {
    return MoveTween(transform, end, duration, snapping, true);
}

TweenPtr Tweens::Scale(Transform* transform, Vector3 end, float duration) {
    return TransformTween<Vector3>(
        transform, duration, [](const Transform& t) { return t.LocalScale(); },
        [](Transform& t, const Vector3& s) { t.SetLocalScale(s); },
        [end](const Vector3& from, float e) { return Vector3::LerpUnclamped(from, end, e); });
}

TweenPtr Tweens::Rotate(Transform* transform, Vector3 end, float duration) {
    return RotateTween(transform, end, duration, false);
}

TweenPtr Tweens::RotateLocal(Transform* transform, Vector3 end, float duration) {
    return RotateTween(transform, end, duration, true);
}

TweenPtr Tweens::BlendableMoveBy(Transform* transform, Vector3 by, float duration) {
    if (!engine::IsAlive(transform)) return nullptr;
    Handle<Transform> h(transform);
    auto last = std::make_shared<float>(0.0f);
    Tween::Driver driver;
    driver.start = [last] { *last = 0.0f; };
    driver.apply = [h, last, by](float e) {
        Transform* t = h.Get();
        if (!t) return;
        // With `by` of 10 along x, eased values 0.3 and then 0.5 add 3 and then 2. When a loop
        // restarts or runs backwards, e falls and the same line takes the move back.
        t->SetPosition(t->Position() + by * (e - *last));
        *last = e;
    };
    return Register(std::move(driver), duration, Handle<engine::Object>(h));
}

TweenPtr Tweens::BlendableRotateBy(Transform* transform, Vector3 by, float duration) {
    if (!engine::IsAlive(transform)) return nullptr;
    Handle<Transform> h(transform);
    const Quaternion whole = Quaternion::Euler(by);
    auto last = std::make_shared<Quaternion>();
    Tween::Driver driver;
    driver.start = [last] { *last = Quaternion::Identity(); };
    driver.apply = [h, last, whole](float e) {
        Transform* t = h.Get();
        if (!t) return;
        // Every partial turn lies on the same axis, so the step since the last update is the
        // difference of two of them, whatever the other tweens did meanwhile.
        const Quaternion now = Quaternion::SlerpUnclamped(Quaternion::Identity(), whole, e);
        // Multiplied on the right, the step turns about the object's own axes. If nothing else
        // turns the object, each inverse cancels the step before it and the product comes to
        // `whole` at an eased value of 1.
        t->SetRotation(t->Rotation() * (Quaternion::Inverse(*last) * now));
        *last = now;
    };
    return Register(std::move(driver), duration, Handle<engine::Object>(h));
}

TweenPtr Tweens::ShakePosition(Transform* transform, float duration,
                               const ShakeSettings& settings) {
    if (!engine::IsAlive(transform)) return nullptr;
    Handle<Transform> h(transform);
    // The points are drawn here, when the tween is made, not when its delay ends, so a shake
    // without a seed takes its number from the engine's Random right away. Looping replays the
    // same points.
    auto points = std::make_shared<const std::vector<Vector3>>(
        ShakePoints(std::isfinite(duration) && duration > 0.0f ? duration : 0.0f, settings));
    auto last = std::make_shared<Vector3>();
    const bool snapping = settings.snapping;
    Tween::Driver driver;
    driver.start = [last] { *last = Vector3::Zero(); };
    driver.apply = [h, points, last, snapping](float e) {
        Transform* t = h.Get();
        if (!t) return;
        Vector3 offset = PointAt(*points, e);
        // Rounded before the subtraction, so `last` holds just what was added and the whole-unit
        // steps cancel out when the offset returns to zero.
        if (snapping) offset = Snap(offset);
        t->SetPosition(t->Position() + (offset - *last));
        *last = offset;
    };
    TweenPtr tween = Register(std::move(driver), duration, Handle<engine::Object>(h));
    // Passes the points at an even pace; the default OutQuad would rush the first ones and linger
    // on the last.
    tween->SetEase(Ease::Linear);
    return tween;
}

TweenPtr Tweens::OrthoSize(engine::Camera* camera, float end, float duration) {
    if (!engine::IsAlive(camera)) return nullptr;
    Handle<engine::Camera> h(camera);
    return Float(
        [h] {
            engine::Camera* c = h.Get();
            // The 0 only fills in for a camera that is gone, and the setter then writes nothing.
            return c ? c->OrthographicSize() : 0.0f;
        },
        [h](float size) {
            if (engine::Camera* c = h.Get()) c->SetOrthographicSize(size);
        },
        end, duration, Handle<engine::Object>(h));
}

int Tweens::Complete(const Handle<engine::Object>& target, bool withCallbacks) {
    return TweenSystem::Current().Complete(target, withCallbacks);
}

int Tweens::Kill(const Handle<engine::Object>& target, bool complete) {
    return TweenSystem::Current().Kill(target, complete);
}

}  // namespace corvanta::platform::tween
