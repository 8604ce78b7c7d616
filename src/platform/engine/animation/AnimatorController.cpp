/*
 * Turns a controller's JSON into indexed lists of parameters, states and transitions, and looks
 * entries up by name or by hash. FromJson reads in a fixed order: parameters, then all states,
 * then transitions, because a transition stores indices that exist only once its targets have been
 * added. Reader failures travel as exceptions to one catch, which hands the caller null and a
 * message, so no half-built controller gets out. Building in code goes through the same
 * AddParameter and AddState, but the duplicate, range and type checks are made in FromJson alone.
 */
#include "platform/engine/animation/AnimatorController.h"

#include <cmath>
#include <set>

#include "platform/engine/assets/JsonAssetReader.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;
namespace ja = json_asset;

// An unknown or empty name ends in Fail, which must not return, as no value follows it. Matching
// is case-sensitive.
AnimatorParameterType TypeOf(const std::string& name, const std::string& where) {
    if (name == "float") return AnimatorParameterType::Float;
    if (name == "int") return AnimatorParameterType::Int;
    if (name == "bool") return AnimatorParameterType::Bool;
    if (name == "trigger") return AnimatorParameterType::Trigger;
    ja::Fail(where, "unknown parameter type \"" + name + "\" (float, int, bool or trigger)");
}

AnimatorConditionMode ModeOf(const std::string& name, const std::string& where) {
    if (name == "if") return AnimatorConditionMode::If;
    if (name == "ifNot") return AnimatorConditionMode::IfNot;
    if (name == "greater") return AnimatorConditionMode::Greater;
    if (name == "less") return AnimatorConditionMode::Less;
    if (name == "equals") return AnimatorConditionMode::Equals;
    if (name == "notEqual") return AnimatorConditionMode::NotEqual;
    ja::Fail(where, "unknown condition mode \"" + name +
                        "\" (if, ifNot, greater, less, equals, notEqual)");
}

// Whether a condition mode can test a parameter of this type.
bool Fits(AnimatorConditionMode mode, AnimatorParameterType type) {
    using M = AnimatorConditionMode;
    using T = AnimatorParameterType;
    // FromJson relies on this table to refuse a condition that could not be evaluated. A trigger
    // takes If alone, and equality is kept to ints, so "equals" on a float parameter is refused.
    switch (mode) {
        case M::If:
            return type == T::Bool || type == T::Trigger;
        case M::IfNot:
            return type == T::Bool;
        case M::Greater:
        case M::Less:
            return type == T::Float || type == T::Int;
        case M::Equals:
        case M::NotEqual:
            return type == T::Int;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return false;
}

}  // namespace

