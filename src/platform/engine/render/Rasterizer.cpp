/*
 * Draws indexed triangles into a RenderTexture on the CPU, in two phases. Between Begin and End,
 * Draw runs the vertex stage, clips, snaps to fixed point and queues triangles in per-tile bins;
 * nothing reaches the pixels until Flush, which End, Clear and a draw that samples its own target
 * also trigger. Flush shares the tiles out over a thread pool. One thread handles a tile and walks
 * its bin in submission order, so blending gives the same result with any number of threads and
 * the pixel writes need no lock.
 */
#include "platform/engine/render/Rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderTexture.h"

namespace corvanta::platform::engine {
namespace {

constexpr int kAttributes = 8;  // uv, uv2, colour
constexpr int kSubBits = 8;     // fixed-point bits below the pixel
// One pixel in fixed point: 256 units, with the pixel's centre 128 units in.
constexpr std::int64_t kOne = std::int64_t{1} << kSubBits;
constexpr std::int64_t kHalf = kOne / 2;
// Screen positions after clipping stay within this many pixels of the origin, so fixed-point
// edge products fit comfortably in 64 bits.
constexpr float kGuardPixels = 16384.0f;

// Clip-space positions are clipped in double precision: a triangle with one vertex far outside
// the guard band still meets the planes where it should.
struct ClipVertex {
    // x, y, z, w before the divide by w.
    double p[4];
    float a[kAttributes];
};

// A screen triangle ready for filling, wound so that its three edge values are positive inside.
// Edge i lies opposite vertex i, so its value over the doubled area is the weight of vertex i.
struct Triangle {
    std::int64_t a[3], b[3], c[3];  // edge i: a * px + b * py + c (fixed point)
    std::int64_t bias[3];           // 0 for top-left edges, -1 otherwise
    int x0, y0, x1, y1;             // pixel bounds, inclusive, inside the viewport
    // One over the doubled area in squared fixed-point units, the same units as the edge values,
    // so the product is a weight from 0 to 1.
    float invArea;
    float z[3];
    // 1/w per vertex; unlike w or the attributes themselves, it is linear across the screen.
    float iw[3];
    float attr[3][kAttributes];  // times iw when perspective
    bool perspective;
    // Lets the default fragment stage multiply by one precomputed tint instead of interpolating
    // four channels.
    bool flatColor;  // one vertex colour for the whole triangle
    Color flat;
    std::uint32_t draw;
};

// What a queued triangle needs from its draw call. It is kept by value because the pixels are
// filled later, in Flush, after Draw has returned.
struct DrawRecord {
    DrawContext ctx;
    RenderState state;
    FragmentStage fragment = nullptr;
    std::shared_ptr<Image> snapshot;  // the target's pixels when the draw samples its own target
};

// A fixed set of threads that run the indices of one job; the caller works too.
class WorkerPool {
  public:
    explicit WorkerPool(int threads) { Resize(threads); }
    ~WorkerPool() { Stop(); }

    // The calling thread counts as one, so a pool of 1 has no workers and Run is a plain loop.
    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    void Resize(int threads) {
        threads = std::max(1, threads);
        if (threads == Threads()) return;
        Stop();
        stopping_ = false;
        for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Loop(); });
    }

    // Calls job(0) to job(count - 1), in no fixed order across threads, and returns when all of
    // them are finished. The job must cope with concurrent calls for different indices. With no
    // workers or a single index the caller does it alone and skips the wake-up cost.
    void Run(int count, const std::function<void(int)>& job) {
        if (count <= 0) return;
        if (workers_.empty() || count == 1) {
            for (int i = 0; i < count; ++i) job(i);
            return;
        }
        {
            // The job's fields change under the lock together with the generation, so a worker
            // that sees the new generation also sees its job and count.
            std::lock_guard lock(mutex_);
            job_ = &job;
            count_ = count;
            next_.store(0);
            active_ = static_cast<int>(workers_.size());
            ++generation_;
        }
        wake_.notify_all();
        Work(job, count);
        std::unique_lock lock(mutex_);
        // Waits for the workers to report, not for the indices to run out: a worker may still be
        // inside its last index, and `job` is the caller's object, which must outlive every use.
        done_.wait(lock, [&] { return active_ == 0; });
        job_ = nullptr;
    }

  private:
    void Work(const std::function<void(int)>& job, int count) {
        // Each fetch_add claims one index, so none runs twice. Fast threads simply claim more:
        // with count 3 and two threads, one may take 0 and 2, the other 1, and both leave on
        // reading 3 or more.
        for (int i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) job(i);
    }

