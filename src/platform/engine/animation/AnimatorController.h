// An animator controller: the parameters (float, int, bool, trigger), the states (each playing
// one clip at a speed) and the transitions between them, taken when all their conditions hold
// (and, with an exit time, once the state has played that far). A controller is an asset
// (".controller.json", see docs/bundles.md) shared by every Animator that uses it; the
// animators keep their own parameter values and current state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/animation/AnimationClip.h"
#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

// The hash by which states and parameters are also named (32-bit FNV-1a of the UTF-8 bytes).
int AnimatorStringToHash(std::string_view name);

enum class AnimatorParameterType { Float = 0, Int = 1, Bool = 2, Trigger = 3 };

struct AnimatorParameter {
    std::string name;
    int nameHash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

// If / IfNot: a bool is true / false, a trigger is set (If only). Greater / Less: a float or int
// against the threshold. Equals / NotEqual: an int against the threshold.
enum class AnimatorConditionMode {
    If = 0,
    IfNot = 1,
    Greater = 2,
    Less = 3,
    Equals = 4,
    NotEqual = 5
};

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    int parameter = -1;  // index into the controller's parameters
    float threshold = 0;
};

struct AnimatorTransition {
    int destination = -1;  // index into the controller's states
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;  // normalised time of the source state
    // Any-state transitions only: whether the transition may restart the state it leads to.
    bool canTransitionToSelf = false;
};

struct AnimatorState {
    std::string name;
    int nameHash = 0;
    std::shared_ptr<AnimationClip> clip;  // may be empty: the state then lasts one second
    float speed = 1;
    std::vector<AnimatorTransition> transitions;
};

class AnimatorController final : public Asset {
  public:
    static constexpr const char* kTypeName = "AnimatorController";
    const char* TypeName() const override { return kTypeName; }

    using ClipResolver = std::function<std::shared_ptr<AnimationClip>(const nlohmann::json& ref)>;
    // Builds a controller from its JSON; `resolve` turns clip references into clips (a state
    // whose clip cannot be resolved has none). Null and `error` when malformed.
    static std::shared_ptr<AnimatorController> FromJson(std::string name, const nlohmann::json& j,
                                                        const ClipResolver& resolve,
                                                        std::string& error);

    const std::vector<AnimatorParameter>& Parameters() const { return parameters_; }
    const std::vector<AnimatorState>& States() const { return states_; }
    const std::vector<AnimatorTransition>& AnyStateTransitions() const { return anyState_; }
    int DefaultState() const { return defaultState_; }
    // Index of the state with this name or name hash; -1 when none.
    int FindState(std::string_view name) const;
    int FindState(int nameHash) const;
    int FindParameter(std::string_view name) const;
    int FindParameter(int nameHash) const;
    // Every clip its states play, each once, in state order.
    std::vector<std::shared_ptr<AnimationClip>> AnimationClips() const;

    // Building in code (tests, tools). Indices as answered.
    int AddParameter(std::string name, AnimatorParameterType type);
    int AddState(std::string name, std::shared_ptr<AnimationClip> clip, float speed = 1);
    void AddTransition(int from, AnimatorTransition transition);  // from -1: any state
    void SetDefaultState(int state) { defaultState_ = state; }

  private:
    std::vector<AnimatorParameter> parameters_;
    std::vector<AnimatorState> states_;
    std::vector<AnimatorTransition> anyState_;
    int defaultState_ = 0;
};

}  // namespace corvanta::platform::engine
