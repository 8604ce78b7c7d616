// The Animator plays its controller on its object: it keeps the parameter values, the current
// state and its time, takes the first transition whose conditions hold after each advance,
// fires the clip's events on the way and poses the hierarchy from the current clip. It runs in
// the per-frame hooks with the frame's scaled time; Update(dt) drives it by hand. One layer
// (layer 0) is played.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/scene/Component.h"

namespace corvanta::platform::engine {

template <class T>
class FieldList;

struct AnimatorStateInfo {
    int shortNameHash = 0;  // hash of the state's name
    int fullPathHash = 0;   // hash of "Base Layer." + the name
    // Seconds played divided by the clip length: the whole part counts the loops played.
    float normalizedTime = 0;
    float length = 0;  // the clip length in seconds
    float speed = 1;   // the state's speed
    bool loop = false;
    std::string name;
    // The state's name, or "Base Layer." + the name.
    bool IsName(std::string_view n) const {
        return !name.empty() && (n == name || n == "Base Layer." + name);
    }
};

class Animator final : public Behaviour {
    CORVANTA_COMPONENT(Animator, Behaviour)

  public:
    static void DeclareFields(FieldList<Animator>& fields);
    static int StringToHash(std::string_view name) { return AnimatorStringToHash(name); }

    // Replaces the controller: parameters back to their defaults, the default state from its
    // start.
    void SetController(std::shared_ptr<AnimatorController> controller);
    const std::shared_ptr<AnimatorController>& Controller() const { return controller_; }

    // Playback speed multiplier of every state.
    float Speed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }

    // Enters the state (restarting it when it is the current one) at `normalizedTime` of its
    // clip (0 when not finite). Hash 0 restarts the current state. An unknown state is logged
    // once and changes nothing. Only layer 0 (or -1, any) exists.
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0);
    void Play(int stateHash, int layer = -1, float normalizedTime = 0);
    bool HasState(int layer, int stateHash) const;

    // Parameters by name or hash. An unknown name, or a parameter of another type, is logged
    // once per name and leaves everything as it was; getters answer 0 / false then.
    void SetFloat(std::string_view name, float v);
    void SetFloat(int hash, float v);
    float GetFloat(std::string_view name) const;
    float GetFloat(int hash) const;
    void SetInteger(std::string_view name, int v);
    void SetInteger(int hash, int v);
    int GetInteger(std::string_view name) const;
    int GetInteger(int hash) const;
    void SetBool(std::string_view name, bool v);
    void SetBool(int hash, bool v);
    bool GetBool(std::string_view name) const;
    bool GetBool(int hash) const;
    // A trigger stays set until a transition that tests it is taken, or until reset.
    void SetTrigger(std::string_view name);
    void SetTrigger(int hash);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(int hash);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    int LayerCount() const { return 1; }

    // Advances by `deltaTime` game seconds (times the speeds), fires the events passed, takes a
    // transition when one applies and poses the hierarchy.
    void Update(float deltaTime);

    void OnCreate() override;
    void OnUpdate() override;

  private:
    struct Value {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    int Parameter(int index, AnimatorParameterType type, std::string_view name) const;
    int IndexOf(std::string_view name) const;
    int IndexOf(int hash) const;
    void Enter(int state, float normalizedTime);
    float StateLength() const;
    bool Holds(const AnimatorTransition& t, float normalizedTime) const;
    void FireEvents(float from, float to, bool inclusive);
    void Warn(const std::string& key, const std::string& message) const;
    void ResetParameters();
    void SetValue(int index, AnimatorParameterType type, std::string_view name, Value v);

    Handle<AnimatorController> controllerField_;
    std::shared_ptr<AnimatorController> controller_;
    float speed_ = 1;
    std::vector<Value> values_;
    int state_ = -1;
    float time_ = 0;           // seconds into the current state
    bool entered_ = false;     // the next advance fires events at its very start
    unsigned generation_ = 0;  // counts state entries, so events that Play stop the advance
    mutable std::set<std::string> warned_;
};

}  // namespace corvanta::platform::engine