    void Loop() {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(int)>* job;
            int count;
            {
                std::unique_lock lock(mutex_);
                // The generation tells a new job from a spurious wake-up and from the job this
                // worker has just finished.
                wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) return;
                seen = generation_;
                job = job_;
                count = count_;
            }
            Work(*job, count);
            {
                std::lock_guard lock(mutex_);
                // The last worker out wakes the caller. Counting down under the mutex keeps the
                // wake-up from slipping in between Run's check and its wait.
                if (--active_ == 0) done_.notify_one();
            }
        }
    }

    void Stop() {
        {
            // The flag is set under the lock so that a worker about to wait cannot miss it; the
            // joins come after the lock is released, since the workers need it to wake and leave.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
        workers_.clear();
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    int active_ = 0;
    std::atomic<int> next_{0};
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
};

// Looks at the position alone; a NaN or infinity there would make the plane distances and the
// clipping meaningless.
bool Finite(const ClipVertex& v) {
    for (double f : v.p)
        if (!std::isfinite(f)) return false;
    return true;
}

// Signed distance to clip plane k (inside >= 0): near, far, left, right, bottom, top, w > 0.
double PlaneDistance(int k, const ClipVertex& v, double guard) {
    const double x = v.p[0], y = v.p[1], z = v.p[2], w = v.p[3];
    switch (k) {
        case 0:
            // z + w >= 0 is z / w >= -1 for positive w. Leaving the division out keeps the test
            // valid for points behind the camera too.
            return z + w;
        case 1:
            return w - z;
        case 2:
            return x + guard * w;
        case 3:
            return guard * w - x;
        case 4:
            return y + guard * w;
        case 5:
            return guard * w - y;
        default:
            // Near and far together still admit w = 0, at z = 0. This plane keeps w at about a
            // millionth or more, so Draw can divide by it.
            return w - 1e-6;
    }
}
constexpr int kPlanes = 7;

// The point of edge a-b at t, moved exactly onto plane k.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t, int k, double guard) {
    // Attributes are interpolated here before the divide by w, where they are still linear along
    // the edge, so the new vertex needs no perspective correction.
    ClipVertex r;
    for (int i = 0; i < 4; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
    const auto ft = static_cast<float>(t);
    for (int i = 0; i < kAttributes; ++i) r.a[i] = a.a[i] + (b.a[i] - a.a[i]) * ft;
    // Rounding could leave the new point slightly off the plane. One coordinate is recomputed from
    // w: on the near plane z becomes -w, which Draw maps to a depth of exactly 0.
    switch (k) {
        case 0:
            r.p[2] = -r.p[3];
            break;
        case 1:
            r.p[2] = r.p[3];
            break;
        case 2:
            r.p[0] = -guard * r.p[3];
            break;
        case 3:
            r.p[0] = guard * r.p[3];
            break;
        case 4:
            r.p[1] = -guard * r.p[3];
            break;
        case 5:
            r.p[1] = guard * r.p[3];
            break;
        default:
            break;
    }
    return r;
}

// Sutherland-Hodgman against every plane some vertex lies outside of. Answers the vertex count.
int ClipPolygon(ClipVertex* poly, int n, double guard) {
    // A plane adds at most one vertex to a convex polygon, so a triangle cut by all seven has up
    // to 10, and 16 slots suffice.
    ClipVertex scratch[16];
    for (int k = 0; k < kPlanes && n >= 3; ++k) {
        bool anyOut = false;
        for (int i = 0; i < n; ++i)
            if (!(PlaneDistance(k, poly[i], guard) >= 0)) anyOut = true;
        // The common case: a polygon wholly inside this plane is left untouched, so its vertices
        // keep their exact values.
        if (!anyOut) continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            // Each edge contributes its start if that is inside, then the crossing point if its
            // ends lie on different sides. This keeps the vertices in order and so preserves the
            // winding.
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % n];
            const double da = PlaneDistance(k, a, guard), db = PlaneDistance(k, b, guard);
            const bool ina = da >= 0, inb = db >= 0;
            if (ina && m < 16) scratch[m++] = a;
            if (ina != inb && m < 16) {
                // The distances have opposite signs here, so the divisor is not zero. With da = 3
                // and db = -1 the crossing is at t = 0.75. Huge distances can still overflow,
                // hence the finite check.
                const double t = da / (da - db);
                if (std::isfinite(t)) scratch[m++] = Lerp(a, b, std::clamp(t, 0.0, 1.0), k, guard);
            }
        }
        n = std::min(m, 15);
        std::copy(scratch, scratch + n, poly);
    }
    return n >= 3 ? n : 0;
}

// The same value as Color32::ToByte (NaN and negatives 0, above 1 255, rounded), in a form the
// compiler turns into min/max instructions instead of branches.
inline std::uint8_t Byte(float v) {
#if defined(__SSE2__)
    // max(v, 0) answers 0 for NaN, as the second operand wins when one is NaN.
    const __m128 c = _mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()), _mm_set_ss(1.0f));
    // Adding 0.5 before the truncation rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
    return static_cast<std::uint8_t>(
        _mm_cvttss_si32(_mm_add_ss(_mm_mul_ss(c, _mm_set_ss(255.0f)), _mm_set_ss(0.5f))));
#else
    float c = v > 0.0f ? v : 0.0f;
    c = c < 1.0f ? c : 1.0f;
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
#endif
}

// Blends one colour channel: s is the source, d the target, sa the source's alpha. BlendPixel
// works out the alpha channel by other rules.
inline float Blend1(float s, float d, float sa, BlendMode mode) {
    switch (mode) {
        case BlendMode::Opaque:
            return s;
        case BlendMode::Alpha:
            return s * sa + d * (1.0f - sa);
        case BlendMode::Additive:
            return s * sa + d;
        case BlendMode::Premultiplied:
            return s + d * (1.0f - sa);
        case BlendMode::Multiply:
            return s * d;
    }
    return s;
}

#if defined(__SSE2__)
// The blends of BlendPixel on all four channels at once, lane by lane the same float operations
// (so the same bytes): target = source * sourceFactor + destination * destinationFactor.
inline void BlendPixelWide(std::uint8_t* p, const Color& s, __m128 sourceFactor,
                           __m128 destinationFactor) {
    // Bytes are widened to 16 and then 32 bits by interleaving them with zeros, which leaves r, g,
    // b, a in lanes 0 to 3.
    const __m128i zero = _mm_setzero_si128();
    std::int32_t word;
    // The copy avoids any alignment or aliasing demand on the pixel pointer.
    std::memcpy(&word, p, 4);
    const __m128i d32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    // Divided, not multiplied by a reciprocal: the same values as the byte table.
    const __m128 d = _mm_div_ps(_mm_cvtepi32_ps(d32), _mm_set1_ps(255.0f));
    const __m128 src = _mm_setr_ps(s.r, s.g, s.b, s.a);
    const __m128 out = _mm_add_ps(_mm_mul_ps(src, sourceFactor), _mm_mul_ps(d, destinationFactor));
    const __m128 c = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i i =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    // The lanes already lie in 0 to 255, so the saturating packs only narrow them, from 32 to 16
    // to 8 bits.
    word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, zero), zero));
    std::memcpy(p, &word, 4);
}
#endif

