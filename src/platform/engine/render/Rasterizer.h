// The software rasteriser: triangles through a shader pass into a render texture's colour,
// depth and stencil buffers. Vertices are transformed and clipped when a draw is submitted
// (against the near and far planes and a guard band around the viewport; triangles with
// non-finite vertices are dropped); the triangles are binned into screen tiles and shaded at
// Flush, each tile by one worker in submission order, so the picture is bit-identical whatever
// the number of threads. Edges are evaluated in fixed point with a top-left fill rule, so
// triangles sharing an edge neither overlap nor leave gaps.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/Shader.h"

namespace corvanta::platform::engine {

class Material;
class RenderTexture;
class Texture;

// A rectangle of whole pixels, origin bottom-left.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct DrawParams {
    const Material* material = nullptr;  // required; must outlive the next Flush
    const Shader* shader = nullptr;      // null: the material's shader
    int pass = 0;
    Matrix4x4 model = Matrix4x4::Identity();
    Matrix4x4 view = Matrix4x4::Identity();
    Matrix4x4 projection = Matrix4x4::Identity();
    // Drawn instead of the material's "_MainTex" when set (sprites), with no scale or offset.
    const Texture* mainTexture = nullptr;
};

class Rasterizer {
  public:
    static constexpr int kTileSize = 64;

    // `threads` workers in all (the calling thread is one of them); at least 1.
    explicit Rasterizer(int threads = 1);
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    int Threads() const;
    void SetThreads(int threads);

    // Starts drawing into the viewport (clipped to the target). False, and nothing drawn until
    // the next Begin, when the target is a released temporary texture or the viewport is empty.
    bool Begin(RenderTexture& target, PixelRect viewport);
    bool Begin(RenderTexture& target);
    // Clears inside the viewport, after everything submitted before it.
    void Clear(bool color, const Color& background, bool depth, float depthValue = 1.0f,
               bool stencil = false, std::uint8_t stencilValue = 0);
    // An indexed triangle list; indices out of range drop their triangle.
    void Draw(std::span<const VertexInput> vertices, std::span<const std::uint32_t> indices,
              const DrawParams& params);
    // Shades every triangle submitted so far.
    void Flush();
    // Flushes and lets go of the target.
    void End();

    struct Stats {
        std::size_t submitted = 0;   // triangles handed to Draw
        std::size_t rasterised = 0;  // triangles (after clipping) that reached the tiles
        std::size_t dropped = 0;     // non-finite or degenerate
        std::size_t culled = 0;
    };
    const Stats& GetStats() const { return stats_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Stats stats_;
};

}  // namespace corvanta::platform::engine
