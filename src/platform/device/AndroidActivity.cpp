/*
 * Plays the part of the Android activity by registering Java classes and objects with
 * AndroidBridge. ParseSettings reads the configuration, and Install publishes it as fields and
 * methods and schedules the configured SDK results. Calls from the game are recorded in
 * ActivityState, one per engine, which the getters expose. Results wait in its pending list until
 * RunPhase finds them due and SendSdkResult passes them to a scene object. The functions that
 * touch this state work on the current engine.
 */
#include "platform/device/AndroidActivity.h"

#include <any>
#include <exception>
#include <nlohmann/json.hpp>

#include "platform/device/AndroidBridge.h"
#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"

namespace corvanta::platform::device {
namespace {

namespace eng = platform::engine;

// The activity's record and its pending results, per engine; results go out in the input phase.
struct ActivityState final : eng::EngineSystem {
    static constexpr eng::FramePhase kPhase = eng::FramePhase::Input;
    static constexpr int kOrder = eng::system_order::kDefault;

    void RunPhase(eng::FramePhase) override {
        double now = eng::Time::TimeSinceStart();
        // Sending may post again; take the due ones out first.
        std::vector<std::string> due;
        // The tolerance of 1e-9 absorbs rounding: an entry at 2.0 is already due when now is
        // 1.9999999995. Posting from inside this call would change the vector while it is being
        // compacted.
        std::erase_if(pending, [&](const Pending& p) {
            if (p.at > now + 1e-9) return false;
            due.push_back(p.text);
            return true;
        });
        // A result posted by a receiver during this loop joins pending and waits for the next run
        // of the phase, even with a delay of 0.
        for (const std::string& text : due) AndroidActivity::SendSdkResult(text);
    }

    struct Pending {
        // Absolute time in seconds on the TimeSinceStart clock, not a delay.
        double at;
        std::string text;
    };
    bool installed = false;
    // This record and restarts survive Uninstall, which clears only installed and pending.
    std::vector<std::string> gameEvents;
    std::vector<int> restarts;
    std::vector<Pending> pending;
};

ActivityState& State() {
    return eng::Engine::Current().Service<ActivityState>();
}

// A missing argument and one of another type end in the same exception. The text counts from 1, so
// index 0 is reported as "argument 1".
std::string Text(const std::vector<JavaValue>& args, std::size_t i) {
    if (i < args.size())
        if (const auto* s = std::get_if<std::string>(&args[i])) return *s;
    throw std::invalid_argument("argument " + std::to_string(i + 1) + " is not a String");
}

int Int(const std::vector<JavaValue>& args, std::size_t i) {
    if (i < args.size())
        if (const auto* v = std::get_if<int>(&args[i])) return *v;
    throw std::invalid_argument("argument " + std::to_string(i + 1) + " is not an int");
}

}  // namespace

// Missing keys leave the values in s as they were. On failure error names the first problem found,
// and s may already hold the members read before it, so the caller should discard it.
bool AndroidActivity::ParseSettings(const nlohmann::json& j, Settings& s, std::string& error) {
    if (!j.is_object()) {
        error = "\"android\" must be an object";
        return false;
    }
    auto member = [&](const char* key, auto& out, auto check) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!check(*it)) {
            error = std::string("\"android\".\"") + key + "\" has the wrong kind";
            return false;
        }
        it->get_to(out);
        return true;
    };
    // The range is tested in 64 bits before get_to stores the number: 2147483647 passes and
    // 2147483648 is refused.
    auto isInt = [](const nlohmann::json& v) {
        return v.is_number_integer() && v.get<std::int64_t>() >= INT32_MIN &&
               v.get<std::int64_t>() <= INT32_MAX;
    };
    auto isText = [](const nlohmann::json& v) { return v.is_string(); };
    if (!member("channel", s.channel, isInt) ||
        !member("accountChannel", s.accountChannel, isText) ||
        !member("moneyChannel", s.moneyChannel, isText) ||
        !member("deviceUUID", s.deviceUUID, isText) || !member("notchHeight", s.notchHeight, isInt))
        return false;
    if (auto it = j.find("sdkResults"); it != j.end()) {
        if (!it->is_array()) {
            error = "\"android\".\"sdkResults\" must be an array";
            return false;
        }
        for (const auto& r : *it) {
            if (!r.is_object() || !r.contains("text") || !r["text"].is_string() ||
                (r.contains("after") && !r["after"].is_number())) {
                error =
                    "each of \"android\".\"sdkResults\" must be {\"after\": seconds, "
                    "\"text\": \"...\"}";
                return false;
            }
            // A result without "after" gets a delay of 0 and is due in the first input phase after
            // Install.
            s.results.push_back({r.value("after", 0.0), r["text"].get<std::string>()});
        }
    }
    return true;
}

