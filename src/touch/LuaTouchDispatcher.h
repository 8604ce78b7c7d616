// The one channel from the host to the scripts about the world map: taps, long presses, pans,
// pinches, touches that land on the UI, map switches, sea NPCs, department areas, the Game
// Center id and racing events. Each event is one call of a named function of the bound script
// table; the names of the configurable events are fields that a scene may override.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math/Vector3.h"
#include "scripting/MyLuaBehaviour.h"

namespace corvanta::platform::gesture {
class GestureRecognizer;
}

namespace corvanta::platform::engine {
struct Collision2D;
}

namespace corvanta {

// The racing car stands on a floor above this one; the car's own files define these two, so the
// dispatcher can pass a car on without knowing its class.
class CarMgr;
platform::engine::Component* CarComponent(CarMgr* car);
CarMgr* AsCarMgr(platform::engine::Component* component);

class LuaTouchDispatcher : public MyLuaBehaviour {
    CORVANTA_COMPONENT(LuaTouchDispatcher, MyLuaBehaviour)
  public:
    using Vector3 = platform::engine::Vector3;

    std::string EventNameForTouch = "OnTouch";
    std::string EventNameMoveEnd = "OnMoveEnd";
    std::string EventGetGameCenterId = "GameCenterIdBack";
    std::string EventNameMoveBegin = "OnMoveBegin";
    std::string EventNameScaleChanged = "OnScaleChanged";
    std::string EventNameTouchUI = "OnTouchUI";
    std::string EventNameOnClickDepartmentArea = "OnClickDepartmentArea";
    std::string EventNameOnSetMapFinished = "OnSetMapFinished";
    std::string EventNameOnSeaNpc = "OnSeaNpc";
    std::string EventNameStopNpc = "StopNpc";
    std::string EventNameOnMove = "OnMove";

    static void DeclareFields(platform::engine::FieldList<LuaTouchDispatcher>& f);

    void dispatcherTouch(const Vector3& pos);
    void dispatcherMoveEnd(const Vector3& pos);
    void dospaterGameCenterId(const std::string& uId);
    void dispaterMoveBegin(const Vector3& pos);
    void dispaterOnMove(const Vector3& pos);
    void dispaterScaleChanged();
    // Sent only when `ges` is a tap recogniser: one UI touch reaches the scripts once per tap
    // recogniser, however many other recognisers the touch was withheld from.
    void dispaterTouchUI(const Vector3& pos, const platform::gesture::GestureRecognizer& ges);
    void dispaterOnClickDepartmentArea(int daId);
    void dispaterOnSetMapFinished(int mapIndex, int mapType);
    void DispaterTouchBegin(const Vector3& pos);
    void DispaterTouchEnd(const Vector3& pos);
    void dispaterStopNpc(const std::string& npcId);
    void dispaterOnSeaNpc(const std::string& npcId, bool hasOpen);
    void SetCurrentSpeed(float speed);
    // The script's results, for the caller to check; nothing when no function answered.
    std::optional<std::vector<platform::lua::LuaValue>> ConvertRacingSpeed(float speed);
    // The racing car goes as the second argument; the payloads keep their kind. A collision
    // travels as the same table the contact calls of script behaviours receive.
    void DispaterRacingEvent(int eventTypeIndex, CarMgr* carMgr, platform::engine::Object* param1,
                             platform::engine::Object* param2);
    void DispaterRacingEvent(int eventTypeIndex, CarMgr* carMgr, platform::engine::Object* param1,
                             float param2);
    void DispaterRacingEvent(int eventTypeIndex, CarMgr* carMgr, float param1, float param2);
    void DispaterRacingEvent(int eventTypeIndex, CarMgr* carMgr,
                             const platform::engine::Collision2D& param1, float param2);

  private:
    void SendRacing(int eventTypeIndex, CarMgr* carMgr, platform::lua::LuaValue param1,
                    platform::lua::LuaValue param2);
    // Positions with a NaN or an infinity never reach the scripts: the event is refused with a
    // warning naming it.
    bool Usable(const Vector3& pos, const std::string& event) const;
    void CallPos(const std::string& event, const Vector3& pos);
    std::optional<std::vector<platform::lua::LuaValue>> Call(
        const std::string& event, const std::vector<platform::lua::LuaValue>& args);
};

}  // namespace corvanta
