/*
 * Hands out random numbers from one process-wide xoshiro128** generator that is built and
 * clock-seeded on first use. Draws come from Next() as 32-bit words, which are either scaled to an
 * integer span or turned into a double by Unit() and shaped into floats, vectors and directions.
 * The callers share one sequence, so a draw made anywhere shifts what the others get next, and
 * repeatable results need the same calls in the same order after InitState.
 */
#include "platform/engine/system/Random.h"

#include <chrono>
#include <cmath>
#include <mutex>

namespace corvanta::platform::engine {

namespace {

// splitmix64 spreads a small seed over the whole state, so neighbouring seeds give unrelated
// sequences and no seed yields the all-zero state.
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; Next() passes 7
// and 11.
uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

class Generator {
  public:
    // Each 64-bit SplitMix output fills two state words, low half first. Changing that order would
    // change the sequence of every seed.
    void Seed(uint64_t seed) {
        for (int i = 0; i < 4; i += 2) {
            const uint64_t v = SplitMix(seed);
            s_[i] = static_cast<uint32_t>(v);
            s_[i + 1] = static_cast<uint32_t>(v >> 32);
        }
    }

    uint32_t Next() {
        const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
        const uint32_t t = s_[1] << 9;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 11);
        return result;
    }

    // Uniform in [0, 1], both ends reachable.
    double Unit() { return Next() / 4294967295.0; }

  private:
    // All zeros until Seed() runs. From that state Next() would return 0 forever, so Gen() seeds
    // the generator before handing it out.
    uint32_t s_[4] = {};
};

// Guards the generator. The lock is not recursive, so a function holding it must not call another
// one that takes it.
std::mutex g_mutex;

uint64_t ClockSeed() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// Callers hold g_mutex while they use the returned reference, because the static's own
// initialisation lock covers only its construction.
Generator& Gen() {
    static Generator g = [] {
        Generator x;
        x.Seed(ClockSeed());
        return x;
    }();
    return g;
}

}  // namespace

// The cast through uint32_t keeps a negative seed from being sign-extended: -1 seeds with
// 4294967295.
void Random::InitState(int seed) {
    std::lock_guard lock(g_mutex);
    Gen().Seed(static_cast<uint64_t>(static_cast<uint32_t>(seed)));
}

// An empty range returns before drawing, so it does not advance the sequence. The span is computed
// in 64 bits because INT_MIN to INT_MAX does not fit an int. With Range(10, 20) the span is 10,
// and a draw of 2^31 gives offset 5, hence 15.
int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    std::lock_guard lock(g_mutex);
    // Multiply-shift keeps the mapping to one draw per call; the bias is below 2^-32 * span.
    const uint64_t offset = (static_cast<uint64_t>(Gen().Next()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(offset));
}

float Random::Range(float min, float maxInclusive) {
    double t;
    {
        std::lock_guard lock(g_mutex);
        t = Gen().Unit();
    }
    // With reversed bounds the difference is negative and still lands between them: min 5, max 1
    // and t 0.25 give 4.
    const double v = min + (static_cast<double>(maxInclusive) - min) * t;
    const float lo = std::fmin(min, maxInclusive), hi = std::fmax(min, maxInclusive);
    // Rounding to float may step just outside the bounds.
    return std::fmin(std::fmax(static_cast<float>(v), lo), hi);
}

float Random::Value() {
    std::lock_guard lock(g_mutex);
    return static_cast<float>(Gen().Unit());
}

// Draws points in the enclosing square until one falls inside the circle, which keeps the density
// even. The number of draws therefore varies from call to call.
Vector2 Random::InsideUnitCircle() {
    std::lock_guard lock(g_mutex);
    for (;;) {
        const float x = static_cast<float>(Gen().Unit() * 2.0 - 1.0);
        const float y = static_cast<float>(Gen().Unit() * 2.0 - 1.0);
        if (x * x + y * y <= 1.0f) return {x, y};
    }
}

Vector3 Random::InsideUnitSphere() {
    std::lock_guard lock(g_mutex);
    for (;;) {
        const float x = static_cast<float>(Gen().Unit() * 2.0 - 1.0);
        const float y = static_cast<float>(Gen().Unit() * 2.0 - 1.0);
        const float z = static_cast<float>(Gen().Unit() * 2.0 - 1.0);
        if (x * x + y * y + z * z <= 1.0f) return {x, y, z};
    }
}

// Dividing an evenly spread point of the ball by its length gives an evenly spread direction;
// normalising points of the whole cube would favour its corners.
Vector3 Random::OnUnitSphere() {
    std::lock_guard lock(g_mutex);
    for (;;) {
        const double x = Gen().Unit() * 2.0 - 1.0;
        const double y = Gen().Unit() * 2.0 - 1.0;
        const double z = Gen().Unit() * 2.0 - 1.0;
        const double sq = x * x + y * y + z * z;
        // Too close to the centre gives no reliable direction.
        if (sq > 1.0 || sq < 1e-6) continue;
        const double m = std::sqrt(sq);
        return {static_cast<float>(x / m), static_cast<float>(y / m), static_cast<float>(z / m)};
    }
}

void Random::Reset() {
    std::lock_guard lock(g_mutex);
    Gen().Seed(ClockSeed());
}

}  // namespace corvanta::platform::engine
