/*
 * Simulates particles and turns the living ones into camera-facing quads. Values come from the
 * declared fields or from a settings asset, which OnCreate applies over them. Play, Stop, Pause
 * and Clear change the state; OnUpdate passes the frame time to Simulate, which ages and moves
 * particles, works out the stretch of cycle time just passed and emits by rate and by burst
 * through Emit. The renderer reads the system on its own object and sorts the particles for the
 * given view. One seeded generator feeds the random draws, so their order decides the outcome.
 */
#include "platform/engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Time.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;

// The shortest cycle a system runs; shorter durations would emit bursts without end.
constexpr float kMinDuration = 0.05f;
// The most burst repetitions one step fires for one burst, so a huge step cannot stall.
constexpr int kMaxBurstRepeats = 64;
// In units per second squared, pulling along world -y; gravityModifier scales it, so 0 floats and
// a negative value rises.
constexpr float kGravity = 9.81f;

// Settings are plain values with no scene around them, so a reference found in them reads as null.
class NoRefs final : public RefReader {
  public:
    Object* Read(const json&) override { return nullptr; }
};

}  // namespace

// Equal ends are written as one number, so 2 to 2 gives 2 and 1 to 3 gives [1, 3]; Load takes both
// forms.
json FieldCodec<MinMax>::Save(const MinMax& v, RefWriter&) {
    if (v.min == v.max) return v.min;
    return {v.min, v.max};
}

// Null leaves the value as it was.
void FieldCodec<MinMax>::Load(MinMax& v, const json& j, RefReader&) {
    if (j.is_null()) return;
    if (j.is_number()) {
        v = MinMax(detail::Number<float>(j));
        return;
    }
    detail::CheckFloats(j, {2}, "a number or [min, max]");
    v = MinMax(detail::Number<float>(j[0]), detail::Number<float>(j[1]));
}

json FieldCodec<ParticleBurst>::Save(const ParticleBurst& b, RefWriter&) {
    return {{"time", b.time}, {"count", b.count}, {"cycles", b.cycles}, {"interval", b.interval}};
}

void FieldCodec<ParticleBurst>::Load(ParticleBurst& b, const json& j, RefReader&) {
    if (j.is_null()) return;
    if (!j.is_object())
        throw FieldValueError("expected a burst {\"time\", \"count\", \"cycles\", \"interval\"}");
    // Filled apart from b and copied at the end: a bad key or value throws with b unchanged, and
    // keys left out get the defaults of a new burst, not b's former values.
    ParticleBurst read;
    for (const auto& [key, value] : j.items()) {
        if (key == "time")
            read.time = detail::Number<float>(value);
        else if (key == "count")
            read.count = detail::Number<int>(value);
        else if (key == "cycles")
            read.cycles = detail::Number<int>(value);
        else if (key == "interval")
            read.interval = detail::Number<float>(value);
        else
            throw FieldValueError("unknown burst key \"" + key + "\"");
    }
    b = read;
}

// Keeps the JSON itself rather than the parsed values, so applying it later touches just the keys
// it holds and leaves a system's other fields alone.
std::shared_ptr<ParticleSettings> ParticleSettings::FromJson(std::string name, const json& j,
                                                             std::string& error) {
    if (!j.is_object()) {
        error = "particle settings must be a JSON object";
        return nullptr;
    }
    // Checked on a scratch system, so a bad value fails the load instead of each user.
    ParticleSystem scratch;
    if (!scratch.ApplySettings(j, error)) return nullptr;
    auto s = std::make_shared<ParticleSettings>();
    s->SetName(std::move(name));
    s->values_ = j;
    return s;
}

// These names are also the keys ApplySettings looks up, so renaming one makes existing settings
// that use it fail as unknown.
void ParticleSystem::DeclareFields(FieldList<ParticleSystem>& fields) {
    fields.Add("duration", &ParticleSystem::duration_)
        .Add("looping", &ParticleSystem::looping_)
        .Add("playOnAwake", &ParticleSystem::playOnAwake_)
        .Add("startDelay", &ParticleSystem::startDelay_)
        .Add("startLifetime", &ParticleSystem::startLifetime_)
        .Add("startSpeed", &ParticleSystem::startSpeed_)
        .Add("startSize", &ParticleSystem::startSize_)
        .Add("startColor", &ParticleSystem::startColor_)
        .Add("endColor", &ParticleSystem::endColor_)
        .Add("endSize", &ParticleSystem::endSize_)
        .Add("gravityModifier", &ParticleSystem::gravityModifier_)
        .Add("simulationSpeed", &ParticleSystem::simulationSpeed_)
        .Add("simulationSpace", &ParticleSystem::simulationSpace_)
        .Add("maxParticles", &ParticleSystem::maxParticles_)
        .Add("rateOverTime", &ParticleSystem::rateOverTime_)
        .Add("bursts", &ParticleSystem::bursts_)
        .Add("shape", &ParticleSystem::shape_)
        .Add("shapeRadius", &ParticleSystem::shapeRadius_)
        .Add("shapeAngle", &ParticleSystem::shapeAngle_)
        .Add("randomSeed", &ParticleSystem::randomSeed_)
        .Add("settings", &ParticleSystem::settings_);
}