inline void BlendPixel(std::uint8_t* p, const Color& s, BlendMode mode) {
#if defined(__SSE2__)
    // Opaque: the source; alpha: rgb s * sa + d * (1 - sa), coverage sa + da * (1 - sa);
    // premultiplied: rgb s + d * (1 - sa); additive: rgb s * sa + d, coverage sa + da.
    const float k = s.a;
    switch (mode) {
        case BlendMode::Opaque:
            return BlendPixelWide(p, s, _mm_set1_ps(1.0f), _mm_setzero_ps());
        case BlendMode::Alpha:
            // The fourth source factor is 1 rather than k: coverage adds the source's alpha
            // itself, not its square.
            return BlendPixelWide(p, s, _mm_setr_ps(k, k, k, 1.0f), _mm_set1_ps(1.0f - k));
        case BlendMode::Premultiplied:
            return BlendPixelWide(p, s, _mm_set1_ps(1.0f), _mm_set1_ps(1.0f - k));
        case BlendMode::Additive:
            return BlendPixelWide(p, s, _mm_setr_ps(k, k, k, 1.0f), _mm_set1_ps(1.0f));
        default:
            // Multiply goes on to the scalar path below, since it scales colour by the target but
            // leaves the target's alpha as it was.
            break;
    }
#endif
    if (mode == BlendMode::Opaque) {
        p[0] = Byte(s.r);
        p[1] = Byte(s.g);
        p[2] = Byte(s.b);
        p[3] = Byte(s.a);
        return;
    }
    const float dr = kByteToFloat.v[p[0]], dg = kByteToFloat.v[p[1]], db = kByteToFloat.v[p[2]],
                da = kByteToFloat.v[p[3]];
    const float sa = s.a;
    p[0] = Byte(Blend1(s.r, dr, sa, mode));
    p[1] = Byte(Blend1(s.g, dg, sa, mode));
    p[2] = Byte(Blend1(s.b, db, sa, mode));
    // Coverage accumulates as "over" for the blending modes; multiply keeps the target's.
    float a;
    switch (mode) {
        case BlendMode::Additive:
            a = da + sa;
            break;
        case BlendMode::Multiply:
            a = da;
            break;
        default:
            a = sa + da * (1.0f - sa);
            break;
    }
    p[3] = Byte(a);
}

}  // namespace

// The state shared by the calls between Begin and End. Bins hold indices into `triangles`, and
// triangles hold indices into `draws`, so none of the three can be emptied alone while work is
// queued.
struct Rasterizer::Impl {
    explicit Impl(int threads) : pool(threads) {}

    WorkerPool pool;
    // Not owned, and null outside Begin and End. The texture must stay alive until End, as the
    // queued triangles are written to it then.
    RenderTexture* target = nullptr;
    PixelRect viewport;   // the drawn pixels: the requested rect inside the target
    PixelRect requested;  // the rect the projection maps onto
    // A deque does not move its records as it grows, so adding a draw copies no earlier context.
    std::deque<DrawRecord> draws;
    std::vector<Triangle> triangles;
    std::vector<std::vector<std::uint32_t>> bins;
    int tilesX = 0, tilesY = 0;
    // Scratch for Draw's vertex stage, kept as a member so its memory is reused from one draw to
    // the next.
    std::vector<VertexOutput> transformed;

    // Adds the triangle to each tile its bounding box touches, which may include tiles it does not
    // cover; those find no span later. The bounds must already be cut to the viewport, or the bin
    // index would run out of range.
    void Bin(std::uint32_t index) {
        const Triangle& t = triangles[index];
        const int tx0 = (t.x0 - viewport.x) / kTileSize, tx1 = (t.x1 - viewport.x) / kTileSize;
        const int ty0 = (t.y0 - viewport.y) / kTileSize, ty1 = (t.y1 - viewport.y) / kTileSize;
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx)
                bins[static_cast<std::size_t>(ty * tilesX + tx)].push_back(index);
    }

    void RasteriseTile(int tile);
    void Rasterise(const Triangle& t, int rx0, int ry0, int rx1, int ry1,
                   std::uint8_t& tileDepthClear);
    // Per tile: 1 while every depth in it is still `clearDepth` from the last clear.
    std::vector<std::uint8_t> tileDepthClear;
    float clearDepth = 1.0f;
};

// Fills one tile and empties its bin for the next batch. It writes just this tile's pixels and its
// own flag byte, which is what lets tiles run in parallel.
void Rasterizer::Impl::RasteriseTile(int tile) {
    auto& bin = bins[static_cast<std::size_t>(tile)];
    if (bin.empty()) return;
    const int tx = tile % tilesX, ty = tile / tilesX;
    const int x0 = viewport.x + tx * kTileSize, y0 = viewport.y + ty * kTileSize;
    // The last column and row of tiles may be partial, so they are cut at the viewport's edge. The
    // bounds are inclusive, hence the -1.
    const int x1 = std::min(x0 + kTileSize, viewport.x + viewport.width) - 1;
    const int y1 = std::min(y0 + kTileSize, viewport.y + viewport.height) - 1;
    for (std::uint32_t i : bin)
        Rasterise(triangles[i], x0, y0, x1, y1, tileDepthClear[static_cast<std::size_t>(tile)]);
    bin.clear();
}

