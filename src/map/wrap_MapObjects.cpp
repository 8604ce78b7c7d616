// The land map's objects as the scripts reach them: mapObj, HomeBuildingItem, LoopMap,
// NpcManager (with its NpcObj template), NpcController and CarLight. Scene-object fields read
// as the object (nil once it is gone) and are written with an object or nil.
#include <string>
#include <vector>

#include "map/BuildingItem.h"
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
    using B = BuildingItem;
    state.Globals()
        .Class<B, eng::Behaviour>("BuildingItem")
        .Property("buildingEffext", Get(&B::buildingEffext), Set(&B::buildingEffext))
        .Property("shopBuilding", Get(&B::shopBuilding), Set(&B::shopBuilding))
        .Property("building_bottom", Get(&B::building_bottom), Set(&B::building_bottom))
        .Property("building_middle", Get(&B::building_middle), Set(&B::building_middle))
        .Property("building_roof", Get(&B::building_roof), Set(&B::building_roof))
        .Property("dayObj", Get(&B::dayObj), Set(&B::dayObj))
        .Property("nightObj", Get(&B::nightObj), Set(&B::nightObj))
        .Field("middleHeight", &B::middleHeight)
        .ReadOnlyField("middleNum", &B::middleNum)
        .ReadOnlyField("maxMiddleNum", &B::maxMiddleNum)
        .ReadOnlyField("isCenter", &B::isCenter)
        .ReadOnlyField("checkPoint", &B::checkPoint)
        .Property(
            "DefultColor", [](const B& b) { return b.defultColor; },
            [](B& b, const std::string& c) { b.defultColor = c; })
        .Method("SetColor", &B::SetColor)
        .Method("SetToCenterPos", &B::SetToCenterPos)
        .Method("Isclick", &B::Isclick)
        .Method("IsClickBox", &B::IsClickBox)
        .Method("SetShopLv", &B::SetShopLv)
        .Method("SetBuildEffect", &B::SetBuildEffect)
        .Method("SetBuildToNight", &B::SetBuildToNight)
        .Method("SetToNomalPolygon", &B::SetToNomalPolygon)
        .Method("ResetPolygon", &B::ResetPolygon);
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
        .Class<flagObj, eng::Behaviour>("flagObj")
        .ReadOnlyField("poleUrl", &flagObj::poleUrl)
        .Method("SetFlag", &flagObj::SetFlag)
        .Method("SetFlagPole", &flagObj::SetFlagPole);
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
