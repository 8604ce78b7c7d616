/*
 * Turns the sight shapes of one team's units into a byte map of fog and lays that map over the
 * camera's image. A pass draws the shapes into the drawer's buffer, over several frames if time
 * runs out, then fades the result into the running totals, uploads them as a texture and blurs it;
 * rendering uses the last texture finished. _currentUnitProcessing carries the progress of a pass
 * from frame to frame, and a pass compiles once it has reached the end of the unit list. Pool
 * threads write the drawer's buffer, so resizing it or compiling in OnUpdate has to wait for them.
 * In the maps 255 stands for unexplored.
 */
#include "fog/FogOfWar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fog/FogOfWarUnit.h"
#include "platform/engine/Engine.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/NamedShaders.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Renderer.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Scene.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"

namespace corvanta::fog {

namespace {

// One set of ids serves all teams. The slot stays empty until the first OnCreate fills it, and
// ids() returns null up to then.
std::unique_ptr<FoWIDs>& IdsSlot() {
    static std::unique_ptr<FoWIDs> ids;
    return ids;
}

// The texture must already be owned by a shared_ptr; shared_from_this throws std::bad_weak_ptr
// otherwise.
std::shared_ptr<eng::RenderTexture> SharedOf(eng::RenderTexture& t) {
    return std::static_pointer_cast<eng::RenderTexture>(t.shared_from_this());
}

}  // namespace

// --- blur ---

eng::Material& FogOfWarBlur::SharedMaterial() {
    static eng::Material material(eng::Shader::Find(eng::kFogBlurShader));
    return material;
}

// Returns the input itself when there is nothing to blur or no target can be made, so the caller
// can use the result either way. A blurred result is this object's own _target, which the next
// call draws over.
std::shared_ptr<eng::Texture> FogOfWarBlur::Apply(const std::shared_ptr<eng::Texture>& texture,
                                                  Vector2i resolution, int amount, int iterations,
                                                  FogOfWarBlurType type) {
    if (amount <= 0 || iterations <= 0 || !texture) return texture;
    eng::Material& m = SharedMaterial();
    // The material is shared by all blurs, so the amount and all three keywords are set on each
    // call; a value left out would carry over from another team's settings.
    m.SetFloat("_BlurAmount", static_cast<float>(amount));
    FogOfWarUtils::SetKeywordEnabled(m, "GAUSSIAN3", type == FogOfWarBlurType::Gaussian3);
    FogOfWarUtils::SetKeywordEnabled(m, "GAUSSIAN5", type == FogOfWarBlurType::Gaussian5);
    FogOfWarUtils::SetKeywordEnabled(m, "ANTIALIAS", type == FogOfWarBlurType::Antialias);
    // Keeps a target while its size still fits and makes a new one otherwise. The filter mode is
    // copied on each call, since the input's may have changed in between.
    auto ensure = [&](std::shared_ptr<eng::RenderTexture>& rt) {
        if (!rt || rt->Width() != resolution.x || rt->Height() != resolution.y) {
            rt = eng::RenderTexture::Create(resolution.x, resolution.y, 0);
            if (!rt) return false;
            // The kernel reads past the edges: they must repeat the edge texel, not the far side.
            rt->SetWrapMode(eng::TextureWrapMode::Clamp);
        }
        rt->SetFilterMode(texture->GetFilterMode());
        return true;
    };
    if (!ensure(_target)) return texture;
    // The second target is needed from two iterations on, because a pass cannot read the texture
    // it is writing.
    if (iterations > 1 && !ensure(_source)) return texture;
    const auto remembered = eng::Graphics::ActiveTarget();
    eng::Graphics::SetActiveTarget(_target);
    eng::Graphics::Blit(texture, _target.get(), &m);
    // Each round swaps the two targets, so the previous result is read from _source and the new
    // one lands in _target. With 3 iterations the input is blurred into _target once and two
    // swapped rounds follow; the final image is in _target for any count.
    for (int i = 1; i < iterations; ++i) {
        std::swap(_target, _source);
        eng::Graphics::SetActiveTarget(_target);
        eng::Graphics::Blit(_source, _target.get(), &m);
    }
    eng::Graphics::SetActiveTarget(remembered);
    return _target;
}

void CustomGraphicsBlit(const std::shared_ptr<eng::Texture>& source,
                        eng::RenderTexture* destination, eng::Material& material,
                        bool pixelPerfect) {
    // Sets how the destination will be sampled by whoever reads it next; it does not alter this
    // copy.
    if (destination)
        destination->SetFilterMode(pixelPerfect ? eng::FilterMode::Point
                                                : eng::FilterMode::Bilinear);
    eng::Graphics::Blit(source, destination, &material);
}

// --- the team ---

std::vector<FogOfWar*>& FogOfWar::instances() {
    static std::vector<FogOfWar*> list;
    return list;
}

// With two enabled maps for one team, the one enabled first is returned; null when there is none.
FogOfWar* FogOfWar::GetFogOfWarTeam(int team) {
    for (FogOfWar* f : instances())
        if (f->team == team) return f;
    return nullptr;
}

const std::shared_ptr<eng::Shader>& FogOfWar::fogOfWarShader() {
    static const std::shared_ptr<eng::Shader> shader = eng::Shader::Find(eng::kFogOfWarShader);
    return shader;
}

const std::shared_ptr<eng::Shader>& FogOfWar::clearFogShader() {
    static const std::shared_ptr<eng::Shader> shader = eng::Shader::Find(eng::kClearFogShader);
    return shader;
}

const FoWIDs* FogOfWar::ids() {
    return IdsSlot().get();
}

void FogOfWar::DeclareFields(eng::FieldList<FogOfWar>& f) {
    f.Add("mapResolution", &FogOfWar::mapResolution)
        .Add("mapSize", &FogOfWar::mapSize)
        .Add("mapOffset", &FogOfWar::mapOffset)
        .Add("plane", &FogOfWar::plane)
        .Add("physics", &FogOfWar::physics)
        .Add("pointFiltering", &FogOfWar::pointFiltering)
        .Add("fogColor", &FogOfWar::fogColor)
        .Add("fogColorTextureScale", &FogOfWar::fogColorTextureScale)
        .Add("fogColorTextureHeight", &FogOfWar::fogColorTextureHeight)
        .Add("fogFarPlane", &FogOfWar::fogFarPlane)
        .Add("outsideFogStrength", &FogOfWar::outsideFogStrength)
        .Add("clearFog", &FogOfWar::clearFog)
        .Add("clearFogMask", &FogOfWar::clearFogMask)
        .Add("blurAmount", &FogOfWar::blurAmount)
        .Add("blurIterations", &FogOfWar::blurIterations)
        .Add("blurType", &FogOfWar::blurType)
        .Add("pixelPerfectScreen", &FogOfWar::pixelPerfectScreen)
        .Add("team", &FogOfWar::team)
        .Add("updateUnits", &FogOfWar::updateUnits)
        .Add("updateAutomatically", &FogOfWar::updateAutomatically)
        .Add("partialFogAmount", &FogOfWar::partialFogAmount)
        .Add("fadeDuration", &FogOfWar::fadeDuration)
        .Add("multithreaded", &FogOfWar::multithreaded)
        .Add("threads", &FogOfWar::threads)
        .Add("maxMillisecondsPerFrame", &FogOfWar::maxMillisecondsPerFrame);
}

// Ends with Reinitialize, so the drawer, the value buffers and the material exist before the first
// update. Listeners added before creation are dropped.
void FogOfWar::OnCreate() {
    if (!IdsSlot()) IdsSlot() = std::make_unique<FoWIDs>();
    onRenderFogTexture.clear();
    Reinitialize();
}

void FogOfWar::OnEnable() {
    auto& list = instances();
    // The search keeps a map from being listed twice if it is enabled again without a disable in
    // between.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void FogOfWar::OnDisable() {
    std::erase(instances(), this);
}

void FogOfWar::OnDestroy() {
    std::erase(instances(), this);
    // Queued draws hold a plain pointer to _drawer, so the threads have to stop before the members
    // are destroyed.
    DropThreadPool();
}

void FogOfWar::OnStart() {
    _camera = Owner()->GetComponent<eng::Camera>();
    if (_camera) _camera->SetDepthTextureMode(true);
}

bool FogOfWar::OnMessage(std::string_view method, const std::any&) {
    if (method != kReInitFogMessage) return false;
    Reinitialize();
    return true;
}

void FogOfWar::ValidateSettings() {
    // Keeps the requested value for the warning, as the clamps overwrite the setting. An x of 0,
    // for instance, becomes 1.
    const Vector2i asked = mapResolution;
    mapResolution.x = std::clamp(mapResolution.x, 1, kMaxResolution);
    mapResolution.y = std::clamp(mapResolution.y, 1, kMaxResolution);
    if (!(mapResolution == asked))
        eng::Log::Warning("FogOfWar mapResolution " + asked.ToString() + " is outside 1.." +
                          std::to_string(kMaxResolution) + "; using " + mapResolution.ToString());
    // Written as a negated comparison so that NaN is caught too: NaN > 0 is false. Infinity passes
    // that test and is caught by isfinite.
    if (!(mapSize > 0.0f) || !std::isfinite(mapSize)) {
        eng::Log::Warning("FogOfWar mapSize " + std::to_string(mapSize) +
                          " is not a positive number; using 128");
        mapSize = 128.0f;
    }
    if (!std::isfinite(mapOffset.x) || !std::isfinite(mapOffset.y)) {
        eng::Log::Warning("FogOfWar mapOffset is not a number; using (0, 0)");
        mapOffset = eng::Vector2();
    }
}

// Puts the whole map back to full fog at the current resolution, so what had been explored is
// forgotten. The settings are checked first because the buffer sizes come from them; 128 by 128
// gives 16384 values, one byte each.
void FogOfWar::Reinitialize() {
    ValidateSettings();
    const std::size_t n = static_cast<std::size_t>(mapResolution.x) * mapResolution.y;
    if (_fogValuesCurrent.size() != n) {
        _fogValuesCurrent.assign(n, 255);
        _fogValuesTotal.assign(n, 255);
    }
    // Draws still in flight write the old buffer; let them end before it changes.
    if (_threadPool)
        while (!_threadPool->hasAllFinished()) std::this_thread::yield();
    if (!_drawer) _drawer = std::make_unique<FogOfWarDrawerSoftware>();
    _drawer->Initialise(FogOfWarMap(*this));
    _drawer->Clear(255);
    // Needed when the size is unchanged, as the assignments above are skipped then and the old
    // values would stay.
    std::fill(_fogValuesCurrent.begin(), _fogValuesCurrent.end(), 255);
    std::fill(_fogValuesTotal.begin(), _fogValuesTotal.end(), 255);
    if (!_material) {
        _material = std::make_shared<eng::Material>(fogOfWarShader());
        _material->SetName("FogMaterial");
    }
}

void FogOfWar::DropThreadPool() {
    if (!_threadPool) return;
    // The threads are stopped before the pool object is released.
    _threadPool->StopAllThreads();
    _threadPool.reset();
}

double FogOfWar::ElapsedMilliseconds() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _stopwatch)
        .count();
}

