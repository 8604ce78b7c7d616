/*
 * Turns a JSON description into a clip and poses a hierarchy from it. FromJson reads curves
 * through PropertyOf and ReadKey, sorts their keys by time, files the events in time order and
 * settles the length last, once the latest time is known. A malformed description leaves the
 * helpers as an exception, which FromJson turns into a null result with an error text.
 * SampleAnimation maps a time into the clip, asks Locate for the surrounding keys of each curve
 * and writes the blended value to the target. Locate relies on sorted keys, so a curve given to
 * AddCurve must arrive in ascending order.
 */
#include "platform/engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/assets/JsonAssetReader.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;
namespace ja = json_asset;

// Matches exact, case-sensitive names. Nothing is returned after the failure, so an unknown name
// has to leave by exception.
AnimatedProperty PropertyOf(const std::string& name, const std::string& where) {
    if (name == "position") return AnimatedProperty::Position;
    if (name == "rotation") return AnimatedProperty::Rotation;
    if (name == "scale") return AnimatedProperty::Scale;
    if (name == "color") return AnimatedProperty::Color;
    if (name == "sprite") return AnimatedProperty::Sprite;
    ja::Fail(where, "unknown property \"" + name +
                        "\" (position, rotation, scale, color or sprite expected)");
}

// The property decides how "value" is read, so the curve's property must be known before its keys.
// Unused channels stay 0.
AnimationKey ReadKey(const json& j, AnimatedProperty property,
                     const AnimationClip::SpriteResolver& resolve, const std::string& where) {
    ja::Object(j, {"time", "value"}, where);
    AnimationKey key;
    key.time = ja::Number<float>(j, "time", 0.0f, where);
    if (key.time < 0 || !std::isfinite(key.time)) ja::Fail(ja::At(where, "time"), "must be >= 0");
    if (!j.contains("value")) ja::Fail(where, "a key needs a \"value\"");
    const json& v = j["value"];
    const std::string at = ja::At(where, "value");
    switch (property) {
        case AnimatedProperty::Position:
        case AnimatedProperty::Rotation:
        case AnimatedProperty::Scale: {
            auto f = ja::Floats(v, {3}, at);
            std::copy(f.begin(), f.end(), key.value);
            break;
        }
        case AnimatedProperty::Color: {
            Color c;
            // A colour is either an HTML string or 3 to 4 numbers. With three numbers alpha
            // becomes 1, so [1, 0, 0] is opaque red.
            if (v.is_string()) {
                if (!Color::TryParseHtmlString(v.get<std::string>(), c))
                    ja::Fail(at, "not a colour: " + v.get<std::string>());
            } else {
                auto f = ja::Floats(v, {3, 4}, at);
                c = Color(f[0], f[1], f[2], f.size() > 3 ? f[3] : 1.0f);
            }
            key.value[0] = c.r, key.value[1] = c.g, key.value[2] = c.b, key.value[3] = c.a;
            break;
        }
        case AnimatedProperty::Sprite:
            // Null is a legal value: the key keeps an empty sprite and clears the renderer when
            // sampled. The same happens when no resolver is given.
            if (!v.is_null() && !(v.is_object() && v.contains("asset")))
                ja::Fail(at, "expected a sprite reference {\"asset\": ...} or null");
            if (!v.is_null() && resolve) key.sprite = resolve(v);
            break;
    }
    return key;
}

