// Particle effects: a ParticleSystem emits particles over time and in bursts, gives each a
// lifetime, size, speed and colour at birth and moves them on the frame loop; the
// ParticleSystemRenderer on the same object draws them as quads that face the camera, sorted
// with the other renderers. Settings are serialised fields, so templates author them; a
// ParticleSettings asset holds the same settings for many systems.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/assets/Asset.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/render/Rasterizer.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/FieldCodec.h"

namespace corvanta::platform::engine {

class Texture2D;

// A value drawn uniformly between two bounds at each particle's birth; one number is a constant.
struct MinMax {
    float min = 0;
    float max = 0;
    MinMax() = default;
    MinMax(float v) : min(v), max(v) {}  // NOLINT: a constant converts implicitly
    MinMax(float lo, float hi) : min(lo), max(hi) {}
    float At(float t) const { return min + (max - min) * t; }
    bool operator==(const MinMax&) const = default;
};

// `count` particles at `time` seconds into each cycle, repeated `cycles` times `interval` apart.
struct ParticleBurst {
    float time = 0;
    int count = 0;
    int cycles = 1;
    float interval = 0.01f;
};

enum class ParticleShape { Point = 0, Sphere = 1, Circle = 2, Cone = 3 };
enum class ParticleSimulationSpace { Local = 0, World = 1 };
enum class ParticleStopBehavior { StopEmitting = 0, StopEmittingAndClear = 1 };

// Number or [min, max].
template <>
struct FieldCodec<MinMax> {
    static constexpr FieldType kType = FieldType::Vector2;
    static nlohmann::json Save(const MinMax& v, RefWriter&);
    static void Load(MinMax& v, const nlohmann::json& j, RefReader&);
};

// {"time": 0, "count": 30, "cycles": 1, "interval": 0.01}
template <>
struct FieldCodec<ParticleBurst> {
    static constexpr FieldType kType = FieldType::Json;
    static nlohmann::json Save(const ParticleBurst& b, RefWriter&);
    static void Load(ParticleBurst& b, const nlohmann::json& j, RefReader&);
};

// Shared particle settings: a JSON object with the field names of ParticleSystem.
class ParticleSettings final : public Asset {
  public:
    static constexpr const char* kTypeName = "ParticleSettings";
    const char* TypeName() const override { return kTypeName; }

    // Null and `error` when the object holds an unknown key or a value of the wrong kind.
    static std::shared_ptr<ParticleSettings> FromJson(std::string name, const nlohmann::json& j,
                                                      std::string& error);
    const nlohmann::json& Values() const { return values_; }

  private:
    nlohmann::json values_ = nlohmann::json::object();
};

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;
    float size = 1;
    Color color;
    float lifetime = 1;
    float age = 0;
};

class ParticleSystem final : public Component {
    CORVANTA_COMPONENT(ParticleSystem, Component)

  public:
    static void DeclareFields(FieldList<ParticleSystem>& fields);
    // Above this many live particles a system emits no more, whatever its maxParticles says.
    static constexpr int kParticleLimit = 100000;