void FogOfWar::OnUpdate() {
    // With automatic updates off, the update works only while a manual pass is under way.
    if (!updateAutomatically && !_isPerformingManualUpdate) return;
    if (multithreaded) {
        if (!_threadPool) _threadPool = std::make_unique<FogOfWarThreadPool>();
        const int clamped = std::clamp(threads, 2, 8);
        // Written back, so each setting out of range logs once.
        if (clamped != threads)
            eng::Log::Warning("FogOfWar threads " + std::to_string(threads) +
                              " is outside 2..8; using " + std::to_string(clamped));
        threads = clamped;
        _threadPool->maxThreads = clamped;
        _threadPool->Clean();
    } else if (_threadPool) {
        // Draws already queued belong to this pass: let them land before the pool goes.
        while (!_threadPool->hasAllFinished()) std::this_thread::yield();
        DropThreadPool();
    }
    // Started after any waiting for the pool above, so that wait is not charged to the frame's
    // budget.
    _stopwatch = std::chrono::steady_clock::now();
    ProcessUnits(true);
    // Adds up while a pass spans several frames. Three frames of 0.02 fade by 0.06 when the pass
    // compiles, which then sets the total back to zero through the reference.
    _timeSinceLastUpdate += eng::Time::DeltaTime();
    CompileFinalTexture(_timeSinceLastUpdate, true);
}

