// What the scripts hit-test and animate on the land map besides buildings: map items shown as
// UI buttons (mapItem), map sections drawn on the UI layer (SecMgr), outlines clicked through
// a panel (UIPanelClickMgr), and a diagnostic that names the button under a released pointer
// (MainRay). Press animations run on the UI toolkit's tweener and end by themselves; a new one
// does not cancel one that runs.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UiTween.h"
#include "platform/ui/UiWidgets.h"

namespace corvanta {

class mapItem : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(mapItem, platform::engine::Behaviour)
  public:
    std::shared_ptr<platform::ui::UiButton> _mainView;
    platform::engine::Handle<platform::ui::UIPanel> _panel;
    platform::engine::Handle<platform::engine::PolygonCollider2D> polygon;
    platform::engine::Vector3 initScale{1, 1, 1};
    float upAniTime = 0.05f, downAniTime = 0.05f;
    float upScaleRate = 1.0f, downScaleRate = 0.8f;
    platform::engine::Vector3 pos;
    platform::engine::Vector2 checkPoint;

    // The button of the child "UIPanel"'s panel, looked up once it is there; may be null.
    platform::ui::UiButton* getComponent();
    void setSortingOrder(int order);
    int GetSortingOrder() const;
    // Whether the screen point (pixels) lies inside the item's outline.
    bool Isclick(const platform::engine::Vector3& screenPos);
    void DoUpAni();
    platform::ui::UiTweenerPtr DoDownAni();
    void DoClickAni();

    void OnStart() override;
    static void DeclareFields(platform::engine::FieldList<mapItem>& f);

  private:
    platform::ui::UiTweenerPtr ScaleTo(float rate, float seconds);
};

class SecMgr : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(SecMgr, platform::engine::Behaviour)
  public:
    platform::engine::Vector2 checkPoint;
    platform::engine::Vector3 initScale{1, 1, 1};
    float upAniTime = 0.05f, downAniTime = 0.05f;
    float upScaleRate = 1.0f, downScaleRate = 0.8f;

    // Through the UI's "Stage Camera": whether any polygon outline on the section or an active
    // object below it contains the point.
    bool Isclick(const platform::engine::Vector3& clickScreenPos);
    platform::ui::UiTweenerPtr DoDownAni();
    platform::ui::UiTweenerPtr DoUpAni();
    // Press then release; answers a tween of nothing that lasts the whole click.
    platform::ui::UiTweenerPtr DoClickAni();
    // Fades every active sprite at or below the section to endValue (0..1).
    void DoVisibleAni(float endValue, float duration);
    void SetColor(const std::string& colorString);

    void OnStart() override;
    static void DeclareFields(platform::engine::FieldList<SecMgr>& f);

  private:
    platform::ui::UiTweenerPtr ScaleTo(float rate, float seconds);
};

class UIPanelClickMgr : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(UIPanelClickMgr, platform::engine::Behaviour)
  public:
    // By the main camera: the object's polygon outline, else its box.
    bool Isclick(const platform::engine::Vector3& clickScreenPos);
};

class MainRay : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(MainRay, platform::engine::Behaviour)
  public:
    platform::engine::Handle<platform::engine::Component> mainUI;  // not used

    // The title of the button last named, for whoever watches the diagnostic.
    std::string lastTitle;
    void OnUpdate() override;
    static void DeclareFields(platform::engine::FieldList<MainRay>& f);
};

}  // namespace corvanta
