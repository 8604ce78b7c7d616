// Corvanta.Texture2D: a texture with pixels in memory. Scripts read and write texels (origin
// bottom-left), encode PNG bytes and make textures of their own, which Lua then keeps alive.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/math/Rect.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Color;
using engine::Graphics;
using engine::Image;
using engine::Texture2D;
using engine::TextureFormat;

namespace {

// A script cannot ask for more memory than a decoded picture may take.
void CheckSize(int width, int height, const char* what) {
    if (width < 0 || height < 0 || width > Image::kMaxImageDimension ||
        height > Image::kMaxImageDimension ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > Image::kMaxImagePixels)
        throw std::runtime_error(std::string(what) + ": bad size " + std::to_string(width) + "x" +
                                 std::to_string(height));
}

}  // namespace

void RegisterLua_Texture2D(LuaModule& m) {
    m.Enum("TextureFormat", {{"RGBA32", static_cast<int>(TextureFormat::RGBA32)},
                             {"RGB24", static_cast<int>(TextureFormat::RGB24)},
                             {"Alpha8", static_cast<int>(TextureFormat::Alpha8)}});
    m.Class<Texture2D, engine::Texture>("Texture2D")
        // A texture of a format (Corvanta.TextureFormat), cleared.
        .Static("New",
                [](int width, int height, int format, bool /*mipChain*/) {
                    CheckSize(width, height, "Texture2D.New");
                    CheckEnumValue(format, 3, "Corvanta.TextureFormat");
                    return ScriptOwned<Texture2D>{std::make_shared<Texture2D>(
                        width, height, static_cast<TextureFormat>(format))};
                })
        .Static("New",
                [](int width, int height, int format) {
                    CheckSize(width, height, "Texture2D.New");
                    CheckEnumValue(format, 3, "Corvanta.TextureFormat");
                    return ScriptOwned<Texture2D>{std::make_shared<Texture2D>(
                        width, height, static_cast<TextureFormat>(format))};
                })
        .Static("New",
                [](int width, int height, std::optional<Color> fill) {
                    CheckSize(width, height, "Texture2D.New");
                    return ScriptOwned<Texture2D>{
                        std::make_shared<Texture2D>(width, height, fill.value_or(Color::Clear()))};
                })
        .Property("format", [](const Texture2D& t) { return static_cast<int>(t.Format()); })
        .Method("GetPixel", &Texture2D::GetPixel)
        // Every texel as a list of colours, bottom row first.
        .Method("GetPixels", &Texture2D::GetPixels)
        // False (nothing written) unless there is one colour per texel.
        .Method("SetPixels", &Texture2D::SetPixels)
        // Copies the rect (pixels, origin bottom-left) of the active render target, else the
        // screen, to (destX, destY) of this texture.
        .Method("ReadPixels",
                [](Texture2D& t, const engine::Rect& r, int destX, int destY) {
                    auto source = Graphics::ActiveTarget();
                    if (!source) source = Graphics::Screen();
                    if (!source)
                        throw std::runtime_error("Texture2D.ReadPixels: nothing is drawn yet");
                    if (!source->Usable("ReadPixels source")) return;
                    t.ReadPixels(*source, static_cast<int>(r.x), static_cast<int>(r.y),
                                 static_cast<int>(r.width), static_cast<int>(r.height), destX,
                                 destY);
                })
        .Method("SetPixel", &Texture2D::SetPixel)
        .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear)
        .Method("Fill", &Texture2D::Fill)
        .Method("Apply", &Texture2D::Apply)
        .Method("Reinitialize",
                [](Texture2D& t, int width, int height) {
                    CheckSize(width, height, "Texture2D.Reinitialize");
                    t.Reinitialize(width, height);
                })
        // PNG or JPEG bytes; false (pixels kept) when they are not a picture.
        .Method(
            "LoadImage",
            [](Texture2D& t, const std::vector<std::uint8_t>& bytes) { return t.LoadImage(bytes); })
        .Method("EncodeToPNG", &Texture2D::EncodeToPNG);
}

}  // namespace corvanta::platform::lua::engine_wrap
