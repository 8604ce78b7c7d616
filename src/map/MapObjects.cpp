/*
 * Reacts to messages from the map manager, to touches, to movement and to answers from the
 * resource manager. mapObj turns a message into a call on its own setters, which pass the time of
 * day to the cars and the home building, and urls to the flag holder's flagObj. LoopMap and
 * DepartmentArea work alone, each from its own per-frame update. Loads end in callbacks that hold
 * a handle to their component and test it again before touching anything, because the map can be
 * gone by then.
 */
#include "map/MapObjects.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "map/MapMgr.h"
#include "map/NpcManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/system/Log.h"
#include "resources/ResourceManager.h"
#include "scripting/Util.h"
#include "touch/GestureUiSupport.h"
#include "touch/LuaTouchDispatcher.h"

namespace corvanta {

namespace eng = platform::engine;
using eng::Vector3;

// --- HomeBuildingItem ---

void HomeBuildingItem::DeclareFields(eng::FieldList<HomeBuildingItem>& f) {
    f.Add("dayObj", &HomeBuildingItem::dayObj).Add("nightObj", &HomeBuildingItem::nightObj);
}

void HomeBuildingItem::SetBuildToNight(bool value) {
    if (eng::SceneObject* d = dayObj.Get()) d->SetActive(!value);
    if (eng::SceneObject* n = nightObj.Get()) n->SetActive(value);
}

// --- mapObj ---

void mapObj::DeclareFields(eng::FieldList<mapObj>& f) {
    f.Add("nightObj", &mapObj::nightObj)
        .Add("homeBuilding", &mapObj::homeBuilding)
        .Add("flag", &mapObj::flag)
        .Add("isNight", &mapObj::isNight);
}

// True means that the name is known, not that the message took effect: with an argument of another
// type any_cast gives null, the setter is skipped and the result is still true. Urls have to
// arrive as std::string; a const char* would not match.
bool mapObj::OnMessage(std::string_view method, const std::any& argument) {
    if (method == MapMgr::kSetDayOrNight) {
        if (const bool* v = std::any_cast<bool>(&argument)) SetDayOrNight(*v);
        return true;
    }
    const std::string* url = std::any_cast<std::string>(&argument);
    if (method == MapMgr::kSetHomeBuilding) {
        if (url) SetHomeBuilding(*url);
        return true;
    }
    if (method == MapMgr::kSetFlag) {
        if (url) SetFlag(*url);
        return true;
    }
    if (method == MapMgr::kSetFlagPole) {
        if (url) SetFlagPole(*url);
        return true;
    }
    return false;
}

void mapObj::SetDayOrNight(bool value) {
    if (eng::SceneObject* n = nightObj.Get()) {
        n->SetActive(value);
        // Kept for the home building, which may be instantiated after the switch and then takes
        // its look from here.
        isNight = value;
    }
    if (auto* npcs = Owner()->GetComponentInChildren<NpcManager>())
        npcs->SetCarLight(value ? 1 : 0);
    if (eng::SceneObject* home = homeBuilding.Get())
        if (auto* item = home->GetComponentInChildren<HomeBuildingItem>())
            item->SetBuildToNight(value);
}

void mapObj::ClearChildren(eng::SceneObject& holder) {
    eng::Transform* t = holder.GetTransform();
    // Goes from the last child to the first: a destroyed child leaves the list at once, so with
    // three children the indices 2, 1, 0 stay valid, while counting up would skip one.
    for (int i = t->ChildCount() - 1; i >= 0; --i)
        eng::Object::DestroyImmediate(t->GetChild(i)->Owner());
}

// Asking for the building already shown does nothing. A url of at most one character empties the
// holder; a longer one leaves the old building standing until its replacement has loaded.
void mapObj::SetHomeBuilding(const std::string& url) {
    eng::SceneObject* holder = homeBuilding.Get();
    if (!holder || url == homeBuildUrl) return;
    if (url.size() <= 1) {
        homeBuildUrl = url;
        ClearChildren(*holder);
        return;
    }
    ResourceManager* resources = ResManager();
    if (!resources) {
        eng::Log::Warning("mapObj: no resource manager; the home building " + url +
                          " is not shown");
        return;
    }
    eng::Handle<mapObj> self(this);
    resources->LoadPrefab(url, [self, url](std::shared_ptr<eng::ObjectTemplate> prefab) {
        mapObj* m = self.Get();
        if (!m || !prefab) return;
        eng::SceneObject* h = m->homeBuilding.Get();
        if (!h) return;
        // Recorded only now, not at the request, so that a load that failed can be asked for again
        // with the same url.
        m->homeBuildUrl = url;
        ClearChildren(*h);
        eng::SceneObject* o = prefab->Instantiate(h->GetTransform());
        o->GetTransform()->SetLocalPosition(Vector3{0, 0, 0});
        if (auto* item = o->GetComponent<HomeBuildingItem>()) item->SetBuildToNight(m->isNight);
    });
}

// The holder's own flag only: the flags of buildings below the map are the buildings' to set.
void mapObj::SetFlag(const std::string& url) {
    if (eng::SceneObject* f = flag.Get())
        if (auto* cloth = f->GetComponent<flagObj>()) cloth->SetFlag(url);
}

void mapObj::SetFlagPole(const std::string& url) {
    if (eng::SceneObject* f = flag.Get())
        if (auto* pole = f->GetComponent<flagObj>()) pole->SetFlagPole(url);
}

// --- LoopMap ---

void LoopMap::DeclareFields(eng::FieldList<LoopMap>& f) {
    f.Add("baseMaps", &LoopMap::baseMaps)
        .Add("mapWidth", &LoopMap::mapWidth)
        .Add("mapHeight", &LoopMap::mapHeight);
}

bool LoopMap::Usable() const {
    if (baseMaps.size() != 4) return false;
    for (const auto& t : baseMaps)
        if (!t.Get()) return false;
    // A tile of no size would put every tile at infinity.
    return mapWidth > 0 && mapHeight > 0 && std::isfinite(mapWidth) && std::isfinite(mapHeight);
}

// Lays the tiles out as a two by two block that starts at cell (a, b): tile 1 is one width
// further, tile 2 one height further, tile 3 both. Callers test Usable first, as the handles are
// not tested here.
void LoopMap::Place(int a, int b) {
    const float W = mapWidth, H = mapHeight;
    const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        vec = Vector3{static_cast<float>(a + dx[i]) * W, static_cast<float>(b + dy[i]) * H, vec.z};
        baseMaps[static_cast<std::size_t>(i)].Get()->SetPosition(vec);
    }
}

