/*
 * Turns filter and wrap names into enum values, whatever their case, and folds texel coordinates
 * that fall outside a texture back into its range.
 */
#include "platform/engine/render/Texture.h"
#include "platform/engine/system/Strings.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace corvanta::platform::engine {
namespace {

using corvanta::platform::engine::Lower;

}  // namespace

std::optional<FilterMode> ParseFilterMode(std::string_view text) {
    std::string t = Lower(text);
    if (t == "point") return FilterMode::Point;
    if (t == "bilinear") return FilterMode::Bilinear;
    if (t == "trilinear") return FilterMode::Trilinear;
    return std::nullopt;
}

std::optional<TextureWrapMode> ParseWrapMode(std::string_view text) {
    std::string t = Lower(text);
    if (t == "repeat") return TextureWrapMode::Repeat;
    if (t == "clamp") return TextureWrapMode::Clamp;
    if (t == "mirror") return TextureWrapMode::Mirror;
    if (t == "mirroronce") return TextureWrapMode::MirrorOnce;
    return std::nullopt;
}

int Texture::WrapCoordinate(int c, int size, TextureWrapMode mode) {
    if (size <= 0) return 0;
    if (c >= 0 && c < size) return c;
    switch (mode) {
        case TextureWrapMode::Repeat: {
            // The remainder takes the sign of c: with size 4, -1 % 4 is -1, which is moved up to
            // 3.
            int m = c % size;
            return m < 0 ? m + size : m;
        }
        // One period is the row forwards, then backwards, so edge texels show twice: with size 4,
        // c = 4 gives 3 and c = -1 becomes 7, then 0.
        case TextureWrapMode::Mirror: {
            int period = 2 * size;
            int m = c % period;
            if (m < 0) m += period;
            return m < size ? m : period - 1 - m;
        }
        case TextureWrapMode::MirrorOnce: {
            // Reflects once about zero, so -1 gives 0 and -3 gives 2; past the far end the last
            // texel holds.
            int m = c < 0 ? -c - 1 : c;
            return std::min(m, size - 1);
        }
        case TextureWrapMode::Clamp:
        default:
            return std::clamp(c, 0, size - 1);
    }
}

}  // namespace corvanta::platform::engine