// Loads key by key straight into this system and stops at the first bad one; keys handled before
// it stay applied.
bool ParticleSystem::ApplySettings(const json& values, std::string& error) {
    if (!values.is_object()) {
        error = "particle settings must be a JSON object";
        return false;
    }
    const ComponentType& type = ComponentRegistry::Register<ParticleSystem>();
    NoRefs refs;
    for (const auto& [key, value] : values.items()) {
        const FieldInfo* field = type.FindField(key);
        // "settings" is a declared field but is refused here, so a settings asset cannot name
        // another one.
        if (!field || key == "settings") {
            error = "unknown particle setting \"" + key + "\"";
            return false;
        }
        try {
            field->load(*this, value, refs);
        } catch (const FieldValueError& e) {
            error = key + ": " + e.what();
            return false;
        }
    }
    // Done after the loop, since randomSeed may be among the values; the sequence restarts even
    // when it is not.
    rng_.seed(randomSeed_);
    return true;
}

// settingsHeld_ owns the asset while settings_ is the declared field that refers to it. Null drops
// the asset, but values it applied earlier stay.
void ParticleSystem::SetSettingsAsset(std::shared_ptr<ParticleSettings> settings) {
    settingsHeld_ = std::move(settings);
    settings_ = settingsHeld_;
    if (!settingsHeld_) return;
    std::string error;
    ApplySettings(settingsHeld_->Values(), error);  // checked when the asset was built
}

void ParticleSystem::SetRandomSeed(std::uint32_t seed) {
    randomSeed_ = seed;
    rng_.seed(seed);
}

// An asset already held has been applied by SetSettingsAsset and is skipped, so fields changed
// since then are not overwritten.
void ParticleSystem::OnCreate() {
    // A settings asset named in the template wins over the fields beside it for the keys it
    // holds: it is applied once the fields are loaded.
    if (auto s = settings_.Lock(); s && s != settingsHeld_) SetSettingsAsset(std::move(s));
    rng_.seed(randomSeed_);
}

void ParticleSystem::OnEnable() {
    if (playOnAwake_) {
        particles_.clear();
        // Without this a paused system would merely resume and a playing one would be left alone;
        // from Stopped, Play starts a new cycle. Children are left to their own playOnAwake.
        state_ = State::Stopped;
        Play(false);
    }
}

void ParticleSystem::OnDisable() {
    particles_.clear();
    emitting_ = false;
    state_ = State::Stopped;
}

void ParticleSystem::OnUpdate() {
    Simulate(Time::DeltaTime());
}

// Runs f on this system first. The search through the children may return this system too, hence
// the test that keeps f from running twice on it.
template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
    f(*this);
    if (!withChildren || !Owner()) return;
    for (ParticleSystem* p : Owner()->GetComponentsInChildren<ParticleSystem>())
        if (p != this) f(*p);
}

void ParticleSystem::Play(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& p) {
        // Resuming keeps the cycle time and the emission carry, so playback goes on where it was
        // paused.
        if (p.state_ == State::Paused) {
            p.state_ = State::Playing;
            return;
        }
        // A system still emitting is not restarted. One that is just finishing its last particles
        // goes on below: its clock returns to 0 and the living particles stay.
        if (p.state_ == State::Playing && p.emitting_) return;
        p.state_ = State::Playing;
        p.emitting_ = true;
        p.time_ = 0;
        p.emitCarry_ = 0;
        // Lets the first window include its own start, so a burst at time 0 fires.
        p.startInclusive_ = true;
    });
}

