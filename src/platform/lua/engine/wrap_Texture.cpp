// Corvanta.Texture: size, filtering and wrapping of every texture, with the Corvanta.FilterMode
// and Corvanta.TextureWrapMode enumerations.
#include "platform/engine/render/Texture.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::FilterMode;
using engine::Texture;
using engine::TextureWrapMode;

// Publishes the filter and wrap enumerations and the properties shared by textures. Width and
// height are for reading only. The two modes travel as ints: cast on the way out, and passed
// through CheckEnumValue on the way in before being cast back to the engine's type.
void RegisterLua_Texture(LuaModule& m) {
    m.Enum("FilterMode", {{"Point", static_cast<int>(FilterMode::Point)},
                          {"Bilinear", static_cast<int>(FilterMode::Bilinear)},
                          {"Trilinear", static_cast<int>(FilterMode::Trilinear)}});
    m.Enum("TextureWrapMode", {{"Repeat", static_cast<int>(TextureWrapMode::Repeat)},
                               {"Clamp", static_cast<int>(TextureWrapMode::Clamp)},
                               {"Mirror", static_cast<int>(TextureWrapMode::Mirror)},
                               {"MirrorOnce", static_cast<int>(TextureWrapMode::MirrorOnce)}});
    m.Class<Texture, engine::Asset>("Texture")
        .Property("width", &Texture::Width)
        .Property("height", &Texture::Height)
        .Property(
            "filterMode", [](const Texture& t) { return static_cast<int>(t.GetFilterMode()); },
            [](Texture& t, int mode) {
                // The limit handed over is one past the last mode, hence the + 1. Trilinear must
                // therefore stay the highest enumerator, or this bound has to move with it.
                t.SetFilterMode(static_cast<FilterMode>(CheckEnumValue(
                    mode, static_cast<int>(FilterMode::Trilinear) + 1, "Corvanta.FilterMode")));
            })
        .Property(
            "wrapMode", [](const Texture& t) { return static_cast<int>(t.GetWrapMode()); },
            [](Texture& t, int mode) {
                // MirrorOnce plays the same part here: a wrap mode added after it needs a new
                // bound as well as a new entry in the table above.
                t.SetWrapMode(static_cast<TextureWrapMode>(
                    CheckEnumValue(mode, static_cast<int>(TextureWrapMode::MirrorOnce) + 1,
                                   "Corvanta.TextureWrapMode")));
            });
}

}  // namespace corvanta::platform::lua::engine_wrap