// Continues from the unit where the last frame stopped. Without updateUnits, a pass that has
// reached the end of the list stays there until ManualUpdate rewinds it.
void FogOfWar::ProcessUnits(bool useBudget) {
    auto& units = FogOfWarUnit::registeredUnits();
    if (!updateUnits && _currentUnitProcessing >= static_cast<int>(units.size())) return;
    // Has to come before the loop, which uses each unit without checking it again.
    std::erase_if(units, [](FogOfWarUnit* u) { return !u || !u->Owner() || u->IsDestroyed(); });
    while (_currentUnitProcessing < static_cast<int>(units.size())) {
        FogOfWarUnit* unit = units[static_cast<std::size_t>(_currentUnitProcessing)];
        if (unit->IsActiveAndEnabled() && unit->team == team) {
            std::shared_ptr<FogOfWarShape> shape = unit->GetShape(*this, physics, plane);
            if (shape) {
                if (multithreaded && _threadPool) {
                    FogOfWarDrawerSoftware* drawer = _drawer.get();
                    // The task holds its own reference to the shape, which may be drawn after this
                    // loop has let go of it. The drawer is captured as a plain pointer, so it must
                    // outlive the queued tasks.
                    _threadPool->Run([drawer, shape] { drawer->Draw(shape.get(), true); });
                } else {
                    _drawer->Draw(shape.get(), false);
                }
            }
            // Checked after a unit of this team has been handled, so even a budget of 0 moves on
            // by one unit per frame. The index is raised before leaving, or the same unit would be
            // handled again next frame.
            if (useBudget && ElapsedMilliseconds() >= maxMillisecondsPerFrame) {
                ++_currentUnitProcessing;
                return;
            }
        }
        ++_currentUnitProcessing;
    }
}

