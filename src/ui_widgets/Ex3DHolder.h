// A UI component that shows one 3-D model inside the UI: the model is instantiated from an
// asset URI (or a built-in resource) and drawn at the child placeholder "holder" through the
// toolkit's scene-object wrapper, clipped by the stencil buffer. The component owns the model.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/ui/UiSceneObjectWrapper.h"
#include "platform/ui/UiWidgets.h"
#include "ui_widgets/BundleRefs.h"

namespace corvanta {

class Ex3DHolder : public platform::ui::UiComponent {
  public:
    using Callback = std::function<void(platform::engine::SceneObject*)>;
    using Vector3 = platform::engine::Vector3;
    // Whether models come from bundles; AppConst::LuaBundleMode unless changed (tests, tools).
    static bool bundleMode;

    static std::shared_ptr<Ex3DHolder> New() { return std::make_shared<Ex3DHolder>(); }
    ~Ex3DHolder() override;

    void ConstructFromXML() override;
    void SetModel(const std::string& uri, Vector3 scale, Vector3 eulerAngles, bool isListModel,
                  Callback func, bool check = false, const std::string& defaultUrl = "");
    void SetModelWithCheck(Vector3 scale, Vector3 eulerAngles, bool isListModel, Callback func,
                           const std::string& uri, bool check, const std::string& defaultUrl) {
        SetModel(uri, scale, eulerAngles, isListModel, std::move(func), check, defaultUrl);
    }
    void SetModelFromResource(const std::string& uri, Vector3 scale, Vector3 eulerAngles,
                              bool isListModel, Callback func);
    void LoadModel(const platform::engine::ObjectTemplate& prefab, Vector3 scale,
                   Vector3 eulerAngles, bool isListModel = false, float psScale = 1.0f);
    void SetZ(float z);
    void ModelVisible(bool visible);
    // Disposes of the wrapper only.
    void Release();
    void DisposeModel();
    void Dispose() override;

    platform::engine::SceneObject* Model() const { return model_.Get(); }
    Vector3 ModelPosition() const;
    void SetModelPosition(const Vector3& p);
    Vector3 ModelScale() const;
    void SetModelScale(const Vector3& s);
    Vector3 ModelEulerAngles() const;
    void SetModelEulerAngles(const Vector3& e);

    // References held on bundles: the current model's, and those of loads that gave no model.
    std::size_t HeldBundleCount() const { return bundles_.Count(); }

    platform::ui::UiGraph* holder = nullptr;
    std::shared_ptr<platform::ui::UiSceneObjectWrapper> m_goWrapper;

  private:
    void DestroyModel();
    platform::engine::Handle<platform::engine::SceneObject> model_;
    std::string modelBundle_;
    BundleRefs bundles_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta
