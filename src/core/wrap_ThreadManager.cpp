// Corvanta.ThreadManager, the requests scripts queue on it (Corvanta.ThreadEvent) and the
// notices its callback receives (Corvanta.NotiData).
#include <optional>

#include "core/AnyText.h"
#include "core/CoreLua.h"
#include "core/ThreadManager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

namespace lua = platform::lua;

void RegisterLua_ThreadManager(lua::LuaState& state) {
    auto corvanta = state.Module("Corvanta");
    // A script builds the request itself: it constructs an empty event, fills Key and evParams,
    // then passes it to AddEvent.
    corvanta.Class<ThreadEvent>("ThreadEvent")
        .Constructor<>()
        .Field("Key", &ThreadEvent::Key)
        .Field("evParams", &ThreadEvent::evParams);

    corvanta.Class<NotiData>("NotiData")
        .Field("evName", &NotiData::evName)
        // Text parameters arrive as strings, no parameter as nil.
        .Property("evParam", [](const NotiData& d) -> std::optional<std::string> {
            if (!d.evParam.has_value()) return std::nullopt;
            return ToText(d.evParam);
        });

    corvanta.Class<ThreadManager, Manager>("ThreadManager")
        .Method("AddEvent",
                [](ThreadManager& m, const ThreadEvent& ev, std::optional<lua::LuaFunction> func) {
                    ThreadManager::SyncEvent callback;
                    // Two cases leave the callback empty: no function was passed, or the reference
                    // itself is empty. The event is added either way.
                    if (func && *func) {
                        // The lambda holds its own copy of the function reference, because the
                        // callback outlives this call.
                        callback = [fn = *func](const NotiData& data) {
                            // The notice is only borrowed for the length of the callback, so the
                            // script receives a shared copy that it may keep afterwards.
                            fn.Call(std::make_shared<NotiData>(data));
                        };
                    }
                    m.AddEvent(ev, std::move(callback));
                });
}

}  // namespace corvanta
