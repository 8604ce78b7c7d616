// The keys under which the managers are registered with the facade. Two keys differ from their
// class names on purpose ("TimeManager", "GoogleTranslation"): scripts look them up by these.
#pragma once

namespace corvanta {

struct ManagerName {
    static constexpr const char* SDK = "SDKManager";
    static constexpr const char* Lua = "LuaManager";
    static constexpr const char* Panel = "PanelManager";
    static constexpr const char* Sound = "SoundManager";
    static constexpr const char* Timer = "TimeManager";
    static constexpr const char* Network = "NetworkManager";
    static constexpr const char* Resource = "ResourceManager";
    static constexpr const char* Thread = "ThreadManager";
    static constexpr const char* Game = "GameManager";
    static constexpr const char* ObjectPool = "ObjectPoolManager";
    static constexpr const char* GoogleTranslation = "GoogleTranslation";
};

}  // namespace corvanta
