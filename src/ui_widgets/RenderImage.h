// A model view inside a UI screen: a private camera that sees only up to six models (and an
// optional full-screen background cut from UI images) draws into a render texture once a frame
// while the view is on the stage, and an image in the placeholder graph shows that texture.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/ui/UiWidgets.h"
#include "ui_widgets/BundleRefs.h"

namespace corvanta {

class RenderImage {
  public:
    using Callback = std::function<void(platform::engine::SceneObject*)>;
    using Template = std::shared_ptr<platform::engine::ObjectTemplate>;
    static constexpr int RENDER_LAYER = 8;
    static constexpr int HIDDEN_LAYER = 10;
    static constexpr int kSlots = 6;
    // Whether templates come from bundles; AppConst::LuaBundleMode unless changed.
    static bool bundleMode;

    explicit RenderImage(platform::ui::UiGraph& holder);
    ~RenderImage();
    RenderImage(const RenderImage&) = delete;
    RenderImage& operator=(const RenderImage&) = delete;

    void InitCamera(const std::string& uri, Callback func, bool autoBundle = false);
    // index 0..5; others are refused with an error line (func gets none).
    void AddModelAt(const std::string& uri, int index, Callback func, bool autoBundel = false);
    void RemoveModelAt(int index);
    void RemoveAllModel();
    void SetModelState(int state);
    void isOver();
    // One or two UI images; anything else is refused with an error line.
    void SetBackground(platform::ui::UiImage* image1, platform::ui::UiImage* image2 = nullptr);
    void Dispose();

    void CreateTexture();
    void DestroyTexture();
    void Render();
    static void SetLayer(platform::engine::SceneObject* go, int layer);
    // The part of the image's texture that `localRect` of the image shows: the rectangle in
    // texture coordinates, and its four corner UVs in `uv`.
    static platform::ui::UiRect GetImageUVRect(const platform::ui::UiImage& image,
                                               platform::ui::UiRect localRect,
                                               std::array<platform::engine::Vector2, 4>& uv);

    platform::engine::Transform* modelRoot() const;
    platform::engine::Camera* camera() const { return camera_.Get(); }
    const std::shared_ptr<platform::engine::RenderTexture>& renderTexture() const {
        return _renderTexture;
    }
    platform::engine::SceneObject* ModelAt(int index) const;
    platform::engine::SceneObject* Background() const { return _background.Get(); }
    const std::shared_ptr<platform::ui::UiImage>& Image() const { return _image; }
    bool Disposed() const { return disposed_; }

    // References this view holds on bundles (one per served request whose model is alive, and
    // the camera's).
    std::size_t HeldBundleCount() const { return bundles_.Count(); }

    // Templates by URI: from bundles in bundle mode, else the built-in resources. `bundle`
    // names the bundle that served the request (a reference on it is held), empty otherwise.
    static void LoadTemplate(const std::string& uri,
                             std::function<void(Template, const std::string& bundle)> done);

  private:
    void InitOtherData(platform::engine::SceneObject* go);
    void OnAdded();
    void OnRemoved();

    std::shared_ptr<platform::ui::UiImage> _image;
    platform::engine::Handle<platform::engine::SceneObject> cameraObject_;
    platform::engine::Handle<platform::engine::Camera> camera_;
    platform::engine::Handle<platform::engine::SceneObject> _root, modelRoot_, _background;
    std::shared_ptr<platform::engine::RenderTexture> _renderTexture;
    std::array<platform::engine::Handle<platform::engine::SceneObject>, kSlots> _modelList;
    std::array<std::string, kSlots> slotBundle_;
    BundleRefs bundles_;
    int _width = 0, _height = 0;
    bool _cacheTexture = true;
    int timer_ = 0;
    int addedId_ = 0, removedId_ = 0;
    bool disposed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta
