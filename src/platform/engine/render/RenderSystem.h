// The frame's drawing: in the render phase every active camera of the loaded scenes draws, in
// ascending depth (ties in the order the cameras were found), into its render texture or the
// screen buffer. The screen buffer follows the screen's size and is cleared to black at the start
// of each rendered frame. Snapshots and the desktop window read the screen buffer afterwards.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/EngineSystem.h"
#include "platform/engine/render/Renderer.h"

namespace corvanta::platform::engine {

class Camera;
class RenderTexture;

class RenderSystem final : public EngineSystem {
  public:
    static constexpr FramePhase kPhase = FramePhase::Render;
    static constexpr int kOrder = system_order::kDefault;

    RenderSystem();
    void RunPhase(FramePhase phase) override;

    // Draws the loaded scenes once, as the render phase does.
    void RenderFrame();
    // Draws one camera now (the screen buffer made first when it has none yet).
    bool RenderCamera(Camera& camera);
    // The cameras of the last frame in the order they drew.
    const std::vector<Camera*>& LastCameras() const { return cameras_; }
    Renderer& GetRenderer() { return renderer_; }

    // Every active and enabled camera of the loaded scenes, in drawing order.
    static std::vector<Camera*> Cameras();

  private:
    Renderer renderer_;
    std::vector<Camera*> cameras_;
};

}  // namespace corvanta::platform::engine
