// Corvanta.Sprite: a named region of a texture with its pivot.
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/engine/render/Sprite.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Rect;
using engine::Sprite;
using engine::Texture2D;
using engine::Vector2;

void RegisterLua_Sprite(LuaModule& m) {
    m.Class<Sprite, engine::Asset>("Sprite")
        // nil when the rect does not lie inside the texture.
        .Static("Create",
                [](std::shared_ptr<Texture2D> texture, const Rect& rect,
                   std::optional<Vector2> pivot, std::optional<float> pixelsPerUnit) {
                    if (pixelsPerUnit) CheckFinite(*pixelsPerUnit, "Sprite.Create pixelsPerUnit");
                    if (pixelsPerUnit && *pixelsPerUnit <= 0)
                        throw std::runtime_error("Sprite.Create: pixelsPerUnit must be positive");
                    return ScriptOwned<Sprite>{Sprite::Create(std::move(texture), rect,
                                                              pivot.value_or(Vector2(0.5f, 0.5f)),
                                                              pixelsPerUnit.value_or(100.0f))};
                })
        // Copies: a Rect handed out must not point into the sprite.
        .Property("rect", [](const Sprite& s) -> Rect { return s.GetRect(); })
        .Property("pivot", [](const Sprite& s) -> Vector2 { return s.Pivot(); })
        .Property("texture", [](const Sprite& s) { return s.GetTexture(); })
        .Property("pixelsPerUnit", &Sprite::PixelsPerUnit)
        .Property("size", &Sprite::Size)
        .Method("GetPixel", &Sprite::GetPixel);
}

}  // namespace corvanta::platform::lua::engine_wrap
