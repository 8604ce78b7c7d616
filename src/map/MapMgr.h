// Owns the map shown below "/mapMgr": one land map of the city, the sea map or a racing map.
// Loads the map's template through the resource manager, removes the previous map, switches
// between the land, sea and racing cameras and reports each switch to the scripts; forwards the
// scripts' requests about the loaded map to it.
//
// Map parts that are built later (map objects, the fog of war) are reached by message
// (SceneObject::SendMessage), so a map without them answers nothing and nothing fails. The
// racing parts stand below the manager and reach it through the track manager's map link,
// which the manager fills in while it exists.
#pragma once

#include <any>
#include <string>

#include "core/Base.h"
#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {
class Camera;
class SceneObject;
class Transform;
template <class T>
class FieldList;
}  // namespace corvanta::platform::engine

namespace corvanta {

class CameraForRacing;
class SeaNpcObj;

class SeaMapObj;

class MapMgr : public Base {
    CORVANTA_COMPONENT(MapMgr, Base)
  public:
    // The land map's configuration, copied when passed.
    struct MapConfig {
        std::string url;
        float mapWidth = 0;
        float mapHeight = 0;
        float minScale = 0, maxScale = 0;
        float minScaleExtremity = 0, maxScaleExtremity = 0;
        float defaultScale = 0;
    };

    // Message names of the forwards to parts of the map built elsewhere.
    static constexpr const char* kSetDayOrNight = "SetDayOrNight";  // bool: night
    static constexpr const char* kSetFlag = "SetFlag";              // std::string url
    static constexpr const char* kSetFlagPole = "SetFlagPole";
    static constexpr const char* kSetHomeBuilding = "SetHomeBuilding";
    static constexpr const char* kReInitFog = "ReInitFog";

    platform::engine::Handle<platform::engine::Transform> mapCamera;
    platform::engine::Handle<platform::engine::Transform> seaCamera;
    platform::engine::Handle<platform::engine::Transform> racingCamera;
    int nowMapIndex = -1;
    MapConfig nowMapConfig;
    int dayorNight = 0;

    static MapMgr* inst();

    static void DeclareFields(platform::engine::FieldList<MapMgr>& f);

    void SetNowMap(int mapId, float mapHeight, float mapWidth, const std::string& url,
                   float minScale, float maxScale, float minScaleExtremity, float maxScaleExtremity,
                   float defaultScale);
    void RemoveLastMap();
    void LoadNowMap();
    void SetMapCamera();
    void SetSeaMapCamera(SeaMapObj* seaMap, int moveSpeed);
    void DispaterOnSetMapFinished(int mapType);
    void SetMapToNight(int value);
    void SetFlag(const std::string& url);
    void SetFlagPole(const std::string& url);
    void SetHomeBuilding(const std::string& url);
    void LoadSeaMap(const std::string& url, int moveSpeed);
    bool AddNpcObjToMap(float x, float y, const std::string& url, const std::string& keyId,
                        const std::string& name, bool hasOpen);
    bool DelNpcObjToMap(const std::string& keyId);
    bool ChangeNpcObjToMap(const std::string& keyId, bool hasOpen);
    bool AddStopMovePos(int x, int y, const std::string& npcId);
    bool RemoveStopMovePos(const std::string& npcId);
    void AddMarkPos(int x, int y);
    void CleareObstacle();
    void ShowRandomEvent(int index);
    void LoadRacingMap(const std::string& url1, const std::string& url2);
    // The racing camera's CameraForRacing component (null when it has none).
    CameraForRacing* SetRacingMapCamera();

    // The first active, enabled camera on an object tagged "MainCamera".
    static platform::engine::Camera* MainCamera();
    // The first active SeaMapObj below the manager.
    SeaMapObj* SeaMap() const;
    SeaNpcObj* FindSeaNpc(const std::string& keyId) const;

    void OnCreate() override;
    void OnDestroy() override;

  private:
    // Sends a message to every object below the manager (the map's own objects).
    void Broadcast(const char* method, const std::any& argument);
    void Adopt(platform::engine::SceneObject* instance);
    static void SetActive(const platform::engine::Handle<platform::engine::Transform>& t,
                          bool active);
};

}  // namespace corvanta
