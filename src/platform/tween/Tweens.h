// Shortcuts that make the common tweens of scene objects and register them with the current
// engine's TweenSystem: moves, local scale, rotations the short way, a float through a
// getter/setter pair (the camera's orthographic size), blendable relative moves and rotations
// that add up, and position shakes. Each answers the new tween, or null (and makes none) when
// its target is null or destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/Transform.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenSystem.h"

namespace corvanta::platform::engine {
class Camera;
}

namespace corvanta::platform::tween {

struct ShakeSettings {
    // Largest offset along each axis, in world units.
    engine::Vector3 strength{1.0f, 1.0f, 1.0f};
    // Changes of direction per second.
    int vibrato = 10;
    // How far, in degrees (0..180), each new direction may stray from the reverse of the last.
    float randomness = 90.0f;
    // Whole-unit offsets only.
    bool snapping = false;
    // The offsets shrink to nothing towards the end.
    bool fadeOut = true;
    // The same seed gives the same shake; without one it is drawn from the engine's Random.
    std::optional<std::uint32_t> seed;
};

class Tweens {
  public:
    Tweens() = delete;

    // --- values through a getter and a setter ---
    // The start value is read when the tween starts (after its delay). `target` is what
    // Complete and Kill find the tween by, and its destruction stops the tween.
    static TweenPtr Float(std::function<float()> getter, std::function<void(float)> setter,
                          float end, float duration, engine::Handle<engine::Object> target = {});
    static TweenPtr Vector(std::function<engine::Vector3()> getter,
                           std::function<void(engine::Vector3)> setter, engine::Vector3 end,
                           float duration, engine::Handle<engine::Object> target = {});

    // --- transforms (the transform is the target) ---
    // World position; with `snapping` every written coordinate is rounded to a whole unit.
    static TweenPtr Move(engine::Transform* transform, engine::Vector3 end, float duration,
                         bool snapping = false);
    static TweenPtr MoveLocal(engine::Transform* transform, engine::Vector3 end, float duration,
                              bool snapping = false);
    static TweenPtr Scale(engine::Transform* transform, engine::Vector3 end, float duration);
    // World rotation to the Euler angles `end`, by the shortest way between the two rotations.
    static TweenPtr Rotate(engine::Transform* transform, engine::Vector3 end, float duration);
    static TweenPtr RotateLocal(engine::Transform* transform, engine::Vector3 end, float duration);
    // Relative moves and rotations that leave room for others: each adds its own change since
    // its last update, so several at once (and direct moves between frames) add up.
    static TweenPtr BlendableMoveBy(engine::Transform* transform, engine::Vector3 by,
                                    float duration);
    // By the Euler angles `by` in the object's own space, the shortest way.
    static TweenPtr BlendableRotateBy(engine::Transform* transform, engine::Vector3 by,
                                      float duration);
    // Shakes the world position around where it is and brings it back by the end; the offsets
    // add to other moves as blendable ones do. Linear by default.
    static TweenPtr ShakePosition(engine::Transform* transform, float duration,
                                  const ShakeSettings& settings = {});

    // --- cameras (the camera is the target) ---
    static TweenPtr OrthoSize(engine::Camera* camera, float end, float duration);

    // --- by target (on the current engine's TweenSystem) ---
    static int Complete(const engine::Handle<engine::Object>& target, bool withCallbacks = false);
    static int Kill(const engine::Handle<engine::Object>& target, bool complete = false);
};

}  // namespace corvanta::platform::tween
