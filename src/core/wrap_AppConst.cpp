// Corvanta.AppConst for the scripts (all but the host-only Channel, GetDeviceDefaultLanguage,
// TimerInterval and GameFrameRate).
#include "core/AppConst.h"
#include "core/CoreLua.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

// Publishes AppConst as static properties, each backed by a getter. UserId, SocketPort and
// SocketAddress also get a setter, so these three are what a script can assign; the rest are
// registered with a getter alone. The lambdas capture nothing and read the member when they run,
// not when they are registered, so a later change by the host shows in what they return.
// FrameworkRoot and the entries after it pass a function's address as the getter, which makes them
// properties and not methods, even under names such as GetUpdateUrl.
void RegisterLua_AppConst(platform::lua::LuaState& state) {
    auto c = state.Module("Corvanta").Class<AppConst>("AppConst");
    // The first eight getters build a std::string, so the getter's type does not depend on how the
    // constant is declared. The quoted names are what scripts refer to and are independent of the
    // C++ names: a member can be renamed as long as its string stays, and "UplaodUrl" must keep
    // exactly this spelling for scripts that use it.
    c.StaticProperty("AppName", [] { return std::string(AppConst::AppName); })
        .StaticProperty("LuaTempDir", [] { return std::string(AppConst::LuaTempDir); })
        .StaticProperty("UIDir", [] { return std::string(AppConst::UIDir); })
        .StaticProperty("AppPrefix", [] { return std::string(AppConst::AppPrefix); })
        .StaticProperty("ExtName", [] { return std::string(AppConst::ExtName); })
        .StaticProperty("AssetDir", [] { return std::string(AppConst::AssetDir); })
        .StaticProperty("WebUrl", [] { return std::string(AppConst::WebUrl); })
        .StaticProperty("ExAssetDir", [] { return std::string(AppConst::ExAssetDir); })
        .StaticProperty(
            "UserId", [] { return AppConst::UserId; },
            [](std::string v) { AppConst::UserId = std::move(v); })
        .StaticProperty(
            "SocketPort", [] { return AppConst::SocketPort; },
            [](int v) { AppConst::SocketPort = v; })
        .StaticProperty(
            "SocketAddress", [] { return AppConst::SocketAddress; },
            [](std::string v) { AppConst::SocketAddress = std::move(v); })
        .StaticProperty("DebugMode", [] { return AppConst::DebugMode; })
        .StaticProperty("UpdateMode", [] { return AppConst::UpdateMode; })
        .StaticProperty("LuaByteMode", [] { return AppConst::LuaByteMode; })
        .StaticProperty("LuaBundleMode", [] { return AppConst::LuaBundleMode; })
        .StaticProperty("LoadSceneByBundle", [] { return AppConst::LoadSceneByBundle; })
        .StaticProperty("IsArbResource", [] { return AppConst::IsArbResource; })
        .StaticProperty("IsEditModel", [] { return AppConst::IsEditModel; })
        .StaticProperty("IsRtl", [] { return AppConst::IsRtl; })
        .StaticProperty("AppVersion", [] { return AppConst::AppVersion; })
        .StaticProperty("FrameworkRoot", &AppConst::FrameworkRoot)
        .StaticProperty("ResourcesRoot", &AppConst::ResourcesRoot)
        .StaticProperty("getDeviceUUID", &AppConst::getDeviceUUID)
        .StaticProperty("getdeviceName", &AppConst::getdeviceName)
        .StaticProperty("UseZentrikSdk", &AppConst::UseZentrikSdk)
        .StaticProperty("GetSupportLanguage", &AppConst::GetSupportLanguage)
        .StaticProperty("GetDefaultLanguage", &AppConst::GetDefaultLanguage)
        .StaticProperty("GetUpdateUrl", &AppConst::GetUpdateUrl)
        .StaticProperty("AccountServer", &AppConst::AccountServer)
        .StaticProperty("AccountBackServer", &AppConst::AccountBackServer)
        .StaticProperty("PaymentAddr", &AppConst::PaymentAddr)
        .StaticProperty("UplaodUrl", &AppConst::UplaodUrl);
}

}  // namespace corvanta