namespace {

template <BlendMode Mode>
inline void Write(std::uint8_t* p, const Color& s) {
    // The mode is a compile-time constant here, so once inlined the switch in BlendPixel need not
    // run per pixel.
    BlendPixel(p, s, Mode);
}

// Narrows [lo, hi] to the pixels where edge value `e` (at x = x0, stepping by `step` per pixel)
// is not negative. False when no pixel is left. The bound is estimated in floating point (an
// integer division per edge and row would cost more than the pixels) and then made exact.
inline bool EdgeSpan(std::int64_t e, std::int64_t step, int x0, int& lo, int& hi) {
    // The edge is horizontal, so its value is the same along the row and the row passes or fails
    // as a whole.
    if (step == 0) return e >= 0;
    const std::int64_t n = hi - x0;  // the last index in range
    if (step > 0) {
        if (e < 0) {
            // The edge enters from the left, so it moves lo. With e = -10 and step = 4 the
            // estimate is 2.5, cut to 2; e + 8 is still negative, so the exact loop goes on to 3,
            // where the value is 2.
            const double q = static_cast<double>(-e) / static_cast<double>(step);
            if (q > static_cast<double>(n) + 1.0) return false;
            auto i = static_cast<std::int64_t>(q);
            while (i > 0 && e + step * (i - 1) >= 0) --i;
            while (e + step * i < 0)
                if (++i > n) return false;
            lo = std::max(lo, x0 + static_cast<int>(i));
        }
        return lo <= hi;
    }
    // The value falls to the right, so a negative start leaves no pixel in the row.
    if (e < 0) return false;
    // The edge leaves to the right, so it moves hi. With e = 10 and step = -4 the estimate is 2,
    // which holds: pixel 2 has the value 2 and pixel 3 has -2.
    const double q = static_cast<double>(e) / static_cast<double>(-step);
    if (q >= static_cast<double>(n) + 1.0) return lo <= hi;
    auto i = static_cast<std::int64_t>(q);
    while (i > 0 && e + step * i < 0) --i;
    while (i < n && e + step * (i + 1) >= 0) ++i;
    hi = std::min(hi, x0 + static_cast<int>(i));
    return lo <= hi;
}

}  // namespace

