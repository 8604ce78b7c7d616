// The host side of the publisher SDK integration: the channel identifiers the Android activity
// publishes, game events to the SDK and its results to the scripts, the device identifier and
// notch height, and the back key as a script call. Off Android the activity is never asked and
// the operations answer neutral values. Registered as "SDKManager".
#pragma once

#include <string>

#include "core/Manager.h"
#include "platform/device/AndroidBridge.h"

namespace corvanta {

class SDKManager : public Manager {
    CORVANTA_COMPONENT(SDKManager, Manager)
  public:
    // The Lua module and functions the manager calls.
    static constexpr const char* kCallbackModule = "SDKClientCallback";
    static constexpr const char* kBackPressed = "OnBackPressed";
    static constexpr const char* kSdkCallback = "SDKCallback";
    // The message by which the activity delivers SDK results.
    static constexpr const char* kResultMessage = "OnGameSDKCallBack";

    // The channel number the activity published; 0 until known and off Android. AppConst
    // derives the release channel from it.
    static inline int currentChannel = 0;
    static inline std::string accountChannel = "zentrik";
    static inline std::string moneyChannel = "default";

    void DoGameEvent(const std::string& eventText);
    std::string GetDeveiceUUID();
    int GetDeveiceNotchScreenHeight();
    // Logs the result, and passes it to "SDKClientCallback"."SDKCallback" when it is JSON.
    void OnGameSDKCallBack(const std::string& text);

    const platform::device::AndroidJavaObject& currentActivity() const { return currentActivity_; }

    void OnStart() override;
    void OnUpdate() override;
    bool OnMessage(std::string_view method, const std::any& argument) override;

  private:
    bool OnAndroid() const;
    platform::device::AndroidJavaObject jc_;
    platform::device::AndroidJavaObject currentActivity_;
};

}  // namespace corvanta
