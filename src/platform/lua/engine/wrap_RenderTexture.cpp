// Corvanta.RenderTexture: textures cameras and blits draw into, with the pool of temporary
// render textures and the active target that Texture2D.ReadPixels reads.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Graphics;
using engine::RenderTexture;

void RegisterLua_RenderTexture(LuaModule& m) {
    m.Class<RenderTexture, engine::Texture>("RenderTexture")
        // depth 0: colour only; 16: with depth; 24: with depth and stencil (the default). A side
        // of 0 or more than 8192 raises an error.
        .Static("New",
                [](int width, int height, std::optional<int> depth) {
                    std::string error;
                    auto t = RenderTexture::Create(width, height, depth.value_or(24), &error);
                    if (!t) throw std::runtime_error("RenderTexture.New: " + error);
                    return ScriptOwned<RenderTexture>{t};
                })
        // From the pool, reused by size and depth; hand it back with ReleaseTemporary.
        .Static("GetTemporary",
                [](int width, int height, std::optional<int> depth) {
                    auto t = RenderTexture::GetTemporary(width, height, depth.value_or(0));
                    if (!t)
                        throw std::runtime_error("RenderTexture.GetTemporary: bad size " +
                                                 std::to_string(width) + "x" +
                                                 std::to_string(height));
                    return ScriptOwned<RenderTexture>{t};
                })
        .Static("ReleaseTemporary",
                [](std::shared_ptr<RenderTexture> t) {
                    if (t) RenderTexture::ReleaseTemporary(t);
                })
        // The target ReadPixels reads; nil is the screen.
        .StaticProperty(
            "active", [] { return Graphics::ActiveTarget(); },
            [](std::shared_ptr<RenderTexture> t) { Graphics::SetActiveTarget(std::move(t)); })
        .Property("depth", &RenderTexture::DepthBits)
        .Property("isTemporary", &RenderTexture::IsTemporary)
        .Property("isReleased", &RenderTexture::IsReleased)
        .Method("EncodeToPNG", &RenderTexture::EncodeToPNG);
}

void RegisterLua_Graphics(LuaModule& m) {
    m.Class<Graphics>("Graphics")
        // Draws the source over the whole destination (nil: the screen) through the material
        // (a plain copy without one): every pass, or only `pass` when given.
        .Static("Blit",
                [](std::shared_ptr<engine::Texture> source, std::shared_ptr<RenderTexture> dest,
                   std::shared_ptr<engine::Material> material, std::optional<int> pass) {
                    Graphics::Blit(source, dest.get(), material.get(), pass.value_or(-1));
                })
        .Static("Blit",
                [](std::shared_ptr<engine::Texture> source, std::shared_ptr<RenderTexture> dest) {
                    Graphics::Blit(source, dest.get());
                });
}

}  // namespace corvanta::platform::lua::engine_wrap
