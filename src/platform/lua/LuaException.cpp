/*
 * Builds the what() text of both error types and keeps its parts for separate reading.
 */
#include "platform/lua/LuaException.h"

namespace corvanta::platform::lua {

// The base is initialised first, so it copies both strings before the members move them.
LuaException::LuaException(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

LuaArgError::LuaArgError(int arg, std::string detail)
    : std::runtime_error("bad argument #" + std::to_string(arg) + " (" + detail + ")"),
      arg_(arg),
      detail_(std::move(detail)) {}

}  // namespace corvanta::platform::lua
