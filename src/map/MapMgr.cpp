/*
 * Swaps land, sea and racing maps below one owner object and switches between their three cameras.
 * Loads finish in callbacks that first check whether the manager still exists, then put the new
 * map below the owner. Activating a camera comes before looking it up, since MainCamera finds only
 * active ones, and the touch dispatcher is then told the map type: 0 land, 1 sea, 2 racing. Day or
 * night, flags and home building reach the map's objects as broadcast messages. Sea calls search
 * for the grid below the owner each time and have no effect while none is there.
 */
#include "map/MapMgr.h"

#include <algorithm>

#include "map/CameraForMap.h"
#include "platform/engine/Engine.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/tween/Tweens.h"
#include "racing/CameraForRacing.h"
#include "racing/TrackMgr.h"
#include "resources/ResourceManager.h"
#include "sea/CameraForSea.h"
#include "sea/SeaMapObj.h"
#include "sea/SeaNpcObj.h"
#include "touch/LuaTouchDispatcher.h"

namespace corvanta {
namespace eng = platform::engine;
namespace tw = platform::tween;

namespace {
eng::Handle<MapMgr> instance;
constexpr float kOpeningZoomSeconds = 1.5f;
}  // namespace

MapMgr* MapMgr::inst() {
    return instance.Get();
}

void MapMgr::DeclareFields(eng::FieldList<MapMgr>& f) {
    f.Add("mapCamera", &MapMgr::mapCamera);
    f.Add("seaCamera", &MapMgr::seaCamera);
    f.Add("racingCamera", &MapMgr::racingCamera);
}

// Makes this manager the current one and gives TrackMgr two functions for reaching it, replacing
// those of an earlier manager. They capture a handle rather than the pointer, so they answer null
// once the manager is gone.
void MapMgr::OnCreate() {
    instance = eng::Handle<MapMgr>(this);
    eng::Handle<MapMgr> self(this);
    TrackMgr::MapLink& link = TrackMgr::Map();
    link.setRacingMapCamera = [self]() -> CameraForRacing* {
        MapMgr* mgr = self.Get();
        return mgr ? mgr->SetRacingMapCamera() : nullptr;
    };
    link.dispatcher = [self]() -> LuaTouchDispatcher* {
        MapMgr* mgr = self.Get();
        return mgr ? mgr->Owner()->GetComponent<LuaTouchDispatcher>() : nullptr;
    };
}

void MapMgr::OnDestroy() {
    // If a newer manager has taken over, the instance and the TrackMgr links belong to it and must
    // stay.
    if (instance.Get() != this) return;
    instance = {};
    TrackMgr::Map() = {};
}

// Searches by tag on every call instead of caching, so the answer follows the camera switches made
// through SetActive. An inactive object or a disabled camera is passed over.
eng::Camera* MapMgr::MainCamera() {
    for (eng::SceneObject* o : eng::SceneObject::FindAllWithTag("MainCamera")) {
        if (!o->ActiveInHierarchy()) continue;
        auto* camera = o->GetComponent<eng::Camera>();
        if (camera && camera->IsEnabled()) return camera;
    }
    return nullptr;
}

// Searches only below the owner, not on it, and ignores disabled grids. RemoveLastMap detaches the
// old map, so its grid is no longer found afterwards.
SeaMapObj* MapMgr::SeaMap() const {
    SeaMapObj* found = nullptr;
    Owner()->VisitSubtree(false, [&](const eng::SceneObject& o) {
        if (&o == Owner()) return true;
        for (SeaMapObj* s : o.GetComponents<SeaMapObj>())
            if (s->IsEnabled()) {
                found = s;
                return false;
            }
        return true;
    });
    return found;
}

void MapMgr::SetActive(const eng::Handle<eng::Transform>& t, bool active) {
    if (eng::Transform* transform = t.Get()) transform->Owner()->SetActive(active);
}

void MapMgr::Broadcast(const char* method, const std::any& argument) {
    // The receivers are gathered before any message is sent, because a handler may add, move or
    // destroy objects and so change the tree during the walk. Those destroyed by an earlier
    // handler are skipped below.
    std::vector<eng::SceneObject*> objects;
    Owner()->VisitSubtree(false, [&](const eng::SceneObject& o) {
        if (&o != Owner()) objects.push_back(const_cast<eng::SceneObject*>(&o));
        return true;
    });
    for (eng::SceneObject* o : objects)
        if (!o->IsDestroyed()) o->SendMessage(method, argument);
}

// Passes the stored day or night state to the new map's root, so a map loaded after SetMapToNight
// still gets it. Only dayorNight == 1 is sent as true.
void MapMgr::Adopt(eng::SceneObject* instance) {
    instance->GetTransform()->SetParent(GetTransform());
    instance->SendMessage(kSetDayOrNight, std::any(dayorNight == 1));
}

void MapMgr::SetNowMap(int mapId, float mapHeight, float mapWidth, const std::string& url,
                       float minScale, float maxScale, float minScaleExtremity,
                       float maxScaleExtremity, float defaultScale) {
    // Width comes before height here, the reverse of the parameter order; both are floats, so a
    // swap would compile unnoticed.
    nowMapConfig = MapConfig{url,      mapWidth,          mapHeight,         minScale,
                             maxScale, minScaleExtremity, maxScaleExtremity, defaultScale};
    // Map ids count from 1 and the index from 0, so map 3 is reported to the dispatcher as 2.
    nowMapIndex = mapId - 1;
    RemoveLastMap();
    LoadNowMap();
}

// Collects the objects first, since detaching them changes the tree being walked. Unlike the other
// walks it passes true, so inactive objects are removed as well. Each one is detached before it is
// destroyed, which takes it out of reach of SeaMap and Broadcast straight away, whenever the
// destruction itself takes effect.
void MapMgr::RemoveLastMap() {
    std::vector<eng::Transform*> below;
    Owner()->VisitSubtree(true, [&](const eng::SceneObject& o) {
        if (&o != Owner()) below.push_back(o.GetTransform());
        return true;
    });
    for (eng::Transform* t : below) {
        t->SetParent(nullptr);
        eng::Object::Destroy(t->Owner());
    }
}

// The camera is set up even when there is no resource manager or the prefab is null, so the
// finished event doesn't depend on the map having loaded. SetNowMap has already removed the old
// map by this point.
void MapMgr::LoadNowMap() {
    ResourceManager* resources = ResManager();
    if (!resources) {
        eng::Log::Warning("MapMgr: no resource manager; the land map " + nowMapConfig.url +
                          " is not loaded");
        SetMapCamera();
        return;
    }
    eng::Handle<MapMgr> self(this);
    resources->LoadPrefab(nowMapConfig.url, [self](std::shared_ptr<eng::ObjectTemplate> prefab) {
        MapMgr* mgr = self.Get();
        if (!mgr) return;
        if (prefab) {
            if (eng::SceneObject* map = prefab->Instantiate()) mgr->Adopt(map);
        }
        mgr->SetMapCamera();
    });
}

void MapMgr::SetMapCamera() {
    SetActive(mapCamera, true);
    SetActive(seaCamera, false);
    SetActive(racingCamera, false);
    eng::Camera* camera = MainCamera();
    CameraForMap* mapCam = camera ? camera->Owner()->GetComponent<CameraForMap>() : nullptr;
    if (!mapCam) return;  // no land camera to prepare, and nothing shown to report
    mapCam->SetNowMapConfig(nowMapConfig);
    const float defaultScale = nowMapConfig.defaultScale;
    // Opens 2 units closer than the default, held within the camera's limits. With limits 5.5 and
    // 15, a default of 8 opens at 6, while a default of 7 would give 5 and is raised to 5.5.
    const float initial = std::min(std::max(defaultScale - 2, mapCam->minScale), mapCam->maxScale);
    // Clamped for the final zoom first, then opened from closer in.
    camera->SetOrthographicSize(defaultScale);
    mapCam->HandleBoundaryAndPosImmediately(0);
    camera->SetOrthographicSize(initial);
    tw::Tweens::OrthoSize(camera, defaultScale, kOpeningZoomSeconds);
    // The wait matches the zoom's length, so the position is clamped again at the final size. The
    // task is owned by this manager, not by the camera component.
    mapCam->StartHandleBoundaryAndPos(0, 0, kOpeningZoomSeconds, this);
    // Sent as the zoom starts, not when it ends, so a listener may still see the size changing.
    DispaterOnSetMapFinished(0);
}

// LoadSeaMap and LoadRacingMap set nowMapIndex to -1, so for those maps a listener has to go by
// mapType.
void MapMgr::DispaterOnSetMapFinished(int mapType) {
    if (auto* d = Owner()->GetComponent<LuaTouchDispatcher>())
        d->dispaterOnSetMapFinished(nowMapIndex, mapType);
}

void MapMgr::SetMapToNight(int value) {
    dayorNight = value;
    Broadcast(kSetDayOrNight, std::any(value == 1));
}

// The url isn't stored, unlike the day or night value, so it reaches only the objects present now.
// After another map loads it has to be set again; the same holds for SetFlagPole and
// SetHomeBuilding.
void MapMgr::SetFlag(const std::string& url) {
    Broadcast(kSetFlag, std::any(url));
}
void MapMgr::SetFlagPole(const std::string& url) {
    Broadcast(kSetFlagPole, std::any(url));
}
void MapMgr::SetHomeBuilding(const std::string& url) {
    Broadcast(kSetHomeBuilding, std::any(url));
}

void MapMgr::LoadSeaMap(const std::string& url, int moveSpeed) {
    ResourceManager* resources = ResManager();
    if (!resources) return;
    eng::Handle<MapMgr> self(this);
    resources->LoadPrefab(url, [self, moveSpeed](std::shared_ptr<eng::ObjectTemplate> prefab) {
        MapMgr* mgr = self.Get();
        if (!mgr || !prefab) return;
        // The old map is removed only once the new prefab has arrived, so a failed load leaves the
        // current map and its index as they were.
        mgr->nowMapIndex = -1;
        mgr->RemoveLastMap();
        eng::SceneObject* map = prefab->Instantiate();
        if (!map) return;
        auto* sea = map->GetComponent<SeaMapObj>();
        if (!sea) return;
        mgr->Adopt(map);
        mgr->SetSeaMapCamera(sea, moveSpeed);
    });
}

void MapMgr::SetSeaMapCamera(SeaMapObj* seaMap, int moveSpeed) {
    if (!seaMap) return;
    SetActive(mapCamera, false);
    SetActive(seaCamera, true);
    SetActive(racingCamera, false);
    eng::Camera* camera = MainCamera();
    if (!camera) return;
    camera->Owner()->SendMessage(kReInitFog);
    CameraForSea* sea = camera->Owner()->GetComponent<CameraForSea>();
    if (!sea) return;  // without a sea camera no event is sent
    sea->seaMapObj = eng::Handle<SeaMapObj>(seaMap);
    sea->movementSpeed = static_cast<float>(moveSpeed);
    sea->SetShipDir();
    DispaterOnSetMapFinished(1);
}

// True means only that the load was requested; the NPC appears when the prefab arrives. The handle
// ties it to the grid found now, so if that grid is destroyed meanwhile, the NPC isn't created on
// its successor.
bool MapMgr::AddNpcObjToMap(float x, float y, const std::string& url, const std::string& keyId,
                            const std::string& name, bool hasOpen) {
    SeaMapObj* sea = SeaMap();
    ResourceManager* resources = ResManager();
    if (!sea || !resources) return false;
    eng::Handle<SeaMapObj> seaHandle(sea);
    resources->LoadPrefab(
        url, [seaHandle, x, y, keyId, name, hasOpen](std::shared_ptr<eng::ObjectTemplate> prefab) {
            SeaMapObj* s = seaHandle.Get();
            if (!prefab || !s || !s->npc.Get()) return;
            eng::SceneObject* npc = prefab->Instantiate();
            if (!npc) return;
            if (auto* n = npc->GetComponent<SeaNpcObj>()) {
                n->SetNpcId(keyId);
                n->setNpcOpen(hasOpen);
                n->SetNpcName(name);
            }
            npc->GetTransform()->SetParent(s->npc.Get());
            // Set after SetParent, so x and y count from the grid's npc transform.
            npc->GetTransform()->SetLocalPosition(eng::Vector3{x, y, 0});
        });
    return true;
}

// The first active sea NPC below the sea grid (depth first) with that id.
SeaNpcObj* MapMgr::FindSeaNpc(const std::string& keyId) const {
    SeaMapObj* sea = SeaMap();
    if (!sea) return nullptr;
    for (SeaNpcObj* n : sea->Owner()->GetComponentsInChildren<SeaNpcObj>())
        if (n->IsActiveAndEnabled() && n->GetNpcId() == keyId) return n;
    return nullptr;
}

bool MapMgr::DelNpcObjToMap(const std::string& keyId) {
    SeaNpcObj* npc = FindSeaNpc(keyId);
    if (!npc) return false;
    // Detaching takes the NPC out of FindSeaNpc's search at once, so a following call with the
    // same id can't find it again.
    npc->GetTransform()->SetParent(nullptr);
    eng::Object::Destroy(npc->Owner());
    return true;
}
bool MapMgr::ChangeNpcObjToMap(const std::string& keyId, bool hasOpen) {
    SeaNpcObj* npc = FindSeaNpc(keyId);
    if (!npc) return false;
    npc->setNpcOpen(hasOpen);
    return true;
}

// False covers both a missing sea grid and a refusal by the grid itself; the caller can't tell
// them apart.
bool MapMgr::AddStopMovePos(int x, int y, const std::string& npcId) {
    SeaMapObj* sea = SeaMap();
    return sea && sea->AddStopMovePos(x, y, npcId);
}
bool MapMgr::RemoveStopMovePos(const std::string& npcId) {
    SeaMapObj* sea = SeaMap();
    return sea && sea->RemoveStopMovePos(npcId);
}
void MapMgr::AddMarkPos(int x, int y) {
    if (SeaMapObj* sea = SeaMap()) sea->AddObstacle(x, y);
}
void MapMgr::CleareObstacle() {
    if (SeaMapObj* sea = SeaMap()) sea->CleareObstacle();
}
void MapMgr::ShowRandomEvent(int index) {
    if (SeaMapObj* sea = SeaMap()) sea->ShowRandomEvent(index);
}

// Keeps the current map until the prefab arrives, as LoadSeaMap does, but only parents the new one
// and sends it no day or night message. The first TrackMgr in the map loads url2. The camera isn't
// switched here; that is left to SetRacingMapCamera, which OnCreate makes available through
// TrackMgr's link.
void MapMgr::LoadRacingMap(const std::string& url1, const std::string& url2) {
    ResourceManager* resources = ResManager();
    if (!resources) return;
    eng::Handle<MapMgr> self(this);
    resources->LoadPrefab(url1, [self, url2](std::shared_ptr<eng::ObjectTemplate> prefab) {
        MapMgr* mgr = self.Get();
        if (!mgr || !prefab) return;
        mgr->nowMapIndex = -1;
        mgr->RemoveLastMap();
        eng::SceneObject* map = prefab->Instantiate();
        if (!map) return;
        map->GetTransform()->SetParent(mgr->GetTransform());
        std::vector<TrackMgr*> tracks = map->GetComponentsInChildren<TrackMgr>();
        if (!tracks.empty()) tracks.front()->LoadTrack(url2);
    });
}

CameraForRacing* MapMgr::SetRacingMapCamera() {
    // Checked before the other cameras are turned off, so a missing racing camera leaves the
    // present view showing.
    if (!racingCamera.Get()) {
        eng::Log::Error("MapMgr: SetRacingMapCamera needs racingCamera to be set");
        return nullptr;
    }
    SetActive(mapCamera, false);
    SetActive(seaCamera, false);
    SetActive(racingCamera, true);
    DispaterOnSetMapFinished(2);
    // The handle is resolved again because listeners to the event just sent may have removed the
    // camera.
    eng::Transform* t = racingCamera.Get();
    return t ? t->Owner()->GetComponent<CameraForRacing>() : nullptr;
}

}  // namespace corvanta