    // --- playback ---
    // Starts (or resumes after Pause) emitting; a stopped system starts a new cycle.
    void Play(bool withChildren = true);
    // Ends emission; the live particles finish their lives (or go at once when cleared).
    void Stop(bool withChildren = true,
              ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    // Freezes the particles and the playback time where they are.
    void Pause(bool withChildren = true);
    // Removes the live particles; playback goes on.
    void Clear(bool withChildren = true);
    // Emits particles at once, playing or not.
    void Emit(int count);
    // Advances the simulation by `deltaTime` seconds of game time (times the simulation speed).
    // The frame loop calls it once per frame with the frame's scaled time.
    void Simulate(float deltaTime);

    // Playing: emitting or with live particles after Stop; paused; or stopped and empty.
    bool IsPlaying() const { return state_ == State::Playing; }
    bool IsPaused() const { return state_ == State::Paused; }
    bool IsStopped() const { return state_ == State::Stopped; }
    bool IsEmitting() const { return emitting_ && state_ == State::Playing; }
    int ParticleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& Particles() const { return particles_; }
    // Seconds of the current cycle (start delay included).
    float PlaybackTime() const { return time_; }

    // Applies a settings object (ParticleSettings::Values); false and `error` on a bad value.
    bool ApplySettings(const nlohmann::json& values, std::string& error);
    void SetSettingsAsset(std::shared_ptr<ParticleSettings> settings);

    // --- settings ---
    float Duration() const { return duration_; }
    void SetDuration(float s) { duration_ = s; }
    bool Looping() const { return looping_; }
    void SetLooping(bool on) { looping_ = on; }
    bool PlayOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool on) { playOnAwake_ = on; }
    float StartDelay() const { return startDelay_; }
    void SetStartDelay(float s) { startDelay_ = s; }
    const MinMax& StartLifetime() const { return startLifetime_; }
    void SetStartLifetime(MinMax v) { startLifetime_ = v; }
    const MinMax& StartSpeed() const { return startSpeed_; }
    void SetStartSpeed(MinMax v) { startSpeed_ = v; }
    const MinMax& StartSize() const { return startSize_; }
    void SetStartSize(MinMax v) { startSize_ = v; }
    const Color& StartColor() const { return startColor_; }
    void SetStartColor(const Color& c) { startColor_ = c; }
    // Each particle's colour and size are multiplied by a factor that runs from 1 at birth
    // to these at the end of its life.
    const Color& EndColor() const { return endColor_; }
    void SetEndColor(const Color& c) { endColor_ = c; }
    float EndSize() const { return endSize_; }
    void SetEndSize(float f) { endSize_ = f; }
    float GravityModifier() const { return gravityModifier_; }
    void SetGravityModifier(float g) { gravityModifier_ = g; }
    float SimulationSpeed() const { return simulationSpeed_; }
    void SetSimulationSpeed(float s) { simulationSpeed_ = s; }
    ParticleSimulationSpace SimulationSpace() const { return simulationSpace_; }
    void SetSimulationSpace(ParticleSimulationSpace s) { simulationSpace_ = s; }
    int MaxParticles() const { return maxParticles_; }
    void SetMaxParticles(int n) { maxParticles_ = n; }
    float RateOverTime() const { return rateOverTime_; }
    void SetRateOverTime(float r) { rateOverTime_ = r; }
    const std::vector<ParticleBurst>& Bursts() const { return bursts_; }
    void SetBursts(std::vector<ParticleBurst> b) { bursts_ = std::move(b); }
    ParticleShape Shape() const { return shape_; }
    void SetShape(ParticleShape s) { shape_ = s; }
    float ShapeRadius() const { return shapeRadius_; }
    void SetShapeRadius(float r) { shapeRadius_ = r; }
    float ShapeAngle() const { return shapeAngle_; }
    void SetShapeAngle(float degrees) { shapeAngle_ = degrees; }
    std::uint32_t RandomSeed() const { return randomSeed_; }
    void SetRandomSeed(std::uint32_t seed);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

  private:
    enum class State { Stopped, Playing, Paused };
    template <class F>
    void ForEach(bool withChildren, F&& f);
    void EmitOne();
    void EmitBursts(float from, float to, bool inclusive);
    float Random01();

    State state_ = State::Stopped;
    bool emitting_ = false;
    bool startInclusive_ = false;  // the next step's window includes its start (a new cycle)
    float time_ = 0;
    float emitCarry_ = 0;
    std::vector<Particle> particles_;
    std::mt19937 rng_;

    float duration_ = 5;
    bool looping_ = true;
    bool playOnAwake_ = true;
    float startDelay_ = 0;
    MinMax startLifetime_{5};
    MinMax startSpeed_{5};
    MinMax startSize_{1};
    Color startColor_ = Color::White();
    Color endColor_ = Color::White();
    float endSize_ = 1;
    float gravityModifier_ = 0;
    float simulationSpeed_ = 1;
    ParticleSimulationSpace simulationSpace_ = ParticleSimulationSpace::Local;
    int maxParticles_ = 1000;
    float rateOverTime_ = 10;
    std::vector<ParticleBurst> bursts_;
    ParticleShape shape_ = ParticleShape::Cone;
    float shapeRadius_ = 1;
    float shapeAngle_ = 25;
    std::uint32_t randomSeed_ = 0;
    Handle<ParticleSettings> settings_;
    std::shared_ptr<ParticleSettings> settingsHeld_;
};

// Draws the particles of the ParticleSystem on its object through its material (by default a
// material of its own of "Sprites/Default" with a soft round particle texture).
class ParticleSystemRenderer final : public RenderComponent {
    CORVANTA_COMPONENT(ParticleSystemRenderer, RenderComponent)

  public:
    ParticleSystemRenderer();

    bool HasParticles() const;
    // World-space quads facing the camera whose world-to-camera matrix is `view`, farthest
    // first, with UVs 0..1 over each quad. False when there is nothing to draw.
    bool BuildGeometry(const Matrix4x4& view, std::vector<VertexInput>& vertices,
                       std::vector<std::uint32_t>& indices) const;

    // The 32 x 32 round texture of the default material: white, alpha falling off to the edge.
    static std::shared_ptr<Texture2D> DefaultTexture();
};

}  // namespace corvanta::platform::engine
