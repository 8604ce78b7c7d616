// The LuaTouchDispatcher and GestureUiSupport globals. Event names are plain fields, so a script
// may rename an event for its own dispatcher.
#include <stdexcept>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/gesture/GestureRecognizer.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "touch/GestureUiSupport.h"
#include "touch/LuaTouchDispatcher.h"
#include "touch/TouchLua.h"

namespace corvanta {

namespace {

// Returns null for a null component, so a racing event can still be forwarded without a car. The
// throw is only for a component that AsCarMgr does not recognise.
CarMgr* Car(platform::engine::Component* component) {
    if (!component) return nullptr;
    CarMgr* car = AsCarMgr(component);
    if (!car) throw std::runtime_error("DispaterRacingEvent: the car must be a CarMgr");
    return car;
}

}  // namespace

// Registers everything in the globals of the state passed in and keeps nothing itself. The quoted
// names are what scripts look up, so spellings such as "dospaterGameCenterId" and
// "dispaterMoveBegin" are part of the script interface: tidying one here breaks the scripts that
// call it.
void RegisterTouchLua(platform::lua::LuaState& state) {
    namespace eng = platform::engine;
    namespace lua = platform::lua;
    using D = LuaTouchDispatcher;
    using V3 = eng::Vector3;
    // Each lambda spells out the argument types a script call has to supply, then forwards to the
    // member of the same name. A new dispatcher method needs its own entry in this chain before
    // scripts can call it.
    state.Globals()
        .Class<D, MyLuaBehaviour>("LuaTouchDispatcher")
        .Field("EventNameForTouch", &D::EventNameForTouch)
        .Field("EventNameMoveEnd", &D::EventNameMoveEnd)
        .Field("EventGetGameCenterId", &D::EventGetGameCenterId)
        .Field("EventNameMoveBegin", &D::EventNameMoveBegin)
        .Field("EventNameScaleChanged", &D::EventNameScaleChanged)
        .Field("EventNameTouchUI", &D::EventNameTouchUI)
        .Field("EventNameOnClickDepartmentArea", &D::EventNameOnClickDepartmentArea)
        .Field("EventNameOnSetMapFinished", &D::EventNameOnSetMapFinished)
        .Field("EventNameOnSeaNpc", &D::EventNameOnSeaNpc)
        .Field("EventNameStopNpc", &D::EventNameStopNpc)
        .Field("EventNameOnMove", &D::EventNameOnMove)
        .Method("dispatcherTouch", [](D& d, V3 pos) { d.dispatcherTouch(pos); })
        .Method("dispatcherMoveEnd", [](D& d, V3 pos) { d.dispatcherMoveEnd(pos); })
        .Method("dospaterGameCenterId",
                [](D& d, const std::string& id) { d.dospaterGameCenterId(id); })
        .Method("dispaterMoveBegin", [](D& d, V3 pos) { d.dispaterMoveBegin(pos); })
        .Method("dispaterOnMove", [](D& d, V3 pos) { d.dispaterOnMove(pos); })
        .Method("dispaterScaleChanged", [](D& d) { d.dispaterScaleChanged(); })
        .Method("dispaterTouchUI",
                [](D& d, V3 pos, std::shared_ptr<platform::gesture::GestureRecognizer> ges) {
                    // The dispatcher takes the recognizer by reference, so a null pointer cannot
                    // be forwarded; the call then ends without dispatching anything. The shared
                    // pointer is held by value, which keeps the recognizer alive until the handler
                    // returns.
                    if (ges) d.dispaterTouchUI(pos, *ges);
                })
        .Method("dispaterOnClickDepartmentArea",
                [](D& d, int id) { d.dispaterOnClickDepartmentArea(id); })
        .Method("dispaterOnSetMapFinished",
                [](D& d, int index, int type) { d.dispaterOnSetMapFinished(index, type); })
        .Method("DispaterTouchBegin", [](D& d, V3 pos) { d.DispaterTouchBegin(pos); })
        .Method("DispaterTouchEnd", [](D& d, V3 pos) { d.DispaterTouchEnd(pos); })
        .Method("dispaterStopNpc", [](D& d, const std::string& id) { d.dispaterStopNpc(id); })
        .Method("dispaterOnSeaNpc",
                [](D& d, const std::string& id, bool open) { d.dispaterOnSeaNpc(id, open); })
        .Method("SetCurrentSpeed", [](D& d, float speed) { d.SetCurrentSpeed(speed); })
        .Method("ConvertRacingSpeed",
                [](D& d, float speed) {
                    // An absent result becomes an empty list, so a script cannot tell "no result"
                    // from a result without values.
                    return d.ConvertRacingSpeed(speed).value_or(std::vector<lua::LuaValue>{});
                })
        // The car must be a CarMgr; anything else is refused with a Lua error.
        .Method("DispaterRacingEvent", [](D& d, int type, eng::Component* car, float a,
                                          float b) { d.DispaterRacingEvent(type, Car(car), a, b); })
        .Method("DispaterRacingEvent", [](D& d, int type, eng::Component* car, eng::Object* a,
                                          float b) { d.DispaterRacingEvent(type, Car(car), a, b); })
        .Method("DispaterRacingEvent",
                [](D& d, int type, eng::Component* car, eng::Object* a, eng::Object* b) {
                    // The three overloads share one Lua name and differ only in the last two
                    // arguments: number and number, object and number, object and object. Car()
                    // runs before the dispatcher is entered, so a refused car dispatches nothing.
                    // The two objects are passed on without a check here.
                    d.DispaterRacingEvent(type, Car(car), a, b);
                });
    // The check is registered as a static, so scripts call it on the class without creating an
    // object.
    state.Globals()
        .Class<GestureUiSupport>("GestureUiSupport")
        .Static("isTouchOnUI", [](eng::Vector2 pos) { return GestureUiSupport::isTouchOnUI(pos); });
}

}  // namespace corvanta
