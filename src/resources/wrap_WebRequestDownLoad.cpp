// Lua publication of the resumable download component as the global WebRequestDownLoad.
#include <string>

#include "platform/lua/Lua.h"
#include "resources/WebRequestDownLoad.h"

namespace corvanta {

void wrap_WebRequestDownLoad(lua_State* L) {
    using platform::lua::LuaModule;
    LuaModule(L, "")
        .Class<WebRequestDownLoad>("WebRequestDownLoad")
        .Method("DownLoad", &WebRequestDownLoad::DownLoad)
        .Method("DownLoad", [](WebRequestDownLoad& self, const std::string& url,
                               const std::string& path) { self.DownLoad(url, path); })
        .Method("GetfileLength", &WebRequestDownLoad::GetfileLength)
        .Property("progress", &WebRequestDownLoad::progress)
        .Property("isDone", &WebRequestDownLoad::isDone)
        .Property("isStop", &WebRequestDownLoad::isStop, &WebRequestDownLoad::setIsStop);
}

}  // namespace corvanta
