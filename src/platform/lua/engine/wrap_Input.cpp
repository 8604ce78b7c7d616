// Corvanta.Input: touches (as plain tables), the pointer and keys (by name or by code), with
// the Corvanta.TouchPhase and Corvanta.KeyCode enumerations.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/input/Input.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua {
namespace {

// A touch goes to Lua as a fresh table {fingerId, position, deltaPosition, deltaTime, tapCount,
// phase}: it is a snapshot of this frame, not a live object.
struct TouchValue {
    // Held by value, so the touch stays valid after the engine's own list changes.
    engine::Touch touch;
};

}  // namespace

// Teaches the binding layer to push a TouchValue. The specialization cannot be written inside the
// nested engine_wrap namespace, which is why that one opens only afterwards, and it has to come
// before the registration code that uses it. Only Push is defined: touches go out to Lua and are
// not accepted back as arguments.
template <>
struct LuaStack<TouchValue> {
    static void Push(lua_State* L, const TouchValue& v) {
        const engine::Touch& t = v.touch;
        // Room is reserved for the six named fields set below; the count is a hint for Lua, not a
        // limit. Each lua_setfield pops the value it stores, so the table is on top again after
        // each pair and is what remains at the end.
        lua_createtable(L, 0, 6);
        lua_pushnumber(L, t.fingerId);
        lua_setfield(L, -2, "fingerId");
        // The qualification is needed because a plain Push here would find this struct's own
        // member, which takes a TouchValue and not a vector.
        lua::Push(L, t.position);
        lua_setfield(L, -2, "position");
        lua::Push(L, t.deltaPosition);
        lua_setfield(L, -2, "deltaPosition");
        lua_pushnumber(L, t.deltaTime);
        lua_setfield(L, -2, "deltaTime");
        lua_pushnumber(L, t.tapCount);
        lua_setfield(L, -2, "tapCount");
        // The phase is pushed as a number, to be compared with the entries of the TouchPhase
        // table.
        lua_pushnumber(L, static_cast<int>(t.phase));
        lua_setfield(L, -2, "phase");
    }
};

namespace engine_wrap {

using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;

namespace {

// Turns a key name from a script into a key. An unknown name throws with the name in the message,
// so a misspelling does not pass for a key that is simply not pressed.
KeyCode KeyByName(std::string_view name) {
    if (auto key = engine::ParseKeyCode(name)) return *key;
    throw std::runtime_error("unknown key name '" + std::string(name) + "'");
}

// Codes outside the enumeration are no key: the queries answer false for them.
KeyCode KeyByCode(int code) {
    return static_cast<KeyCode>(code);
}

}  // namespace

// Registers the two enumerations and then the Input class. The key queries exist in two forms, by
// name through KeyByName and by number through KeyByCode.
void RegisterLua_Input(LuaModule& m) {
    m.Enum("TouchPhase", {{"Began", static_cast<int>(TouchPhase::Began)},
                          {"Moved", static_cast<int>(TouchPhase::Moved)},
                          {"Stationary", static_cast<int>(TouchPhase::Stationary)},
                          {"Ended", static_cast<int>(TouchPhase::Ended)},
                          {"Canceled", static_cast<int>(TouchPhase::Canceled)}});
    std::map<std::string, int> keys;
    // Count marks the end and is not a key, so the bound is exclusive here.
    for (int k = 0; k < static_cast<int>(KeyCode::Count); ++k)
        keys[engine::KeyCodeName(static_cast<KeyCode>(k))] = k;
    m.Value("KeyCode", keys);

    m.Class<Input>("Input")
        .StaticProperty("touchCount", &Input::TouchCount)
        .StaticProperty("touches",
                        [] {
                            // Each touch is wrapped so that the list's elements are of the type
                            // the specialization above turns into tables. Reading the property
                            // builds a new list each time, so a loop does better to keep it in a
                            // local.
                            std::vector<TouchValue> out;
                            for (const engine::Touch& t : Input::Touches()) out.push_back({t});
                            return out;
                        })
        // Indices start at 0, as for GetChild.
        .Static("GetTouch",
                [](int index) {
                    // The count is read once, so the check and the message agree. With 2 touches,
                    // indices 0 and 1 pass, while 2 throws "touch index 2 out of range (2
                    // touches)".
                    const int count = Input::TouchCount();
                    if (index < 0 || index >= count)
                        throw std::runtime_error("touch index " + std::to_string(index) +
                                                 " out of range (" + std::to_string(count) +
                                                 " touches)");
                    return TouchValue{Input::GetTouch(index)};
                })
        .StaticProperty("multiTouchEnabled", &Input::MultiTouchEnabled,
                        &Input::SetMultiTouchEnabled)
        .StaticProperty("simulateTouchesFromPointer", &Input::SimulateTouchesFromPointer,
                        &Input::SetSimulateTouchesFromPointer)
        .StaticProperty("pointerPosition", &Input::PointerPosition)
        .Static("GetPointerButton", &Input::GetPointerButton)
        .Static("GetPointerButtonDown", &Input::GetPointerButtonDown)
        .Static("GetPointerButtonUp", &Input::GetPointerButtonUp)
        .Static("GetKey", [](std::string_view name) { return Input::GetKey(KeyByName(name)); })
        .Static("GetKey", [](int code) { return Input::GetKey(KeyByCode(code)); })
        .Static("GetKeyDown",
                [](std::string_view name) { return Input::GetKeyDown(KeyByName(name)); })
        .Static("GetKeyDown", [](int code) { return Input::GetKeyDown(KeyByCode(code)); })
        .Static("GetKeyUp", [](std::string_view name) { return Input::GetKeyUp(KeyByName(name)); })
        .Static("GetKeyUp", [](int code) { return Input::GetKeyUp(KeyByCode(code)); })
        .StaticProperty("anyKey", &Input::AnyKey)
        .StaticProperty("anyKeyDown", &Input::AnyKeyDown);
}

}  // namespace engine_wrap
}  // namespace corvanta::platform::lua
