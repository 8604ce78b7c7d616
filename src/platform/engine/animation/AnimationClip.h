// An animation clip: keyframed curves over a length of time that move, turn and scale objects
// of an animated hierarchy, swap their sprites and tint them, plus events that call a named
// receiver on the animated object at given times. Clips are assets (".anim.json", see
// docs/bundles.md); the Animator plays them through the states of its controller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/assets/Asset.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector3.h"

namespace corvanta::platform::engine {

class Sprite;
class SceneObject;

// What a curve drives on its target object.
enum class AnimatedProperty {
    Position = 0,  // local position
    Rotation = 1,  // local Euler angles in degrees
    Scale = 2,     // local scale
    Color = 3,     // the sprite renderer's colour
    Sprite = 4,    // the sprite renderer's sprite (stepped: each key holds until the next)
};

struct AnimationKey {
    float time = 0;
    float value[4] = {0, 0, 0, 0};
    std::shared_ptr<engine::Sprite> sprite;  // sprite keys
};

struct AnimationCurve {
    std::string path;  // '/'-separated child names below the animated object; "" is the object
    AnimatedProperty property = AnimatedProperty::Position;
    std::vector<AnimationKey> keys;  // by ascending time
};

// A call at `time` of the receiver named `functionName` on the animated object
// (SceneObject::SendMessage) with the event's one parameter.
struct AnimationEvent {
    enum class Parameter { None, Int, Float, String };
    float time = 0;
    std::string functionName;
    Parameter parameter = Parameter::None;
    int intParameter = 0;
    float floatParameter = 0;
    std::string stringParameter;
    // When set, an event that no component receives is logged as an error.
    bool requireReceiver = false;
};

class AnimationClip final : public Asset {
  public:
    static constexpr const char* kTypeName = "AnimationClip";
    const char* TypeName() const override { return kTypeName; }

    // Builds a clip from its JSON (see docs/bundles.md). `resolve` turns sprite references into
    // sprites (null when it cannot; the key then clears the sprite). Null and `error` when the
    // description is malformed.
    using SpriteResolver =
        std::function<std::shared_ptr<engine::Sprite>(const nlohmann::json& ref)>;
    static std::shared_ptr<AnimationClip> FromJson(std::string name, const nlohmann::json& j,
                                                   const SpriteResolver& resolve,
                                                   std::string& error);

    // Seconds; at least the time of the last key or event.
    float Length() const { return length_; }
    void SetLength(float seconds) { length_ = seconds; }
    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    float FrameRate() const { return frameRate_; }

    const std::vector<AnimationCurve>& Curves() const { return curves_; }
    void AddCurve(AnimationCurve curve);
    const std::vector<AnimationEvent>& Events() const { return events_; }
    // Adds an event (kept in time order; events at the same time in the order added).
    void AddEvent(AnimationEvent event);

    // Poses `root`'s hierarchy as the clip stands at `time` seconds (looped or held at the ends
    // by the clip's loop setting). Curves whose target is missing are skipped.
    void SampleAnimation(SceneObject& root, float time) const;

  private:
    float length_ = 1;
    bool loop_ = false;
    float frameRate_ = 60;
    std::vector<AnimationCurve> curves_;
    std::vector<AnimationEvent> events_;
};

}  // namespace corvanta::platform::engine