// Emission ends at once, but living particles keep the system playing until Simulate removes the
// last one, unless the behaviour clears them here.
void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    ForEach(withChildren, [behavior](ParticleSystem& p) {
        p.emitting_ = false;
        if (behavior == ParticleStopBehavior::StopEmittingAndClear) p.particles_.clear();
        if (p.particles_.empty())
            p.state_ = State::Stopped;
        else if (p.state_ == State::Paused)
            p.state_ = State::Playing;  // the particles left finish their lives
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& p) {
        if (p.state_ == State::Playing) p.state_ = State::Paused;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& p) {
        p.particles_.clear();
        // An emitting system keeps playing with no particles; one that had only leftovers has
        // nothing more to do.
        if (p.state_ == State::Playing && !p.emitting_) p.state_ = State::Stopped;
    });
}

float ParticleSystem::Random01() {
    // Our own mapping, so the sequence is the same with every standard library.
    return static_cast<float>(rng_() >> 8) * (1.0f / 16777216.0f);
}

// Particles beyond the cap are dropped, not kept for a later step. Emitting on a stopped system
// sets it playing without turning emission on, so Simulate runs these particles to their end and
// then stops.
void ParticleSystem::Emit(int count) {
    const int cap = std::clamp(maxParticles_, 0, kParticleLimit);
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < cap; ++i) EmitOne();
    if (!particles_.empty() && state_ == State::Stopped) state_ = State::Playing;
}

// Draws come in a fixed order: the shape's own (none for a point, three for a sphere, two for a
// circle, four for a cone), then speed, lifetime and size. Adding or moving a draw changes what a
// given seed produces.
void ParticleSystem::EmitOne() {
    Particle p;
    Vector3 direction = Vector3::Up();
    Vector3 position;
    const float radius = std::max(0.0f, shapeRadius_);
    switch (shape_) {
        case ParticleShape::Point:
            direction = Vector3::Up();
            break;
        case ParticleShape::Sphere: {
            // A direction uniform on the sphere, a distance uniform in its volume.
            const float z = Random01() * 2 - 1, a = Random01() * 2 * Mathf::PI;
            // z = 0.6 gives r = 0.8. The max keeps rounding from passing a negative number to
            // sqrt, which would give NaN.
            const float r = std::sqrt(std::max(0.0f, 1 - z * z));
            direction = Vector3(r * std::cos(a), r * std::sin(a), z);
            // Volume grows with the cube of the distance, so the cube root evens out the density:
            // a draw of 0.125 lands at half the radius.
            position = direction * (radius * std::cbrt(Random01()));
            break;
        }
        case ParticleShape::Circle: {
            const float a = Random01() * 2 * Mathf::PI;
            direction = Vector3(std::cos(a), std::sin(a), 0);
            // Area grows with the square of the distance, so a draw of 0.25 lands at half the
            // radius; without the root, particles would crowd the centre.
            position = direction * (radius * std::sqrt(Random01()));
            break;
        }
        case ParticleShape::Cone: {
            // Opens along the object's up axis from a disc in its xz plane.
            const float a = Random01() * 2 * Mathf::PI;
            const float d = radius * std::sqrt(Random01());
            position = Vector3(d * std::cos(a), 0, d * std::sin(a));
            // The tilt away from up is uniform between 0 and the shape angle; at angle 0 all
            // particles go straight up.
            const float tilt = std::clamp(shapeAngle_, 0.0f, 90.0f) * Mathf::Deg2Rad * Random01();
            const float b = Random01() * 2 * Mathf::PI;
            direction =
                Vector3(std::sin(tilt) * std::cos(b), std::cos(tilt), std::sin(tilt) * std::sin(b));
            break;
        }
    }
    p.velocity = direction * startSpeed_.At(Random01());
    p.position = position;
    // World particles are converted once, at birth, so moving the object later does not drag them
    // along. Local ones stay in object space and are converted when drawn.
    if (simulationSpace_ == ParticleSimulationSpace::World && GetTransform()) {
        p.position = GetTransform()->TransformPoint(position);
        p.velocity = GetTransform()->TransformDirection(p.velocity);
    }
    p.lifetime = startLifetime_.At(Random01());
    p.size = startSize_.At(Random01());
    p.color = startColor_;
    // A particle without a lifetime is not stored, though its random draws have been used up.
    if (p.lifetime > 0) particles_.push_back(p);
}

