// Draws a scene object (and its children) as part of the UI, at a widget's place: its sprite and
// mesh renderers are collected once and cached (Refresh() collects them again after the object
// changed), and drawn with the widget's transform, alpha and tree order. The object's origin
// sits at the widget's centre; one world unit is `unitScale` UI pixels and world y points up.
// With `stencilClip` the drawing is cut to the widget's rectangle through the stencil buffer
// (when the target has one; the renderers are then drawn with their main texture and colour
// through a clipped textured pass).
#pragma once

#include <vector>

#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/ui/UiObject.h"

namespace corvanta::platform::ui {

class UiSceneObjectWrapper : public UiObject {
  public:
    const char* TypeName() const override { return "sceneobject"; }

    float unitScale = 100.0f;
    bool stencilClip = false;

    void SetTarget(engine::SceneObject* object);
    engine::SceneObject* Target() const { return target_.Get(); }
    // Collects the renderers again (after children or components were added or removed).
    void Refresh();
    std::size_t CachedRenderers() const { return renderers_.size(); }

    void Draw(UiCanvas& canvas, const UiMatrix& toStage, float alpha) override;

  private:
    engine::Handle<engine::SceneObject> target_;
    std::vector<engine::Handle<engine::RenderComponent>> renderers_;
    std::vector<engine::VertexInput> vertices_;
};

}  // namespace corvanta::platform::ui