// One triangle inside one tile. Coverage comes from the exact edge values, row by row as a span;
// interpolated values step across the span from its first pixel. `Builtin` inlines the default
// fragment stage (main texture times colours).
template <BlendMode Mode, bool Perspective, bool Builtin, bool Simple>
static void RasteriseSpans(RenderTexture& target, const Triangle& t, const DrawRecord& d, int x0,
                           int y0, int x1, int y1, bool depthCleared) {
    const RenderState& st = d.state;
    Image& color = target.ColorBuffer();
    const int width = color.width, height = color.height;
    float* depthBuf = target.HasDepth() ? target.DepthBuffer().data() : nullptr;
    std::uint8_t* stencilBuf = target.HasStencil() ? target.StencilBuffer().data() : nullptr;
    const bool stencilOn = st.stencil.enabled && stencilBuf;
    // Where the tile's depth is still the far-plane clear, less-or-equal always passes.
    const bool depthTest = depthBuf && st.depthTest != CompareFunction::Always &&
                           !(depthCleared && st.depthTest == CompareFunction::LessEqual);
    const bool depthWrite = depthBuf && st.depthWrite;
    // A negative cut-off means the test is off.
    const bool cutoff = st.alphaCutoff >= 0.0f;
    // The reference and the stored value are both masked before they are compared.
    const std::uint8_t sref = st.stencil.ref & st.stencil.readMask;
    const std::uint8_t wmask = st.stencil.writeMask;
    // Changes just the bits in the write mask. With 1010 stored, 0101 from the operation and mask
    // 0011, the result is 1001.
    auto writeStencil = [&](std::uint8_t* s, StencilOp op) {
        if (op == StencilOp::Keep) return;
        const std::uint8_t v = ApplyStencilOp(op, *s, st.stencil.ref);
        *s = static_cast<std::uint8_t>((*s & ~wmask) | (v & wmask));
    };
    // One pixel to the right is kOne units of px, so each edge value grows by a * kOne.
    const std::int64_t stepX[3] = {t.a[0] * kOne, t.a[1] * kOne, t.a[2] * kOne};
    // Coverage is decided at pixel centres; pixel 10 is sampled at 10 * 256 + 128 = 2688.
    const std::int64_t px0 = x0 * kOne + kHalf;
    float dl[3];
    for (int k = 0; k < 3; ++k) dl[k] = static_cast<float>(stepX[k]) * t.invArea;
    // Values are interpolated as v0 + l1 (v1 - v0) + l2 (v2 - v0), so a value the three
    // vertices share (a flat depth, one colour) comes out exactly, and coplanar draws at the
    // same depth pass an equal test.
    auto lerp3 = [](const float* l, float a, float b, float c) {
        return a + l[1] * (b - a) + l[2] * (c - a);
    };
    auto step3 = [&](float a, float b, float c) { return dl[1] * (b - a) + dl[2] * (c - a); };
    const float dz = step3(t.z[0], t.z[1], t.z[2]);
    const float dq = step3(t.iw[0], t.iw[1], t.iw[2]);
    float dv[kAttributes];
    for (int k = 0; k < kAttributes; ++k) dv[k] = step3(t.attr[0][k], t.attr[1][k], t.attr[2][k]);
    // Reserved for the built-in stage; another fragment stage gets its colour interpolated in the
    // usual way.
    const bool flat = Builtin && t.flatColor;
    // Local copies: pixel stores go through byte pointers, which may alias anything the loop
    // reads through a reference, so those would be reloaded after every pixel.
    const Sampler sampler = d.ctx.mainTexture;
    const Color mainColor = d.ctx.mainColor;
    const Color tint = mainColor * t.flat;
    FragmentInput in;
    for (int y = y0; y <= y1; ++y) {
        const std::int64_t py = y * kOne + kHalf;
        std::int64_t e[3];
        int lo = x0, hi = x1;
        bool any = true;
        // Each edge narrows the same lo and hi, so what remains is the row's intersection with the
        // triangle. The loop stops at the first edge that leaves nothing, and the row is then
        // skipped before the unset edge values could be read.
        for (int k = 0; k < 3 && any; ++k) {
            e[k] = t.a[k] * px0 + t.b[k] * py + t.c[k];
            // The bias affects coverage alone; the weights below use the unbiased values.
            any = EdgeSpan(e[k] + t.bias[k], stepX[k], x0, lo, hi);
        }
        if (!any) continue;
        // The weights are taken anew from the exact integers at the start of each row, so rounding
        // from the stepping below cannot build up from row to row.
        float l[3];
        for (int k = 0; k < 3; ++k)
            l[k] = static_cast<float>(e[k] + stepX[k] * (lo - x0)) * t.invArea;
        float z = lerp3(l, t.z[0], t.z[1], t.z[2]);
        float q = lerp3(l, t.iw[0], t.iw[1], t.iw[2]);
        float v[kAttributes];
        for (int k = 0; k < kAttributes; ++k)
            v[k] = lerp3(l, t.attr[0][k], t.attr[1][k], t.attr[2][k]);
        // Whether the coordinates stay in the sampler's plain range along the whole span (they
        // are linear along it without perspective, so the ends decide).
        bool inRange = false, aligned = false;
        int texelX = 0, texelY = 0;
        if constexpr (Builtin && !Perspective) {
            const float n = static_cast<float>(hi - lo);
            inRange = sampler.InRange(Vector2(v[0], v[1])) &&
                      sampler.InRange(Vector2(v[0] + dv[0] * n, v[1] + dv[1] * n));
            // Where the span maps pixel for pixel onto one texture row, texels are read directly
            // by index, with texelX moving on by one per pixel.
            aligned = inRange && sampler.TexelAligned(Vector2(v[0], v[1]), Vector2(dv[0], dv[1]),
                                                      hi - lo + 1, texelX, texelY);
        }
        // Colour rows are stored top first while y counts upwards: in an image 100 high, y = 0 is
        // stored row 99. Depth and stencil are stored bottom first and use y directly.
        std::uint8_t* row =
            color.pixels.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
        const std::size_t rowIndex = static_cast<std::size_t>(y) * width;
        for (int x = lo; x <= hi; ++x) {
            const std::size_t idx = rowIndex + x;
            // Stays null unless the stencil test is on. The condition below sets it through the
            // comma operator before comparing, so the later branches use it to tell whether there
            // is a stencil value to update.
            std::uint8_t* s = nullptr;
            bool pass = true;
            if constexpr (Simple) {
                // No stencil, no cut-off, colour written, depth tested less-or-equal or not.
                pass = !depthTest || z <= depthBuf[idx];
            } else if (stencilOn && (s = stencilBuf + idx, !Compare(st.stencil.compare, sref,
                                                                    *s & st.stencil.readMask))) {
                writeStencil(s, st.stencil.fail);
                pass = false;
            } else if (depthTest && !Compare(st.depthTest, z, depthBuf[idx])) {
                if (s) writeStencil(s, st.stencil.depthFail);
                pass = false;
            }
            // Colour is computed after the stencil and depth tests, so hidden pixels cost no
            // texture or fragment work.
            if (pass) {
                // v holds attribute / w and q holds 1 / w. Midway between u = 0 at w = 1 and u = 1
                // at w = 3, v is 1/6 and q is 2/3, so u is 0.25, not 0.5: the nearer vertex takes
                // up more of the screen.
                const float r = Perspective ? 1.0f / q : 1.0f;
                Color c;
                if constexpr (Builtin) {
                    const Vector2 uv(v[0] * r, v[1] * r);
                    const Color tex = aligned   ? sampler.Texel(texelX, texelY)
                                      : inRange ? sampler.SampleInRange(uv)
                                                : sampler.Sample(uv);
                    if (flat) {
                        c = tex * tint;
                    } else {
                        c = tex * mainColor * Color(v[4] * r, v[5] * r, v[6] * r, v[7] * r);
                    }
                } else {
                    in.uv = Vector2(v[0] * r, v[1] * r);
                    in.uv2 = Vector2(v[2] * r, v[3] * r);
                    in.color = Color(v[4] * r, v[5] * r, v[6] * r, v[7] * r);
                    in.position =
                        Vector2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                    in.depth = z;
                    c = d.fragment(in, d.ctx);
                }
                if constexpr (Simple) {
                    if (depthWrite) depthBuf[idx] = z;
                    Write<Mode>(row + static_cast<std::size_t>(x) * 4, c);
                } else if (!cutoff || c.a >= st.alphaCutoff) {
                    if (s) writeStencil(s, st.stencil.pass);
                    if (depthWrite) depthBuf[idx] = z;
                    if (st.colorWrite) Write<Mode>(row + static_cast<std::size_t>(x) * 4, c);
                }
            }
            // Stepped for rejected pixels as well, or the values would fall behind x.
            z += dz;
            if constexpr (Perspective) q += dq;
            if constexpr (Builtin) {
                ++texelX;
                v[0] += dv[0];
                v[1] += dv[1];
                // The second texture coordinates, v[2] and v[3], are not stepped because the
                // built-in stage does not read them.
                if (!flat)
                    for (int k = 4; k < kAttributes; ++k) v[k] += dv[k];
            } else {
                for (int k = 0; k < kAttributes; ++k) v[k] += dv[k];
            }
        }
    }
}

template <BlendMode Mode, bool Perspective, bool Builtin>
static void RasteriseState(RenderTexture& target, const Triangle& t, const DrawRecord& d, int x0,
                           int y0, int x1, int y1, bool depthCleared) {
    const RenderState& st = d.state;
    // Picks the short pixel loop when it gives the same result as the full one. Without a depth
    // buffer the compare function has no effect, so any function qualifies.
    const bool simple = !(st.stencil.enabled && target.HasStencil()) && st.alphaCutoff < 0.0f &&
                        st.colorWrite &&
                        (st.depthTest == CompareFunction::LessEqual ||
                         st.depthTest == CompareFunction::Always || !target.HasDepth());
    if (simple)
        RasteriseSpans<Mode, Perspective, Builtin, true>(target, t, d, x0, y0, x1, y1,
                                                         depthCleared);
    else
        RasteriseSpans<Mode, Perspective, Builtin, false>(target, t, d, x0, y0, x1, y1,
                                                          depthCleared);
}

