// The MapMgr, CameraForMap, CellMap and CellInfo globals.
#include <cmath>
#include <memory>
#include <stdexcept>

#include "map/CameraForMap.h"
#include "map/CellMap.h"
#include "map/MapLua.h"
#include "map/MapMgr.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "racing/CameraForRacing.h"
#include "sea/SeaMapObj.h"

namespace corvanta {

namespace {

namespace eng = platform::engine;
namespace lua = platform::lua;

// Runs a number from a script through CheckFinite, with `what` naming the argument it came from.
// The map gets the value that CheckFinite returns, so a float bound through a lambda with Finite
// is checked before the map's own code sees it.
float Finite(float v, const char* what) {
    return lua::engine_wrap::CheckFinite(v, what);
}

// Builds the getter and setter for a Transform handle from a pointer to the member. The two
// lambdas have different types, so they travel in a pair that the caller unpacks by structured
// binding. The getter hands out what the handle finds at that moment, which is null once the
// transform is gone; the setter stores a handle, so the field does not own the transform.
template <class T>
auto HandleProperty(eng::Handle<eng::Transform> T::*member) {
    return std::make_pair(
        [member](const T& self) { return (self.*member).Get(); },
        [member](T& self, eng::Transform* t) { self.*member = eng::Handle<eng::Transform>(t); });
}

// Gives the script its own CellInfo copied from the cell, or null when there is no cell. Writing
// to the fields of the result therefore leaves the grid as it was.
std::shared_ptr<CellInfo> Share(const std::optional<CellInfo>& info) {
    return info ? std::make_shared<CellInfo>(*info) : nullptr;
}

// Methods bound by member pointer take the script's arguments as they are converted. SetNowMap and
// AddNpcObjToMap go through lambdas that check their floats first, and SetRacingMapCamera goes
// through one that calls it without arguments. The instance is looked up on every read of `inst`,
// not once at registration.
void RegisterMapMgr(lua::LuaState& state) {
    auto [mapGet, mapSet] = HandleProperty<MapMgr>(&MapMgr::mapCamera);
    auto [seaGet, seaSet] = HandleProperty<MapMgr>(&MapMgr::seaCamera);
    auto [racingGet, racingSet] = HandleProperty<MapMgr>(&MapMgr::racingCamera);
    state.Globals()
        .Class<MapMgr, Base>("MapMgr")
        .StaticProperty("inst", [] { return MapMgr::inst(); })
        .Property("mapCamera", mapGet, mapSet)
        .Property("seaCamera", seaGet, seaSet)
        .Property("racingCamera", racingGet, racingSet)
        .ReadOnlyField("nowMapIndex", &MapMgr::nowMapIndex)
        .ReadOnlyField("dayorNight", &MapMgr::dayorNight)
        .Method("SetNowMap",
                [](MapMgr& m, int mapId, float mapHeight, float mapWidth, const std::string& url,
                   float minScale, float maxScale, float minExtremity, float maxExtremity,
                   float defaultScale) {
                    // The height comes before the width, here as in the script's call. The last
                    // two names given to Finite for the extremities match the camera fields
                    // minScaleExtremity and maxScaleExtremity, not the shorter parameter names.
                    m.SetNowMap(mapId, Finite(mapHeight, "mapHeight"), Finite(mapWidth, "mapWidth"),
                                url, Finite(minScale, "minScale"), Finite(maxScale, "maxScale"),
                                Finite(minExtremity, "minScaleExtremity"),
                                Finite(maxExtremity, "maxScaleExtremity"),
                                Finite(defaultScale, "defaultScale"));
                })
        .Method("DispaterOnSetMapFinished", &MapMgr::DispaterOnSetMapFinished)
        .Method("SetMapToNight", &MapMgr::SetMapToNight)
        .Method("SetFlag", &MapMgr::SetFlag)
        .Method("SetFlagPole", &MapMgr::SetFlagPole)
        .Method("SetHomeBuilding", &MapMgr::SetHomeBuilding)
        .Method("LoadSeaMap", &MapMgr::LoadSeaMap)
        .Method("AddNpcObjToMap",
                [](MapMgr& m, float x, float y, const std::string& url, const std::string& keyId,
                   const std::string& name, bool hasOpen) {
                    return m.AddNpcObjToMap(Finite(x, "x"), Finite(y, "y"), url, keyId, name,
                                            hasOpen);
                })
        .Method("DelNpcObjToMap", &MapMgr::DelNpcObjToMap)
        .Method("ChangeNpcObjToMap", &MapMgr::ChangeNpcObjToMap)
        .Method("AddStopMovePos", &MapMgr::AddStopMovePos)
        .Method("RemoveStopMovePos", &MapMgr::RemoveStopMovePos)
        .Method("AddMarkPos", &MapMgr::AddMarkPos)
        .Method("CleareObstacle", &MapMgr::CleareObstacle)
        .Method("ShowRandomEvent", &MapMgr::ShowRandomEvent)
        .Method("LoadRacingMap", &MapMgr::LoadRacingMap)
        .Method("SetRacingMapCamera", [](MapMgr& m) { return m.SetRacingMapCamera(); });
}

// isMove is a static member, so one value serves every camera, and it is bound as a property of
// the class and not of an object. Values bound with ReadOnlyField, such as the minx to maxy
// bounds, can be read by a script but not assigned.
void RegisterCameraForMap(lua::LuaState& state) {
    using C = CameraForMap;
    state.Globals()
        .Class<C, eng::Behaviour>("CameraForMap")
        .StaticProperty(
            "isMove", [] { return C::isMove; }, [](bool v) { C::isMove = v; })
        .Field("mapWidth", &C::mapWidth)
        .Field("mapHeight", &C::mapHeight)
        .Field("minScale", &C::minScale)
        .Field("maxScale", &C::maxScale)
        .Field("minScaleExtremity", &C::minScaleExtremity)
        .Field("maxScaleExtremity", &C::maxScaleExtremity)
        .ReadOnlyField("screenX", &C::screenX)
        .ReadOnlyField("screenY", &C::screenY)
        .ReadOnlyField("minx", &C::minx)
        .ReadOnlyField("miny", &C::miny)
        .ReadOnlyField("maxx", &C::maxx)
        .ReadOnlyField("maxy", &C::maxy)
        .Field("rate", &C::rate)
        .Field("scrollTime", &C::scrollTime)
        .Field("soundInterval", &C::soundInterval)
        .Field("soundArea", &C::soundArea)
        .Field("cameraAnimationTargetPosition", &C::cameraAnimationTargetPosition)
        .ReadOnlyField("bMapMoving", &C::bMapMoving)
        .ReadOnlyField("totalTime", &C::totalTime)
        .ReadOnlyField("inertia", &C::inertia)
        .Property("stayingSection",
                  [](const C& c) {
                      // Handles whose object is gone are left out, so the list can be shorter than
                      // stayingSection and its positions need not match: three sections with the
                      // second destroyed read as two entries.
                      std::vector<eng::SceneObject*> out;
                      for (const auto& h : c.stayingSection)
                          if (h.Get()) out.push_back(h.Get());
                      return out;
                  })
        .Method("SceneToWorldSize", &C::SceneToWorldSize)
        .Method("SetBoundaryArray", &C::SetBoundaryArray)
        .Method("GetBoundaryArray", [](const C& c) { return c.GetBoundaryArray(); })
        .Method("GetSuitablePos", &C::GetSuitablePos)
        .Method("SetSuitablePos", &C::SetSuitablePos)
        .Method("HandleBoundaryAndPos",
                [](C& c, float size, float aniTime, float wait) {
                    // The script name differs from the C++ one: this calls
                    // StartHandleBoundaryAndPos and returns nothing to the script.
                    // AnimationCoRoutine below is bound in the same way to
                    // StartAnimationCoRoutine.
                    c.StartHandleBoundaryAndPos(size, aniTime, wait);
                })
        .Method("HandleBoundaryAndPosImmediately", &C::HandleBoundaryAndPosImmediately)
        .Method("OrthographicCameraOptionChanged", &C::OrthographicCameraOptionChanged)
        .Method("SetColliderSize", &C::SetColliderSize)
        .Method("GetTriggerSection", &C::GetTriggerSection)
        .Method("AnimationCoRoutine", [](C& c) { c.StartAnimationCoRoutine(); });
}

// Both classes have a constructor without arguments, so scripts can make their own cells and
// grids. ID is given a getter and no setter, which leaves it read-only.
void RegisterCells(lua::LuaState& state) {
    state.Globals()
        .Class<CellInfo>("CellInfo")
        .Constructor<>()
        .Field("typeID", &CellInfo::typeID)
        .Field("cityID", &CellInfo::cityID)
        .Field("ExtendID", &CellInfo::ExtendID)
        .Method("Clear", &CellInfo::Clear)
        .Method("GetCountry", &CellInfo::GetCountry)
        .Method("GetCityCountry", &CellInfo::GetCityCountry)
        .Property("ID", &CellInfo::ID);
    // GetCell is registered twice, once for two integers and once for a Vector2, and both forms
    // return a copy made by Share.
    state.Globals()
        .Class<CellMap>("CellMap")
        .Constructor<>()
        .Property("CellNum",
                  [](const CellMap& m) {
                      // Width first, then height: a grid of 100 by 80 reads as {100, 80}. The list
                      // is built anew for the read, so changing it does not resize the grid;
                      // SetCellNum does that.
                      return std::vector<double>{double(m.CellNum.Width), double(m.CellNum.Height)};
                  })
        .Method("SetCellNum",
                [](CellMap& m, double width, double height) {
                    // The test is written as a negated "in range" so that NaN, which fails every
                    // comparison, is refused too. It must come before the casts, since converting
                    // a negative or too large double to an unsigned integer is undefined. The
                    // upper limit also keeps the cell count within 32 bits: 65535 x 65535 is
                    // 4294836225.
                    if (!(width >= 0 && height >= 0 && width <= 65535 && height <= 65535))
                        throw std::runtime_error("a grid side must be between 0 and 65535 cells");
                    // The casts cut off fractions, so a width of 10.9 gives 10 cells. Nothing but
                    // CellNum is changed here.
                    m.CellNum =
                        Size{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
                })
        .Method("Reset", &CellMap::Reset)
        .Method("CreateCell", &CellMap::CreateCell)
        .Method("GetPos",
                [](const CellMap& m, int x, int y) { return static_cast<double>(m.GetPos(x, y)); })
        .Method("GetMaskID", &CellMap::GetMaskID)
        .Method("SetMaskID",
                [](CellMap& m, int x, int y, int mask) {
                    // Checked while still an int, because narrowing to 16 bits would wrap
                    // silently: 65536 would become 0 and -1 would become 65535.
                    if (mask < 0 || mask > 65535)
                        throw std::runtime_error("a mask id must be between 0 and 65535");
                    m.SetMaskID(x, y, static_cast<std::uint16_t>(mask));
                })
        .Method("GetCell", [](const CellMap& m, int x, int y) { return Share(m.GetCell(x, y)); })
        .Method("GetCell", [](const CellMap& m, eng::Vector2 p) { return Share(m.GetCell(p)); })
        .Method("SetCell", &CellMap::SetCell);
}

}  // namespace

// The helpers write to the same global table; the last one adds both CellInfo and CellMap.
void RegisterMapLua(lua::LuaState& state) {
    RegisterMapMgr(state);
    RegisterCameraForMap(state);
    RegisterCells(state);
}

}  // namespace corvanta
