// Hands a framework socket message, a (message code, ByteBuffer) pair, to the script function
// "Network"."OnSocket" (the buffer as a Corvanta.ByteBuffer). Without a Lua manager the message
// is dropped, just as a script call before the Lua state exists does nothing. Tests may install
// their own call instead.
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

    // Replaces the call into Lua; an empty function restores it.
    static void SetLuaCall(LuaCall call);

    void Execute(const MessagePtr& message) override;

  private:
    static void CallLua(std::int32_t code, const std::shared_ptr<ByteBuffer>& buffer);
};

}  // namespace corvanta