// Finishes a pass: returns at once while units remain or, when called from OnUpdate with threads,
// while draws are still running. Otherwise it fades, uploads and blurs, then rewinds for the next
// pass. The time argument is a reference and comes back as zero.
void FogOfWar::CompileFinalTexture(float& timeSinceLastUpdate, bool checkstopwatch) {
    if (_currentUnitProcessing < static_cast<int>(FogOfWarUnit::registeredUnits().size())) return;
    if (checkstopwatch && multithreaded && _threadPool && !_threadPool->hasAllFinished()) return;
    // Listeners may move the map (Reinitialize): work on a copy of the list.
    const auto listeners = onRenderFogTexture;
    // Called before the buffer is read, so fog that a listener sets through SetFog or SetAll still
    // enters this pass.
    for (const auto& l : listeners)
        if (l) l();
    _drawer->GetValues(_fogValuesCurrent);
    if (fadeDuration > 0.0001f) _fadeAmount += timeSinceLastUpdate / fadeDuration;
    // The negated test also replaces NaN, which fails every comparison.
    if (!(_fadeAmount >= 0.0f)) _fadeAmount = 0.0f;
    _fadeAmount = std::min(_fadeAmount, 1.0f);
    // The fade works in whole steps of 1/255, and what is left over is kept for the next pass.
    // With a duration of 0.5 and a step of 0.02, _fadeAmount is 0.04, which is 10.2 steps: 10 are
    // used and about 0.0008 remains. Without the remainder, short frames could round down to no
    // fade at all. The cap at 1 keeps the amount within 255.
    const int amount = static_cast<int>(_fadeAmount * 255.0f);
    _drawer->Fade(_fogValuesCurrent, _fogValuesTotal, partialFogAmount, amount);
    _fadeAmount -= static_cast<float>(amount) / 255.0f;
    // Empties the buffer for the next pass once its values have been copied out. Without
    // updateUnits the shapes stay, so later compiles go on fading toward them, and ManualUpdate
    // does the clearing.
    if (updateUnits) _drawer->Clear(255);

    if (!fogTexture) {
        fogTexture = std::make_shared<eng::Texture2D>(mapResolution.x, mapResolution.y,
                                                      eng::TextureFormat::Alpha8);
        fogTexture->SetName("FogTexture");
        fogTexture->SetWrapMode(eng::TextureWrapMode::Clamp);
        fogTexture->SetFilterMode(filterMode());
    } else if (fogTexture->Width() == mapResolution.x && fogTexture->Height() == mapResolution.y) {
        fogTexture->SetFilterMode(filterMode());
    } else {
        fogTexture->Reinitialize(mapResolution.x, mapResolution.y);
    }
    // Uploads the faded totals, not the values just drawn.
    fogTexture->LoadRawTextureData(_fogValuesTotal);
    fogTexture->Apply();
    _finalFogTexture = _blur.Apply(fogTexture, mapResolution, blurAmount, blurIterations, blurType);
    // Without updateUnits the index stays at the end of the list, so the units are not drawn again
    // but compiling continues.
    if (updateUnits) _currentUnitProcessing = 0;
    timeSinceLastUpdate = 0.0f;
    _isPerformingManualUpdate = false;
    ++_compiledPasses;
}

