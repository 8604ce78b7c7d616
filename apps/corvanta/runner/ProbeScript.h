// A probe script run by the runner (--exec) inside the game's own Lua state, as a coroutine on
// the frame loop. The run ends when the script returns or fails.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta::runner {

class ProbeScript {
  public:
    explicit ProbeScript(std::string path) : path_(std::move(path)) {}

    // Starts the script in `state` (called when the state has started).
    void Start(platform::lua::LuaState& state);
    bool Started() const { return started_; }
    // Whether the script has returned or failed; reads the state it runs in.
    bool Finished() const;
    // The error and traceback when it failed.
    std::optional<std::string> Error() const;

  private:
    std::string path_;
    bool started_ = false;
    std::weak_ptr<void> stateAlive_;
    platform::lua::LuaState* state_ = nullptr;
    std::optional<std::string> startError_;
};

}  // namespace corvanta::runner
