// A texture the renderer draws into: RGBA8 colour, and on request a float depth buffer with an
// 8-bit stencil buffer beside it. The screen is one too. Temporary render textures come from a
// pool keyed by size and depth, so passes that need a scratch target each frame reuse memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math/Color.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/Texture.h"

namespace corvanta::platform::engine {

class RenderTexture final : public Texture {
  public:
    static constexpr const char* kTypeName = "RenderTexture";
    const char* TypeName() const override { return kTypeName; }
    static constexpr int kMaxSize = 8192;
    // Temporary textures released beyond this many are freed, oldest first.
    static constexpr std::size_t kMaxPooled = 16;

    // depthBits 0: colour only; 16: colour and depth; 24 or more: colour, depth and stencil.
    // A side of 0 (or less) or more than kMaxSize is refused: null, `error` and one error line.
    static std::shared_ptr<RenderTexture> Create(int width, int height, int depthBits = 24,
                                                 std::string* error = nullptr);

    // A render texture from the pool (same size and depth bits), else a new one. Its pixels are
    // what the previous user left. Null for refused sizes, as Create.
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depthBits = 0);
    // Hands the texture's buffers back to the pool; the object itself is left empty, and any
    // later use of it logs once and draws nothing. Textures not from the pool are ignored.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    static std::size_t PooledCount();
    static void ClearTemporaryPool();

    int Width() const override { return released_ ? 0 : color_.width; }
    int Height() const override { return released_ ? 0 : color_.height; }
    const Image* Pixels() const override { return released_ ? nullptr : &color_; }
    int DepthBits() const { return depthBits_; }
    bool HasDepth() const { return !depth_.empty(); }
    bool HasStencil() const { return !stencil_.empty(); }
    bool IsTemporary() const { return temporary_; }
    bool IsReleased() const { return released_; }
    // False for a released temporary texture, with one error line (per texture) naming `use`.
    bool Usable(const char* use) const;

    Image& ColorBuffer() { return color_; }
    const Image& ColorBuffer() const { return color_; }
    // Row-major, bottom row first; empty without depth (or stencil).
    std::vector<float>& DepthBuffer() { return depth_; }
    std::vector<std::uint8_t>& StencilBuffer() { return stencil_; }
    const std::vector<float>& DepthBuffer() const { return depth_; }
    const std::vector<std::uint8_t>& StencilBuffer() const { return stencil_; }

    // (0, 0) is the bottom-left pixel; clear black outside.
    Color32 GetPixel32(int x, int y) const;
    float GetDepth(int x, int y) const;
    std::uint8_t GetStencil(int x, int y) const;
    void Clear(bool color, const Color& background, bool depth, float depthValue = 1.0f,
               bool stencil = true, std::uint8_t stencilValue = 0);
    std::vector<std::uint8_t> EncodeToPNG() const;

    // Internal (use Create or GetTemporary).
    RenderTexture(int width, int height, int depthBits);

  private:
    Image color_;
    std::vector<float> depth_;
    std::vector<std::uint8_t> stencil_;
    int depthBits_ = 0;
    bool temporary_ = false;
    bool released_ = false;
    mutable bool reportedReleased_ = false;
};

}  // namespace corvanta::platform::engine