// Starts a single pass on request. Refused outside play, and when automatic updates with
// updateUnits already redraw the units; a call during a running manual pass is ignored. Without
// threads the pass is complete on return, with no time budget. With threads only the start is made
// here, and OnUpdate carries the pass through.
void FogOfWar::ManualUpdate(float timesincelastupdate) {
    if (!eng::Application::IsPlaying()) {
        eng::Log::Warning("Cannot do manual update when not playing!");
        return;
    }
    if (updateAutomatically && updateUnits) {
        eng::Log::Warning(
            "Cannot do manual update when both updateAutomatically and updateMode are true!");
        return;
    }
    if (_isPerformingManualUpdate) return;
    _currentUnitProcessing = 0;
    _isPerformingManualUpdate = true;
    // With updateUnits the previous compile has already cleared the buffer.
    if (!updateUnits) _drawer->Clear(255);
    if (!multithreaded) {
        ProcessUnits(false);
        CompileFinalTexture(timesincelastupdate, false);
    }
}

Vector2i FogOfWar::WorldPositionToFogPosition(const eng::Vector3& world) const {
    return Vector2i(FogOfWarConversion::WorldToFog(
        FogOfWarConversion::WorldToFogPlane(world, plane), mapOffset, mapResolution, mapSize));
}

// Reads the faded totals, so the answer follows the fade and not the unit's sight at this moment.
// A position outside the map takes the value of the nearest edge texel.
std::uint8_t FogOfWar::GetFogValue(const eng::Vector3& world) const {
    if (_fogValuesTotal.empty()) return 255;
    const Vector2i p = WorldPositionToFogPosition(world);
    const int x = std::clamp(p.x, 0, mapResolution.x - 1);
    const int y = std::clamp(p.y, 0, mapResolution.y - 1);
    // Values are stored row by row: texel (3, 2) on a map 128 wide is at 3 + 2 * 128 = 259. The
    // check below covers a mapResolution changed without a Reinitialize, when the index may lie
    // past the buffer; the answer is then 255.
    const std::size_t i =
        static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * mapResolution.x;
    return i < _fogValuesTotal.size() ? _fogValuesTotal[i] : 255;
}

