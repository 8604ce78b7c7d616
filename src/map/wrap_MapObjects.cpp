// The land map's objects as the scripts reach them: BuildingItem, mapItem, SecMgr,
// UIPanelClickMgr, MainRay, mapObj, flagObj, HomeBuildingItem, LoopMap, NpcManager (with its
// NpcObj template), NpcController, CarLight, DisasterRescueEffectController and CopterMgr.
// Scene-object fields read as the object (nil once it is gone) and are written with an object or
// nil.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "map/BuildingItem.h"
#include "map/MapItems.h"
#include "map/MapLua.h"
#include "map/MapObjects.h"
#include "map/NpcManager.h"
#include "map/RescueScene.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

namespace eng = platform::engine;
namespace lua = platform::lua;

namespace {

// Makes a getter for any class with a scene-object handle, given a pointer to the member. The
// handle is resolved on each read, so a destroyed object reads as null and not as a dangling
// pointer.
template <class C>
auto Get(eng::Handle<eng::SceneObject> C::*member) {
    return [member](const C& c) { return (c.*member).Get(); };
}
// The counterpart of Get. It wraps the pointer in a handle, so assigning an object to a field does
// not keep that object alive.
template <class C>
auto Set(eng::Handle<eng::SceneObject> C::*member) {
    return [member](C& c, eng::SceneObject* o) { c.*member = eng::Handle<eng::SceneObject>(o); };
}

// Handles whose object is gone stay in the list as null, so positions match the source: three
// handles with the second one dead give object, null, object. The result is a new list, and
// changes to it do not reach the source.
std::vector<eng::SceneObject*> Objects(const std::vector<eng::Handle<eng::SceneObject>>& v) {
    std::vector<eng::SceneObject*> out;
    for (const auto& h : v) out.push_back(h.Get());
    return out;
}
// The range constructor turns each pointer into a handle and keeps order and length, null entries
// included.
std::vector<eng::Handle<eng::SceneObject>> Handles(const std::vector<eng::SceneObject*>& v) {
    return {v.begin(), v.end()};
}

}  // namespace

