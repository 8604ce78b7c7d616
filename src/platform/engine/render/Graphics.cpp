/*
 * Holds one process-wide drawing state (screen buffer, active target, worker count and a
 * rasterizer) and draws full-screen passes with it. The rasterizer is made by the first blit that
 * has a destination and reused after that, so a worker count set earlier is picked up then and a
 * later one is handed on.
 */
#include "platform/engine/render/Graphics.h"

#include <algorithm>

#include "platform/engine/render/Material.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {
namespace {

struct State {
    std::shared_ptr<RenderTexture> screen;
    std::shared_ptr<RenderTexture> active;
    int threads = 1;
    std::unique_ptr<Rasterizer> rasterizer;
    bool reportedNoScreen = false;
};

// Built on first use, so it does not depend on the initialisation order of other statics.
State& TheState() {
    static State state;
    return state;
}

}  // namespace

// The source stays bound as the main texture of a material the caller passes in; only the built-in
// copy material is cleared afterwards.
void Graphics::Blit(const std::shared_ptr<Texture>& source, RenderTexture* destination,
                    Material* material, int pass) {
    State& s = TheState();
    if (!destination) destination = s.screen.get();
    if (!destination) {
        // Logged once, so a caller that blits every frame does not flood the log.
        if (!s.reportedNoScreen) Log::Error("Graphics.Blit to the screen before there is one");
        s.reportedNoScreen = true;
        return;
    }
    static Material copy(Shader::Find(Shader::kBlitName));
    Material& m = material ? *material : copy;
    m.SetMainTexture(source);
    if (!s.rasterizer) s.rasterizer = std::make_unique<Rasterizer>(s.threads);
    Rasterizer& r = *s.rasterizer;
    if (!r.Begin(*destination)) return;
    const Shader& shader = *m.GetShader();
    // The corners span -1 to 1 and the texture coordinates 0 to 1; the two triangles share the
    // diagonal from corner 0 to corner 2.
    static const VertexInput quad[4] = {{{-1, -1, 0}, {0, 0, -1}, {0, 0}, {0, 0}, Color::White()},
                                        {{1, -1, 0}, {0, 0, -1}, {1, 0}, {1, 0}, Color::White()},
                                        {{1, 1, 0}, {0, 0, -1}, {1, 1}, {1, 1}, Color::White()},
                                        {{-1, 1, 0}, {0, 0, -1}, {0, 1}, {0, 1}, Color::White()}};
    static const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    DrawParams params;
    params.material = &m;
    // With three passes, -1 runs 0 to 2, while 1 runs only pass 1.
    const int first = pass < 0 ? 0 : pass, last = pass < 0 ? shader.PassCount() - 1 : pass;
    for (int p = first; p <= last; ++p) {
        params.pass = p;
        r.Draw(quad, indices, params);
        // Each pass sees the previous one's result when it samples the destination.
        r.Flush();
    }
    r.End();
    if (!material) copy.SetMainTexture(nullptr);  // the shared copy material keeps nothing alive
}

std::shared_ptr<RenderTexture> Graphics::Screen() {
    return TheState().screen;
}

void Graphics::SetScreen(std::shared_ptr<RenderTexture> screen) {
    TheState().screen = std::move(screen);
}

std::shared_ptr<RenderTexture> Graphics::ActiveTarget() {
    return TheState().active;
}

void Graphics::SetActiveTarget(std::shared_ptr<RenderTexture> target) {
    TheState().active = std::move(target);
}

int Graphics::Threads() {
    return TheState().threads;
}

void Graphics::SetThreads(int threads) {
    State& s = TheState();
    s.threads = std::max(1, threads);
    if (s.rasterizer) s.rasterizer->SetThreads(s.threads);
}

}  // namespace corvanta::platform::engine
