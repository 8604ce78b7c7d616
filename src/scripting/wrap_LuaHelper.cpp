// Corvanta.LuaHelper for the scripts.
#include "core/GameManager.h"
#include "core/NetworkManager.h"
#include "core/ObjectPoolManager.h"
#include "core/TimerManager.h"
#include "media/SoundManager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform_services/SDKManager.h"
#include "resources/ResourceManager.h"
#include "scripting/HostLuaClasses.h"
#include "scripting/LuaHelper.h"
#include "scripting/LuaManager.h"
#include "scripting/PanelManager.h"
#include "translation/GoogleTranslationManager.h"

namespace corvanta {

// Publishes LuaHelper in the Corvanta module as static functions, so a script calls them on the
// class and needs no object. The manager getters and the two byte and text conversions are bound
// directly by function pointer. The two callback services are each registered twice under one
// name, once with a callback and once without, so a script may leave the callback out.
void RegisterLua_LuaHelper(platform::lua::LuaState& state) {
    using Bytes = std::vector<std::uint8_t>;
    state.Module("Corvanta")
        .Class<LuaHelper>("LuaHelper")
        .Static("GetResManager", &LuaHelper::GetResManager)
        .Static("GetPanelManager", &LuaHelper::GetPanelManager)
        .Static("GetNetManager", &LuaHelper::GetNetManager)
        .Static("GetSoundManager", &LuaHelper::GetSoundManager)
        .Static("GetGameManager", &LuaHelper::GetGameManager)
        .Static("GetSDKManager", &LuaHelper::GetSDKManager)
        .Static("GetGoogleTranslationManager", &LuaHelper::GetGoogleTranslationManager)
        .Static("GetLuaManager", &LuaHelper::GetLuaManager)
        .Static("GetObjectPoolManager", &LuaHelper::GetObjectPoolManager)
        .Static("GetTimerManager", &LuaHelper::GetTimerManager)
        .Static("Utf8ToByte", &LuaHelper::Utf8ToByte)
        .Static("ByteToUtf8", &LuaHelper::ByteToUtf8)
        .Static("OnCallLuaFunc",
                [](const Bytes& data, std::function<void(const Bytes&)> func) {
                    // The short form below passes an empty std::function in place of func. Calling
                    // an empty one throws std::bad_function_call, so OnCallLuaFunc has to be ready
                    // for a callback that is not there.
                    LuaHelper::OnCallLuaFunc(data, func);
                })
        .Static("OnCallLuaFunc", [](const Bytes& data) { LuaHelper::OnCallLuaFunc(data, {}); })
        .Static("OnJsonCallFunc",
                [](const std::string& data, std::function<void(const std::string&)> func) {
                    // Same pairing as OnCallLuaFunc, but the payload is a string instead of a byte
                    // vector.
                    LuaHelper::OnJsonCallFunc(data, func);
                })
        .Static("OnJsonCallFunc",
                [](const std::string& data) { LuaHelper::OnJsonCallFunc(data, {}); });
}

}  // namespace corvanta