template <BlendMode Mode>
static void RasteriseMode(RenderTexture& target, const Triangle& t, const DrawRecord& d, int x0,
                          int y0, int x1, int y1, bool depthCleared) {
    // Recognises the default stage by its function address and has it inlined in the pixel loop;
    // other stages are called through the pointer once per pixel.
    const bool builtin = d.fragment == &TexturedTintFragment;
    if (t.perspective) {
        if (builtin)
            RasteriseState<Mode, true, true>(target, t, d, x0, y0, x1, y1, depthCleared);
        else
            RasteriseState<Mode, true, false>(target, t, d, x0, y0, x1, y1, depthCleared);
    } else {
        if (builtin)
            RasteriseState<Mode, false, true>(target, t, d, x0, y0, x1, y1, depthCleared);
        else
            RasteriseState<Mode, false, false>(target, t, d, x0, y0, x1, y1, depthCleared);
    }
}

// Fills the part of a triangle that lies in the given tile. The blend mode, the perspective flag
// and the fragment stage are turned into template arguments once here, not tested at each pixel.
void Rasterizer::Impl::Rasterise(const Triangle& t, int rx0, int ry0, int rx1, int ry1,
                                 std::uint8_t& tileDepthClear) {
    const int x0 = std::max(t.x0, rx0), x1 = std::min(t.x1, rx1);
    const int y0 = std::max(t.y0, ry0), y1 = std::min(t.y1, ry1);
    if (x0 > x1 || y0 > y1) return;
    const DrawRecord& d = draws[t.draw];
    // Read before the flag is dropped: a triangle covers a pixel at most once, so its own writes
    // cannot hide it. Vertex depths are clamped to 1, so a clear to 1 or more lets less-or-equal
    // pass.
    const bool depthCleared = tileDepthClear && clearDepth >= 1.0f;
    // Dropped for the whole tile even if no pixel ends up written; the cost is then just a depth
    // test that could have been skipped.
    if (d.state.depthWrite) tileDepthClear = 0;
    switch (d.state.blend) {
        case BlendMode::Opaque:
            return RasteriseMode<BlendMode::Opaque>(*target, t, d, x0, y0, x1, y1, depthCleared);
        case BlendMode::Alpha:
            return RasteriseMode<BlendMode::Alpha>(*target, t, d, x0, y0, x1, y1, depthCleared);
        case BlendMode::Additive:
            return RasteriseMode<BlendMode::Additive>(*target, t, d, x0, y0, x1, y1, depthCleared);
        case BlendMode::Premultiplied:
            return RasteriseMode<BlendMode::Premultiplied>(*target, t, d, x0, y0, x1, y1,
                                                           depthCleared);
        case BlendMode::Multiply:
            return RasteriseMode<BlendMode::Multiply>(*target, t, d, x0, y0, x1, y1, depthCleared);
    }
}

Rasterizer::Rasterizer(int threads) : impl_(std::make_unique<Impl>(threads)) {}
// Does not flush: triangles still queued are discarded, so End must come first. It is defined here
// because destroying the unique_ptr needs the complete Impl.
Rasterizer::~Rasterizer() = default;

int Rasterizer::Threads() const {
    return impl_->pool.Threads();
}

// Tiles and bins do not depend on the number of threads, so triangles already queued stay valid.
void Rasterizer::SetThreads(int threads) {
    impl_->pool.Resize(threads);
}

bool Rasterizer::Begin(RenderTexture& target) {
    return Begin(target, PixelRect{0, 0, target.Width(), target.Height()});
}

bool Rasterizer::Begin(RenderTexture& target, PixelRect viewport) {
    // Finishes the previous target first, while its viewport and tiles are still in place. If this
    // Begin then fails, the target stays null and Draw and Clear do nothing.
    End();
    if (!target.Usable("render target")) return false;
    // A viewport at x = -10 and 50 wide is drawn as x = 0, 40 wide, while the projection still
    // maps onto the original 50 pixels, so the picture is cut off rather than squeezed.
    const int x0 = std::clamp(viewport.x, 0, target.Width());
    const int y0 = std::clamp(viewport.y, 0, target.Height());
    const int x1 = std::clamp(viewport.x + std::max(viewport.width, 0), 0, target.Width());
    const int y1 = std::clamp(viewport.y + std::max(viewport.height, 0), 0, target.Height());
    if (x1 <= x0 || y1 <= y0) return false;
    Impl& m = *impl_;
    m.target = &target;
    m.viewport = PixelRect{x0, y0, x1 - x0, y1 - y0};
    // Rounded up, so a remainder narrower than a tile still gets one.
    m.tilesX = (m.viewport.width + kTileSize - 1) / kTileSize;
    m.tilesY = (m.viewport.height + kTileSize - 1) / kTileSize;
    m.bins.resize(static_cast<std::size_t>(m.tilesX * m.tilesY));
    // What the target's depth holds at this point is not known, so no tile counts as cleared until
    // Clear says so.
    m.tileDepthClear.assign(m.bins.size(), 0);
    // The viewport of the projection is the whole requested rect, even where it leaves the
    // target; only the pixels inside are drawn.
    m.requested = viewport;
    return true;
}

