// The TrackMgr, CarMgr and CameraForRacing globals and the RacingEventType table. Numbers the
// host computes with (positions, speeds, masses) must be finite: anything else is refused with
// a Lua error naming the argument.
#include <tuple>

#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "racing/CameraForRacing.h"
#include "racing/CarMgr.h"
#include "racing/RacingLua.h"
#include "racing/TrackMgr.h"

namespace corvanta {

namespace {

namespace eng = platform::engine;
namespace lua = platform::lua;
using V3 = eng::Vector3;

// Hands the value back so that a check can be wrapped around an argument right where it is passed
// on.
float Finite(float v, const char* what) {
    return lua::engine_wrap::CheckFinite(v, what);
}
// The components are checked in the order x, y, z under one shared name, so the error names the
// argument but not the component at fault.
V3 Finite(const V3& v, const char* what) {
    Finite(v.x, what);
    Finite(v.y, what);
    Finite(v.z, what);
    return v;
}

// References to other objects are held as handles, so they go through property pairs: the getter
// unwraps the handle to a plain pointer, which may be null, and the setter wraps the script's
// pointer in a new handle. Plain numbers and switches are bound straight to their members. A
// member added to TrackMgr stays unknown to scripts until it is bound here.
void RegisterTrackMgr(lua::LuaState& state) {
    using T = TrackMgr;
    state.Globals()
        .Class<T, Base>("TrackMgr")
        .StaticProperty(
            "inst", [] { return TrackMgr::inst(); }, [](T* t) { TrackMgr::SetInst(t); })
        .Property(
            "player", [](const T& t) { return t.player.Get(); },
            [](T& t, CarMgr* c) { t.player = eng::Handle<CarMgr>(c); })
        .Property(
            "otherPlayer", [](const T& t) { return t.otherPlayer.Get(); },
            [](T& t, CarMgr* c) { t.otherPlayer = eng::Handle<CarMgr>(c); })
        .Property(
            "leftTrackBC", [](const T& t) { return t.leftTrackBC.Get(); },
            [](T& t, eng::BoxCollider2D* c) { t.leftTrackBC = eng::Handle<eng::BoxCollider2D>(c); })
        .Property(
            "rightTrackBC", [](const T& t) { return t.rightTrackBC.Get(); },
            [](T& t, eng::BoxCollider2D* c) {
                t.rightTrackBC = eng::Handle<eng::BoxCollider2D>(c);
            })
        .Property(
            "cameraForRacing", [](const T& t) { return t.cameraForRacing.Get(); },
            [](T& t, CameraForRacing* c) { t.cameraForRacing = eng::Handle<CameraForRacing>(c); })
        .Property(
            "tracks",
            [](const T& t) {
                // The script gets a list built for this read. Changing that list does not change
                // the road; it has to be assigned back to "tracks".
                std::vector<eng::Transform*> out;
                // Empty holders are passed on as null and not skipped, so each position still
                // matches the index used by LayOut and LoadTrack.
                for (auto& h : t.tracks) out.push_back(h.Get());
                return out;
            },
            [](T& t, std::vector<eng::Transform*> holders) {
                // The new list replaces the old one as a whole. Its order matters, because LayOut
                // stacks the holders by index, and its length sets how far a holder is lifted when
                // it wraps. The assignment itself moves nothing; the holders are placed by LayOut,
                // which runs from OnStart and ResetPos.
                t.tracks.clear();
                for (eng::Transform* h : holders) t.tracks.emplace_back(h);
            })
        .Field("trackWidth", &T::trackWidth)
        .Field("trackHeight", &T::trackHeight)
        .Field("moveLRRate", &T::moveLRRate)
        .Field("expediteCarY", &T::expediteCarY)
        .Field("expediteDownSpeed", &T::expediteDownSpeed)
        .Field("fireWidth", &T::fireWidth)
        .Field("fireHeight", &T::fireHeight)
        .Field("fireHarm", &T::fireHarm)
        .Field("hasStart", &T::hasStart)
        .Field("speed", &T::speed)
        .Field("screenViewHeight", &T::screenViewHeight)
        .Field("colliderSpeedParam", &T::colliderSpeedParam)
        .Field("collisionOffset", &T::collisionOffset)
        .Field("limitY", &T::limitY)
        .Field("AISpeed", &T::AISpeed)
        .Field("AIDis", &T::AIDis)
        .Field("fireDis", &T::fireDis)
        .Field("outfitSpeedX", &T::outfitSpeedX)
        .Field("outfitSpeedY", &T::outfitSpeedY)
        .Field("updateReturn", &T::updateReturn)
        .Field("fixedUpdateReturn", &T::fixedUpdateReturn)
        .Field("collisionEnterReturn", &T::collisionEnterReturn)
        .Field("triggerEnterReturn", &T::triggerEnterReturn)
        .Field("HandleAIReturn", &T::HandleAIReturn)
        .Field("fixedUpdateExFunc", &T::fixedUpdateExFunc)
        .Field("collisionEnterExFunc", &T::collisionEnterExFunc)
        .Field("triggerEnterExFunc", &T::triggerEnterExFunc)
        .Method("LoadTrack", &T::LoadTrack)
        .Method("LoadCar",
                [](T& t, int baseId, const std::string& url, int carType, V3 initPos,
                   float maxSpeed, float accelerationTime, float maxHp, float mass, float harm,
                   int direction, float approachSpeed, int approachDis) {
                    // The numbers are checked at the call because LoadCar configures the car
                    // later, in a callback that does not pass on ConfigCar's answer. Refusing them
                    // here gives the error to the script that supplied them, before any loading
                    // starts. If several are bad, C++ leaves open which is named, since the order
                    // in which arguments are evaluated is not fixed.
                    t.LoadCar(baseId, url, carType, Finite(initPos, "initPos"),
                              Finite(maxSpeed, "maxSpeed"),
                              Finite(accelerationTime, "accelerationTime"), Finite(maxHp, "maxHp"),
                              Finite(mass, "mass"), Finite(harm, "harm"), direction,
                              Finite(approachSpeed, "approachSpeed"), approachDis);
                })
        .Method("ClearAllCar", &T::ClearAllCar)
        .Method("ResetPos", &T::ResetPos);
}

// The body and the box have getters only, so scripts can use them but not replace them, while
// uiPanel can be set as well. The methods that take a Collision2D are not bound, among them
// CollisionEnterExFunc and one overload of DispaterRacingEvent. hasConfig is not bound either, so
// a script learns whether a car was configured from the result of ConfigCar.
void RegisterCarMgr(lua::LuaState& state) {
    using C = CarMgr;
    state.Globals()
        .Class<C, Base>("CarMgr")
        .Property("mRigidbody2D", [](const C& c) { return c.mRigidbody2D.Get(); })
        .Property("mBoxCollider2D", [](const C& c) { return c.mBoxCollider2D.Get(); })
        .Property(
            "uiPanel", [](const C& c) { return c.uiPanel.Get(); },
            [](C& c, eng::Component* p) { c.uiPanel = eng::Handle<eng::Component>(p); })
        .Field("baseId", &C::baseId)
        .Field("initPos", &C::initPos)
        .Field("carType", &C::carType)
        .Field("maxSpeed", &C::maxSpeed)
        .Field("currentSpeed", &C::currentSpeed)
        .Field("accelerationTime", &C::accelerationTime)
        .Field("maxHp", &C::maxHp)
        .Field("currentHp", &C::currentHp)
        .Field("mass", &C::mass)
        .Field("harm", &C::harm)
        .Field("direction", &C::direction)
        .Field("approachSpeed", &C::approachSpeed)
        .Field("approachDis", &C::approachDis)
        .Field("distance", &C::distance)
        .Field("isInvincible", &C::isInvincible)
        .Field("isExpedite", &C::isExpedite)
        .Field("isFire", &C::isFire)
        .Field("currentSpeedX", &C::currentSpeedX)
        .Method("ConfigCar",
                [](C& c, int baseId, int carType, V3 initPos, float maxSpeed,
                   float accelerationTime, float maxHp, float mass, float harm, int direction,
                   float approachSpeed, int approachDis) {
                    // No Finite here, unlike LoadCar: ConfigCar tests the values itself and
                    // answers false, so the script gets a result to check and not an error.
                    return c.ConfigCar(baseId, carType, initPos, maxSpeed, accelerationTime, maxHp,
                                       mass, harm, direction, approachSpeed, approachDis);
                })
        .Method("SetViewInitPos", &C::SetViewInitPos)
        .Method("HandelSpeed", &C::HandelSpeed)
        .Method("HandelMoveLR", &C::HandelMoveLR)
        .Method("HandelMoveUD", &C::HandelMoveUD)
        .Method("HandleApproach", &C::HandleApproach)
        .Method("HandleAI", &C::HandleAI)
        .Method("HandleFire", &C::HandleFire)
        .Method("SetOffsetPos",
                [](C& c, V3 offset) { c.SetOffsetPos(Finite(offset, "offsetPos")); })
        .Method("MovePosition",
                [](C& c, V3 offset) { c.MovePosition(Finite(offset, "offsetPos")); })
        .Method("SetSpeed", [](C& c, float speed) { c.SetSpeed(Finite(speed, "speed")); })
        .Method("ConvertSpeed",
                [](C& c, float speed) { return c.ConvertSpeed(Finite(speed, "speed")); })
        .Method("GetFrontCar",
                [](C& c, V3 pos, float width, float height) {
                    // Lua has no output parameters, so the one GetFrontCar fills is collected here
                    // and returned beside the list. It starts as null, the value that stands for
                    // no car ahead.
                    CarMgr* nearest = nullptr;
                    std::vector<CarMgr*> cars =
                        c.GetFrontCar(Finite(pos, "pos"), Finite(width, "width"),
                                      Finite(height, "height"), nearest);
                    return std::make_tuple(cars, nearest);
                })
        .Method("PlayEffect",
                [](C& c, const std::string& url, float playTime, lua::LuaFunction action) {
                    // Stays empty when the script passes no valid function, so that PlayEffect can
                    // tell there is nothing to call.
                    std::function<void(eng::SceneObject*)> call;
                    // The function is captured by value because it is a parameter of this binding;
                    // a reference would dangle if the effect called back after the binding had
                    // returned.
                    if (action.IsValid())
                        call = [action](eng::SceneObject* effect) { action.Call(effect); };
                    c.PlayEffect(url, Finite(playTime, "playTime"), std::move(call));
                })
        .Method("FixedUpdateExFunc", &C::FixedUpdateExFunc)
        .Method("TriggerEnterExFunc",
                [](C& c, eng::Collider2D* other) {
                    // The hook takes a reference, so a null collider has to be stopped here; the
                    // call then does nothing.
                    if (other) c.TriggerEnterExFunc(*other);
                })
        .Method("DispaterRacingEvent",
                [](C& c, int type, CarMgr* car, float a, float b) {
                    // Three bindings share this name and differ in their last two parameters: two
                    // numbers, an object and a number, or two objects. The event comes as a plain
                    // integer, and the cast keeps it as it is without comparing it with the known
                    // codes: 9 becomes daoju.
                    c.DispaterRacingEvent(static_cast<RacingEventType>(type), car, a, b);
                })
        .Method("DispaterRacingEvent",
                [](C& c, int type, CarMgr* car, eng::Object* a, float b) {
                    // The static types of a and b pick the C++ overload, so the object must stay
                    // an eng::Object pointer and the second value a float.
                    c.DispaterRacingEvent(static_cast<RacingEventType>(type), car, a, b);
                })
        .Method("DispaterRacingEvent",
                [](C& c, int type, CarMgr* car, eng::Object* a, eng::Object* b) {
                    c.DispaterRacingEvent(static_cast<RacingEventType>(type), car, a, b);
                });
}

}  // namespace

// The one function here that is visible outside; it needs a Lua state that is ready to take
// globals and run a chunk.
void RegisterRacingLua(lua::LuaState& state) {
    RegisterTrackMgr(state);
    RegisterCarMgr(state);
    // The camera is registered on eng::Behaviour and not on Base like the other two, and
    // SetRacingCamera is the only method of its own that scripts get.
    state.Globals()
        .Class<CameraForRacing, eng::Behaviour>("CameraForRacing")
        .Method("SetRacingCamera", &CameraForRacing::SetRacingCamera);
    // This table repeats the RacingEventType enum by hand and nothing ties the two together. A
    // code added or renumbered in one must be changed in the other, or scripts will take one event
    // for another: if jiansu moved from 8 in the enum alone, a script comparing with
    // RacingEventType.jiansu would miss it.
    state.DoString(R"(
        RacingEventType = {
            update = -8, handleAI = -7, triggerEnterExFunc = -6, collisionEnterExFunc = -5,
            fixUpdateExFunc = -4, triggerEnter = -3, collisionEnter = -2, fixedUpdate = -1,
            sudu = 0, huohua = 1, zhuangji = 2, licheng = 3, xueLiang = 4, jieshu = 5,
            jiazai = 6, zhuanghui = 7, jiansu = 8, daoju = 9, yidong = 10, xuetiao = 11,
        })",
                   "RacingEventType");
}

}  // namespace corvanta
