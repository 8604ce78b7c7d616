/*
 * Loads a script file into a running Lua state and follows it to its end. Start hands the loaded
 * chunk to a launcher, which runs it in a coroutine and leaves its outcome in the global table
 * __corvanta_probe; Finished and Error read that table back. A failure to load is kept in
 * startError_ and counts as finished, so a caller polling Finished stops on it.
 */
#include "runner/ProbeScript.h"

#include <fstream>
#include <sstream>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta::runner {
namespace lua = platform::lua;

namespace {

// Runs the probe chunk inside coroutine.start; its outcome lands in the global table below.
constexpr const char* kLauncher = R"(
local chunk = ...
__corvanta_probe = { done = false }
coroutine.start(function()
    local ok, err = xpcall(chunk, debug.traceback)
    __corvanta_probe.error = (not ok) and tostring(err) or nil
    __corvanta_probe.done = true
end)
)";

}  // namespace

void ProbeScript::Start(lua::LuaState& state) {
    if (started_) return;  // a second boot of the state does not run the probe again
    started_ = true;
    state_ = &state;
    stateAlive_ = state.Token();
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        startError_ = "cannot read the probe script " + path_;
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        lua::LuaFunction chunk = state.LoadBuffer(text.str(), "@" + path_);
        lua::LuaFunction launcher = state.LoadBuffer(kLauncher, "=probe launcher");
        launcher.Call(chunk);
    } catch (const std::exception& e) {
        startError_ = e.what();
    }
}

bool ProbeScript::Finished() const {
    if (!started_) return false;
    if (startError_) return true;
    // The weak token is tested first, because state_ dangles once the state is gone. A closed
    // state counts as finished, as its coroutine can go no further.
    if (stateAlive_.expired() || !state_->IsOpen()) return true;
    try {
        auto probe = state_->GetGlobal<lua::LuaTable>("__corvanta_probe");
        return probe.IsValid() && probe.Get<bool>("done");
    } catch (const std::exception&) {
        return true;
    }
}

std::optional<std::string> ProbeScript::Error() const {
    if (startError_) return startError_;
    if (stateAlive_.expired() || !state_ || !state_->IsOpen())
        return std::string("the Lua state closed before the probe script finished");
    try {
        auto probe = state_->GetGlobal<lua::LuaTable>("__corvanta_probe");
        // Empty after a script that returned normally, since the launcher sets error to nil then.
        auto error = probe.Get<std::optional<std::string>>("error");
        return error;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace corvanta::runner