void Rasterizer::Clear(bool color, const Color& background, bool depth, float depthValue,
                       bool stencil, std::uint8_t stencilValue) {
    Impl& m = *impl_;
    if (!m.target) return;
    // Triangles queued before the clear must be drawn before it, or they would appear on top of
    // it. It also keeps them from reading the tile flags set below.
    Flush();
    RenderTexture& t = *m.target;
    if (depth) {
        // Tiles are laid out from the viewport's corner and the clear covers the whole viewport,
        // so the flag is true of each tile in full.
        std::fill(m.tileDepthClear.begin(), m.tileDepthClear.end(), 1);
        m.clearDepth = depthValue;
    }
    Image& img = t.ColorBuffer();
    const Color32 c(background);
    const PixelRect& v = m.viewport;
    for (int y = v.y; y < v.y + v.height; ++y) {
        const std::size_t idx = static_cast<std::size_t>(y) * img.width + v.x;
        if (color) {
            std::uint8_t* p = img.pixels.data() +
                              (static_cast<std::size_t>(img.height - 1 - y) * img.width + v.x) * 4;
            for (int x = 0; x < v.width; ++x, p += 4) {
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        }
        if (depth && t.HasDepth())
            std::fill_n(t.DepthBuffer().begin() + static_cast<std::ptrdiff_t>(idx), v.width,
                        depthValue);
        if (stencil && t.HasStencil())
            std::fill_n(t.StencilBuffer().begin() + static_cast<std::ptrdiff_t>(idx), v.width,
                        stencilValue);
    }
}

void Rasterizer::Draw(std::span<const VertexInput> vertices, std::span<const std::uint32_t> indices,
                      const DrawParams& params) {
    // Queues the triangles of one call. The vertex stage, clipping, culling and edge setup happen
    // here on the calling thread; only filling is put off.
    Impl& m = *impl_;
    if (!m.target || !params.material) return;
    // The call's own shader wins over the material's, and the error shader stands in when neither
    // is set.
    const Shader* shader = params.shader ? params.shader : params.material->GetShader().get();
    if (!shader) shader = Shader::Error().get();
    const ShaderPass& pass = shader->Pass(params.pass);

    DrawRecord rec;
    rec.ctx = DrawContext::ForMaterial(*params.material, *shader);
    if (params.mainTexture) rec.ctx.mainTexture = Sampler(params.mainTexture);
    rec.ctx.model = params.model;
    rec.ctx.view = params.view;
    rec.ctx.projection = params.projection;
    // Applied from right to left: model, then view, then projection.
    rec.ctx.modelViewProjection = params.projection * params.view * params.model;
    rec.ctx.targetSize =
        Vector2(static_cast<float>(m.target->Width()), static_cast<float>(m.target->Height()));
    // Released temporary textures sample blank, with one line saying so.
    auto checkReleased = [](const Texture* t) {
        if (auto* rt = dynamic_cast<const RenderTexture*>(t)) rt->Usable("sampled");
    };
    checkReleased(params.mainTexture);
    for (const auto& [name, texture] : params.material->Textures()) checkReleased(texture.get());
    rec.state = pass.state;
    rec.fragment = pass.fragment;
    // A draw that reads its own target works on a copy taken now, so no tile reads pixels
    // another tile is writing.
    const std::uint8_t* own = m.target->ColorBuffer().pixels.data();
    auto detach = [&](Sampler& s) {
        if (!s.Bound() || s.Data() != own) return;
        // Earlier triangles are drawn first, so the copy shows the target as it stood just before
        // this draw.
        Flush();
        // One copy serves all samplers of the draw that read the target. The record owns it, so
        // the pixels last until Flush drops the record.
        if (!rec.snapshot) rec.snapshot = std::make_shared<Image>(m.target->ColorBuffer());
        s.SetData(rec.snapshot->pixels.data());
    };
    detach(rec.ctx.mainTexture);
    for (auto& [name, s] : rec.ctx.textures) detach(s);

    // Each vertex is transformed once, however many indices refer to it.
    m.transformed.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
        m.transformed[i] = pass.vertex(vertices[i], rec.ctx);

    // Taken after the samplers are detached, because a flush there empties `draws` and would make
    // an earlier index wrong.
    const auto drawIndex = static_cast<std::uint32_t>(m.draws.size());
    m.draws.push_back(std::move(rec));
    const RenderState& st = m.draws.back().state;

    const PixelRect& vp = m.requested;
    // Clipping at the exact screen edge would add vertices for no gain, since the pixel bounds
    // trim the triangle anyway. At 1024 pixels the guard is 16, so x is kept between -7680 and
    // 8704, well inside the limit.
    const double guard =
        std::max(1.0, kGuardPixels / static_cast<double>(std::max({vp.width, vp.height, 1})));
    const PixelRect& clipRect = m.viewport;
    // One or two indices left over at the end are ignored.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        ++stats_.submitted;
        ClipVertex poly[16];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = indices[i + static_cast<std::size_t>(k)];
            // An index past the vertices rejects its whole triangle, and so does a position that
            // is not finite.
            if (index >= m.transformed.size()) {
                ok = false;
                break;
            }
            const VertexOutput& o = m.transformed[index];
            ClipVertex& c = poly[k];
            c.p[0] = o.position.x;
            c.p[1] = o.position.y;
            c.p[2] = o.position.z;
            c.p[3] = o.position.w;
            const float a[kAttributes] = {o.uv.x,    o.uv.y,    o.uv2.x,   o.uv2.y,
                                          o.color.r, o.color.g, o.color.b, o.color.a};
            std::copy(a, a + kAttributes, c.a);
            if (!Finite(c)) ok = false;
        }
        if (!ok) {
            ++stats_.dropped;
            continue;
        }
        const int n = ClipPolygon(poly, 3, guard);
        // A triangle wholly outside the view is left out without being counted as dropped.
        if (n == 0) continue;
        // Screen positions in fixed point.
        std::int64_t X[16], Y[16];
        float Z[16], IW[16];
        bool finite = true;
        for (int k = 0; k < n; ++k) {
            const double iwd = 1.0 / poly[k].p[3];
            // Maps -1..1 onto the requested rect: 0 lands in the middle, at 400 for a rect 800
            // wide that starts at 0.
            const double sx = vp.x + (poly[k].p[0] * iwd * 0.5 + 0.5) * vp.width;
            const double sy = vp.y + (poly[k].p[1] * iwd * 0.5 + 0.5) * vp.height;
            const auto sz = static_cast<float>(poly[k].p[2] * iwd * 0.5 + 0.5);
            const auto iw = static_cast<float>(iwd);
            // Written as a negated "in range" so that NaN, which fails every comparison, is
            // rejected too. The limit of 65536 pixels keeps the edge products far below 64 bits.
            if (!(std::fabs(sx) < 4.0f * kGuardPixels && std::fabs(sy) < 4.0f * kGuardPixels &&
                  std::isfinite(sz) && std::isfinite(iw))) {
                finite = false;
                break;
            }
            // Positions are snapped before area and edges are computed, so triangles that share a
            // vertex agree on it exactly and leave no gap between them.
            X[k] = std::llround(sx * kOne);
            Y[k] = std::llround(sy * kOne);
            Z[k] = std::clamp(sz, 0.0f, 1.0f);
            IW[k] = iw;
        }
        if (!finite) {
            ++stats_.dropped;
            continue;
        }
        // Splits the clipped polygon into a fan: five vertices give (0,1,2), (0,2,3) and (0,3,4).
        // `submitted` counts input triangles, but the culled and rasterised counts are per fan
        // piece, so the totals need not add up.
        for (int k = 1; k + 1 < n; ++k) {
            int v[3] = {0, k, k + 1};
            // Twice the signed area; with y upwards it is positive for a counter-clockwise
            // triangle.
            std::int64_t area = (X[v[1]] - X[v[0]]) * (Y[v[2]] - Y[v[0]]) -
                                (X[v[2]] - X[v[0]]) * (Y[v[1]] - Y[v[0]]);
            // Thin triangles can collapse to a line when snapped; they cover nothing, and the
            // division by the area below would fail.
            if (area == 0) {
                ++stats_.dropped;
                continue;
            }
            if ((st.cull == CullMode::Back && area < 0) ||
                (st.cull == CullMode::Front && area > 0)) {
                ++stats_.culled;
                continue;
            }
            // A back face that survives culling is turned round so the inside is positive for the
            // filler. The vertex indices are swapped, so depth and attributes move with them. This
            // follows the cull test, which needs the original sign.
            if (area < 0) {
                std::swap(v[1], v[2]);
                area = -area;
            }
            Triangle t;
            t.draw = drawIndex;
            std::int64_t minX = X[v[0]], maxX = minX, minY = Y[v[0]], maxY = minY;
            for (int e = 0; e < 3; ++e) {
                // Edge e runs from vertex e+1 to vertex e+2, opposite vertex e.
                const int pa = v[(e + 1) % 3], pb = v[(e + 2) % 3];
                const std::int64_t dx = X[pb] - X[pa], dy = Y[pb] - Y[pa];
                // The value is the cross product of the edge with the vector from its start to the
                // point: zero on the line and positive to its left, which is the inside.
                t.a[e] = -dy;
                t.b[e] = dx;
                t.c[e] = dy * X[pa] - dx * Y[pa];
                // Two triangles sharing an edge run along it in opposite directions, so for a
                // pixel centre exactly on it one gets 0 and the other -1. The pixel is drawn once,
                // with no gap and no double blending.
                t.bias[e] = (dy < 0 || (dy == 0 && dx < 0)) ? 0 : -1;
                minX = std::min(minX, X[v[e]]);
                maxX = std::max(maxX, X[v[e]]);
                minY = std::min(minY, Y[v[e]]);
                maxY = std::max(maxY, Y[v[e]]);
            }
            // The last pixel whose centre is at or before f, rounding down for negatives too: 768
            // gives 2, whose centre is 640, and 0 gives -1. Plain integer division would round
            // towards zero.
            auto floorPixel = [](std::int64_t f) {
                return static_cast<int>((f - kHalf) >= 0 ? (f - kHalf) / kOne
                                                         : -((kHalf - f + kOne - 1) / kOne));
            };
            t.x0 = std::max(clipRect.x, floorPixel(minX));
            t.y0 = std::max(clipRect.y, floorPixel(minY));
            // The extra pixel errs on the wide side; the edge spans decide the exact coverage.
            t.x1 = std::min(clipRect.x + clipRect.width - 1, floorPixel(maxX) + 1);
            t.y1 = std::min(clipRect.y + clipRect.height - 1, floorPixel(maxY) + 1);
            if (t.x0 > t.x1 || t.y0 > t.y1) continue;
            t.invArea = static_cast<float>(1.0 / static_cast<double>(area));
            // With equal w at all three vertices, as in flat 2D drawing, attributes are linear on
            // screen and the division per pixel can be left out.
            t.perspective = !(IW[v[0]] == IW[v[1]] && IW[v[1]] == IW[v[2]]);
            for (int j = 0; j < 3; ++j) {
                t.z[j] = Z[v[j]];
                t.iw[j] = IW[v[j]];
                for (int a = 0; a < kAttributes; ++a)
                    t.attr[j][a] = poly[v[j]].a[a] * (t.perspective ? IW[v[j]] : 1.0f);
            }
            // The colour takes up attributes 4 to 7, after the two pairs of texture coordinates.
            const float* c0 = poly[v[0]].a + 4;
            const float* c1 = poly[v[1]].a + 4;
            const float* c2 = poly[v[2]].a + 4;
            t.flatColor = std::equal(c0, c0 + 4, c1) && std::equal(c0, c0 + 4, c2);
            // Taken before the multiplication by 1/w, so the tint is right in perspective as well.
            t.flat = Color(c0[0], c0[1], c0[2], c0[3]);
            m.triangles.push_back(t);
            // Comes after the push, as Bin reads the triangle back by its index.
            m.Bin(static_cast<std::uint32_t>(m.triangles.size() - 1));
            ++stats_.rasterised;
        }
    }
}

// Draws what is queued and returns when it is in the target, which stays bound for further draws.
void Rasterizer::Flush() {
    Impl& m = *impl_;
    if (!m.target || m.triangles.empty()) return;
    m.pool.Run(m.tilesX * m.tilesY, [&](int tile) { m.RasteriseTile(tile); });
    // Each tile has emptied its own bin by now, so no index into these lists is left when they are
    // cleared.
    m.triangles.clear();
    m.draws.clear();
}

void Rasterizer::End() {
    // Must run while the target is still set, as Flush does nothing without one. Calling End
    // twice, or without Begin, has no effect.
    Flush();
    impl_->target = nullptr;
}

}  // namespace corvanta::platform::engine