// Each byte is xored in before the multiply, and the 32-bit product wraps. The result is
// reinterpreted as signed, so hashes are often negative: "a" gives 3826002220, returned as
// -468965076. The empty string gives the start value, -2128831035.
int AnimatorStringToHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(std::string name, const json& j,
                                                                 const ClipResolver& resolve,
                                                                 std::string& error) {
    auto c = std::make_shared<AnimatorController>();
    c->SetName(std::move(name));
    // Only JsonAssetError becomes a null result with a message. Anything else thrown inside, for
    // instance by `resolve`, passes through to the caller.
    try {
        ja::Object(j, {"parameters", "states", "anyState", "defaultState"}, "");
        const json& params = ja::Array(j, "parameters", "");
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string where = ja::At("parameters", i);
            ja::Object(params[i], {"name", "type", "default"}, where);
            const std::string pname = ja::String(params[i], "name", "", where);
            if (pname.empty()) ja::Fail(where, "a parameter needs a \"name\"");
            // Transitions refer to parameters by name, so a second one with the same name could
            // never be reached.
            if (c->FindParameter(pname) >= 0)
                ja::Fail(where, "parameter \"" + pname + "\" is declared twice");
            const int at = c->AddParameter(
                pname, TypeOf(ja::String(params[i], "type", "", where), ja::At(where, "type")));
            // This reference is used before the next AddParameter, whose push_back may move the
            // array.
            AnimatorParameter& p = c->parameters_[at];
            // The type decides which default field is filled; the other two keep their initial
            // values. A trigger with a "default" member is refused outright.
            if (params[i].contains("default")) {
                switch (p.type) {
                    case AnimatorParameterType::Float:
                        p.defaultFloat = ja::Number<float>(params[i], "default", 0.0f, where);
                        break;
                    case AnimatorParameterType::Int:
                        p.defaultInt = ja::Number<int>(params[i], "default", 0, where);
                        break;
                    case AnimatorParameterType::Bool:
                        p.defaultBool = ja::Bool(params[i], "default", false, where);
                        break;
                    case AnimatorParameterType::Trigger:
                        ja::Fail(ja::At(where, "default"), "a trigger has no default");
                }
            }
        }
        const json& states = ja::Array(j, "states", "");
        if (states.empty()) ja::Fail("states", "a controller needs at least one state");
        // States first, so transitions can name any of them.
        for (std::size_t i = 0; i < states.size(); ++i) {
            const std::string where = ja::At("states", i);
            ja::Object(states[i], {"name", "clip", "speed", "transitions"}, where);
            const std::string sname = ja::String(states[i], "name", "", where);
            if (sname.empty()) ja::Fail(where, "a state needs a \"name\"");
            if (c->FindState(sname) >= 0)
                ja::Fail(where, "state \"" + sname + "\" is declared twice");
            std::shared_ptr<AnimationClip> clip;
            // A "clip" of null counts the same as no clip. A reference of the wrong shape is an
            // error, but one that resolves to nothing still gives a state.
            if (auto it = states[i].find("clip"); it != states[i].end() && !it->is_null()) {
                if (!it->is_object() || !it->contains("asset"))
                    ja::Fail(ja::At(where, "clip"), "expected a clip reference {\"asset\": ...}");
                if (resolve) clip = resolve(*it);
            }
            const float speed = ja::Number<float>(states[i], "speed", 1.0f, where);
            // Zero and negative speeds pass; infinities and NaN do not.
            if (!std::isfinite(speed)) ja::Fail(ja::At(where, "speed"), "must be finite");
            c->AddState(sname, std::move(clip), speed);
        }
        // Shared by the states' own lists and the any-state list; `any` decides whether
        // canTransitionToSelf is read or refused. It needs all parameters and states to be in `c`
        // already.
        auto readTransitions = [&](const json& list, const std::string& where, bool any) {
            std::vector<AnimatorTransition> out;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string at = ja::At(where, i);
                const json& t = list[i];
                ja::Object(
                    t, {"to", "conditions", "hasExitTime", "exitTime", "canTransitionToSelf"}, at);
                AnimatorTransition tr;
                const std::string to = ja::String(t, "to", "", at);
                // State names are never empty here, so an empty "to" finds nothing and fails like
                // an unknown name.
                tr.destination = c->FindState(to);
                if (tr.destination < 0) ja::Fail(ja::At(at, "to"), "no state named \"" + to + "\"");
                tr.hasExitTime = ja::Bool(t, "hasExitTime", false, at);
                // Read even when hasExitTime is false. There is no range check, so values below 0
                // or above 1 are kept.
                tr.exitTime = ja::Number<float>(t, "exitTime", 1.0f, at);
                if (!std::isfinite(tr.exitTime)) ja::Fail(ja::At(at, "exitTime"), "must be finite");
                if (any)
                    tr.canTransitionToSelf = ja::Bool(t, "canTransitionToSelf", false, at);
                else if (t.contains("canTransitionToSelf"))
                    ja::Fail(at, "canTransitionToSelf belongs to any-state transitions");
                const json& conds = ja::Array(t, "conditions", at);
                for (std::size_t k = 0; k < conds.size(); ++k) {
                    const std::string cw = ja::At(ja::At(at, "conditions"), k);
                    ja::Object(conds[k], {"parameter", "mode", "threshold"}, cw);
                    AnimatorCondition cond;
                    const std::string pname = ja::String(conds[k], "parameter", "", cw);
                    cond.parameter = c->FindParameter(pname);
                    if (cond.parameter < 0)
                        ja::Fail(ja::At(cw, "parameter"), "no parameter named \"" + pname + "\"");
                    // A condition without "mode" counts as "if". On a float parameter that fails
                    // the Fits check below, so numeric conditions have to spell their mode out.
                    cond.mode = ModeOf(ja::String(conds[k], "mode", "if", cw), ja::At(cw, "mode"));
                    cond.threshold = ja::Number<float>(conds[k], "threshold", 0.0f, cw);
                    if (!Fits(cond.mode, c->parameters_[cond.parameter].type))
                        ja::Fail(cw, "mode \"" + ja::String(conds[k], "mode", "if", cw) +
                                         "\" cannot test parameter \"" + pname + "\"");
                    tr.conditions.push_back(cond);
                }
                // With neither, nothing would ever hold the transition back.
                if (tr.conditions.empty() && !tr.hasExitTime)
                    ja::Fail(at, "a transition needs conditions or an exit time");
                out.push_back(std::move(tr));
            }
            return out;
        };
        // The loop above added exactly one state per array element, in order, so index i means the
        // same state in both lists.
        for (std::size_t i = 0; i < states.size(); ++i) {
            const std::string where = ja::At("states", i);
            c->states_[i].transitions = readTransitions(ja::Array(states[i], "transitions", where),
                                                        ja::At(where, "transitions"), false);
        }
        c->anyState_ = readTransitions(ja::Array(j, "anyState", ""), "anyState", true);
        // Without this member the default stays 0, the first state, which exists because an empty
        // list was refused.
        if (j.contains("defaultState")) {
            const std::string d = ja::String(j, "defaultState", "", "");
            c->defaultState_ = c->FindState(d);
            if (c->defaultState_ < 0) ja::Fail("defaultState", "no state named \"" + d + "\"");
        }
    } catch (const ja::JsonAssetError& e) {
        error = e.what();
        return nullptr;
    }
    return c;
}

