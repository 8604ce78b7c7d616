// The scripts' logging functions "print_log", "print_warning" and "print_error": every argument
// in a fixed text form, tables included, joined by four blanks, written to the engine log.
#pragma once

#include <string>

struct lua_State;

namespace corvanta {

class LuaLog {
  public:
    LuaLog() = delete;
    // Sets the three globals in the state.
    static void OpenLibs(lua_State* L);
    // The arguments of the running call from the first to the last, joined by four blanks.
    static std::string FormatPrint(lua_State* L);
    // The text of the value at `index`; tables nest up to four levels, deeper ones print "{...}".
    static std::string PrintVariable(lua_State* L, int index, int depth);
};

}  // namespace corvanta
