/*
 * Rasterises vision shapes into a byte map, 0 for clear and 255 for full fog, and fades a second
 * map toward such a result. Initialise has to come first, since it stores the map and sizes the
 * buffer. Draw then picks the circle or box routine, DrawInfo supplies the centre and cell range,
 * and cells that pass the shape and sight tests reach Unfog. Unfog only lowers a value, so
 * overlapping shapes give the same picture in any order and from several threads. Clear, SetValues
 * and SetFog overwrite with plain writes and must not run beside threaded drawing. The fade works
 * on the caller's buffers, not on the drawer's own.
 */
#include "fog/FogOfWarDrawer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/engine/render/Sampler.h"

namespace corvanta::fog {

namespace {

// Entries used from a line-of-sight table, one for each 360 / 256 = 1.40625 degrees. A shorter
// table is ignored, and entries past the first 256 are not read.
constexpr int kRays = 256;

}  // namespace

// Turns a vision strength into a fog value: 1 gives 0, 0 gives 255, and 0.5 gives 127.5, cut to
// 127.
std::uint8_t FogByte(float strength) {
    const float v = (1.0f - strength) * 255.0f;
    // The negated test also catches not-a-number, which v == v then tells apart and maps to full
    // fog. The limits are checked before the cast because converting an out-of-range float to a
    // byte is undefined.
    if (!(v > 0.0f)) return v == v ? 0 : 255;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

// Full brightness inside innerRadius, then a straight fall to nothing at distance 1. With
// innerRadius 0.5 and brightness 1, a distance of 0.75 gives t = 0.5, strength 0.5 and the value
// 127.
std::uint8_t FogOfWarShapeCircle::GetFalloff(float normdist) const {
    float strength = brightness;
    if (!(normdist < innerRadius)) {
        float t = 0.0f;
        // An innerRadius of 1 would divide by zero; t then stays 0 and the brightness is kept in
        // full.
        if (innerRadius != 1.0f)
            t = std::clamp((normdist - innerRadius) / (1.0f - innerRadius), 0.0f, 1.0f);
        strength = (1.0f - t) * brightness;
    }
    return FogByte(strength);
}

// Converts a shape from world units to cells: its centre, the eye's cell and the inclusive cell
// range that the draw loops walk.
DrawInfo::DrawInfo(const FogOfWarMap& map, const FogOfWarShape& shape) {
    const eng::Vector2 r = shape.CalculateRadius() * map.pixelSize;
    fogForward = shape.foward;
    eng::Vector2 o = shape.offset;
    if (!shape.absoluteOffset) {
        // The factor is pi / 180. The offset turns clockwise with the unit: at 90 degrees c is 0
        // and s is 1, so an offset of (0, 1) becomes (1, 0). DrawBox applies the inverse turn with
        // the same angle, so the signs in both places have to change together.
        forwardAngle = FogOfWarUtils::ClockwiseAngle(eng::Vector2(0, 1), fogForward) * 0.017453292f;
        const float c = std::cos(forwardAngle), s = std::sin(forwardAngle);
        o = eng::Vector2(c * o.x + s * o.y, -s * o.x + c * o.y);
    }
    const eng::Vector2 eye = FogOfWarConversion::WorldToFogPlane(shape.eyePosition, map.plane);
    fogCenterPos = FogOfWarConversion::WorldToFog(eye + o, map.offset, map.resolution, map.size);
    const std::int64_t maxX = map.resolution.x - 1, maxY = map.resolution.y - 1;
    // The bounds keep the shape's part inside the map; a shape wholly outside gives an empty
    // range (xMin > xMax), since xMin >= 0 and xMax <= maxX by construction.
    auto bounds = [&](std::int64_t lo, std::int64_t hi, std::int64_t max, int& outLo, int& outHi) {
        lo = std::max<std::int64_t>(0, lo);
        hi = std::min<std::int64_t>(max, hi);
        if (lo > hi) {
            outLo = 0;
            outHi = -1;
        } else {
            outLo = static_cast<int>(lo);
            outHi = static_cast<int>(hi);
        }
    };
    if (!shape.visibleCells) {
        fogEyePos =
            Vector2i(FogOfWarConversion::WorldToFog(eye, map.offset, map.resolution, map.size));
        // A centre at 2 with radius 5 gives -3 to 7, which is cut to 0 to 7. The work is done in
        // 64 bits so that large values are clamped before they are narrowed to int.
        bounds(RoundHalfEven(fogCenterPos.x - r.x), RoundHalfEven(fogCenterPos.x + r.x), maxX, xMin,
               xMax);
        bounds(RoundHalfEven(fogCenterPos.y - r.y), RoundHalfEven(fogCenterPos.y + r.y), maxY, yMin,
               yMax);
    } else {
        // A visible-cell table is indexed by whole cells, so the centre is snapped to one. Centre
        // and radius are rounded separately below, which keeps the range symmetric, 2 * rx + 1
        // columns wide before clipping.
        fogCenterPos = FogOfWarConversion::SnapToNearestFogPixel(fogCenterPos);
        fogEyePos = Vector2i(FogOfWarConversion::SnapToNearestFogPixel(
            FogOfWarConversion::WorldToFog(eng::Vector2(shape.eyePosition.x, shape.eyePosition.y),
                                           map.offset, map.resolution, map.size)));
        const std::int64_t cx = RoundHalfEven(fogCenterPos.x), cy = RoundHalfEven(fogCenterPos.y);
        const std::int64_t rx = RoundHalfEven(r.x), ry = RoundHalfEven(r.y);
        bounds(cx - rx, cx + rx, maxX, xMin, xMax);
        bounds(cy - ry, cy + ry, maxY, yMin, yMax);
    }
    // Not-a-number anywhere in the geometry draws nothing.
    if (!(std::isfinite(fogCenterPos.x) && std::isfinite(fogCenterPos.y) && std::isfinite(r.x) &&
          std::isfinite(r.y))) {
        xMin = yMin = 0;
        xMax = yMax = -1;
    }
}

// The map is stored before the hook runs, because OnInitialise reads its size and filter mode from
// _map.
void FogOfWarDrawer::Initialise(const FogOfWarMap& map) {
    _map = map;
    OnInitialise();
}

// The shape's run-time type selects the routine. A null pointer or any other shape type fails both
// casts and draws nothing.
void FogOfWarDrawer::Draw(const FogOfWarShape* shape, bool ismultithreaded) {
    _isMultithreaded.store(ismultithreaded);
    if (auto* c = dynamic_cast<const FogOfWarShapeCircle*>(shape))
        DrawCircle(*c, ismultithreaded);
    else if (auto* b = dynamic_cast<const FogOfWarShapeBox*>(shape))
        DrawBox(*b, ismultithreaded);
}

void FogOfWarDrawerSoftware::OnInitialise() {
    const std::size_t n = static_cast<std::size_t>(std::max(_map.pixelCount, 0));
    // Refills with full fog only when the cell count changes. Going from 64 by 256 to 128 by 128
    // keeps all 16,384 old values, so call Clear when the earlier picture must go.
    if (_values.size() != n) _values.assign(n, 255);
    _filterMode = _map.filterMode;
}

void FogOfWarDrawerSoftware::Clear(std::uint8_t value) {
    std::fill(_values.begin(), _values.end(), value);
}

void FogOfWarDrawerSoftware::GetValues(std::span<std::uint8_t> out) const {
    // Copies the shorter of the two lengths; a longer output keeps its old tail.
    std::memcpy(out.data(), _values.data(), std::min(out.size(), _values.size()));
}

void FogOfWarDrawerSoftware::SetValues(std::span<const std::uint8_t> values) {
    std::memcpy(_values.data(), values.data(), std::min(values.size(), _values.size()));
}

void FogOfWarDrawerSoftware::Fade(std::span<const std::uint8_t> current,
                                  std::span<std::uint8_t> total, float partialfogamount,
                                  int amount) {
    FadeValues(current, total, partialfogamount, amount);
}

namespace {

// One texel of the fade: towards the current value, by at most `a` per pass, fogging no higher
// than the current value scaled by `partial` / 256. Byte arithmetic throughout: t + a
// saturates at 255, which no ceiling exceeds, and c * partial <= 255 * 256 fits 16 bits.
inline std::uint8_t FadeOne(std::uint8_t c, std::uint8_t t, std::uint8_t a, std::uint16_t partial) {
    // Checked before subtracting, since a byte would wrap: t = 10 with a = 20 gives 0, and the
    // next line raises that to c if needed.
    const std::uint8_t down = t > a ? static_cast<std::uint8_t>(t - a) : 0;
    const std::uint8_t cleared = down > c ? down : c;
    // With c = 255 and partial = 128 this is 32640 >> 8 = 127. A partial of 256 gives c itself.
    const std::uint8_t ceiling = static_cast<std::uint8_t>((c * partial) >> 8);
    const std::uint8_t up = t > 255 - a ? 255 : static_cast<std::uint8_t>(t + a);
    // A cell already at or above the ceiling stays put: t = 200 under a ceiling of 127 remains 200
    // and is not pulled down.
    const std::uint8_t fogged = t < ceiling ? (up < ceiling ? up : ceiling) : t;
    return c < t ? cleared : (c > t ? fogged : t);
}

#if defined(__SSE2__)
// (a & mask) | (b & ~mask)
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// x < y for unsigned bytes, as a mask
inline __m128i Less(__m128i x, __m128i y) {
    // SSE2 compares bytes only as signed for order, so the unsigned test goes through the maximum:
    // max(x, y) == x means x >= y, and inverting that mask leaves x < y.
    return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, y), x), _mm_set1_epi8(-1));
}
#endif

}  // namespace

