/*
 * Raises, as C++ exceptions, the errors shared by the templates that check objects and look up
 * classes; CheckObject, for one, ends in ThrowArgError on a wrong value.
 */
#include "platform/lua/LuaObject.h"

namespace corvanta::platform::lua {

void ThrowArgError(lua_State* L, int index, const std::string& expected) {
    throw LuaArgError(index, expected + " expected, got " + TypeNameAt(L, index));
}

void ThrowDestroyedObject(const ClassInfo& cls) {
    throw std::runtime_error("attempt to use a destroyed " + cls.name);
}

void ThrowUnpublished(const std::type_info& type) {
    throw std::logic_error(std::string("type not published to Lua: ") + type.name());
}

}  // namespace corvanta::platform::lua
