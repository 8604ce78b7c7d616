// Components of the game's effect templates: they delay the appearance of an effect's parts,
// scale and speed an effect, switch it off once its particles are done, spawn child effects, set
// a renderer's sorting order and turn sprites toward the camera. Their settings come with the
// templates.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Task.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta::effects {

namespace eng = platform::engine;

// Keeps the object's direct children switched off for `delayTime` seconds (real time unless
// told otherwise), then switches them on.
class EffectDelay : public eng::Behaviour {
    CORVANTA_COMPONENT(EffectDelay, eng::Behaviour)
  public:
    float delayTime = 0.0f;
    bool ignoreTimeScale = true;

    float _timer = 0.0f;
    bool _done = false;
    float _lastTime = 0.0f;

    // Switches the children off and runs the delay again.
    void restart();

    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<EffectDelay>& f);

  private:
    void SetChildrenActive(bool active);
};

// Scales the effect and speeds its particle systems and animators; optionally replays it every
// LoopTime seconds.
class EffectScale : public eng::Behaviour {
    CORVANTA_COMPONENT(EffectScale, eng::Behaviour)
  public:
    eng::Vector3 Scale{1, 1, 1};
    float Speed = 1.0f;
    bool AutoLoop = false;
    float LoopTime = 0.0f;

    eng::Vector3 currentScale{1, 1, 1};
    float currentSpeed = 1.0f;

    // The object and its particle-system children take Scale; other children scale 1.
    void SetScale();
    // Multiplies the speed of every particle system and animator in the hierarchy by Speed.
    void SetSpeed();

    void OnCreate() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<EffectScale>& f);

  private:
    eng::Task Loop();
};

// Once every particle system of the effect has stopped: calls back, then destroys or
// deactivates the object.
class EffectAutoDestruction : public eng::Behaviour {
    CORVANTA_COMPONENT(EffectAutoDestruction, eng::Behaviour)
  public:
    bool m_bDestory = false;
    std::function<void()> m_callback;
    std::vector<eng::Handle<eng::Component>> m_particleSystems;

    void Initialize(std::function<void()> callback, bool bDestory);

    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<EffectAutoDestruction>& f);
};

// Spawns its effect templates (or objects) as children when created, keeping their world
// placement.
class EffectLoader : public eng::Behaviour {
    CORVANTA_COMPONENT(EffectLoader, eng::Behaviour)
  public:
    std::vector<eng::Handle<eng::Object>> Effects;

    void OnCreate() override;
    static void DeclareFields(eng::FieldList<EffectLoader>& f);
};

// Sets a renderer's sorting order (the one on this object when `r` is not set).
class EffectSortingObject : public eng::Behaviour {
    CORVANTA_COMPONENT(EffectSortingObject, eng::Behaviour)
  public:
    int sortIndex = 0;
    eng::Handle<eng::RenderComponent> r;

    void OnStart() override;
    static void DeclareFields(eng::FieldList<EffectSortingObject>& f);
};

// Turns the object toward the main camera (or parallel to its view), with a front-axis
// correction and an optional random or spinning roll.
class NcBillboard : public eng::Behaviour {
    CORVANTA_COMPONENT(NcBillboard, eng::Behaviour)
  public:
    enum AXIS_TYPE { AXIS_FORWARD = 0, AXIS_BACK, AXIS_RIGHT, AXIS_LEFT, AXIS_UP, AXIS_DOWN };
    enum ROTATION { NONE = 0, RND, ROTATE };
    enum AXIS { X = 0, Y, Z };

    bool m_bCameraLookAt = false;
    bool m_bFixedObjectUp = false;
    bool m_bFixedStand = false;
    int m_FrontAxis = AXIS_FORWARD;
    int m_RatationMode = NONE;
    int m_RatationAxis = Z;
    float m_fRotationValue = 180.0f;
    bool ignoreTimeScale = true;

    float m_fRndValue = 0.0f;
    float _lastTime = 0.0f;

    // Draws a new random roll and, when the component is enabled, turns the object at once.
    void UpdateBillboard();

    void OnEnable() override;
    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<NcBillboard>& f);

  private:
    void Turn();
    bool timed_ = false;  // _lastTime has been set
};

}  // namespace corvanta::effects
