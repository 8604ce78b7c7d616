// The C++ side of a Lua error: what the script raised and where, thrown by every engine->Lua call
// that fails. Bound functions throw LuaArgError for a bad argument; the call boundary words it
// the way Lua's own library does.
#pragma once

#include <stdexcept>
#include <string>

namespace corvanta::platform::lua {

class LuaException : public std::runtime_error {
  public:
    explicit LuaException(std::string message, std::string traceback = {});

    // The error value as text, with the chunk name and line Lua put in front of it.
    const std::string& Message() const { return message_; }
    // "stack traceback:\n..." as debug.traceback wrote it at the point of the error.
    const std::string& Traceback() const { return traceback_; }

  private:
    std::string message_;
    std::string traceback_;
};

// A bound function's argument `arg` (Lua stack position) did not convert. `detail` reads
// "Vector3 expected, got Other".
class LuaArgError : public std::runtime_error {
  public:
    LuaArgError(int arg, std::string detail);
    int Arg() const { return arg_; }
    const std::string& Detail() const { return detail_; }

  private:
    int arg_;
    std::string detail_;
};

}  // namespace corvanta::platform::lua
