// A building of the land map made of sprite pieces: a single shop piece, or a bottom, middle
// floors and a roof. The scripts hit-test it, recolour it, switch its day and night looks,
// shape its number of floors before it starts, and pick alternative outlines.
#pragma once

#include <string>
#include <vector>

#include "map/MapObjects.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta {

class BuildingItem : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(BuildingItem, platform::engine::Behaviour)
  public:
    using ObjectHandle = platform::engine::Handle<platform::engine::SceneObject>;
    ObjectHandle buildingEffext, shopBuilding, building_bottom, building_middle, building_roof;
    ObjectHandle dayObj, nightObj;
    platform::engine::Handle<flagObj> flag;
    std::vector<ObjectHandle> buildingPolygon;
    platform::engine::Handle<platform::engine::PolygonCollider2D> polygon;
    platform::engine::Handle<platform::engine::BoxCollider2D> box;
    platform::engine::Vector3 pos;
    platform::engine::Vector2 checkPoint;
    platform::engine::Vector3 orgVector;
    std::vector<ObjectHandle> buildingObjs;
    float middleHeight = 0.15f;
    int middleNum = 1;
    int maxMiddleNum = 8;
    bool isCenter = false;
    std::string defultColor;
    platform::engine::Handle<platform::engine::SpriteRenderer> daySprite, nightSprite;

    void SetColor(const std::string& colorString);
    void SetToCenterPos(bool center);
    bool Isclick(const platform::engine::Vector3& screenPos);
    bool IsClickBox(const platform::engine::Vector3& screenPos);
    void SetShopLv(int num);
    void SetBuildEffect(bool value);
    void SetBuildToNight(bool value);
    // The flag's cloth and pole (the flag's object is shown first); nothing without a flag.
    void SetFlag(const std::string& url);
    void SetFlagPole(const std::string& url);
    void SetFlagShow(bool value);
    void SetToNomalPolygon();
    // Hides every alternative outline but `value` and the last, and takes `value`'s outline.
    void ResetPolygon(int value);

    void OnStart() override;
    // "SetBuildToNight" (a bool) arrives as a message from code that cannot name this class
    // (the UI's model previews).
    bool OnMessage(std::string_view method, const std::any& argument) override;
    static void DeclareFields(platform::engine::FieldList<BuildingItem>& f);

  private:
    bool WorldPoint(const platform::engine::Vector3& screenPos);
    bool BoxContains() const;
    void ShowPos();
};

}  // namespace corvanta
