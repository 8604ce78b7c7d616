// The classes Corvanta.Util's value services hand to the scripts: the Util collections
// (Corvanta.UtilList, Corvanta.UtilDict). Tweens and cameras are the platform publication's.
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/UtilDict.h"
#include "scripting/UtilList.h"

namespace corvanta {
namespace {

namespace lua = platform::lua;
using lua::LuaValue;

// Publishes the two collection classes into the module it is given. Scripts can construct both
// empty, or receive them from Util. Members that fit are bound directly, and Get goes through a
// lambda that takes the collection as const, which settles the const version if there are several.
void RegisterLua_Collections(lua::LuaModule& m) {
    m.Class<UtilList>("UtilList")
        .Constructor<>()
        .Property("Count", &UtilList::Count)
        .Property("isStringList",
                  [](const UtilList& l) { return l.GetKind() == UtilList::Kind::String; })
        .Method("Add", &UtilList::Add)
        .Method("Get", [](const UtilList& l, int i) { return l.Get(i); })
        .Method("Set", &UtilList::Set)
        .Method("Insert", &UtilList::Insert)
        .Method("RemoveAt", &UtilList::RemoveAt)
        .Method("Remove", &UtilList::Remove)
        .Method("Contains", &UtilList::Contains)
        .Method("IndexOf", &UtilList::IndexOf)
        .Method("Clear", &UtilList::Clear)
        .Method("ToTable", [](const UtilList& l) { return l.Items(); });
    // UtilDict follows the same pattern with string keys. It offers both Get and TryGet for
    // lookups, and ToTable passes on the result of Items().
    m.Class<UtilDict>("UtilDict")
        .Constructor<>()
        .Property("Count", &UtilDict::Count)
        .Method("Add", &UtilDict::Add)
        .Method("Set", &UtilDict::Set)
        .Method("Get", [](const UtilDict& d, const std::string& key) { return d.Get(key); })
        .Method("TryGet", &UtilDict::TryGet)
        .Method("ContainsKey", &UtilDict::ContainsKey)
        .Method("Remove", &UtilDict::Remove)
        .Method("Clear", &UtilDict::Clear)
        .Method("Keys", &UtilDict::Keys)
        .Method("ToTable", [](const UtilDict& d) { return d.Items(); });
}

}  // namespace

// Called at the end of RegisterLua_Util, which declares it by hand, so a changed signature must be
// changed there too.
void RegisterLua_UtilValueTypes(lua::LuaState& state) {
    // Kept in a named variable because RegisterLua_Collections takes the module by non-const
    // reference.
    lua::LuaModule m = state.Module("Corvanta");
    RegisterLua_Collections(m);
}

}  // namespace corvanta
