// A picture the player scratches away with a finger: a paint layer (a temporary render texture,
// one texel per picture pixel) is stamped with the brush at every drag step and masks the
// picture out where it is painted; after each drag the painted share of the picture's opaque
// pixels is reported, and past `finishPer` the surface is finished.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/ui/UiWidgets.h"

namespace corvanta {

class ExDrawImage : public platform::ui::UiComponent {
  public:
    static constexpr const char* kBrushResource = "brush/Unlit_PaintBrush";
    using Callback = std::function<void(float)>;
    // Plays a UI sound; the host points it at its sound manager (none: silent).
    static std::function<void(const std::string&)> playSound;

    ~ExDrawImage() override;

    void InitMark(float finishValue, std::string sound, Callback func,
                  std::shared_ptr<platform::engine::Material> mat = nullptr);
    bool isFinish() const { return hasFinish; }
    // Painted share of the picture's opaque pixels; 0 without a paint layer (NaN with an
    // all-transparent picture).
    float percent();
    // One brush stamp at a point of the component's local space.
    void Paint(platform::engine::Vector2 point);
    static int getValue(float value, int maxValue);
    void Dispose() override;

    void Draw(platform::ui::UiCanvas& canvas, const platform::ui::UiMatrix& toStage,
              float alpha) override;

    platform::ui::UiLoader* imageIcon = nullptr;
    std::shared_ptr<platform::engine::Texture2D> orgTexture;
    int orgTextureLeft = 0, orgTextureTop = 0, orgTextureRight = 0, orgTextureBottom = 0;
    std::int64_t allPic = 0;
    std::shared_ptr<platform::engine::RenderTexture> _renderTexture;
    std::shared_ptr<platform::engine::Texture2D> texture;
    std::shared_ptr<platform::engine::Material> _paintBrushMat;
    std::unique_ptr<platform::ui::UiSwipeGesture> gesture;
    float finishPer = 0.9f;
    bool hasFinish = false;
    std::string soundValue;
    Callback func;

  private:
    void InitData();
    void OnBegin();
    void OnEnd();
    void ReleaseLayer();
    std::shared_ptr<platform::ui::UiImage> mask_;
    std::shared_ptr<platform::ui::UiLoader> iconRef_;
    std::shared_ptr<platform::engine::Texture2D> shown_;
};

}  // namespace corvanta
