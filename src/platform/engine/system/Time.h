// Frame timing of the engine: scaled and unscaled time, the fixed step and the frame count.
// During a fixed step, DeltaTime answers the fixed step, as physics-step code expects.
#pragma once

namespace corvanta::platform::engine {

class Time {
  public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float TimeScale();
    static void SetTimeScale(float scale);
    // Scaled seconds since start-up, advanced by each frame.
    static double TimeSinceStart();
    static float Now() { return static_cast<float>(TimeSinceStart()); }
    static double UnscaledTime();
    // Unscaled seconds since start-up. Headless runs advance it by the frames' dt, so it is
    // deterministic under a fixed step.
    static double RealtimeSinceStartup();
    static long FrameCount();
    // The most scaled time one frame may feed into fixed steps (avoids a spiral of steps).
    static float MaximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    static bool InFixedStep();
};

}  // namespace corvanta::platform::engine
