#include "sea/SeaDispatch.h"

#include "platform/lua/LuaValue.h"
#include "scripting/MyLuaBehaviour.h"
#include "scripting/Util.h"

namespace corvanta::sea {
namespace {

void Call(const char* function, std::vector<platform::lua::LuaValue> args) {
    auto* dispatcher = dynamic_cast<MyLuaBehaviour*>(Util::GetTouchDispacher());
    if (dispatcher) dispatcher->CallLuaMethod(function, args);
}

}  // namespace

void ReportStopNpc(const std::string& npcId) {
    Call("StopNpc", {platform::lua::LuaValue(npcId)});
}

void ReportSeaNpc(const std::string& npcId, bool hasOpen) {
    Call("OnSeaNpc", {platform::lua::LuaValue(npcId), platform::lua::LuaValue(hasOpen)});
}

}  // namespace corvanta::sea