// The keys around `t`: the index of the last key at or before t, and the blend towards the next.
std::pair<std::size_t, float> Locate(const std::vector<AnimationKey>& keys, float t) {
    // Finds the first key later than t, so the wanted key is the one before it. With keys at 0, 1
    // and 3 and t = 2 this gives index 1 and a blend of (2 - 1) / 2 = 0.5.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float x, const AnimationKey& k) { return x < k.time; });
    // Before the first key the first value holds. An empty list also ends here with index 0, so
    // callers must rule that out before indexing.
    if (it == keys.begin()) return {0, 0.0f};
    const std::size_t i = static_cast<std::size_t>(it - keys.begin()) - 1;
    if (i + 1 >= keys.size()) return {i, 0.0f};
    const float span = keys[i + 1].time - keys[i].time;
    // Among sorted keys the next time is greater than t, hence the span is positive; the test
    // keeps a division by zero out otherwise.
    return {i, span > 0 ? (t - keys[i].time) / span : 0.0f};
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::FromJson(std::string name, const json& j,
                                                       const SpriteResolver& resolve,
                                                       std::string& error) {
    auto clip = std::make_shared<AnimationClip>();
    clip->SetName(std::move(name));
    try {
        ja::Object(j, {"length", "loop", "frameRate", "curves", "events"}, "");
        clip->loop_ = ja::Bool(j, "loop", false, "");
        clip->frameRate_ = ja::Number<float>(j, "frameRate", 60.0f, "");
        // Written as a negated comparison so that NaN is refused too.
        if (!(clip->frameRate_ > 0)) ja::Fail("frameRate", "must be > 0");
        // Latest time of a key or event so far; it becomes the default length and the lower bound
        // for a given one.
        float last = 0;
        const json& curves = ja::Array(j, "curves", "");
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const std::string where = ja::At("curves", i);
            ja::Object(curves[i], {"path", "property", "keys"}, where);
            AnimationCurve curve;
            curve.path = ja::String(curves[i], "path", "", where);
            curve.property =
                PropertyOf(ja::String(curves[i], "property", "", where), ja::At(where, "property"));
            const json& keys = ja::Array(curves[i], "keys", where);
            if (keys.empty()) ja::Fail(ja::At(where, "keys"), "a curve needs at least one key");
            for (std::size_t k = 0; k < keys.size(); ++k)
                curve.keys.push_back(
                    ReadKey(keys[k], curve.property, resolve, ja::At(ja::At(where, "keys"), k)));
            // Stable, so keys with equal times keep their listed order. Two keys at the same time
            // make a jump: Locate picks the later-listed one from that moment on.
            std::stable_sort(
                curve.keys.begin(), curve.keys.end(),
                [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
            last = std::max(last, curve.keys.back().time);
            clip->curves_.push_back(std::move(curve));
        }
        const json& events = ja::Array(j, "events", "");
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string where = ja::At("events", i);
            const json& e = events[i];
            ja::Object(e, {"time", "function", "int", "float", "string", "requireReceiver"}, where);
            AnimationEvent event;
            event.time = ja::Number<float>(e, "time", 0.0f, where);
            if (event.time < 0 || !std::isfinite(event.time))
                ja::Fail(ja::At(where, "time"), "must be >= 0");
            event.functionName = ja::String(e, "function", "", where);
            if (event.functionName.empty()) ja::Fail(where, "an event needs a \"function\"");
            // Counts the parameters present rather than their values, so an explicit "int": 0
            // still makes an Int parameter.
            int given = 0;
            if (e.contains("int")) {
                event.parameter = AnimationEvent::Parameter::Int;
                event.intParameter = ja::Number<int>(e, "int", 0, where);
                ++given;
            }
            if (e.contains("float")) {
                event.parameter = AnimationEvent::Parameter::Float;
                event.floatParameter = ja::Number<float>(e, "float", 0.0f, where);
                ++given;
            }
            if (e.contains("string")) {
                event.parameter = AnimationEvent::Parameter::String;
                event.stringParameter = ja::String(e, "string", "", where);
                ++given;
            }
            if (given > 1) ja::Fail(where, "an event has at most one of int, float and string");
            event.requireReceiver = ja::Bool(e, "requireReceiver", false, where);
            // Must come before AddEvent, which takes the event by move.
            last = std::max(last, event.time);
            clip->AddEvent(std::move(event));
        }
        // Without a "length" the clip ends at its last key or event, such as 2.5 for a last key at
        // 2.5. If everything sits at 0 it lasts 1 second, since a zero length is refused below.
        const float length = ja::Number<float>(j, "length", last > 0 ? last : 1.0f, "");
        if (!(length > 0) || !std::isfinite(length)) ja::Fail("length", "must be > 0");
        if (length < last) ja::Fail("length", "is shorter than the last key or event");
        clip->length_ = length;
    } catch (const ja::JsonAssetError& e) {
        // The half-built clip is dropped with its pointer. Exceptions of other types, for instance
        // from the resolver, pass on to the caller.
        error = e.what();
        return nullptr;
    }
    return clip;
}

// Grows the length to cover the curve but does not shrink it: a curve ending at 0.4 leaves the
// initial length of 1.
void AnimationClip::AddCurve(AnimationCurve curve) {
    if (!curve.keys.empty()) length_ = std::max(length_, curve.keys.back().time);
    curves_.push_back(std::move(curve));
}

void AnimationClip::AddEvent(AnimationEvent event) {
    // The upper bound places an event after those with the same time, which keeps the order of
    // adding.
    auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(at, std::move(event));
}

void AnimationClip::SampleAnimation(SceneObject& root, float time) const {
    float t = std::isfinite(time) ? time : 0.0f;
    if (loop_ && length_ > 0) {
        // fmod keeps the sign of its first argument, hence the correction. For a length of 2, time
        // 5 becomes 1, -0.5 becomes 1.5, and exactly 2 wraps to 0, the start pose.
        t = std::fmod(t, length_);
        if (t < 0) t += length_;
    } else {
        t = std::clamp(t, 0.0f, length_);
    }
    for (const AnimationCurve& curve : curves_) {
        if (curve.keys.empty()) continue;
        Transform* target = root.GetTransform();
        if (!curve.path.empty()) target = target->Find(curve.path);
        if (!target) continue;
        const auto [i, f] = Locate(curve.keys, t);
        const AnimationKey& a = curve.keys[i];
        // At the last key there is no next one; the index stays on the same key and the blend is
        // 0.
        const AnimationKey& b = curve.keys[std::min(i + 1, curve.keys.size() - 1)];
        float v[4];
        // Blends all four channels whatever the property. From 2 to 6 at 0.25 gives 3.
        for (int c = 0; c < 4; ++c) v[c] = a.value[c] + (b.value[c] - a.value[c]) * f;
        switch (curve.property) {
            case AnimatedProperty::Position:
                target->SetLocalPosition({v[0], v[1], v[2]});
                break;
            case AnimatedProperty::Rotation:
                // The angles were blended one by one, not along the shortest turn: halfway from
                // 350 to 10 degrees is 180.
                target->SetLocalRotation(Quaternion::Euler(v[0], v[1], v[2]));
                break;
            case AnimatedProperty::Scale:
                target->SetLocalScale({v[0], v[1], v[2]});
                break;
            case AnimatedProperty::Color:
                if (auto* s = target->Owner()->GetComponent<SpriteRenderer>())
                    s->SetColor(Color(v[0], v[1], v[2], v[3]));
                break;
            case AnimatedProperty::Sprite:
                if (auto* s = target->Owner()->GetComponent<SpriteRenderer>())
                    s->SetSprite(a.sprite);
                break;
        }
    }
}

}  // namespace corvanta::platform::engine