// Fires the bursts whose moment lies after `from` and up to `to`; `inclusive` adds `from` itself.
// Neighbouring windows share an edge, so leaving the start out keeps a burst on that edge from
// firing twice.
void ParticleSystem::EmitBursts(float from, float to, bool inclusive) {
    const float cycle = std::max(kMinDuration, duration_);
    for (const ParticleBurst& b : bursts_) {
        const int cycles = std::clamp(b.cycles, 1, kMaxBurstRepeats);
        for (int c = 0; c < cycles; ++c) {
            // Time 0.5, interval 0.25 and three cycles give 0.5, 0.75 and 1.0. A negative interval
            // counts as 0, so the moments never run backwards and the break below may skip the
            // rest.
            const float at = b.time + c * std::max(0.0f, b.interval);
            if (!looping_) {
                if (at > cycle) break;
                if ((inclusive ? at >= from : at > from) && at <= to) Emit(b.count);
                continue;
            }
            // The burst's moments at + k * cycle inside the window.
            const float first = std::ceil((from - at) / cycle);
            // Starts at the first repeat not before the window. With at = 0.5, a cycle of 2 and a
            // window from 4 to 5, first is ceil(1.75) = 2, so 4.5 fires and 6.5 ends the loop. The
            // lower limit of 0 rules out repeats before the first cycle.
            for (int k = static_cast<int>(std::max(0.0f, first)), n = 0; n < kMaxBurstRepeats;
                 ++k, ++n) {
                const float t = at + k * cycle;
                if (t > to) break;
                if (inclusive ? t >= from : t > from) Emit(b.count);
            }
        }
    }
}

// Living particles are aged and moved before new ones are emitted, so a newborn keeps age 0 and
// its birth position until the next step.
void ParticleSystem::Simulate(float deltaTime) {
    if (state_ != State::Playing) return;
    const float dt = std::max(0.0f, deltaTime * simulationSpeed_);
    // The max above has already turned negative and NaN steps into 0; an infinite one is dropped
    // here before it reaches ages and positions.
    if (!std::isfinite(dt)) return;

    // Age and move the living.
    Vector3 gravity(0, -kGravity * gravityModifier_, 0);
    // Local velocities are in object space, so world gravity is turned into it; otherwise
    // particles of a tilted object would fall along the object's own down.
    if (simulationSpace_ == ParticleSimulationSpace::Local && GetTransform())
        gravity = GetTransform()->InverseTransformDirection(gravity);
    std::erase_if(particles_, [dt](Particle& p) {
        p.age += dt;
        return p.age >= p.lifetime;
    });
    for (Particle& p : particles_) {
        // Velocity changes first and the new one moves the particle: from rest, with a step of 0.1
        // and modifier 1, it reaches -0.981 and moves -0.0981.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }

    if (emitting_) {
        const float cycle = std::max(kMinDuration, duration_);
        const float before = time_ - startDelay_;
        time_ += dt;
        // The part of a step spent in the start delay emits nothing. With a delay of 1, a step
        // from 0.75 to 1.25 gives the window 0 to 0.25.
        float from = std::max(0.0f, before), to = time_ - startDelay_;
        if (to >= 0) {
            // A single run emits nothing past its end, even when the step overshoots it.
            if (!looping_) to = std::min(to, cycle);
            const bool inclusive = startInclusive_ || before <= 0;
            if (to > from || inclusive) {
                // The fraction is carried over so slow rates still add up: rate 10 with steps of
                // 0.125 adds 1.25 each time and emits 1, 1, 1, then 2.
                emitCarry_ += (to - from) * std::max(0.0f, rateOverTime_);
                const float whole = std::floor(emitCarry_);
                emitCarry_ -= whole;
                // Limited while still a float, because converting one too large for int is
                // undefined; the excess is not put back into the carry.
                Emit(static_cast<int>(std::min(whole, static_cast<float>(kParticleLimit))));
                EmitBursts(from, to, inclusive);
                startInclusive_ = false;
            }
            if (!looping_ && time_ - startDelay_ >= cycle) emitting_ = false;
        }
        // Keep the cycle time small in long runs: bursts repeat every cycle anyway.
        if (looping_ && time_ - startDelay_ > cycle * 1024) time_ -= cycle * 1024;
    }
    // Emission may have ended long before; the state stays Playing until the last particle is
    // gone.
    if (!emitting_ && particles_.empty()) state_ = State::Stopped;
}

// ---------------------------------------------------------------------------------------------

ParticleSystemRenderer::ParticleSystemRenderer() {
    // Each renderer gets its own material, so tinting one leaves the others alone; the texture in
    // it is shared.
    auto m = std::make_shared<Material>(Shader::Find("Sprites/Default"));
    m->SetName("Default-Particle");
    m->SetMainTexture(DefaultTexture());
    materials_.push_back(std::move(m));
}

std::shared_ptr<Texture2D> ParticleSystemRenderer::DefaultTexture() {
    static const std::shared_ptr<Texture2D> texture = [] {
        constexpr int n = 32;
        auto t = std::make_shared<Texture2D>(n, n);
        t->SetName("Default-Particle");
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Maps pixel centres to -1..1, so x = 0 gives -0.96875 and the dot is symmetric
                // about the middle.
                const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float a = Mathf::Clamp01(1 - d);
                // Smooths the linear falloff so the dot has no visible rim: a = 0.25 gives about
                // 0.16 and a = 0.5 stays 0.5. Beyond distance 1, as in the corners, alpha is 0.
                t->SetPixel(x, y, Color(1, 1, 1, a * a * (3 - 2 * a)));
            }
        t->SetFilterMode(FilterMode::Bilinear);
        t->SetWrapMode(TextureWrapMode::Clamp);
        return t;
    }();
    return texture;
}