// A linear search in which the first match wins. AddState does not check for duplicates, so in a
// controller built in code a later state of the same name is not found by name.
int AnimatorController::FindState(std::string_view name) const {
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Compares hashes alone: of two names that share a hash, the state added first is returned.
int AnimatorController::FindState(int nameHash) const {
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].nameHash == nameHash) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Takes the same hash that AddParameter stored, so callers can compute it once with
// AnimatorStringToHash and reuse it.
int AnimatorController::FindParameter(int nameHash) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].nameHash == nameHash) return static_cast<int>(i);
    return -1;
}

// Clips are told apart by address, not by name. States playing A, B, A and no clip give A, B.
std::vector<std::shared_ptr<AnimationClip>> AnimatorController::AnimationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    std::set<const AnimationClip*> seen;
    for (const auto& s : states_)
        if (s.clip && seen.insert(s.clip.get()).second) out.push_back(s.clip);
    return out;
}

int AnimatorController::AddParameter(std::string name, AnimatorParameterType type) {
    AnimatorParameter p;
    // Hashed before the move below, which leaves `name` unspecified.
    p.nameHash = AnimatorStringToHash(name);
    p.name = std::move(name);
    p.type = type;
    parameters_.push_back(std::move(p));
    return static_cast<int>(parameters_.size()) - 1;
}

// The returned index stays valid because states are only appended; transitions and the default
// state store such indices.
int AnimatorController::AddState(std::string name, std::shared_ptr<AnimationClip> clip,
                                 float speed) {
    AnimatorState s;
    s.nameHash = AnimatorStringToHash(name);
    s.name = std::move(name);
    s.clip = std::move(clip);
    s.speed = speed;
    states_.push_back(std::move(s));
    return static_cast<int>(states_.size()) - 1;
}

// Any negative `from` means any state. An index past the end is ignored: with two states, 1
// reaches the second and 2 adds nothing.
void AnimatorController::AddTransition(int from, AnimatorTransition transition) {
    if (from < 0)
        anyState_.push_back(std::move(transition));
    else if (from < static_cast<int>(states_.size()))
        states_[from].transitions.push_back(std::move(transition));
}

}  // namespace corvanta::platform::engine