void AndroidActivity::Install(const Settings& s) {
    auto activity = std::make_shared<JavaObject>(kActivityClass);
    activity->SetField("sChannel", s.channel);
    activity->SetField("sAccountChannel", s.accountChannel);
    activity->SetField("sMoneyChannel", s.moneyChannel);
    activity->SetMethod("doGameEvent", [](const std::vector<JavaValue>& args) -> JavaValue {
        // State() is looked up when the method is called, so the event goes to the engine current
        // at that moment.
        State().gameEvents.push_back(Text(args, 0));
        return {};
    });
    // The id is settled once here; an empty setting falls back to the engine's device identifier.
    std::string uuid =
        s.deviceUUID.empty() ? eng::Application::DeviceUniqueIdentifier() : s.deviceUUID;
    activity->SetMethod("GetDeveceUUID",
                        [uuid](const std::vector<JavaValue>&) -> JavaValue { return uuid; });
    // Copied to a local because the lambda outlives this call, while s is only a reference.
    int notch = s.notchHeight;
    activity->SetMethod("GetNotchScreenHeight",
                        [notch](const std::vector<JavaValue>&) -> JavaValue { return notch; });
    activity->SetMethod("doRestart", [](const std::vector<JavaValue>& args) -> JavaValue {
        int delay = Int(args, 0);
        // The request is only recorded and logged; nothing here restarts the game.
        State().restarts.push_back(delay);
        eng::Log::Info("Android activity: restart in " + std::to_string(delay));
        return {};
    });
    // The activity's statics are read through its class as well as through the instance.
    AndroidBridge::RemoveClass(kActivityClass);
    auto activityClass = AndroidBridge::DefineClass(kActivityClass);
    activityClass->SetField("sChannel", s.channel);
    activityClass->SetField("sAccountChannel", s.accountChannel);
    activityClass->SetField("sMoneyChannel", s.moneyChannel);
    // Removing before defining lets a repeated Install replace the earlier player class and its
    // activity.
    AndroidBridge::RemoveClass(AndroidBridge::kPlayerClass);
    AndroidBridge::DefineClass(AndroidBridge::kPlayerClass)->SetField("currentActivity", activity);
    ActivityState& state = State();
    state.installed = true;
    double now = eng::Time::TimeSinceStart();
    // Turns relative delays into absolute times: installed at 12.0 with after 1.5, a result is due
    // at 13.5.
    for (const auto& r : s.results) state.pending.push_back({now + r.after, r.text});
}

// Takes both classes away and drops results not yet sent, so none arrives after the activity is
// gone.
void AndroidActivity::Uninstall() {
    AndroidBridge::RemoveClass(AndroidBridge::kPlayerClass);
    AndroidBridge::RemoveClass(kActivityClass);
    ActivityState& state = State();
    state.installed = false;
    state.pending.clear();
}

bool AndroidActivity::Installed() {
    return State().installed;
}

// Refers to the live list: later doGameEvent calls append to it and may move its strings, so copy
// what has to be kept.
const std::vector<std::string>& AndroidActivity::GameEvents() {
    return State().gameEvents;
}

const std::vector<int>& AndroidActivity::RestartRequests() {
    return State().restarts;
}

// Returns false when the object or a receiver for the method is missing. A receiver that throws
// still gives true, because the text did reach it.
bool AndroidActivity::SendSdkResult(const std::string& text, const std::string& object,
                                    const std::string& method) {
    eng::SceneObject* target = eng::SceneObject::Find(object);
    if (!target) {
        eng::Log::Warning("Android activity: no object " + object + " for " + method);
        return false;
    }
    bool received = false;
    // The receiver's failure (a script error) is its own; the activity goes on.
    try {
        // The text travels as a std::any holding a std::string, the type a receiver has to unpack.
        received = target->SendMessage(method, std::any(text));
    } catch (const std::exception& e) {
        eng::Log::Error("Android activity: " + object + "." + method + " failed: " + e.what());
        return true;
    }
    if (!received) {
        eng::Log::Warning("Android activity: " + object + " has no receiver " + method);
        return false;
    }
    return true;
}

// Sends nothing itself; even with after at 0 the text waits for the next run of the input phase.
void AndroidActivity::PostSdkResult(const std::string& text, double after) {
    State().pending.push_back({eng::Time::TimeSinceStart() + after, text});
}

}  // namespace corvanta::platform::device
