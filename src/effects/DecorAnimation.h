// Decorative animation on scene objects: fireworks fired in groups on a timer, the sprite fade of
// street cars with their lights and night decorations, two small animator drivers, a sprite
// flip-book and an action group that walks an object along waypoints with tweens.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/FieldCodec.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta::effects {

namespace eng = platform::engine;

// A firework: its animator's integer "state" is 1 while firing and back to 0 when any clip ends.
class Fireworks : public eng::Behaviour {
    CORVANTA_COMPONENT(Fireworks, eng::Behaviour)
  public:
    eng::Handle<eng::Component> fireAnimator;

    void DoFire();
    void OnFireOver(int instanceID);

    void OnStart() override;
    bool OnMessage(std::string_view method, const std::any& argument) override;
    static void DeclareFields(eng::FieldList<Fireworks>& f) { (void)f; }
};

// Fires one group of fireworks per groupInterval, then rests for totleInterval seconds.
class FireworksManager : public eng::Behaviour {
    CORVANTA_COMPONENT(FireworksManager, eng::Behaviour)
  public:
    std::vector<eng::Handle<eng::SceneObject>> fireworksesGroup;
    float groupInterval = 0.0f;
    float totleInterval = 0.0f;

    float count = 0.0f;
    int currentIndex = 0;
    bool bRest = false;

    void PlayFireworksGroup();

    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<FireworksManager>& f);
};

// Fades the object's sprite in (0.5 alpha a second) or out (0.3 a second), with its car lights
// and its "uieffect"/"night" decorations.
class FadeInAndFadeOut : public eng::Behaviour {
    CORVANTA_COMPONENT(FadeInAndFadeOut, eng::Behaviour)
  public:
    bool IsFadeIn = false;
    bool IsFadeOut = false;

    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<FadeInAndFadeOut>& f);

  private:
    void Step(float delta, bool decorationsOn);
};

// Sends the animator back to "state" 0 once its "Show" state has played a little, and to 12
// when the object is tapped.
class CommonAnimatorCtrl : public eng::Behaviour {
    CORVANTA_COMPONENT(CommonAnimatorCtrl, eng::Behaviour)
  public:
    eng::Handle<eng::Component> animator;

    // The tap on the object's collider.
    void OnMouseDown();

    void OnStart() override;
    void OnUpdate() override;
    bool OnMessage(std::string_view method, const std::any& argument) override;
    static void DeclareFields(eng::FieldList<CommonAnimatorCtrl>& f) { (void)f; }
};

// A sprite flip-book at animSpeed frames a second.
class Anim : public eng::Behaviour {
    CORVANTA_COMPONENT(Anim, eng::Behaviour)
  public:
    float animSpeed = 10.0f;
    eng::Handle<eng::SpriteRenderer> animRenderer;
    std::vector<eng::Handle<eng::Sprite>> SpriteArray;

    float animTimeInterval = 0.0f;
    int frameIndex = 0;
    int animLength = 0;
    float animTimer = 0.0f;

    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<Anim>& f);
};

// One waypoint of an action group.
struct ActionItem {
    int actionIndex = 0;
    int reversActionIndex = 0;
    float speed = 1.0f;  // world units per second
    int easeType = 1;    // the tween library's ease; 1 is linear
    eng::Handle<eng::Transform> transform;
};

// Walks the object along its waypoints with position tweens, forth and back with _reverse,
// setting the animator's "actionIndex" for each leg.
class ActionGroup : public eng::Behaviour {
    CORVANTA_COMPONENT(ActionGroup, eng::Behaviour)
  public:
    std::vector<ActionItem> _actionGroup;
    bool _autoPlay = true;
    bool _reverse = true;

    int _indexItem = 0;
    int curStep = 1;
    bool _isReversing = false;
    eng::Handle<eng::Component> _animator;

    void DOAction();

    void OnStart() override;
    static void DeclareFields(eng::FieldList<ActionGroup>& f);
};

}  // namespace corvanta::effects

namespace corvanta::platform::engine {

// An action item in a scene or template: {"actionIndex", "reversActionIndex", "speed",
// "easeType", "transform"}; absent keys keep their defaults.
template <>
struct FieldCodec<corvanta::effects::ActionItem> {
    static constexpr FieldType kType = FieldType::Json;
    static nlohmann::json Save(const corvanta::effects::ActionItem& v, RefWriter& refs);
    static void Load(corvanta::effects::ActionItem& v, const nlohmann::json& j, RefReader& refs);
};

}  // namespace corvanta::platform::engine
