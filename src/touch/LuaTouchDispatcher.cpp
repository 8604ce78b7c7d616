/*
 * Turns host events into calls of named script functions. Events with a position go through
 * CallPos, which checks it and converts it to a Lua value; the others hand their arguments
 * straight to Call. The racing overloads convert their payloads first and meet in SendRacing. Of
 * the public methods, only ConvertRacingSpeed returns what the script answered.
 */
#include "touch/LuaTouchDispatcher.h"

#include <cmath>

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/gesture/GestureRecognizer.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "scripting/ScriptValues.h"

namespace corvanta {
namespace eng = platform::engine;
namespace lua = platform::lua;

// Only these names can be overridden. OnTouchBegin, OnTouchEnd, SetCurrentSpeed,
// ConvertRacingSpeed and DispaterRacingEvent are literals in the calls below, so scripts must
// define them under exactly those names.
void LuaTouchDispatcher::DeclareFields(eng::FieldList<LuaTouchDispatcher>& f) {
    f.Add("EventNameForTouch", &LuaTouchDispatcher::EventNameForTouch);
    f.Add("EventNameMoveEnd", &LuaTouchDispatcher::EventNameMoveEnd);
    f.Add("EventGetGameCenterId", &LuaTouchDispatcher::EventGetGameCenterId);
    f.Add("EventNameMoveBegin", &LuaTouchDispatcher::EventNameMoveBegin);
    f.Add("EventNameScaleChanged", &LuaTouchDispatcher::EventNameScaleChanged);
    f.Add("EventNameTouchUI", &LuaTouchDispatcher::EventNameTouchUI);
    f.Add("EventNameOnClickDepartmentArea", &LuaTouchDispatcher::EventNameOnClickDepartmentArea);
    f.Add("EventNameOnSetMapFinished", &LuaTouchDispatcher::EventNameOnSetMapFinished);
    f.Add("EventNameOnSeaNpc", &LuaTouchDispatcher::EventNameOnSeaNpc);
    f.Add("EventNameStopNpc", &LuaTouchDispatcher::EventNameStopNpc);
    f.Add("EventNameOnMove", &LuaTouchDispatcher::EventNameOnMove);
}

// One NaN or infinity in x, y or z is enough to refuse the position; `event` serves only the log
// text.
bool LuaTouchDispatcher::Usable(const Vector3& pos, const std::string& event) const {
    if (std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z)) return true;
    eng::Log::Warning("LuaTouchDispatcher: " + event + " refused: the position is not finite");
    return false;
}

std::optional<std::vector<lua::LuaValue>> LuaTouchDispatcher::Call(
    const std::string& event, const std::vector<lua::LuaValue>& args) {
    return CallLuaMethod(event, args);
}

// The order of the checks matters: without a bound script or a Lua state the event is dropped
// silently, and the warning about a bad position appears only when the event could otherwise be
// sent. The state is needed to build the position's Lua value.
void LuaTouchDispatcher::CallPos(const std::string& event, const Vector3& pos) {
    if (!script().IsValid()) return;
    lua::LuaState* state = GetMainLuaState();
    if (!state || !Usable(pos, event)) return;
    Call(event, {ToLuaValue(*state, pos)});
}

