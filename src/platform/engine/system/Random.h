// The engine's process-wide random numbers. One generator (xoshiro128**) behind a lock, seeded
// from the clock at start-up; InitState(seed) makes every following draw repeatable, the same
// on every platform and standard library.
#pragma once

#include <cstdint>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

namespace corvanta::platform::engine {

class Random {
  public:
    static void InitState(int seed);

    // min up to but excluding maxExclusive; min when maxExclusive <= min.
    static int Range(int min, int maxExclusive);
    // min to max, both included; the bounds may come in either order.
    static float Range(float min, float maxInclusive);
    // 0 to 1, both included.
    static float Value();

    static Vector2 InsideUnitCircle();
    static Vector3 InsideUnitSphere();
    static Vector3 OnUnitSphere();

    // A fresh clock-seeded state, as at start-up.
    static void Reset();
};

}  // namespace corvanta::platform::engine
