// Lua publication of the resumable download component as the global WebRequestDownLoad.
#include <string>

#include "platform/engine/scene/Component.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "resources/ResourcesLua.h"
#include "resources/WebRequestDownLoad.h"

namespace corvanta {

// DownLoad is published twice because a member pointer does not carry the default for func; the
// lambda supplies the form with two arguments. Scripts can assign isStop, which goes through
// setIsStop and asks a running download to stop, while progress and isDone have getters only.
void RegisterLua_WebRequestDownLoad(platform::lua::LuaState& state) {
    state.Globals()
        .Class<WebRequestDownLoad, platform::engine::Behaviour>("WebRequestDownLoad")
        .Method("DownLoad", &WebRequestDownLoad::DownLoad)
        .Method("DownLoad", [](WebRequestDownLoad& self, const std::string& url,
                               const std::string& path) { self.DownLoad(url, path); })
        .Method("GetfileLength", &WebRequestDownLoad::GetfileLength)
        .Property("progress", &WebRequestDownLoad::progress)
        .Property("isDone", &WebRequestDownLoad::isDone)
        .Property("isStop", &WebRequestDownLoad::isStop, &WebRequestDownLoad::setIsStop);
}

}  // namespace corvanta