// Writes into the drawer's buffer and not the totals, so the change shows after the next compile,
// faded like any other.
void FogOfWar::SetFog(const eng::Bounds& b, std::uint8_t value) {
    const eng::Vector2 lo = FogOfWarConversion::WorldToFog(
        FogOfWarConversion::WorldToFogPlane(b.min(), plane), mapOffset, mapResolution, mapSize);
    const eng::Vector2 hi = FogOfWarConversion::WorldToFog(
        FogOfWarConversion::WorldToFogPlane(b.max(), plane), mapOffset, mapResolution, mapSize);
    _drawer->SetFog(eng::Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y), value);
}

// Like SetFog, this acts on the drawer's buffer; the totals follow at the next compile.
void FogOfWar::SetAll(std::uint8_t value) {
    _drawer->Clear(value);
}

// Averages the totals over the area, scaled to 0..1, so an area holding 255 throughout gives 1.
// Parts outside the map are left out of the average.
float FogOfWar::VisibilityOfArea(const eng::Bounds& b) const {
    const eng::Vector2 lo = FogOfWarConversion::WorldToFog(
        FogOfWarConversion::WorldToFogPlane(b.min(), plane), mapOffset, mapResolution, mapSize);
    const eng::Vector2 hi = FogOfWarConversion::WorldToFog(
        FogOfWarConversion::WorldToFogPlane(b.max(), plane), mapOffset, mapResolution, mapSize);
    // The upper edges are exclusive. Edges at 2.5 and 5.5 round to the even neighbours 2 and 6,
    // which covers columns 2 to 5.
    const int x0 = std::clamp(RoundHalfEven(lo.x), 0, mapResolution.x);
    const int x1 = std::clamp(RoundHalfEven(hi.x), 0, mapResolution.x);
    const int y0 = std::clamp(RoundHalfEven(lo.y), 0, mapResolution.y);
    const int y1 = std::clamp(RoundHalfEven(hi.y), 0, mapResolution.y);
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++count)
            sum += _fogValuesTotal[static_cast<std::size_t>(x) +
                                   static_cast<std::size_t>(y) * mapResolution.x] /
                   255.0;
    // An area off the map, or too thin to cover a texel after rounding, has no average. Callers
    // have to test for NaN, which compares unequal even to itself.
    if (count == 0) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(sum / count);
}

float FogOfWar::ExploredArea(int skip) const {
    // A step of 0 would never end the loop and would divide by zero below, so anything under 1
    // reads every texel.
    const int step = std::max(skip, 1);
    double sum = 0;
    for (std::size_t i = 0; i < _fogValuesTotal.size(); i += static_cast<std::size_t>(step))
        sum += _fogValuesTotal[i];
    const double whole = static_cast<double>(_fogValuesTotal.size()) * 255.0 / step;
    // A map of 255 throughout gives 0, and one averaging 127.5 gives 2 * (1 - 0.5) = 1. Lower
    // values go above 1, up to 2 for a map of zeros.
    return static_cast<float>(2.0 * (1.0 - sum / whole));
}

// The caller has to size the vector to the map beforehand; a different size is refused and the
// vector is left as it was.
bool FogOfWar::GetCurrentFogValues(std::vector<std::uint8_t>& values) const {
    if (values.size() != _fogValuesCurrent.size()) {
        eng::Log::Error(
            "GetCurrentFogValues cannot take null as parameter or arrays of different sizes");
        return false;
    }
    values = _fogValuesCurrent;
    return true;
}

bool FogOfWar::GetTotalFogValues(std::vector<std::uint8_t>& values) const {
    if (values.size() != _fogValuesTotal.size()) {
        eng::Log::Error(
            "GetTotalFogValues cannot take null as parameter or arrays of different sizes");
        return false;
    }
    values = _fogValuesTotal;
    return true;
}