// Adds the map object classes to the state's global table, one after another. A property given two
// functions can be read and written; one given a single function is read-only.
void RegisterMapObjectsLua(lua::LuaState& state) {
    using B = BuildingItem;
    // buildingPolygon is read as a copy and written as a whole, so a script that wants to change
    // one entry must assign the full list again. polygon, box and buildingObjs have getters only.
    // The property DefultColor stands for the member defultColor, which differs in its first
    // letter.
    state.Globals()
        .Class<B, eng::Behaviour>("BuildingItem")
        .Property("buildingEffext", Get(&B::buildingEffext), Set(&B::buildingEffext))
        .Property("shopBuilding", Get(&B::shopBuilding), Set(&B::shopBuilding))
        .Property("building_bottom", Get(&B::building_bottom), Set(&B::building_bottom))
        .Property("building_middle", Get(&B::building_middle), Set(&B::building_middle))
        .Property("building_roof", Get(&B::building_roof), Set(&B::building_roof))
        .Property("dayObj", Get(&B::dayObj), Set(&B::dayObj))
        .Property("nightObj", Get(&B::nightObj), Set(&B::nightObj))
        .Property(
            "flag", [](const B& b) { return b.flag.Get(); },
            [](B& b, flagObj* f) { b.flag = eng::Handle<flagObj>(f); })
        .Property(
            "buildingPolygon", [](const B& b) { return Objects(b.buildingPolygon); },
            [](B& b, const std::vector<eng::SceneObject*>& v) { b.buildingPolygon = Handles(v); })
        .Property("polygon", [](const B& b) { return b.polygon.Get(); })
        .Property("box", [](const B& b) { return b.box.Get(); })
        .Property("buildingObjs", [](const B& b) { return Objects(b.buildingObjs); })
        .Field("pos", &B::pos)
        .Field("middleHeight", &B::middleHeight)
        .ReadOnlyField("middleNum", &B::middleNum)
        .ReadOnlyField("maxMiddleNum", &B::maxMiddleNum)
        .ReadOnlyField("isCenter", &B::isCenter)
        .ReadOnlyField("checkPoint", &B::checkPoint)
        .ReadOnlyField("orgVector", &B::orgVector)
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
        .Method("SetFlag", &B::SetFlag)
        .Method("SetFlagPole", &B::SetFlagPole)
        .Method("SetFlagShow", &B::SetFlagShow)
        .Method("SetToNomalPolygon", &B::SetToNomalPolygon)
        .Method("ResetPolygon", &B::ResetPolygon);
    namespace ui = platform::ui;
    // Binds the scale animation fields that mapItem and SecMgr both have, so the two classes show
    // them under the same names. `tag` is there for its type alone: T is deduced from it and the
    // pointer is never followed. `cls` is taken by reference, so the fields are added to the
    // caller's class binding.
    auto tweenFields = [](auto& cls, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        cls.Field("upAniTime", &T::upAniTime)
            .Field("downAniTime", &T::downAniTime)
            .Field("upScaleRate", &T::upScaleRate)
            .Field("downScaleRate", &T::downScaleRate)
            .ReadOnlyField("initScale", &T::initScale)
            .ReadOnlyField("checkPoint", &T::checkPoint);
    };
    {
        // The binding is kept in a variable because tweenFields has to add to it before the chain
        // goes on; the braces around the block let SecMgr reuse the name.
        auto cls = state.Globals().Class<mapItem, eng::Behaviour>("mapItem");
        tweenFields(cls, static_cast<mapItem*>(nullptr));
        // Reading _mainView is not a plain field read: getComponent runs first, which is why the
        // getter takes a mapItem that is not const. The button is returned as a shared pointer, so
        // a script that keeps it shares its ownership.
        cls.Property("_mainView",
                     [](mapItem& m) -> std::shared_ptr<ui::UiButton> {
                         m.getComponent();
                         return m._mainView;
                     })
            .Property("_panel", [](const mapItem& m) { return m._panel.Get(); })
            .Property(
                "Polygon",
                [](const mapItem&) { return static_cast<eng::PolygonCollider2D*>(nullptr); },
                [](mapItem& m, eng::PolygonCollider2D* p) {
                    // Polygon is in effect write-only for scripts. The handle is stored here,
                    // while the getter above answers null whatever has been assigned.
                    m.polygon = eng::Handle<eng::PolygonCollider2D>(p);
                })
            .Field("pos", &mapItem::pos)
            .Method("getComponent",
                    [](mapItem& m) -> std::shared_ptr<ui::UiButton> {
                        // The method gives back the button as well, the same result as reading
                        // _mainView.
                        m.getComponent();
                        return m._mainView;
                    })
            .Method("setSortingOrder", &mapItem::setSortingOrder)
            .Method("GetSortingOrder", &mapItem::GetSortingOrder)
            .Method("Isclick", &mapItem::Isclick)
            .Method("DoUpAni", &mapItem::DoUpAni)
            .Method("DoDownAni", &mapItem::DoDownAni)
            .Method("DoClickAni", &mapItem::DoClickAni);
    }
    {
        auto cls = state.Globals().Class<SecMgr, eng::Behaviour>("SecMgr");
        tweenFields(cls, static_cast<SecMgr*>(nullptr));
        cls.Method("Isclick", &SecMgr::Isclick)
            .Method("DoDownAni", &SecMgr::DoDownAni)
            .Method("DoUpAni", &SecMgr::DoUpAni)
            .Method("DoClickAni", &SecMgr::DoClickAni)
            .Method("DoVisibleAni", &SecMgr::DoVisibleAni)
            .Method("SetColor", &SecMgr::SetColor);
    }
    state.Globals()
        .Class<UIPanelClickMgr, eng::Behaviour>("UIPanelClickMgr")
        .Method("Isclick", &UIPanelClickMgr::Isclick);
    state.Globals().Class<MainRay, eng::Behaviour>("MainRay").ReadOnlyField("lastTitle",
                                                                            &MainRay::lastTitle);
    // pending is the method Pending() shown as a property. A script can watch it fall to 0 after
    // EffectStart, but 0 does not mean a model on every spot: when bundles are read and one of
    // four spots has no model, pending reaches 0 with three objects in curShowObjs.
    state.Globals()
        .Class<DisasterRescueEffectController, eng::Behaviour>("DisasterRescueEffectController")
        .Property("curShowObjs",
                  [](const DisasterRescueEffectController& c) { return Objects(c.curShowObjs); })
        .Property("pending", &DisasterRescueEffectController::Pending)
        .Method("EffectStart", &DisasterRescueEffectController::EffectStart)
        .Method("EffectEnd", &DisasterRescueEffectController::EffectEnd);
    // The constructor lets scripts build records to put into CopterMgr's configList.
    state.Globals()
        .Class<flyConfig>("flyConfig")
        .Constructor<>()
        .Field("pos", &flyConfig::pos)
        .Field("time", &flyConfig::time);
    state.Globals()
        .Class<CopterMgr, eng::Behaviour>("CopterMgr")
        .StaticProperty("posNum", [] { return CopterMgr::posNum; })
        .Property("PD", [](const CopterMgr& c) { return c.PD.Get(); })
        // The records as copies; writing the list replaces them all.
        .Property(
            "configList",
            [](const CopterMgr& c) {
                // Each record is copied into a new object. Setting `time` on an entry of this list
                // changes the copy, so the script must assign the list back for the component to
                // see it.
                std::vector<std::shared_ptr<flyConfig>> out;
                for (const flyConfig& f : c.configList)
                    out.push_back(std::make_shared<flyConfig>(f));
                return out;
            },
            [](CopterMgr& c, const std::vector<std::shared_ptr<flyConfig>>& v) {
                // Clearing first loses nothing, even when the script passes back the list it has
                // just read, because `v` holds copies.
                c.configList.clear();
                // A null entry becomes a default record with time 0, so the later ones keep their
                // positions. The list takes the length of `v`, which need not be posNum.
                for (const auto& f : v) c.configList.push_back(f ? *f : flyConfig{});
            });
    state.Globals()
        .Class<HomeBuildingItem, eng::Behaviour>("HomeBuildingItem")
        .Property("dayObj", Get(&HomeBuildingItem::dayObj), Set(&HomeBuildingItem::dayObj))
        .Property("nightObj", Get(&HomeBuildingItem::nightObj), Set(&HomeBuildingItem::nightObj))
        .Method("SetBuildToNight", &HomeBuildingItem::SetBuildToNight);
    // isNight and homeBuildUrl can be read but not assigned; scripts go through the methods below
    // instead.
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
        .Property("sr", [](const flagObj& f) { return f.sr.Get(); })
        .ReadOnlyField("poleUrl", &flagObj::poleUrl)
        .Method("SetFlag", &flagObj::SetFlag)
        .Method("SetFlagPole", &flagObj::SetFlagPole);
    state.Globals()
        .Class<LoopMap, eng::Behaviour>("LoopMap")
        .Property(
            "baseMaps",
            [](const LoopMap& l) {
                // As in Objects, a transform that is gone stays in the list as null, so the
                // indexes still match baseMaps.
                std::vector<eng::Transform*> out;
                for (const auto& t : l.baseMaps) out.push_back(t.Get());
                return out;
            },
            [](LoopMap& l, const std::vector<eng::Transform*>& v) {
                // Replaces the whole list, turning each pointer into a handle.
                l.baseMaps.assign(v.begin(), v.end());
            })
        .Field("mapWidth", &LoopMap::mapWidth)
        .Field("mapHeight", &LoopMap::mapHeight)
        .ReadOnlyField("vec", &LoopMap::vec);
    // GetNpcObj returns the NPC handle, which is a different member from the NpcObj property.
    // showCarLight is read-only, so a script switches the lights through SetCarLight and cannot
    // change the number without it. CreateNpc and SetModel are bound with their full C++
    // signatures, so the unused len and autoBundle still hold their places in the argument order.
    state.Globals()
        .Class<NpcManager, eng::Behaviour>("NpcManager")
        .Property("NpcObj", Get(&NpcManager::NpcObj), Set(&NpcManager::NpcObj))
        .ReadOnlyField("showCarLight", &NpcManager::showCarLight)
        .Method("GetNpcObj", &NpcManager::GetNpcObj)
        .Method("CreateNpc", &NpcManager::CreateNpc)
        .Method("SetModel", &NpcManager::SetModel)
        .Method("SetCarLight", &NpcManager::SetCarLight);
    // The route state is shown for reading only. A script changes speed or rest time by calling
    // NpcMoveStart, which takes them together with the points and checks them; it cannot alter
    // Index or the current leg while the NPC drives.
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
    // Assigning showLight stores the flag and does not call SetCarLight; a script that wants the
    // call has to make it. CreateCarLight is not bound, as OnStart runs it.
    state.Globals()
        .Class<CarLight, eng::Behaviour>("CarLight")
        .Field("showLight", &CarLight::showLight)
        .Method("SetCarLight", &CarLight::SetCarLight);
}

}  // namespace corvanta
