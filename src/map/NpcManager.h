// Street traffic on the land map: NPCs (mostly cars) created by the scripts with a route, a
// speed and a rest time in minutes. Each NPC drives its route leg by leg, shows the one of its
// four direction models that matches the leg, fades in on the first leg and out on the last,
// rests, and starts again. Vehicle lights follow the day/night switch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Base.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {
class ObjectTemplate;
}

namespace corvanta {

// Loads the template at `uri` ("bundle@asset") and calls `done` with it, or with null when it
// cannot be had: from the bundles through the resource manager (later), or at once from the
// game folder when the build does not read bundles.
void LoadNpcModel(ResourceManager* resources, const std::string& uri,
                  std::function<void(std::shared_ptr<platform::engine::ObjectTemplate>)> done);

class NpcController : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(NpcController, platform::engine::Behaviour)
  public:
    bool MoveEnd = true;
    std::vector<platform::engine::Vector3> MovePointList;
    platform::engine::Vector3 CurrPoint;
    platform::engine::Vector3 NextPoint;
    int Index = 0;
    float Speed = 1;
    std::string CurrDirection;
    float CountTime = 0;
    int CountMinute = 0;
    int CD = 1;

    // Starts the route. A point equal to the one before it is dropped; a route left with fewer
    // than two points, a speed of 0 or below, a rest time below 0 or a point that is not finite
    // refuse the route with a log line, and the NPC keeps still.
    void NpcMoveStart(const std::vector<platform::engine::Vector3>& movePoints, float speed,
                      int cd);
    // Picks the model for the leg curr -> next and shows it (the others are hidden).
    void ChangeDirection(const platform::engine::Vector3& curr,
                         const platform::engine::Vector3& next);

    void OnUpdate() override;
    static void DeclareFields(platform::engine::FieldList<NpcController>& f);

  private:
    void KeepStill(const std::string& why);
};

class NpcManager : public Base {
    CORVANTA_COMPONENT(NpcManager, Base)
  public:
    platform::engine::Handle<platform::engine::SceneObject> NpcObj;
    platform::engine::Handle<platform::engine::SceneObject> NPC;
    std::vector<platform::engine::Handle<platform::engine::SceneObject>> carLights;
    int showCarLight = 0;

    platform::engine::SceneObject* GetNpcObj() const { return NPC.Get(); }
    // Creates one NPC named npcName on the route read from posTableJson (a JSON array of
    // {"x", "y", "z"} objects). `len` is not used. A route that does not read, or has fewer
    // than one point, creates nothing and logs why.
    void CreateNpc(const std::string& npcName, const std::string& posTableJson, int len,
                   float speed, int cd);
    // Loads the model at url and puts it below npc under `name`, hidden. `autoBundle` is not used.
    void SetModel(const std::string& url, platform::engine::SceneObject* npc,
                  const std::string& name, bool autoBundle);
    // 1 shows every registered light; any other value hides them.
    void SetCarLight(int value);

    // A route as the scripts write it; nothing for "null", for text that does not read as a
    // JSON array of points, or for a point whose coordinates are not all numbers.
    static std::optional<std::vector<platform::engine::Vector3>> ParseRoute(
        const std::string& json);

    static void DeclareFields(platform::engine::FieldList<NpcManager>& f);

  private:
    void PlaceModel(const platform::engine::ObjectTemplate& model,
                    platform::engine::SceneObject* npc, const std::string& name);
};

// A direction model that carries its own light, loaded when the model starts.
class CarLight : public Base {
    CORVANTA_COMPONENT(CarLight, Base)
  public:
    platform::engine::Handle<platform::engine::SceneObject> carLightObj;
    bool showLight = false;

    void CreateCarLight();
    void SetCarLight(bool value);

    void OnStart() override { CreateCarLight(); }
    static void DeclareFields(platform::engine::FieldList<CarLight>& f);
};

}  // namespace corvanta