// The fade is the per-pixel cost of every pass: sixteen texels at a time where SSE2 is there.
void FogOfWarDrawerSoftware::FadeValues(std::span<const std::uint8_t> current,
                                        std::span<std::uint8_t> total, float partialfogamount,
                                        int amount) {
    // 0.5 gives 128, and amounts outside 0 to 1 are clamped. Not-a-number becomes 0, a ceiling of
    // 0, so nothing fogs back.
    const float p = (1.0f - partialfogamount) * 256.0f;
    const int partial = p == p ? static_cast<int>(std::clamp(p, 0.0f, 256.0f)) : 0;
    // Clamped before the cast to a byte below, where 300 would otherwise wrap to 44.
    amount = std::clamp(amount, 0, 255);
    const std::size_t n = std::min(current.size(), total.size());
    const std::uint8_t* cur = current.data();
    std::uint8_t* tot = total.data();
    const std::uint8_t a = static_cast<std::uint8_t>(amount);
    const std::uint16_t p16 = static_cast<std::uint16_t>(partial);
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vp = _mm_set1_epi16(static_cast<short>(p16));
    const __m128i zero = _mm_setzero_si128();
    // Takes whole blocks only: of 100 cells, 96 run here and the last 4 go through FadeOne. Both
    // paths have to give equal results, so change them together. The loads and stores are the
    // unaligned kind because a span promises no alignment.
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tot + i));
        const __m128i cleared = _mm_max_epu8(_mm_subs_epu8(t, va), c);
        // c in the high byte of each 16-bit lane is c * 256: its high product with p is
        // (c * p) >> 8.
        const __m128i ceiling = _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, c), vp),
                                                 _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, c), vp));
        const __m128i up = _mm_adds_epu8(t, va);
        const __m128i fogged = Select(Less(t, ceiling), _mm_min_epu8(up, ceiling), t);
        const __m128i out = Select(Less(c, t), cleared, Select(Less(t, c), fogged, t));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tot + i), out);
    }
