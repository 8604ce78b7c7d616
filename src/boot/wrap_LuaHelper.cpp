// Corvanta.LuaHelper for the scripts.
#include "boot/GameManager.h"
#include "boot/HostLuaClasses.h"
#include "boot/LuaHelper.h"
#include "core/ObjectPoolManager.h"
#include "core/TimerManager.h"
#include "media/SoundManager.h"
#include "net/NetworkManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "platform_services/SDKManager.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaManager.h"
#include "scripting/PanelManager.h"
#include "translation/GoogleTranslationManager.h"

namespace corvanta {

// Puts LuaHelper's static functions into the Corvanta module under the names the scripts call.
// Those strings are the script interface: a C++ function can be renamed with no effect on scripts,
// a string cannot. The GetType binding keeps a reference to state, so state has to outlive the
// bindings.
void RegisterLua_LuaHelper(platform::lua::LuaState& state) {
    using Bytes = std::vector<std::uint8_t>;
    // Functions go in by plain pointer where their signature serves the scripts as it is; the
    // lambdas adapt those that need a wrapped result, a number conversion or an optional callback.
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
        .Static("GetType",
                [&state](const std::string& classname) -> platform::lua::LuaValue {
                    // The type pointer serves only as an existence check and is not handed out.
                    const auto* type = LuaHelper::GetType(classname);
                    if (!type) return {};
                    // A known name answers with the state's table of that name, an unknown one
                    // with the empty LuaValue above.
                    return platform::lua::LuaValue(state.GetTable(classname));
                })
        .Static("AddComponent",
                [](platform::engine::SceneObject* obj, const std::string& name) {
                    // The component travels to Lua inside a ComponentRef, as in the two lookups
                    // below, instead of as a bare pointer.
                    return platform::lua::ComponentRef{LuaHelper::AddComponent(obj, name)};
                })
        .Static(
            "GetComponentInChildren",
            [](platform::engine::SceneObject* obj, const std::string& name) {
                return platform::lua::ComponentRef{LuaHelper::GetComponentInChildren(obj, name)};
            })
        .Static("GetComponent",
                [](platform::engine::SceneObject* obj, const std::string& name) {
                    return platform::lua::ComponentRef{LuaHelper::GetComponent(obj, name)};
                })
        .Static("LoadSpriteModel",
                [](const std::string& uri, const platform::engine::Vector2& pos,
                   platform::lua::LuaFunction func) {
                    // The inner lambda copies func and uri because uri is only a reference here,
                    // and the callback must stay valid if it runs after this binding has returned.
                    LuaHelper::LoadSpriteModel(uri, pos,
                                               [func, uri](platform::engine::SceneObject* copy) {
                                                   // The uri goes back with the object, so one script
                                                   // function can serve several loads and tell them
                                                   // apart.
                                                   if (func.IsValid()) func.Call(copy, uri);
                                               });
                })
        .Static("ArrayCopy",
                [](Bytes src, double srcStart, Bytes dst, double dstStart, double len) {
                    // Offsets and length arrive as doubles and the casts drop any fraction: 2.9
                    // becomes 2.
                    LuaHelper::ArrayCopy(src, static_cast<std::int64_t>(srcStart), dst,
                                         static_cast<std::int64_t>(dstStart),
                                         static_cast<std::int64_t>(len));
                    // dst is the lambda's own vector, taken by value, so the script has to use the
                    // returned array.
                    return dst;
                })
        .Static("Utf8ToByte", &LuaHelper::Utf8ToByte)
        .Static("ByteToUtf8", &LuaHelper::ByteToUtf8)
        .Static("OnCallLuaFunc",
                [](const Bytes& data, std::function<void(const Bytes&)> func) {
                    // The one-argument overload below passes an empty std::function, so
                    // LuaHelper::OnCallLuaFunc has to cope with one; the JSON pair follows the
                    // same pattern.
                    LuaHelper::OnCallLuaFunc(data, func);
                })
        .Static("OnCallLuaFunc", [](const Bytes& data) { LuaHelper::OnCallLuaFunc(data, {}); })
        .Static("OnJsonCallFunc",
                [](const std::string& data, std::function<void(const std::string&)> func) {
                    LuaHelper::OnJsonCallFunc(data, func);
                })
        .Static("OnJsonCallFunc",
                [](const std::string& data) { LuaHelper::OnJsonCallFunc(data, {}); });
}

}  // namespace corvanta
