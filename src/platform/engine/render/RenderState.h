// The fixed-function state of one shader pass: how its pixels are blended into the target, which
// faces are culled, how depth and stencil are tested and written.
#pragma once

#include <cstdint>

namespace corvanta::platform::engine {

// Opaque: the source replaces the target. Alpha: source over target by source alpha.
// Additive: source times its alpha added to the target. Premultiplied: source (already multiplied
// by its alpha) over target. Multiply: target times source.
enum class BlendMode { Opaque, Alpha, Additive, Premultiplied, Multiply };

// Front faces wind counter-clockwise on screen.
enum class CullMode { Off, Back, Front };

enum class CompareFunction {
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};

enum class StencilOp {
    Keep,
    Zero,
    Replace,
    IncrementSaturate,
    DecrementSaturate,
    Invert,
    IncrementWrap,
    DecrementWrap
};

struct StencilState {
    bool enabled = false;
    std::uint8_t ref = 0;
    std::uint8_t readMask = 0xFF;
    std::uint8_t writeMask = 0xFF;
    // (ref & readMask) compare (stored & readMask).
    CompareFunction compare = CompareFunction::Always;
    StencilOp pass = StencilOp::Keep;       // stencil and depth passed
    StencilOp fail = StencilOp::Keep;       // stencil failed
    StencilOp depthFail = StencilOp::Keep;  // stencil passed, depth failed
};

struct RenderState {
    BlendMode blend = BlendMode::Opaque;
    CullMode cull = CullMode::Back;
    CompareFunction depthTest = CompareFunction::LessEqual;
    bool depthWrite = true;
    StencilState stencil;
    // Pixels whose shaded alpha is below this are discarded (nothing is written); negative: off.
    float alphaCutoff = -1.0f;
    bool colorWrite = true;
};

inline bool Compare(CompareFunction f, float a, float b) {
    switch (f) {
        case CompareFunction::Never:
            return false;
        case CompareFunction::Less:
            return a < b;
        case CompareFunction::Equal:
            return a == b;
        case CompareFunction::LessEqual:
            return a <= b;
        case CompareFunction::Greater:
            return a > b;
        case CompareFunction::NotEqual:
            return a != b;
        case CompareFunction::GreaterEqual:
            return a >= b;
        case CompareFunction::Always:
            return true;
    }
    return true;
}

inline std::uint8_t ApplyStencilOp(StencilOp op, std::uint8_t stored, std::uint8_t ref) {
    switch (op) {
        case StencilOp::Keep:
            return stored;
        case StencilOp::Zero:
            return 0;
        case StencilOp::Replace:
            return ref;
        case StencilOp::IncrementSaturate:
            return stored == 0xFF ? stored : stored + 1;
        case StencilOp::DecrementSaturate:
            return stored == 0 ? stored : stored - 1;
        case StencilOp::Invert:
            return static_cast<std::uint8_t>(~stored);
        case StencilOp::IncrementWrap:
            return static_cast<std::uint8_t>(stored + 1);
        case StencilOp::DecrementWrap:
            return static_cast<std::uint8_t>(stored - 1);
    }
    return stored;
}

}  // namespace corvanta::platform::engine
