// Static services through which scripts reach the registered managers, convert between text
// and bytes and hand data to Lua functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/math/Vector2.h"

namespace corvanta::platform::engine {
class Component;
class ComponentType;
class SceneObject;
}  // namespace corvanta::platform::engine

namespace corvanta {

class ResourceManager;
class PanelManager;
class NetworkManager;
class SoundManager;
class GameManager;
class SDKManager;
class GoogleTranslationManager;
class LuaManager;
class ObjectPoolManager;
class TimerManager;

class LuaHelper {
  public:
    LuaHelper() = delete;

    // Each answers the manager registered under its key, or null.
    static ResourceManager* GetResManager();
    static PanelManager* GetPanelManager();
    static NetworkManager* GetNetManager();
    static SoundManager* GetSoundManager();
    static GameManager* GetGameManager();
    static SDKManager* GetSDKManager();
    static GoogleTranslationManager* GetGoogleTranslationManager();
    static LuaManager* GetLuaManager();
    static ObjectPoolManager* GetObjectPoolManager();
    static TimerManager* GetTimerManager();

    // The host component class whose full name (module path included, as published to Lua:
    // "Corvanta.LuaBehaviour", "MyLuaBehaviour") is `classname`; null when there is none.
    static const platform::engine::ComponentType* GetType(const std::string& classname);
    // A new component of that host class on `obj`; null when `obj` is null. An unknown class is
    // an error.
    static platform::engine::Component* AddComponent(platform::engine::SceneObject* obj,
                                                     const std::string& classname);
    static platform::engine::Component* GetComponentInChildren(platform::engine::SceneObject* obj,
                                                               const std::string& classname);
    // The engine's lookup by type name (engine types too).
    static platform::engine::Component* GetComponent(platform::engine::SceneObject* obj,
                                                     const std::string& classname);
    // The full name a host component class is found by.
    static std::string FullNameOf(const platform::engine::ComponentType& type);

    // Loads the template named by `uri` ("bundle@folder/name") and places one copy at (x, y, 0);
    // the callback gets the copy, or null when the bundle has no such template.
    static void LoadSpriteModel(const std::string& uri, const platform::engine::Vector2& pos,
                                std::function<void(platform::engine::SceneObject*)> callback);

    static std::vector<std::uint8_t> Utf8ToByte(const std::string& text);
    static std::string ByteToUtf8(const std::vector<std::uint8_t>& bytes);
    // Copies `len` bytes from src[srcStart] to dst[dstStart]; out of range is an error.
    static void ArrayCopy(const std::vector<std::uint8_t>& src, std::int64_t srcStart,
                          std::vector<std::uint8_t>& dst, std::int64_t dstStart, std::int64_t len);

    static void OnCallLuaFunc(const std::vector<std::uint8_t>& data,
                              const std::function<void(const std::vector<std::uint8_t>&)>& func);
    static void OnJsonCallFunc(const std::string& data,
                               const std::function<void(const std::string&)>& func);
};

}  // namespace corvanta
