// Draws what a camera sees: clears its viewport by the clear flags, culls renderers by layer,
// sorts them (opaque queues by queue then front to back; transparent queues by queue, then
// sorting layer and order, then back to front) and rasterises sprites and meshes through their
// materials into the camera's target. Components on the camera's object get the camera hooks:
// before cull, after render, and the image hook, which receives the camera's image in a
// temporary texture and writes the target.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Rasterizer.h"
#include "platform/engine/render/RenderComponents.h"

namespace corvanta::platform::engine {

class Renderer {
  public:
    // Queues up to this one are opaque.
    static constexpr int kOpaqueQueueLimit = 2500;

    explicit Renderer(int threads = 1) : rasterizer_(threads) {}

    void SetThreads(int threads) { rasterizer_.SetThreads(threads); }
    int Threads() const { return rasterizer_.Threads(); }

    // Renders the camera's view of `renderers` (inactive, disabled and culled ones are skipped).
    // False when the camera has no target (no render texture and no screen) or is disabled.
    bool RenderCamera(Camera& camera, std::span<RenderComponent* const> renderers);

    // Every sprite and mesh renderer of the objects and their children, in hierarchy order.
    static std::vector<RenderComponent*> Collect(std::span<SceneObject* const> roots);

    // The renderers of the last RenderCamera in the order they were drawn.
    const std::vector<const RenderComponent*>& LastDrawOrder() const { return drawn_; }
    const Rasterizer::Stats& Stats() const { return rasterizer_.GetStats(); }

  private:
    void Draw(Camera& camera, RenderTexture& target, const Matrix4x4& view,
              const Matrix4x4& projection, std::span<RenderComponent* const> renderers);

    Rasterizer rasterizer_;
    std::vector<VertexInput> vertices_;
    std::vector<const RenderComponent*> drawn_;
};

}  // namespace corvanta::platform::engine
