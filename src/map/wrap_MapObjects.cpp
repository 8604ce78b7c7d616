// The land map's objects as the scripts reach them: mapObj, HomeBuildingItem, LoopMap,
// NpcManager (with its NpcObj template), NpcController and CarLight. Scene-object fields read
// as the object (nil once it is gone) and are written with an object or nil.
#include <string>
#include <vector>

#include "map/MapLua.h"
#include "map/MapObjects.h"
#include "map/NpcManager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

namespace eng = platform::engine;
namespace lua = platform::lua;

namespace {

template <class C>
auto Get(eng::Handle<eng::SceneObject> C::*member) {
    return [member](const C& c) { return (c.*member).Get(); };
}
template <class C>
auto Set(eng::Handle<eng::SceneObject> C::*member) {
    return [member](C& c, eng::SceneObject* o) { c.*member = eng::Handle<eng::SceneObject>(o); };
}

}  // namespace

void RegisterMapObjectsLua(lua::LuaState& state) {
    state.Globals()
        .Class<HomeBuildingItem, eng::Behaviour>("HomeBuildingItem")
        .Property("dayObj", Get(&HomeBuildingItem::dayObj), Set(&HomeBuildingItem::dayObj))
        .Property("nightObj", Get(&HomeBuildingItem::nightObj), Set(&HomeBuildingItem::nightObj))
        .Method("SetBuildToNight", &HomeBuildingItem::SetBuildToNight);
    state.Globals()
        .Class<mapObj, eng::Behaviour>("mapObj")
        .Property("nightObj", Get(&mapObj::nightObj), Set(&mapObj::nightObj))
        .Property("homeBuilding", Get(&mapObj::homeBuilding), Set(&mapObj::homeBuilding))
        .Property("flag", Get(&mapObj::flag), Set(&mapObj::flag))
        .ReadOnlyField("isNight", &mapObj::isNight)
        .ReadOnlyField("homeBuildUrl", &mapObj::homeBuildUrl)
        .Method("SetDayOrNight", &mapObj::SetDayOrNight)
        .Method("SetHomeBuilding", &mapObj::SetHomeBuilding)
        .Method("SetFlag", &mapObj::SetFlag)
        .Method("SetFlagPole", &mapObj::SetFlagPole);
    state.Globals()
        .Class<LoopMap, eng::Behaviour>("LoopMap")
        .Field("mapWidth", &LoopMap::mapWidth)
        .Field("mapHeight", &LoopMap::mapHeight)
        .ReadOnlyField("vec", &LoopMap::vec);
    state.Globals()
        .Class<NpcManager, eng::Behaviour>("NpcManager")
        .Property("NpcObj", Get(&NpcManager::NpcObj), Set(&NpcManager::NpcObj))
        .ReadOnlyField("showCarLight", &NpcManager::showCarLight)
        .Method("GetNpcObj", &NpcManager::GetNpcObj)
        .Method("CreateNpc", &NpcManager::CreateNpc)
        .Method("SetModel", &NpcManager::SetModel)
        .Method("SetCarLight", &NpcManager::SetCarLight);
    state.Globals()
        .Class<NpcController, eng::Behaviour>("NpcController")
        .ReadOnlyField("MoveEnd", &NpcController::MoveEnd)
        .ReadOnlyField("Index", &NpcController::Index)
        .ReadOnlyField("Speed", &NpcController::Speed)
        .ReadOnlyField("CurrDirection", &NpcController::CurrDirection)
        .ReadOnlyField("CurrPoint", &NpcController::CurrPoint)
        .ReadOnlyField("NextPoint", &NpcController::NextPoint)
        .ReadOnlyField("CountTime", &NpcController::CountTime)
        .ReadOnlyField("CountMinute", &NpcController::CountMinute)
        .ReadOnlyField("CD", &NpcController::CD)
        .Method("NpcMoveStart", &NpcController::NpcMoveStart)
        .Method("ChangeDirection", &NpcController::ChangeDirection);
    state.Globals()
        .Class<CarLight, eng::Behaviour>("CarLight")
        .Field("showLight", &CarLight::showLight)
        .Method("SetCarLight", &CarLight::SetCarLight);
}

}  // namespace corvanta
