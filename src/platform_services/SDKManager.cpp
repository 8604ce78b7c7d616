#include "platform_services/SDKManager.h"

#include <any>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/engine/input/Input.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "scripting/Util.h"

namespace corvanta {

namespace eng = platform::engine;
namespace device = platform::device;

bool SDKManager::OnAndroid() const {
    return eng::Application::IsAndroid();
}

void SDKManager::OnStart() {
    if (!OnAndroid()) return;
    jc_ = device::AndroidJavaClass(device::AndroidBridge::kPlayerClass);
    if (!jc_.Valid()) return;  // the bridge has said why
    currentActivity_ = jc_.GetStaticObject("currentActivity");
    if (!currentActivity_.Valid()) return;
    currentChannel = currentActivity_.GetStaticInt("sChannel");
    accountChannel = currentActivity_.GetStaticString("sAccountChannel");
    moneyChannel = currentActivity_.GetStaticString("sMoneyChannel");
}

void SDKManager::OnUpdate() {
    if (eng::Input::GetKeyDown(eng::KeyCode::Backspace) ||
        eng::Input::GetKeyDown(eng::KeyCode::Escape))
        Util::CallMethod(kCallbackModule, kBackPressed, {});
}

void SDKManager::DoGameEvent(const std::string& eventText) {
    if (!OnAndroid() || !currentActivity_.Valid()) return;
    currentActivity_.Call("doGameEvent", {eventText});
}

std::string SDKManager::GetDeveiceUUID() {
    if (!OnAndroid() || !currentActivity_.Valid()) return "";
    return currentActivity_.CallString("GetDeveceUUID");
}

int SDKManager::GetDeveiceNotchScreenHeight() {
    if (OnAndroid()) {
        if (!currentActivity_.Valid()) return 0;
        return currentActivity_.CallInt("GetNotchScreenHeight");
    }
    // The one phone with a notch that is not an Android device: 1125 x 2436.
    return eng::Screen::Width() == 1125 && eng::Screen::Height() == 2436 ? 38 : 0;
}

namespace {

// Whether a key of an SDK result names a credential (log-in tokens, session ids, signatures,
// payment receipts): such values are not written to the log.
bool IsSecretKey(std::string key) {
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::string_view kMarks[] = {"token",   "session", "secret", "password",
                                                  "passwd",  "pwd",     "sign",   "ticket",
                                                  "receipt", "auth",    "key",    "credential"};
    for (std::string_view mark : kMarks)
        if (key.find(mark) != std::string::npos) return true;
    return false;
}

void Redact(nlohmann::json& j) {
    if (j.is_object()) {
        for (auto& [key, value] : j.items()) {
            if (IsSecretKey(key))
                value = "***";
            else
                Redact(value);
        }
    } else if (j.is_array()) {
        for (auto& value : j) Redact(value);
    }
}

}  // namespace

void SDKManager::OnGameSDKCallBack(const std::string& text) {
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Not even its keys can be told apart: only its size is logged.
        eng::Log::Error("OnGameSDKCallBack: the SDK result (" + std::to_string(text.size()) +
                        " bytes) is not JSON: " + e.what());
        return;
    }
    // The result as the log shows it: credentials masked. The scripts get it unchanged.
    nlohmann::json shown = parsed;
    Redact(shown);
    eng::Log::Warning(shown.dump());
    Util::CallMethod(kCallbackModule, kSdkCallback, {platform::lua::LuaValue(text)});
}

bool SDKManager::OnMessage(std::string_view method, const std::any& argument) {
    if (method != kResultMessage) return false;
    if (const auto* text = std::any_cast<std::string>(&argument))
        OnGameSDKCallBack(*text);
    else
        eng::Log::Error("OnGameSDKCallBack: the message carries no text");
    return true;
}

}  // namespace corvanta