bool FogOfWar::SetCurrentFogValues(const std::vector<std::uint8_t>& values) {
    if (values.size() != _fogValuesCurrent.size()) {
        eng::Log::Error(
            "SetCurrentFogValues cannot take null as parameter or arrays of different sizes");
        return false;
    }
    _fogValuesCurrent = values;
    // The drawer needs the values too, because the next compile reads its buffer back over
    // _fogValuesCurrent.
    _drawer->SetValues(_fogValuesCurrent);
    return true;
}

bool FogOfWar::SetTotalFogValues(const std::vector<std::uint8_t>& values) {
    if (values.size() != _fogValuesTotal.size()) {
        eng::Log::Error("SetFogValues cannot take null as parameter or arrays of different sizes");
        return false;
    }
    // Changes the totals alone. The texture shows them after the next compile, which goes on
    // fading from these values toward the drawn ones.
    _fogValuesTotal = values;
    return true;
}

bool FogOfWar::OnRenderImage(eng::RenderTexture& source, eng::RenderTexture& destination) {
    // Looks again in case the camera was added after OnStart.
    if (!_camera) _camera = Owner()->GetComponent<eng::Camera>();
    if (!_camera) return false;
    RenderFog(source, destination, *_camera);
    return true;
}

void FogOfWar::RenderFog(eng::RenderTexture& source, eng::RenderTexture& destination,
                         eng::Camera& camera) {
    const std::shared_ptr<eng::Texture> src = SharedOf(source);
    if (!clearFog) {
        RenderFogFull(src, destination, camera);
        return;
    }
    // Clearing needs the fogged image as an input, so the fog goes into a temporary target first
    // and the second step writes the destination.
    auto temp = eng::RenderTexture::Create(source.Width(), source.Height(), source.DepthBits());
    if (!temp) return;
    RenderFogFull(src, *temp, camera);
    RenderClearFog(temp, destination);
}

// Sets the complete state of the material on each call, with every keyword switched explicitly on
// or off, because the material is kept between frames and a plane or camera mode from before would
// otherwise remain.
void FogOfWar::RenderFogFull(const std::shared_ptr<eng::Texture>& source,
                             eng::RenderTexture& destination, eng::Camera& camera) {
    eng::Material& m = *_material;
    const FoWIDs& id = *ids();
    m.SetTexture(id.fogTex, _finalFogTexture ? _finalFogTexture : fogTexture);
    m.SetVector(id.fogTextureSize, eng::Vector4(static_cast<float>(mapResolution.x),
                                                static_cast<float>(mapResolution.y), 0, 0));
    m.SetFloat(id.mapSize, mapSize);
    m.SetVector(id.mapOffset, eng::Vector4(mapOffset.x, mapOffset.y, 0, 0));
    m.SetColor(id.fogColor, fogColor);
    m.SetMatrix(id.inverseView, camera.CameraToWorldMatrix());
    m.SetFloat(id.outsideFogStrength, outsideFogStrength);
    m.SetFloat(id.stereoSeparation, 0.0f);  // no stereo cameras here
    // The view rays need the projection: half-height (orthographic size or tan of half the
    // field of view), aspect, near and far.
    const float halfHeight = camera.Orthographic()
                                 ? camera.OrthographicSize()
                                 : std::tan(camera.FieldOfView() * 0.5f * 0.017453292f);
    m.SetVector(
        eng::kFogCameraParamsProperty,
        eng::Vector4(halfHeight, camera.Aspect(), camera.NearClipPlane(), camera.FarClipPlane()));
    FogOfWarUtils::SetKeywordEnabled(m, "CAMERA_PERSPECTIVE", !camera.Orthographic());
    FogOfWarUtils::SetKeywordEnabled(m, "CAMERA_ORTHOGRAPHIC", camera.Orthographic());
    FogOfWarUtils::SetKeywordEnabled(m, "PLANE_XY", plane == FogOfWarPlane::XY);
    FogOfWarUtils::SetKeywordEnabled(m, "PLANE_YZ", plane == FogOfWarPlane::YZ);
    FogOfWarUtils::SetKeywordEnabled(m, "PLANE_XZ", plane == FogOfWarPlane::XZ);
    FogOfWarUtils::SetKeywordEnabled(m, "TEXTUREFOG", fogColorTexture != nullptr);
    if (fogColorTexture) {
        m.SetTexture(id.fogColorTex, fogColorTexture);
        m.SetVector(id.fogColorTexScale,
                    eng::Vector4(fogColorTextureScale, fogColorTextureHeight, 0, 0));
    }
    FogOfWarUtils::SetKeywordEnabled(m, "FOGFARPLANE", fogFarPlane);
    FogOfWarUtils::SetKeywordEnabled(m, "CLEARFOG", clearFog);
    CustomGraphicsBlit(source, &destination, m, pixelPerfectScreen);
}

