// Hands a framework socket message, a (message code, ByteBuffer) pair, to the script function
// "Network"."OnSocket". The call into Lua is installed by the scripting layer; until then the
// message is dropped, just as a script call before the Lua state exists does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "core/ControllerCommand.h"

namespace corvanta {

class ByteBuffer;

class SocketCommand : public ControllerCommand {
  public:
    static constexpr const char* kModule = "Network";
    static constexpr const char* kFunction = "OnSocket";

    // The body of a "DispatchMessage" message.
    using Body = std::pair<std::int32_t, std::shared_ptr<ByteBuffer>>;
    // Calls module.function with the two values.
    using LuaCall = std::function<void(std::string_view module, std::string_view function,
                                       std::int32_t code, const std::shared_ptr<ByteBuffer>&)>;

    // Installed by the scripting layer; an empty function uninstalls it.
    static void SetLuaCall(LuaCall call);

    void Execute(const MessagePtr& message) override;
};

}  // namespace corvanta
