// Every build-time and channel-dependent answer of the host and the scripts: build switches,
// folder names, the version, the release channel handed over by the publisher SDK at run time,
// the channel's languages and its server endpoints. Channel answers are computed on each call
// from fixed per-channel tables, so they follow the channel as soon as the SDK reports it.
#pragma once

#include <string>

#include "core/EndpointSettings.h"
#include "core/SDKConfig.h"

namespace corvanta {

class AppConst {
  public:
    AppConst() = delete;

    // --- constants ---
    static constexpr int TimerInterval = 1;   // seconds per timer tick
    static constexpr int GameFrameRate = -1;  // no frame-rate limit
    static constexpr const char* AppName = "Corvanta";
    static constexpr const char* LuaTempDir = "Lua/";
    static constexpr const char* UIDir = "UI/";
    static constexpr const char* AppPrefix = "Corvanta_";
    static constexpr const char* ExtName = "";
    static constexpr const char* AssetDir = "StreamingAssets";
    static constexpr const char* WebUrl = "http://127.0.0.1:6688/";
    static constexpr const char* ExAssetDir = "ExAssets";

    // --- run-time values, set and read by the scripts (main thread) ---
    static inline std::string UserId;
    static inline int SocketPort = 0;
    static inline std::string SocketAddress;

    // --- build switches ---
    static constexpr bool DebugMode = false;
    static constexpr bool UpdateMode = true;
    static constexpr bool LuaByteMode = true;
    static constexpr bool LuaBundleMode = true;
    static constexpr bool LoadSceneByBundle = true;
    static constexpr bool IsArbResource = false;
    static constexpr bool IsEditModel = false;
    static constexpr bool IsRtl = false;
    static constexpr int AppVersion = 4251;

    // --- paths and device ---
    static std::string FrameworkRoot();  // data folder + "/Corvanta"
    static std::string ResourcesRoot();  // data folder + "/Resources/"
    static std::string getDeviceUUID();
    static std::string getdeviceName();

    // --- the channel ---
    // From SDKManager::currentChannel: n in 1..22 is the release of edition n, 1001..1022 the
    // test of edition n-1000; anything else is the default channel.
    static SDKConfig Channel();
    // The edition number, 0 for the default channel.
    static int UseZentrikSdk();
    // Comma-separated language codes the channel offers.
    static std::string GetSupportLanguage();
    // The code of the device's system language ("en" for any language without one).
    static std::string GetDeviceDefaultLanguage();
    // The stored choice ("lan") when the channel offers several languages including it,
    // otherwise the channel's default. Switches on the UI toolkit's Turkish and Russian text
    // handling when the channel offers those languages.
    static std::string GetDefaultLanguage();

    // --- the channel's endpoints ---
    static std::string GetUpdateUrl();
    static std::string AccountServer();
    static std::string AccountBackServer();
    // Only editions 3 and 5 have one, on Android and iOS; "" otherwise.
    static std::string PaymentAddr();
    static std::string UplaodUrl();
    // The translation service's addresses and keyed-interface key (a copy of the settings in
    // use; never logged).
    static TranslationEndpoints Translation();

    // Replaces the endpoint settings with a settings file (a game folder's endpoints.json).
    // A file that is missing or invalid is reported in one error line and the current settings
    // stay. Answers whether the file was taken.
    static bool LoadEndpoints(const std::string& path);
    // Back to the settings compiled into the host.
    static void ResetEndpoints();
};

}  // namespace corvanta
