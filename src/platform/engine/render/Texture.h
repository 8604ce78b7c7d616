// The common part of every texture: size, filtering and wrapping. Texture2D holds CPU pixels;
// other kinds (render targets) derive from it too, so materials can refer to any of them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

struct Image;

enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp, Mirror, MirrorOnce };

// "point", "bilinear", "trilinear" (any case); nothing for other texts.
std::optional<FilterMode> ParseFilterMode(std::string_view text);
// "repeat", "clamp", "mirror", "mirroronce" (any case); nothing for other texts.
std::optional<TextureWrapMode> ParseWrapMode(std::string_view text);

class Texture : public Asset {
  public:
    static constexpr const char* kTypeName = "Texture";
    const char* TypeName() const override { return kTypeName; }

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The RGBA8 pixels the renderer samples (rows top first), or null when there are none.
    virtual const Image* Pixels() const { return nullptr; }

    FilterMode GetFilterMode() const { return filterMode_; }
    void SetFilterMode(FilterMode mode) { filterMode_ = mode; }
    TextureWrapMode GetWrapMode() const { return wrapMode_; }
    void SetWrapMode(TextureWrapMode mode) { wrapMode_ = mode; }

    // Maps a texel coordinate outside 0..size-1 back inside by the wrap mode.
    static int WrapCoordinate(int c, int size, TextureWrapMode mode);

  private:
    FilterMode filterMode_ = FilterMode::Bilinear;
    TextureWrapMode wrapMode_ = TextureWrapMode::Repeat;
};

}  // namespace corvanta::platform::engine