// Renders the layers of clearFogMask with a temporary camera into a texture of their own, then
// combines that texture with the fogged image. The camera copies placement and projection from the
// real one, so both pictures line up pixel for pixel.
void FogOfWar::RenderClearFog(const std::shared_ptr<eng::Texture>& source,
                              eng::RenderTexture& destination) {
    if (!_camera) return;
    eng::SceneObject* obj = eng::SceneObject::Create("TempSkyboxFogCamera");
    obj->GetTransform()->SetParent(GetTransform(), false);
    obj->GetTransform()->SetPosition(GetTransform()->Position());
    obj->GetTransform()->SetRotation(GetTransform()->Rotation());
    auto* cam = obj->AddComponent<eng::Camera>();
    cam->SetFieldOfView(_camera->FieldOfView());
    cam->SetOrthographic(_camera->Orthographic());
    cam->SetOrthographicSize(_camera->OrthographicSize());
    cam->SetViewportRect(_camera->ViewportRect());
    cam->SetNearClipPlane(_camera->NearClipPlane());
    cam->SetFarClipPlane(_camera->FarClipPlane());
    // No sky box here: the pass clears to transparent, so only the masked layers cover the fog.
    cam->SetClearFlags(eng::CameraClearFlags::Color);
    cam->SetBackgroundColor(eng::Color(0, 0, 0, 0));
    cam->SetCullingMask(clearFogMask);
    // Asks for at least 16 depth bits even if the destination has none, so that nearer objects can
    // hide farther ones in this pass.
    auto target = eng::RenderTexture::Create(destination.Width(), destination.Height(),
                                             std::max(destination.DepthBits(), 16));
    if (target) {
        cam->SetTargetTexture(target);
        const auto remembered = eng::Graphics::ActiveTarget();
        eng::Graphics::SetActiveTarget(target);
        std::vector<eng::SceneObject*> roots;
        for (eng::Scene* scene : eng::Engine::Current().LoadedScenes())
            for (eng::SceneObject* root : scene->RootObjects()) roots.push_back(root);
        eng::Renderer renderer;
        renderer.RenderCamera(*cam, eng::Renderer::Collect(roots));
        eng::Graphics::SetActiveTarget(SharedOf(destination));
        eng::Material clear(clearFogShader());
        clear.SetTexture(ids()->skyboxTex, target);
        CustomGraphicsBlit(source, &destination, clear, pixelPerfectScreen);
        // The active target is put back and the camera lets go of its texture before the temporary
        // object is destroyed.
        eng::Graphics::SetActiveTarget(remembered);
        cam->SetTargetTexture(nullptr);
    }
    // Outside the block above, so the object goes even when no target could be made. Immediate
    // destruction keeps it from building up one camera per rendered frame.
    eng::Object::DestroyImmediate(obj);
}

}  // namespace corvanta::fog