void LoopMap::OnStart() {
    if (!Usable()) {
        if (baseMaps.size() != 4)
            eng::Log::Warning("LoopMap: " + Owner()->Name() + " needs exactly 4 tiles, has " +
                              std::to_string(baseMaps.size()));
        return;
    }
    Place(0, 0);
}

void LoopMap::OnUpdate() {
    if (!Usable()) return;
    const Vector3 p = GetTransform()->Position();
    // Uses floor so that negative positions pick the cell below zero. With the default size, x =
    // 50 gives 1.34 and a = 1; y = -10 gives -0.40 and b = -1. The tiles then stand at x 37.315
    // and 74.63 and at y -24.875 and 0.
    const float a = std::floor(p.x / mapWidth), b = std::floor(p.y / mapHeight);
    // Limits a and b before the cast: turning a float that is not finite or too large into an int
    // is undefined behaviour, and Place still adds 1.
    if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 1e8f || std::fabs(b) > 1e8f)
        return;
    Place(static_cast<int>(a), static_cast<int>(b));
}

// --- DepartmentArea ---

void DepartmentArea::OnUpdate() {
    if (eng::Input::TouchCount() == 0) return;
    const eng::Touch touch = eng::Input::GetTouch(0);
    if (touch.phase == eng::TouchPhase::Moved || touch.phase == eng::TouchPhase::Canceled) return;
    if (GestureUiSupport::isTouchOnUI(touch.position)) return;
    eng::Camera* camera = MapMgr::MainCamera();
    if (!camera) return;
    const Vector3 w = camera->ScreenToWorldPoint(Vector3{touch.position.x, touch.position.y, 0});
    auto* polygon = Owner()->GetComponent<eng::PolygonCollider2D>();
    if (!polygon || !polygon->OverlapPoint(eng::Vector2{w.x, w.y})) return;
    eng::Transform* parent = GetTransform()->Parent();
    if (!parent) return;
    const std::string& name = parent->Owner()->Name();
    // The area's id is the parent object's name, which has to be a whole decimal number: "12"
    // gives 12, while "12a" stops at the letter, leaves end short of the name's end and is
    // dropped.
    int id = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (ec != std::errc() || end != name.data() + name.size()) return;
    if (auto* dispatcher = dynamic_cast<LuaTouchDispatcher*>(Util::GetTouchDispacher()))
        dispatcher->dispaterOnClickDepartmentArea(id);
}

