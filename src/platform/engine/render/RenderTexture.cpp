/*
 * Holds the colour, depth and stencil memory that drawing writes to, and recycles it for
 * short-lived textures. GetTemporary moves a matching buffer set out of one mutex-guarded pool
 * into a new object; ReleaseTemporary moves it back and marks the object released, so the memory
 * has one owner at a time. From then on single-pixel reads give their out-of-range values, and
 * Clear and EncodeToPNG stop at Usable. Colour rows are stored top first, depth and stencil rows
 * bottom first.
 */
#include "platform/engine/render/RenderTexture.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {
namespace {

// One pooled set of buffers. depthBits is part of the match, since 16 and 24 bits differ in
// whether a stencil buffer is there.
struct Buffers {
    int depthBits = 0;
    Image color;
    std::vector<float> depth;
    std::vector<std::uint8_t> stencil;
};

struct Pool {
    std::mutex mutex;
    std::deque<Buffers> free;  // oldest first
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

bool CheckSize(int width, int height, std::string* error) {
    if (width > 0 && height > 0 && width <= RenderTexture::kMaxSize &&
        height <= RenderTexture::kMaxSize)
        return true;
    std::string why = "render texture of " + std::to_string(width) + "x" + std::to_string(height) +
                      " refused: each side must be 1 to " +
                      std::to_string(RenderTexture::kMaxSize) + " pixels";
    Log::Error(why);
    if (error) *error = std::move(why);
    return false;
}

// Maps a request to one of three layouts: -1 gives 0, 1 to 23 give 16, 24 and up give 24. The pool
// is searched by the result, so requests for 24 and 32 bits share buffers.
int NormaliseDepth(int depthBits) {
    return depthBits <= 0 ? 0 : depthBits < 24 ? 16 : 24;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depthBits)
    : color_(width, height), depthBits_(NormaliseDepth(depthBits)) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // 1 matches Clear's default depth and what GetDepth returns without a buffer, so a new depth
    // buffer starts as if cleared.
    if (depthBits_ >= 16) depth_.assign(n, 1.0f);
    if (depthBits_ >= 24) stencil_.assign(n, 0);
    SetFilterMode(FilterMode::Bilinear);
    SetWrapMode(TextureWrapMode::Clamp);
}

std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height, int depthBits,
                                                     std::string* error) {
    if (!CheckSize(width, height, error)) return nullptr;
    return std::make_shared<RenderTexture>(width, height, depthBits);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBits) {
    if (!CheckSize(width, height, nullptr)) return nullptr;
    depthBits = NormaliseDepth(depthBits);
    // Starts empty, so that a pool hit allocates no pixel memory; the buffers are moved in below.
    auto texture = std::shared_ptr<RenderTexture>(new RenderTexture(0, 0, 0));
    texture->temporary_ = true;
    texture->depthBits_ = depthBits;
    texture->SetName("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
    {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        auto it = std::find_if(pool.free.begin(), pool.free.end(), [&](const Buffers& b) {
            return b.color.width == width && b.color.height == height && b.depthBits == depthBits;
        });
        if (it != pool.free.end()) {
            texture->color_ = std::move(it->color);
            texture->depth_ = std::move(it->depth);
            texture->stencil_ = std::move(it->stencil);
            pool.free.erase(it);
            return texture;
        }
    }
    // Built after the lock is let go, so other threads need not wait while large buffers are
    // allocated and filled.
    RenderTexture fresh(width, height, depthBits);
    texture->color_ = std::move(fresh.color_);
    texture->depth_ = std::move(fresh.depth_);
    texture->stencil_ = std::move(fresh.stencil_);
    return texture;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    // The released_ test makes a second release do nothing; without it an empty buffer set would
    // enter the pool.
    if (!texture || !texture->temporary_ || texture->released_) return;
    Buffers b;
    b.depthBits = texture->depthBits_;
    b.color = std::move(texture->color_);
    b.depth = std::move(texture->depth_);
    b.stencil = std::move(texture->stencil_);
    texture->color_ = Image();
    texture->depth_.clear();
    texture->stencil_.clear();
    texture->released_ = true;
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    pool.free.push_back(std::move(b));
    while (pool.free.size() > kMaxPooled) pool.free.pop_front();
}

std::size_t RenderTexture::PooledCount() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.free.size();
}

void RenderTexture::ClearTemporaryPool() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    pool.free.clear();
}

bool RenderTexture::Usable(const char* use) const {
    if (!released_) return true;
    if (!reportedReleased_) {
        reportedReleased_ = true;
        Log::Error(std::string("released temporary render texture ") + Name() + " used again (" +
                   use + "); nothing is drawn with it");
    }
    return false;
}

Color32 RenderTexture::GetPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return Color32(0, 0, 0, 0);
    // The row is flipped because y counts from the bottom. In an 8x4 texture, (2, 1) is stored row
    // 4 - 1 - 1 = 2, so its bytes start at (2 * 8 + 2) * 4 = 72.
    const std::uint8_t* p =
        color_.pixels.data() +
        (static_cast<std::size_t>(color_.height - 1 - y) * color_.width + x) * 4;
    return Color32(p[0], p[1], p[2], p[3]);
}

float RenderTexture::GetDepth(int x, int y) const {
    if (depth_.empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 1.0f;
    // No flip here, unlike GetPixel32: (2, 1) at width 8 is element 1 * 8 + 2 = 10.
    return depth_[static_cast<std::size_t>(y) * color_.width + x];
}

std::uint8_t RenderTexture::GetStencil(int x, int y) const {
    if (stencil_.empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    return stencil_[static_cast<std::size_t>(y) * color_.width + x];
}

void RenderTexture::Clear(bool color, const Color& background, bool depth, float depthValue,
                          bool stencil, std::uint8_t stencilValue) {
    if (!Usable("clear")) return;
    if (color) {
        const Color32 c(background);
        for (std::size_t i = 0; i + 3 < color_.pixels.size(); i += 4) {
            color_.pixels[i] = c.r;
            color_.pixels[i + 1] = c.g;
            color_.pixels[i + 2] = c.b;
            color_.pixels[i + 3] = c.a;
        }
    }
    // Filling an empty buffer does nothing, so a colour-only texture can be cleared with depth and
    // stencil asked for.
    if (depth) std::fill(depth_.begin(), depth_.end(), depthValue);
    if (stencil) std::fill(stencil_.begin(), stencil_.end(), stencilValue);
}

std::vector<std::uint8_t> RenderTexture::EncodeToPNG() const {
    if (!Usable("encode")) return {};
    return color_.EncodePng();
}

}  // namespace corvanta::platform::engine