bool ParticleSystemRenderer::HasParticles() const {
    const ParticleSystem* ps = Owner() ? Owner()->GetComponent<ParticleSystem>() : nullptr;
    return ps && ps->ParticleCount() > 0;
}

// Writes four vertices and six indices per particle in world space, replacing what the vectors
// held. False means there is nothing to draw, and both are then empty.
bool ParticleSystemRenderer::BuildGeometry(const Matrix4x4& view,
                                           std::vector<VertexInput>& vertices,
                                           std::vector<std::uint32_t>& indices) const {
    vertices.clear();
    indices.clear();
    const ParticleSystem* ps = Owner() ? Owner()->GetComponent<ParticleSystem>() : nullptr;
    if (!ps || ps->ParticleCount() == 0) return false;
    const Transform* t = GetTransform();
    const bool local = ps->SimulationSpace() == ParticleSimulationSpace::Local;
    const Matrix4x4 model = t->LocalToWorldMatrix();
    const Vector3 scale = t->LossyScale();
    // The camera's axes in world space are the rows of its world-to-camera rotation.
    const Vector3 right = Vector3(view(0, 0), view(0, 1), view(0, 2)).Normalized();
    const Vector3 up = Vector3(view(1, 0), view(1, 1), view(1, 2)).Normalized();

    const auto& particles = ps->Particles();
    std::vector<Vector3> world(particles.size());
    std::vector<float> depth(particles.size());
    for (std::size_t i = 0; i < particles.size(); ++i) {
        world[i] = local ? model.MultiplyPoint3x4(particles[i].position) : particles[i].position;
        // The view looks down its -z axis, so a particle at view z = -5 has depth 5.
        depth[i] = -view.MultiplyPoint3x4(world[i]).z;
    }
    std::vector<std::uint32_t> order(particles.size());
    std::iota(order.begin(), order.end(), 0u);
    // Farthest first, so nearer particles blend over farther ones. The stable sort keeps particles
    // of equal depth in emission order, so they do not swap between frames.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return depth[a] > depth[b]; });

    vertices.reserve(particles.size() * 4);
    indices.reserve(particles.size() * 6);
    const Color white = Color::White();
    for (std::uint32_t i : order) {
        const Particle& p = particles[i];
        const float life = p.lifetime > 0 ? Mathf::Clamp01(p.age / p.lifetime) : 1;
        // EndSize is a factor on the start size: size 2 with EndSize 0.5 is 1.5 at half life and 1
        // at the end.
        const float size = p.size * (1 + (ps->EndSize() - 1) * life);
        // The absolute value keeps a mirrored scale from flipping the quad and its winding.
        const Vector3 dx = right * (0.5f * size * std::abs(scale.x));
        const Vector3 dy = up * (0.5f * size * std::abs(scale.y));
        // The tint runs from white to the end colour, so a particle is born in its start colour
        // and ends at the product of the two.
        const Color c = p.color * Color::LerpUnclamped(white, ps->EndColor(), life);
        // Same rule as the built-in mesh faces: right (1, 0, 0) and up (0, 1, 0) give (0, 0, -1).
        const Vector3 n = -Vector3::Cross(right, up);
        const auto base = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back({world[i] - dx - dy, n, {0, 0}, {0, 0}, c});
        vertices.push_back({world[i] + dx - dy, n, {1, 0}, {1, 0}, c});
        vertices.push_back({world[i] + dx + dy, n, {1, 1}, {1, 1}, c});
        vertices.push_back({world[i] - dx + dy, n, {0, 1}, {0, 1}, c});
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + k);
    }
    return true;
}

}  // namespace corvanta::platform::engine
