// Small components of the map templates: the map's day/night switch, home building and flag
// (mapObj), the player's home building look (HomeBuildingItem), the four background tiles kept
// around a moving object (LoopMap), touchable department areas (DepartmentArea) and objects that
// survive scene changes (NotDes).
#pragma once

#include <any>
#include <string>
#include <string_view>
#include <vector>

#include "core/Base.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta {

class HomeBuildingItem : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(HomeBuildingItem, platform::engine::Behaviour)
  public:
    platform::engine::Handle<platform::engine::SceneObject> dayObj;
    platform::engine::Handle<platform::engine::SceneObject> nightObj;

    void SetBuildToNight(bool value);
    static void DeclareFields(platform::engine::FieldList<HomeBuildingItem>& f);
};

class mapObj : public Base {
    CORVANTA_COMPONENT(mapObj, Base)
  public:
    platform::engine::Handle<platform::engine::SceneObject> nightObj;
    platform::engine::Handle<platform::engine::SceneObject> homeBuilding;
    platform::engine::Handle<platform::engine::SceneObject> flag;
    bool isNight = true;
    std::string homeBuildUrl;

    void SetDayOrNight(bool value);
    void SetHomeBuilding(const std::string& url);
    // Forwarded to the flag holder's flag component (not to other flags below the map).
    void SetFlag(const std::string& url);
    void SetFlagPole(const std::string& url);

    // The map manager's forwards arrive as messages of the same names.
    bool OnMessage(std::string_view method, const std::any& argument) override;
    static void DeclareFields(platform::engine::FieldList<mapObj>& f);

  private:
    static void ClearChildren(platform::engine::SceneObject& holder);
};

class LoopMap : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(LoopMap, platform::engine::Behaviour)
  public:
    std::vector<platform::engine::Handle<platform::engine::Transform>> baseMaps;
    float mapWidth = 37.315f;
    float mapHeight = 24.875f;
    platform::engine::Vector3 vec;

    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(platform::engine::FieldList<LoopMap>& f);

  private:
    bool Usable() const;
    void Place(int a, int b);
};

class DepartmentArea : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(DepartmentArea, platform::engine::Behaviour)
  public:
    void OnUpdate() override;
};

class NotDes : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(NotDes, platform::engine::Behaviour)
  public:
    void OnStart() override;
};

}  // namespace corvanta

namespace corvanta {

// A flag whose cloth material and pole sprite come from the bundles.
class flagObj : public Base {
    CORVANTA_COMPONENT(flagObj, Base)
  public:
    platform::engine::Handle<platform::engine::SpriteRenderer> sr;    // the pole
    platform::engine::Handle<platform::engine::RenderComponent> srr;  // the cloth
    std::shared_ptr<platform::engine::Material> mat;                  // the cloth's template
    std::string poleUrl;

    void SetFlag(const std::string& url);
    // Only the answer to the latest request changes the pole; the pole shown holds one
    // reference on its bundle until it is replaced or the flag goes.
    void SetFlagPole(const std::string& url);

    void OnCreate() override;
    void OnDestroy() override;
    // "sr" and "srr" name the pole's and the cloth's renderers in templates, "mat" the cloth's
    // template material.
    static void DeclareFields(platform::engine::FieldList<flagObj>& f);

  private:
    platform::engine::Handle<platform::engine::Material> matField_;
    // The bundle whose reference the pole shown holds ("" when none).
    void ReleasePole();
    std::string poleBundle_;
};

}  // namespace corvanta
