// Corvanta.Preferences: stored int, float and string values by key.
#include <optional>
#include <string_view>

#include "platform/engine/system/Preferences.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Preferences;

// Publishes the engine's Preferences store to Lua as static functions: the getters add a fallback
// for a default the script leaves out, and the rest are bound directly to the engine.
void RegisterLua_Preferences(LuaModule& m) {
    m.Class<Preferences>("Preferences")
        .Static("GetInt",
                [](std::string_view key, std::optional<int> defaultValue) {
                    // Without a default, an absent key reads as 0, just like a stored 0; HasKey
                    // tells the two apart.
                    return Preferences::GetInt(key, defaultValue.value_or(0));
                })
        .Static("SetInt", &Preferences::SetInt)
        .Static("GetFloat",
                [](std::string_view key, std::optional<float> defaultValue) {
                    return Preferences::GetFloat(key, defaultValue.value_or(0.0f));
                })
        .Static("SetFloat", &Preferences::SetFloat)
        .Static("GetString",
                [](std::string_view key, std::optional<std::string_view> defaultValue) {
                    // A default-constructed view has a null data pointer and length 0, so code
                    // receiving it has to go by the length.
                    return Preferences::GetString(key, defaultValue.value_or(std::string_view()));
                })
        .Static("SetString", &Preferences::SetString)
        .Static("HasKey", &Preferences::HasKey)
        .Static("DeleteKey", &Preferences::DeleteKey)
        .Static("DeleteAll", &Preferences::DeleteAll)
        .Static("Save", &Preferences::Save);
}

}  // namespace corvanta::platform::lua::engine_wrap
