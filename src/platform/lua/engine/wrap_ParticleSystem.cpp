// Corvanta.ParticleSystem: playback of a particle effect and its main settings. Ranges set in
// templates read as their midpoint; assigning a number makes the setting a constant.
#include <limits>

#include "platform/engine/render/ParticleSystem.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::MinMax;
using engine::ParticleStopBehavior;
using engine::ParticleSystem;

namespace {

// Lets scripts control the playback of a particle effect and read or change its settings. Calls go
// straight to the engine's ParticleSystem; numbers pass through CheckFinite and enum values
// through CheckEnumValue on the way in. The start settings are stored as MinMax ranges but read
// through Mid as a single number, so a range of 1 to 3 reads as 2. Reading such a setting and
// writing the same number back is therefore not neutral: it replaces the range with the constant
// 2.
float Mid(const MinMax& v) {
    return (v.min + v.max) * 0.5f;
}

}  // namespace

// Play, Stop, Pause and Clear each have a form without withChildren that calls the engine with no
// argument, so the engine's own default applies. Folding the two forms into one would mean
// choosing that default here.
void RegisterLua_ParticleSystem(LuaModule& m) {
    // These numbers are written by hand and Stop casts them straight to ParticleStopBehavior, so
    // they have to agree with the values of that enum.
    m.Enum("ParticleSystemStopBehavior", {{"StopEmitting", 0}, {"StopEmittingAndClear", 1}});
    // The same holds here in both directions: the simulationSpace getter casts the engine's value
    // to int and the setter casts it back.
    m.Enum("ParticleSystemSimulationSpace", {{"Local", 0}, {"World", 1}});
    m.Class<ParticleSystem, engine::Component>("ParticleSystem")
        .Method("Play", [](ParticleSystem& p) { p.Play(); })
        .Method("Play", [](ParticleSystem& p, bool withChildren) { p.Play(withChildren); })
        .Method("Stop", [](ParticleSystem& p) { p.Stop(); })
        .Method("Stop", [](ParticleSystem& p, bool withChildren) { p.Stop(withChildren); })
        .Method("Stop",
                [](ParticleSystem& p, bool withChildren, int behavior) {
                    // The 2 is the number of names registered for this enum, so a further behavior
                    // needs a new entry there and a larger bound here. The check runs before the
                    // cast, so the engine is not given a value outside the enum.
                    p.Stop(withChildren, static_cast<ParticleStopBehavior>(CheckEnumValue(
                                             behavior, 2, "Corvanta.ParticleSystemStopBehavior")));
                })
        .Method("Pause", [](ParticleSystem& p) { p.Pause(); })
        .Method("Pause", [](ParticleSystem& p, bool withChildren) { p.Pause(withChildren); })
        .Method("Clear", [](ParticleSystem& p) { p.Clear(); })
        .Method("Clear", [](ParticleSystem& p, bool withChildren) { p.Clear(withChildren); })
        .Method("Emit",
                [](ParticleSystem& p, int count) {
                    // A count of zero or less is ignored without an error: Emit(-5) returns before
                    // the engine is called.
                    if (count > 0) p.Emit(count);
                })
        .Method("Simulate",
                [](ParticleSystem& p, float seconds) {
                    p.Simulate(CheckFinite(seconds, "Simulate's time"));
                })
        .Property("isPlaying", &ParticleSystem::IsPlaying)
        .Property("isPaused", &ParticleSystem::IsPaused)
        .Property("isStopped", &ParticleSystem::IsStopped)
        .Property("isEmitting", &ParticleSystem::IsEmitting)
        .Property("particleCount", &ParticleSystem::ParticleCount)
        .Property("time", &ParticleSystem::PlaybackTime)
        .Property("duration", &ParticleSystem::Duration,
                  [](ParticleSystem& p, float v) { p.SetDuration(CheckFinite(v, "duration")); })
        .Property("loop", &ParticleSystem::Looping, &ParticleSystem::SetLooping)
        .Property("playOnAwake", &ParticleSystem::PlayOnAwake, &ParticleSystem::SetPlayOnAwake)
        .Property("startDelay", &ParticleSystem::StartDelay,
                  [](ParticleSystem& p, float v) { p.SetStartDelay(CheckFinite(v, "startDelay")); })
        .Property(
            "startLifetime", [](const ParticleSystem& p) { return Mid(p.StartLifetime()); },
            [](ParticleSystem& p, float v) { p.SetStartLifetime(CheckFinite(v, "startLifetime")); })
        .Property(
            "startSpeed", [](const ParticleSystem& p) { return Mid(p.StartSpeed()); },
            [](ParticleSystem& p, float v) { p.SetStartSpeed(CheckFinite(v, "startSpeed")); })
        .Property(
            "startSize", [](const ParticleSystem& p) { return Mid(p.StartSize()); },
            [](ParticleSystem& p, float v) { p.SetStartSize(CheckFinite(v, "startSize")); })
        .Property("startColor", &ParticleSystem::StartColor, &ParticleSystem::SetStartColor)
        .Property("endColor", &ParticleSystem::EndColor, &ParticleSystem::SetEndColor)
        .Property("gravityModifier", &ParticleSystem::GravityModifier,
                  [](ParticleSystem& p, float v) {
                      p.SetGravityModifier(CheckFinite(v, "gravityModifier"));
                  })
        .Property("simulationSpeed", &ParticleSystem::SimulationSpeed,
                  [](ParticleSystem& p, float v) {
                      p.SetSimulationSpeed(CheckFinite(v, "simulationSpeed"));
                  })
        .Property("playbackSpeed", &ParticleSystem::SimulationSpeed,
                  [](ParticleSystem& p, float v) {
                      // playbackSpeed is a second name for simulationSpeed, with the same getter
                      // and setter, so a write to either shows in both. Only the label given to
                      // CheckFinite differs, so that it matches the name the script used.
                      p.SetSimulationSpeed(CheckFinite(v, "playbackSpeed"));
                  })
        .Property(
            "simulationSpace",
            [](const ParticleSystem& p) { return static_cast<int>(p.SimulationSpace()); },
            [](ParticleSystem& p, int v) {
                // As in Stop, the bound of 2 has to follow the number of registered names.
                p.SetSimulationSpace(static_cast<engine::ParticleSimulationSpace>(
                    CheckEnumValue(v, 2, "Corvanta.ParticleSystemSimulationSpace")));
            })
        .Property("maxParticles", &ParticleSystem::MaxParticles, &ParticleSystem::SetMaxParticles)
        .Property(
            "emissionRate", &ParticleSystem::RateOverTime,
            [](ParticleSystem& p, float v) { p.SetRateOverTime(CheckFinite(v, "emissionRate")); })
        .Property("randomSeed", &ParticleSystem::RandomSeed, &ParticleSystem::SetRandomSeed);
}

}  // namespace corvanta::platform::lua::engine_wrap
