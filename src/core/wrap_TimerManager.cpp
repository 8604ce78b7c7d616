// Corvanta.TimerManager and Corvanta.TimerInfo. Besides engine objects that implement
// ITimerBehaviour, a script may register a table: its TimerUpdate function is called with the
// table as self.
#include <stdexcept>

#include "core/CoreLua.h"
#include "core/TimerManager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

namespace eng = platform::engine;
namespace lua = platform::lua;

namespace {

// Adapter that lets a Lua table serve as a timer target, so TimerInfo can treat it like an engine
// object that implements ITimerBehaviour.
class ScriptTimerTarget : public ITimerBehaviour {
  public:
    explicit ScriptTimerTarget(lua::LuaTable table) : table_(std::move(table)) {}
    void TimerUpdate() override {
        // The function is looked up on each call, so a script may replace TimerUpdate after
        // registering its table. For the same reason a missing function raises an error when the
        // timer fires, not when the TimerInfo is created.
        lua::LuaFunction update = table_.GetFunction("TimerUpdate");
        if (!update) throw std::runtime_error("the timer's table has no function TimerUpdate");
        update.Call(table_);
    }

  private:
    lua::LuaTable table_;
};

}  // namespace

void RegisterLua_TimerManager(lua::LuaState& state) {
    auto corvanta = state.Module("Corvanta");
    // The two New overloads differ in their second argument: an engine object is passed on as it
    // is, while a table is first wrapped in a ScriptTimerTarget held by shared pointer. The member
    // delete_ appears to scripts as "delete", which C++ reserves as a keyword.
    corvanta.Class<TimerInfo>("TimerInfo")
        .Static("New",
                [](const std::string& className, eng::Object* target) {
                    return std::make_shared<TimerInfo>(className, target);
                })
        .Static("New",
                [](const std::string& className, lua::LuaTable table) {
                    return std::make_shared<TimerInfo>(
                        className, std::make_shared<ScriptTimerTarget>(std::move(table)));
                })
        .Field("tick", &TimerInfo::tick)
        .Field("stop", &TimerInfo::stop)
        .Field("delete", &TimerInfo::delete_)
        .Field("className", &TimerInfo::className)
        .Property("target", [](const TimerInfo& t) { return t.target; });

    using Info = std::shared_ptr<TimerInfo>;
    // The event calls take the TimerInfo itself, not its className, so a script has to keep what
    // New returned if it wants to stop, resume or remove that event later.
    corvanta.Class<TimerManager, Manager>("TimerManager")
        .Property("Interval", &TimerManager::Interval, &TimerManager::SetInterval)
        .Method("StartTimer", [](TimerManager& m, float seconds) { m.StartTimer(seconds); })
        .Method("StopTimer", [](TimerManager& m) { m.StopTimer(); })
        .Method("AddTimerEvent", [](TimerManager& m, Info info) { m.AddTimerEvent(info); })
        .Method("RemoveTimerEvent", [](TimerManager& m, Info info) { m.RemoveTimerEvent(info); })
        .Method("StopTimerEvent", [](TimerManager& m, Info info) { m.StopTimerEvent(info); })
        .Method("ResumeTimerEvent", [](TimerManager& m, Info info) { m.ResumeTimerEvent(info); });
}

}  // namespace corvanta