// --- NotDes ---

void NotDes::OnStart() {
    eng::Engine::Current().KeepAcrossLoads(Owner());
}

}  // namespace corvanta

namespace corvanta {

namespace eng = platform::engine;

void flagObj::DeclareFields(eng::FieldList<flagObj>& f) {
    // The template's "mat" fills the handle matField_, not the shared pointer that SetFlag uses;
    // OnCreate carries it over unless code has already set mat.
    f.Add("sr", &flagObj::sr).Add("srr", &flagObj::srr).Add("mat", &flagObj::matField_);
}

void flagObj::OnCreate() {
    // The template holds the material; the flag keeps it too, like one set in code.
    if (!mat) mat = matField_.Lock();
}

void flagObj::SetFlag(const std::string& url) {
    // Without a template material or a cloth renderer the call ends here, so the pole is not
    // switched on either.
    if (!mat || !srr.Get()) return;
    if (ResourceManager* resources = ResManager()) {
        eng::Handle<flagObj> self(this);
        resources->LoadMaterial(url, mat, [self, url](std::shared_ptr<eng::Material> m) {
            flagObj* f = self.Get();
            if (!f) return;
            if (!m) {
                eng::Log::Warning("flagObj: no flag cloth " + url);
                return;
            }
            if (eng::RenderComponent* cloth = f->srr.Get()) cloth->SetMaterial(std::move(m));
        });
    }
    if (eng::SpriteRenderer* pole = sr.Get()) pole->Owner()->SetActive(true);
}

void flagObj::SetFlagPole(const std::string& url) {
    eng::SpriteRenderer* pole = sr.Get();
    if (!pole) return;
    pole->Owner()->SetActive(true);
    // Has to be set before the request, because the callback compares it with the url it answers.
    poleUrl = url;
    ResourceManager* resources = ResManager();
    if (!resources) return;
    std::string bundle, asset;
    Util::ParseBundleAssetURI(url, bundle, asset, '@');
    eng::Handle<flagObj> self(this);
    eng::Handle<ResourceManager> manager(resources);
    const bool queued = resources->LoadAsset(
        eng::Sprite::kTypeName, bundle, {asset}, url,
        [self, manager, bundle, asset, url](const std::shared_ptr<eng::AssetBundle>&,
                                            const AssetList* objects,
                                            const std::string& requestUrl) {
            // A served request holds one reference on its bundle: the pole shown keeps its
            // own, every other answer gives its back at once.
            auto release = [&] {
                if (ResourceManager* m = manager.Get(); m && objects)
                    m->UnloadAssetBundle(bundle, false);
            };
            flagObj* f = self.Get();
            if (!f || !f->sr.Get()) return release();
            if (!objects || objects->empty()) eng::Log::Warning("flagObj: no flag pole " + url);
            std::shared_ptr<eng::Sprite> chosen;
            if (objects && objects->size() == 1)
                chosen = std::dynamic_pointer_cast<eng::Sprite>(objects->front());
            // Among several objects the name decides. Only the sprite's name is lowered, so asset
            // has to be in lower case to match.
            if (!chosen && objects)
                for (const auto& o : *objects) {
                    auto s = std::dynamic_pointer_cast<eng::Sprite>(o);
                    std::string n = s ? s->Name() : "";
                    for (char& c : n)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (s && n == asset) {
                        chosen = s;
                        break;
                    }
                }
            // If pole A is requested and then B, a late answer for A finds B in poleUrl and only
            // gives its reference back.
            if (f->poleUrl != requestUrl) return release();
            f->sr.Get()->SetSprite(chosen);
            // The new request already holds its reference when the old one goes, so a change
            // within the same bundle takes this flag's share from 1 to 2 and back to 1 without
            // touching 0.
            f->ReleasePole();
            if (objects) f->poleBundle_ = bundle;
        },
        {}, true);
    if (!queued) eng::Log::Warning("flagObj: no flag pole " + url + ": its bundle is unknown");
}

void flagObj::ReleasePole() {
    if (poleBundle_.empty()) return;
    if (ResourceManager* resources = ResManager()) resources->UnloadAssetBundle(poleBundle_, false);
    // Clearing the name keeps a later call, such as the one from OnDestroy, from giving the same
    // reference back twice.
    poleBundle_.clear();
}

void flagObj::OnDestroy() {
    ReleasePole();
}

}  // namespace corvanta