void LuaTouchDispatcher::dispatcherTouch(const Vector3& pos) {
    CallPos(EventNameForTouch, pos);
}
void LuaTouchDispatcher::dispatcherMoveEnd(const Vector3& pos) {
    CallPos(EventNameMoveEnd, pos);
}
void LuaTouchDispatcher::dospaterGameCenterId(const std::string& uId) {
    Call(EventGetGameCenterId, {uId});
}
void LuaTouchDispatcher::dispaterMoveBegin(const Vector3& pos) {
    CallPos(EventNameMoveBegin, pos);
}
void LuaTouchDispatcher::dispaterOnMove(const Vector3& pos) {
    CallPos(EventNameOnMove, pos);
}
// Passes no arguments: the script learns that the scale changed, not its new value.
void LuaTouchDispatcher::dispaterScaleChanged() {
    Call(EventNameScaleChanged, {});
}
void LuaTouchDispatcher::dispaterTouchUI(const Vector3& pos,
                                         const platform::gesture::GestureRecognizer& ges) {
    // The pointer form of the cast gives null for other recognisers instead of throwing, and it
    // also accepts classes derived from TapRecognizer. The touch filter passes in whichever
    // recogniser it is handling, so the selection happens here.
    if (!dynamic_cast<const platform::gesture::TapRecognizer*>(&ges)) return;
    CallPos(EventNameTouchUI, pos);
}
void LuaTouchDispatcher::dispaterOnClickDepartmentArea(int daId) {
    Call(EventNameOnClickDepartmentArea, {daId});
}
void LuaTouchDispatcher::dispaterOnSetMapFinished(int mapIndex, int mapType) {
    Call(EventNameOnSetMapFinished, {mapIndex, mapType});
}
void LuaTouchDispatcher::DispaterTouchBegin(const Vector3& pos) {
    CallPos("OnTouchBegin", pos);
}
void LuaTouchDispatcher::DispaterTouchEnd(const Vector3& pos) {
    CallPos("OnTouchEnd", pos);
}
void LuaTouchDispatcher::dispaterStopNpc(const std::string& npcId) {
    Call(EventNameStopNpc, {npcId});
}
void LuaTouchDispatcher::dispaterOnSeaNpc(const std::string& npcId, bool hasOpen) {
    Call(EventNameOnSeaNpc, {npcId, hasOpen});
}
void LuaTouchDispatcher::SetCurrentSpeed(float speed) {
    // Widening a float to double is exact, but the float's own rounding becomes visible: 0.1f
    // reaches the script as about 0.10000000149.
    Call("SetCurrentSpeed", {static_cast<double>(speed)});
}
std::optional<std::vector<lua::LuaValue>> LuaTouchDispatcher::ConvertRacingSpeed(float speed) {
    return Call("ConvertRacingSpeed", {static_cast<double>(speed)});
}

namespace {

// Wraps a host object for the scripts. A null or destroyed object becomes a default LuaValue, so
// it still fills its place in the argument list.
lua::LuaValue ObjectValue(lua::LuaState& state, eng::Object* object) {
    if (!object || object->IsDestroyed()) return {};
    // Components are tested first because they are Objects too; without this branch they would be
    // passed as plain objects and not as component references.
    if (auto* component = dynamic_cast<eng::Component*>(object))
        return ToLuaValue(state, lua::ComponentRef{component});
    return ToLuaValue(state, object);
}

}  // namespace

// Shared end of the racing overloads. The script receives the event index, the car and the two
// payloads in that order, and a null payload does not shift the others.
void LuaTouchDispatcher::SendRacing(int eventTypeIndex, CarMgr* carMgr, lua::LuaValue param1,
                                    lua::LuaValue param2) {
    lua::LuaState* state = GetMainLuaState();
    if (!state || !script().IsValid()) return;
    Call("DispaterRacingEvent", {eventTypeIndex, ObjectValue(*state, CarComponent(carMgr)),
                                 std::move(param1), std::move(param2)});
}

// The state is fetched here because the payloads must become Lua values before SendRacing, which
// fetches it again to convert the car.
void LuaTouchDispatcher::DispaterRacingEvent(int eventTypeIndex, CarMgr* carMgr,
                                             eng::Object* param1, eng::Object* param2) {
    lua::LuaState* state = GetMainLuaState();
    if (!state) return;
    SendRacing(eventTypeIndex, carMgr, ObjectValue(*state, param1), ObjectValue(*state, param2));
}
void LuaTouchDispatcher::DispaterRacingEvent(int eventTypeIndex, CarMgr* carMgr,
                                             eng::Object* param1, float param2) {
    lua::LuaState* state = GetMainLuaState();
    if (!state) return;
    SendRacing(eventTypeIndex, carMgr, ObjectValue(*state, param1), static_cast<double>(param2));
}
// Plain numbers need no state to convert, so the check is left to SendRacing.
void LuaTouchDispatcher::DispaterRacingEvent(int eventTypeIndex, CarMgr* carMgr, float param1,
                                             float param2) {
    SendRacing(eventTypeIndex, carMgr, static_cast<double>(param1), static_cast<double>(param2));
}
void LuaTouchDispatcher::DispaterRacingEvent(int eventTypeIndex, CarMgr* carMgr,
                                             const eng::Collision2D& param1, float param2) {
    lua::LuaState* state = GetMainLuaState();
    if (!state) return;
    SendRacing(eventTypeIndex, carMgr, CollisionToLua(*state, param1), static_cast<double>(param2));
}

}  // namespace corvanta