#endif
    for (; i < n; ++i) tot[i] = FadeOne(cur[i], tot[i], a, p16);
}

// Keeps the lower of the stored and the new value. There is no bounds check: x and y must lie
// inside the map, which the ranges from DrawInfo ensure.
void FogOfWarDrawerSoftware::Unfog(int x, int y, std::uint8_t v, bool multithreaded) {
    std::uint8_t& e =
        _values[static_cast<std::size_t>(x) +
                static_cast<std::size_t>(y) * static_cast<std::size_t>(_map.resolution.x)];
    if (!multithreaded) {
        if (v < e) e = v;
        return;
    }
    // Workers may hit the same cell at once, and a plain test and write could replace a low value
    // with a higher one. A failed exchange reloads old, so the loop ends once v is stored or
    // something as low is already there. Relaxed order is enough for a lone byte; a reader of the
    // whole picture still has to wait for the workers.
    std::atomic_ref<std::uint8_t> a(e);
    std::uint8_t old = a.load(std::memory_order_relaxed);
    while (v < old && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {
    }
}

// The table holds, for each direction, the visible reach as a fraction of fogradius. Without a
// usable table everything is visible.
bool FogOfWarDrawerSoftware::LineOfSightCanSee(const FogOfWarShape& shape,
                                               const eng::Vector2& offset, float fogradius) const {
    if (!shape.lineOfSight || shape.lineOfSight->size() < kRays) return true;
    const std::vector<float>& table = *shape.lineOfSight;
    // Turns the direction into a position in the table: 90 degrees gives 90 * 256 / 360 = 64.
    float idx = FogOfWarUtils::ClockwiseAngle(eng::Vector2(0, 1), offset) * kRays / 360.0f;
    if (idx < 0) idx += kRays;
    float f;
    if (_filterMode == eng::FilterMode::Point) {
        f = table[static_cast<std::size_t>(((RoundHalfEven(idx) % kRays) + kRays) % kRays)];
    } else {
        // The remainder matters even after the correction above: a tiny negative idx plus 256 can
        // round to exactly 256, which has to wrap to entry 0. The neighbour of entry 255 wraps in
        // the same way.
        const int i0 = static_cast<int>(std::floor(idx)) % kRays;
        const float t0 = table[static_cast<std::size_t>(i0)];
        // Blends two neighbouring rays: idx 64.25 takes entry 64 plus a quarter of the step to
        // entry 65.
        f = t0 + (table[static_cast<std::size_t>((i0 + 1) % kRays)] - t0) * std::fmod(idx, 1.0f);
    }
    const float reach = f * fogradius;
    // Compares squares to avoid a root. The test is strict, so a reach of 0 hides even the eye's
    // own cell.
    return offset.SqrMagnitude() < reach * reach;
}

// Looks the offset up in a square table centred on the eye. With 49 cells the width is 7 and half
// is 3, so offset (-3, 2) reads column 0, row 5, index 35. Offsets beyond the table count as
// visible.
bool LineOfSightCanSeeCell(const FogOfWarShape& shape, const Vector2i& offset) {
    if (!shape.visibleCells) return true;
    const std::vector<bool>& cells = *shape.visibleCells;
    const int width = static_cast<int>(std::sqrt(static_cast<double>(cells.size())));
    const int half = (width - 1) / 2;
    const int col = half + offset.x, row = half + offset.y;
    if (col < 0 || col >= width || row < 0 || row >= width) return true;
    return cells[static_cast<std::size_t>(col + row * width)];
}

void FogOfWarDrawerSoftware::DrawCircle(const FogOfWarShapeCircle& shape, bool multithreaded) {
    if (_values.empty()) return;
    const DrawInfo info(_map, shape);
    const std::int64_t rp = RoundHalfEven(shape.radius * _map.pixelSize);
    // The cut-off uses the rounded radius, so 5.5 cells become 6 and the limit is 36. Falloff and
    // sight use the unrounded fogradius instead.
    const double limit = static_cast<double>(rp) * static_cast<double>(rp);
    const float fogradius = shape.CalculateMaxLineOfSightDistance() * _map.pixelSize;
    // The bound for the dot product with the forward direction: 90 gives 0, the half plane ahead,
    // and 45 gives 0.5. At 180 it is -1, and the cone test is switched off.
    const float threshold = 1.0f - shape.angle / 90.0f;
    const bool cone = threshold > -0.99f;
    for (int y = info.yMin; y <= info.yMax; ++y) {
        for (int x = info.xMin; x <= info.xMax; ++x) {
            const eng::Vector2 d(static_cast<float>(x) - info.fogCenterPos.x,
                                 static_cast<float>(y) - info.fogCenterPos.y);
            const float d2 = d.SqrMagnitude();
            // With a visible-cell table the round cut-off is skipped, and the table decides within
            // the square range.
            if (!shape.visibleCells && !(d2 < limit)) continue;
            if (cone && !(eng::Vector2::Dot(d.Normalized(), info.fogForward) > threshold)) continue;
            // Sight is measured from the eye, not from the shape's centre, since an offset can
            // move the shape away from its unit.
            const Vector2i o(x - info.fogEyePos.x, y - info.fogEyePos.y);
            if (!LineOfSightCanSee(shape, o.vector2(), fogradius) ||
                !LineOfSightCanSeeCell(shape, o))
                continue;
            Unfog(x, y, shape.GetFalloff(std::sqrt(d2) / fogradius), multithreaded);
        }
    }
}

// Scales the brightness by the texture's alpha. A texture without readable pixels counts as fully
// opaque, so the shape keeps its plain brightness.
std::uint8_t FogOfWarDrawerSoftware::SampleTexture(const eng::Texture& texture, float u, float v,
                                                   float brightness, bool) const {
    if (_map.multithreaded) return 0;
    const eng::Image* img = texture.Pixels();
    if (!img || img->Empty()) return FogByte(brightness);
    float alpha;
    if (_filterMode == eng::FilterMode::Point) {
        // At u = 1 a 64-pixel image gives column 64, which the clamp brings back to 63.
        const int px = std::clamp(static_cast<int>(std::floor(img->width * u)), 0, img->width - 1);
        const int py =
            std::clamp(static_cast<int>(std::floor(img->height * v)), 0, img->height - 1);
        // Rows are kept top first; v runs up from the bottom.
        alpha = img->pixels[(static_cast<std::size_t>(img->height - 1 - py) * img->width + px) * 4 +
                            3] /
                255.0f;
    } else {
        eng::Sampler s(&texture);
        alpha = s.Sample(eng::Vector2(u, v)).a;
    }
    return FogByte(alpha * brightness);
}

void FogOfWarDrawerSoftware::DrawBox(const FogOfWarShapeBox& shape, bool multithreaded) {
    if (_values.empty()) return;
    const DrawInfo info(_map, shape);
    const std::uint8_t plain = FogByte(shape.brightness);
    // Textures are read on the main thread only.
    const bool sample = shape.hasTexture && shape.texture && !multithreaded;
    if (!shape.rotateToForward) {
        // The small margin keeps cells lying exactly at full reach, because the sight test is
        // strict: with a radius of 5 and a table entry of 1, a distance of 5 passes against 5.01.
        const float fogradius = shape.CalculateMaxLineOfSightDistance() * _map.pixelSize + 0.01f;
        // Distance between the first and last column, so u covers 0 to 1 with both ends included:
        // from 10 to 20, column 15 gives 0.5. A range one cell wide has w = 0 and uses u = 0
        // instead of dividing.
        const float w = static_cast<float>(info.xMax - info.xMin);
        const float h = static_cast<float>(info.yMax - info.yMin);
        for (int y = info.yMin; y <= info.yMax; ++y) {
            for (int x = info.xMin; x <= info.xMax; ++x) {
                const Vector2i o(x - info.fogEyePos.x, y - info.fogEyePos.y);
                if (!LineOfSightCanSee(shape, o.vector2(), fogradius) ||
                    !LineOfSightCanSeeCell(shape, o))
                    continue;
                std::uint8_t value = plain;
                if (sample) {
                    const float u = w > 0 ? std::clamp((x - info.xMin) / w, 0.0f, 1.0f) : 0.0f;
                    const float v = h > 0 ? std::clamp((y - info.yMin) / h, 0.0f, 1.0f) : 0.0f;
                    value = SampleTexture(*shape.texture, u, v, shape.brightness, multithreaded);
                }
                Unfog(x, y, value, multithreaded);
            }
        }
        return;
    }
    const float fogradius = shape.CalculateMaxLineOfSightDistance() * _map.pixelSize;
    // Half the box's size in cells: a size of 10 at 2 cells per unit gives 10.
    const eng::Vector2 hs = shape.size * (0.5f * _map.pixelSize);
    const float c = std::cos(info.forwardAngle), s = std::sin(info.forwardAngle);
    for (int y = info.yMin; y < info.yMax; ++y) {
        for (int x = info.xMin; x < info.xMax; ++x) {
            const float dx = static_cast<float>(x) - info.fogCenterPos.x;
            const float dy = static_cast<float>(y) - info.fogCenterPos.y;
            // Undoes the clockwise turn from DrawInfo, bringing the cell into the box's own axes.
            // At 90 degrees the offset (1, 0) becomes (0, 1), straight ahead of the box.
            const float bx = c * dx - s * dy;
            const float by = s * dx + c * dy;
            // Lower edges belong to the box and upper edges do not, so a half size of 2 centred on
            // a cell covers offsets -2 to 1, four cells and not five.
            if (!(-hs.x <= bx && bx < hs.x && -hs.y <= by && by < hs.y)) continue;
            const Vector2i o(x - info.fogEyePos.x, y - info.fogEyePos.y);
            if (!LineOfSightCanSee(shape, o.vector2(), fogradius) ||
                !LineOfSightCanSeeCell(shape, o))
                continue;
            std::uint8_t value = plain;
            if (sample)
                value = SampleTexture(*shape.texture, bx / (shape.size.x * _map.pixelSize) + 0.5f,
                                      by / (shape.size.y * _map.pixelSize) + 0.5f, shape.brightness,
                                      multithreaded);
            Unfog(x, y, value, multithreaded);
        }
    }
}

// Writes the value outright, so unlike Unfog it can also raise fog. The rectangle is in cells,
// with its upper edges left out: 2.7 to 5.2 fills columns 2, 3 and 4.
void FogOfWarDrawerSoftware::SetFog(const eng::Rect& rect, std::uint8_t value) {
    auto clampTo = [](float v, int hi) {
        // Not-a-number would pass through the clamp and make the cast undefined, so it becomes 0.
        // The limit is the resolution itself, not the last index, because the loops stop before
        // the upper bound.
        if (!(v == v)) return 0;
        return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi)));
    };
    const int rx = _map.resolution.x, ry = _map.resolution.y;
    const int x0 = clampTo(rect.xMin(), rx), x1 = clampTo(rect.xMax(), rx);
    const int y0 = clampTo(rect.yMin(), ry), y1 = clampTo(rect.yMax(), ry);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            _values[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * rx] = value;
}

}  // namespace corvanta::fog
