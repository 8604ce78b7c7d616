/*
 * Turns the render phase into one finished screen image. RenderFrame sizes and blackens the screen
 * buffer, gathers the renderers of the loaded scenes once, then hands that same list to the
 * renderer for each camera in depth order. The buffer has to exist first, because cameras without
 * a target texture draw into it. Thread count and screen size are read again for each draw, so a
 * change takes effect at the next one.
 */
#include "platform/engine/render/RenderSystem.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/ScreenOverlay.h"
#include "platform/engine/system/Screen.h"

namespace corvanta::platform::engine {

RenderSystem::RenderSystem() : renderer_(Graphics::Threads()) {}

void RenderSystem::RunPhase(FramePhase phase) {
    if (phase == FramePhase::Render) RenderFrame();
}

std::vector<Camera*> RenderSystem::Cameras() {
    std::vector<Camera*> cameras = Camera::AllCameras();
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->Depth() < b->Depth(); });
    return cameras;
}

namespace {

// The screen buffer at the screen's size.
std::shared_ptr<RenderTexture> ScreenBuffer() {
    // A side of 0 becomes 1: RenderTexture::Create returns null for sides outside 1 to kMaxSize,
    // and RenderFrame dereferences the result.
    const int w = std::clamp(Screen::Width(), 1, RenderTexture::kMaxSize);
    const int h = std::clamp(Screen::Height(), 1, RenderTexture::kMaxSize);
    auto screen = Graphics::Screen();
    if (!screen || screen->Width() != w || screen->Height() != h) {
        screen = RenderTexture::Create(w, h, 24);
        Graphics::SetScreen(screen);
    }
    return screen;
}

std::vector<RenderComponent*> SceneRenderers() {
    std::vector<SceneObject*> roots;
    for (Scene* scene : Engine::Current().LoadedScenes())
        for (SceneObject* root : scene->RootObjects()) roots.push_back(root);
    return Renderer::Collect(roots);
}

}  // namespace

// Does not blacken the screen buffer as RenderFrame does; what the camera wipes depends on its
// clear flags.
bool RenderSystem::RenderCamera(Camera& camera) {
    ScreenBuffer();
    renderer_.SetThreads(Graphics::Threads());
    return renderer_.RenderCamera(camera, SceneRenderers());
}

void RenderSystem::RenderFrame() {
    auto screen = ScreenBuffer();
    auto& px = screen->ColorBuffer().pixels;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4)
        px[i] = px[i + 1] = px[i + 2] = 0, px[i + 3] = 255;
    renderer_.SetThreads(Graphics::Threads());
    const std::vector<RenderComponent*> renderers = SceneRenderers();
    cameras_ = Cameras();
    // Hooks may destroy or switch off cameras; each is checked again before it draws.
    std::vector<Handle<Camera>> handles(cameras_.begin(), cameras_.end());
    // Refilled below with the cameras that pass the check, so one destroyed before its turn is not
    // listed.
    cameras_.clear();
    for (auto& handle : handles)
        if (Camera* c = handle.Get(); c && c->IsActiveAndEnabled()) {
            renderer_.RenderCamera(*c, renderers);
            cameras_.push_back(c);
        }
    ScreenOverlay::Draw(*screen);
}

}  // namespace corvanta::platform::engine
