/*
 * Runs a controller's state machine on the owning object. Each Update moves the state time on,
 * fires the clip events that were passed, takes at most one transition and then samples the
 * current clip into the hierarchy. Parameter values sit in a list parallel to the controller's
 * parameters, so one index serves both. State changes go through Enter, which raises a generation
 * counter; FireEvents and Update compare it to notice that an event receiver has switched the
 * state under them. A state index of -1 means nothing is playing.
 */
#include "platform/engine/animation/Animator.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"

namespace corvanta::platform::engine {
namespace {

// The most loops of one clip whose events a single advance fires (a huge step or a tiny clip).
constexpr int kMaxEventLoops = 16;

const char* ParameterTypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

}  // namespace

// The declared field is the handle, not the shared pointer that playback uses; OnCreate carries
// one over to the other.
void Animator::DeclareFields(FieldList<Animator>& fields) {
    fields.Add("controller", &Animator::controllerField_).Add("speed", &Animator::speed_);
}

void Animator::OnCreate() {
    // The comparison matters when SetController ran before creation: setting the same controller
    // again would throw away parameter values and the state already entered.
    if (auto c = controllerField_.Lock(); c && c != controller_) SetController(std::move(c));
}

void Animator::OnUpdate() {
    Update(Time::DeltaTime());
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    // The new controller has to be in place first, because ResetParameters and Enter both read it.
    controller_ = std::move(controller);
    controllerField_ = controller_;
    ResetParameters();
    state_ = -1;
    time_ = 0;
    if (controller_ && !controller_->States().empty())
        Enter(std::clamp(controller_->DefaultState(), 0,
                         static_cast<int>(controller_->States().size()) - 1),
              0);
}

// Rebuilds one value per parameter in the controller's order; conditions and lookups use the same
// index on both lists.
void Animator::ResetParameters() {
    values_.clear();
    if (!controller_) return;
    for (const auto& p : controller_->Parameters())
        values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
}

void Animator::Warn(const std::string& key, const std::string& message) const {
    // Each key is logged once per Animator, since a bad name is often used every frame. The set
    // outlives a change of controller.
    if (!warned_.insert(key).second) return;
    Log::Warning("Animator on " + (Owner() ? Owner()->Name() : std::string("?")) + ": " + message);
}

void Animator::Enter(int state, float normalizedTime) {
    state_ = state;
    const float n = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
    // Needs the new state index already set, as the length is that of its clip. Entering at 0.25
    // of a 2-second clip starts at 0.5 seconds.
    time_ = n * StateLength();
    entered_ = true;
    // Counts re-entering the same state too, so a restart from an event receiver also ends the
    // running event pass.
    ++generation_;
}

float Animator::StateLength() const {
    if (!controller_ || state_ < 0) return 0;
    const auto& clip = controller_->States()[state_].clip;
    // A state without a clip counts as one second long, which lets exit times work there: 0.5 is
    // reached after half a second.
    return clip ? clip->Length() : 1.0f;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    if (layer > 0) {
        Warn("layer" + std::to_string(layer), "no layer " + std::to_string(layer));
        return;
    }
    // A missing controller is treated like an unknown state. When an event receiver calls this
    // during Update, the new state is posed in that same Update; otherwise it waits for the next
    // one.
    const int s = controller_ ? controller_->FindState(state) : -1;
    if (s < 0) {
        Warn("state:" + std::string(state),
             "no state named \"" + std::string(state) + "\" to play");
        return;
    }
    Enter(s, normalizedTime);
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
    if (layer > 0) {
        Warn("layer" + std::to_string(layer), "no layer " + std::to_string(layer));
        return;
    }
    if (!controller_ || controller_->States().empty()) return;
    if (stateHash == 0) {
        Enter(state_ >= 0 ? state_ : controller_->DefaultState(), normalizedTime);
        return;
    }
    const int s = controller_->FindState(stateHash);
    if (s < 0) {
        Warn("hash:" + std::to_string(stateHash),
             "no state with hash " + std::to_string(stateHash) + " to play");
        return;
    }
    Enter(s, normalizedTime);
}

bool Animator::HasState(int layer, int stateHash) const {
    return layer <= 0 && controller_ && controller_->FindState(stateHash) >= 0;
}

// A miss gives -1, also without a controller, and is left to Parameter to report.
int Animator::IndexOf(std::string_view name) const {
    return controller_ ? controller_->FindParameter(name) : -1;
}

int Animator::IndexOf(int hash) const {
    return controller_ ? controller_->FindParameter(hash) : -1;
}

// The index when it names a parameter of the type, else -1 (logged once).
int Animator::Parameter(int index, AnimatorParameterType type, std::string_view name) const {
    // Also covers a missing controller: the value list is empty then, so the controller is not
    // touched below.
    if (index < 0 || index >= static_cast<int>(values_.size())) {
        Warn("param:" + std::string(name), "no parameter \"" + std::string(name) + "\"");
        return -1;
    }
    const AnimatorParameterType actual = controller_->Parameters()[index].type;
    // Types must match exactly. An Int is not readable as a Float, and a Trigger cannot be set
    // through SetBool.
    if (actual != type) {
        Warn("type:" + std::string(name), "parameter \"" + std::string(name) + "\" is a " +
                                              ParameterTypeName(actual) + ", not a " +
                                              ParameterTypeName(type));
        return -1;
    }
    return index;
}

// Replaces the whole value; the members that the type does not use are simply zeroed.
void Animator::SetValue(int index, AnimatorParameterType type, std::string_view name, Value v) {
    if (int i = Parameter(index, type, name); i >= 0) values_[i] = v;
}

void Animator::SetFloat(std::string_view n, float v) {
    SetValue(IndexOf(n), AnimatorParameterType::Float, n, {v, 0, false});
}
// The hash in decimal stands in for the name in messages, so the same mistake made by name and by
// hash is logged once for each.
void Animator::SetFloat(int h, float v) {
    SetValue(IndexOf(h), AnimatorParameterType::Float, std::to_string(h), {v, 0, false});
}
float Animator::GetFloat(std::string_view n) const {
    const int i = Parameter(IndexOf(n), AnimatorParameterType::Float, n);
    return i < 0 ? 0.0f : values_[i].f;
}
float Animator::GetFloat(int h) const {
    const int i = Parameter(IndexOf(h), AnimatorParameterType::Float, std::to_string(h));
    return i < 0 ? 0.0f : values_[i].f;
}
void Animator::SetInteger(std::string_view n, int v) {
    SetValue(IndexOf(n), AnimatorParameterType::Int, n, {0, v, false});
}
void Animator::SetInteger(int h, int v) {
    SetValue(IndexOf(h), AnimatorParameterType::Int, std::to_string(h), {0, v, false});
}
int Animator::GetInteger(std::string_view n) const {
    const int i = Parameter(IndexOf(n), AnimatorParameterType::Int, n);
    return i < 0 ? 0 : values_[i].i;
}
int Animator::GetInteger(int h) const {
    const int i = Parameter(IndexOf(h), AnimatorParameterType::Int, std::to_string(h));
    return i < 0 ? 0 : values_[i].i;
}
void Animator::SetBool(std::string_view n, bool v) {
    SetValue(IndexOf(n), AnimatorParameterType::Bool, n, {0, 0, v});
}
void Animator::SetBool(int h, bool v) {
    SetValue(IndexOf(h), AnimatorParameterType::Bool, std::to_string(h), {0, 0, v});
}
bool Animator::GetBool(std::string_view n) const {
    const int i = Parameter(IndexOf(n), AnimatorParameterType::Bool, n);
    return i >= 0 && values_[i].b;
}
bool Animator::GetBool(int h) const {
    const int i = Parameter(IndexOf(h), AnimatorParameterType::Bool, std::to_string(h));
    return i >= 0 && values_[i].b;
}
// A trigger is stored in the same flag as a bool; what sets it apart is that Update clears it when
// a transition testing it is taken.
void Animator::SetTrigger(std::string_view n) {
    SetValue(IndexOf(n), AnimatorParameterType::Trigger, n, {0, 0, true});
}
void Animator::SetTrigger(int h) {
    SetValue(IndexOf(h), AnimatorParameterType::Trigger, std::to_string(h), {0, 0, true});
}
void Animator::ResetTrigger(std::string_view n) {
    SetValue(IndexOf(n), AnimatorParameterType::Trigger, n, {0, 0, false});
}
void Animator::ResetTrigger(int h) {
    SetValue(IndexOf(h), AnimatorParameterType::Trigger, std::to_string(h), {0, 0, false});
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    // Stricter than Play: -1 is refused here as well. The result then has an empty name, for which
    // IsName answers false.
    if (layer != 0) {
        Warn("layer" + std::to_string(layer), "no layer " + std::to_string(layer));
        return info;
    }
    if (!controller_ || state_ < 0) return info;
    const AnimatorState& s = controller_->States()[state_];
    info.name = s.name;
    info.shortNameHash = s.nameHash;
    info.fullPathHash = AnimatorStringToHash("Base Layer." + s.name);
    info.length = StateLength();
    // Not wrapped for loops: 5 seconds into a 2-second clip gives 2.5, two full loops and a half.
    info.normalizedTime = info.length > 0 ? time_ / info.length : 0;
    info.speed = s.speed;
    info.loop = s.clip && s.clip->Loop();
    return info;
}

bool Animator::Holds(const AnimatorTransition& t, float normalizedTime) const {
    // Compares with the unwrapped time, so an exit time of 0.75 still holds at 1.2, in the second
    // loop. A transition with neither exit time nor conditions holds at once.
    if (t.hasExitTime && normalizedTime < t.exitTime) return false;
    for (const AnimatorCondition& c : t.conditions) {
        const Value& v = values_[c.parameter];
        const bool isInt =
            controller_->Parameters()[c.parameter].type == AnimatorParameterType::Int;
        // Greater and Less share this number, taken from the integer member for Int parameters and
        // from the float member otherwise.
        const float x = isInt ? static_cast<float>(v.i) : v.f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                ok = v.b;
                break;
            case AnimatorConditionMode::IfNot:
                ok = !v.b;
                break;
            case AnimatorConditionMode::Greater:
                ok = x > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                ok = x < c.threshold;
                break;
            case AnimatorConditionMode::Equals:
                // Equality works on the integer member, with the threshold rounded to the nearest
                // whole number: 2.6 compares as 3.
                ok = v.i == static_cast<int>(std::lround(c.threshold));
                break;
            case AnimatorConditionMode::NotEqual:
                ok = v.i != static_cast<int>(std::lround(c.threshold));
                break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::FireEvents(float from, float to, bool inclusive) {
    const auto& clip = controller_->States()[state_].clip;
    if (!clip || clip->Events().empty() || !Owner()) return;
    const float length = clip->Length();
    // Copied: a receiver may add events to the clip while they are delivered.
    const std::vector<AnimationEvent> events = clip->Events();
    // A receiver may call Play or destroy this component. The snapshot lets the loops below stop
    // before delivering further events of a state that has been left.
    const unsigned generation = generation_;
    auto fire = [&](const AnimationEvent& e) {
        // Stays empty for an event without a parameter; otherwise it holds an int, a float or a
        // std::string.
        std::any arg;
        switch (e.parameter) {
            case AnimationEvent::Parameter::None:
                break;
            case AnimationEvent::Parameter::Int:
                arg = e.intParameter;
                break;
            case AnimationEvent::Parameter::Float:
                arg = e.floatParameter;
                break;
            case AnimationEvent::Parameter::String:
                arg = e.stringParameter;
                break;
        }
        const bool received = Owner()->SendMessage(e.functionName, arg);
        if (!received && e.requireReceiver)
            Log::Error("AnimationEvent " + e.functionName + " of clip " + clip->Name() + " on " +
                       Owner()->Name() + " has no receiver");
    };
    // The start is normally excluded, because the previous advance already fired an event at that
    // time. Right after entering a state it is included, or an event at 0 would be lost.
    auto inside = [&](float t) { return (inclusive ? t >= from : t > from) && t <= to; };
    // A clip that does not loop is tested against the plain state time, which keeps growing past
    // the end, so its events do not recur.
    if (!clip->Loop()) {
        for (const AnimationEvent& e : events) {
            if (generation != generation_ || IsDestroyed()) return;
            if (inside(e.time)) fire(e);
        }
        return;
    }
    // Looping: each event recurs every length seconds.
    long first = static_cast<long>(std::floor(from / length));
    const long last = static_cast<long>(std::floor(to / length));
    // Keeps the latest 16 loops and drops the events of earlier ones. A step from 0 to 20 over a
    // 0.5-second clip has last = 40 and starts at loop 25.
    first = std::max(first, last - kMaxEventLoops + 1);
    for (long k = first; k <= last; ++k) {
        for (const AnimationEvent& e : events) {
            if (generation != generation_ || IsDestroyed()) return;
            // Places the event in loop k. With length 2, an event at 0.5 and a step from 3.5 to
            // 4.75, loop 1 gives 2.5, outside, and loop 2 gives 4.5, which fires.
            const float t = e.time + static_cast<float>(k) * length;
            if (inside(t)) fire(e);
        }
    }
}

void Animator::Update(float deltaTime) {
    if (!controller_ || state_ < 0 || !std::isfinite(deltaTime)) return;
    const AnimatorState* s = &controller_->States()[state_];
    // Both speeds multiply: 0.1 seconds at speed 2 in a state of speed 0.5 moves 0.1. A negative
    // product runs the time backwards.
    const float step = deltaTime * speed_ * s->speed;
    const float from = time_;
    // Time and the entry flag are updated before events fire, because a receiver may call Play.
    // Its start time and its fresh flag must survive this advance.
    time_ += step;
    const bool inclusive = entered_;
    entered_ = false;
    const unsigned generation = generation_;
    // A zero step right after an entry still fires the events at the starting time; a backward
    // step fires none.
    if (step > 0 || inclusive) FireEvents(from, time_, inclusive);
    if (IsDestroyed() || !controller_) return;
    // If a receiver already changed the state, its choice stands and no transition is considered
    // until the next Update.
    if (generation == generation_) {
        // The first transition that holds: any-state ones first, then the state's own.
        const float length = StateLength();
        const float normalized = length > 0 ? time_ / length : 0;
        const AnimatorTransition* taken = nullptr;
        for (const auto& t : controller_->AnyStateTransitions())
            if ((t.canTransitionToSelf || t.destination != state_) && Holds(t, normalized)) {
                taken = &t;
                break;
            }
        if (!taken)
            for (const auto& t : controller_->States()[state_].transitions)
                if (Holds(t, normalized)) {
                    taken = &t;
                    break;
                }
        if (taken) {
            // Consumes the triggers tested by this transition; other triggers stay set for a later
            // one.
            for (const AnimatorCondition& c : taken->conditions)
                if (controller_->Parameters()[c.parameter].type == AnimatorParameterType::Trigger)
                    values_[c.parameter].b = false;
            // Time beyond the exit point is not carried over. The new state starts at 0, and its
            // events at 0 fire in the next Update.
            Enter(taken->destination, 0);
        }
    }
    // Looked up again, since a transition or a receiver may have changed the state or the
    // controller since the first lookup.
    s = &controller_->States()[state_];
    // Passes the unwrapped time; the clip itself loops it or holds it at the ends.
    if (s->clip && Owner()) s->clip->SampleAnimation(*Owner(), time_);
}

}  // namespace corvanta::platform::engine
