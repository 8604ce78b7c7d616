/*
 * A world larger than one fog map is covered by a window of two by two chunks, each half a map
 * wide. Whenever the fog renders, the chunk manager compares the followed position with the loaded
 * chunk; on a change it saves the four quadrants, moves the map offset and copies back what is
 * stored for the new place. The other components look their team up by number on each call, so
 * they cope with a team that appears late: they turn the fog value at the object's position into
 * callbacks or visibility, or pass a second camera's image through the team's fog.
 */
#include "fog/FogOfWarExtras.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/render/Camera.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace corvanta::fog {

// --- chunks ---

void FogOfWarChunkManager::DeclareFields(eng::FieldList<FogOfWarChunkManager>& f) {
    f.Add("followTransform", &FogOfWarChunkManager::followTransform)
        .Add("rememberFog", &FogOfWarChunkManager::rememberFog)
        .Add("verticalChunkSize", &FogOfWarChunkManager::verticalChunkSize)
        .Add("verticalChunkOffset", &FogOfWarChunkManager::verticalChunkOffset);
}

// Gives the followed position in fog-plane axes: x and y across the map, z along the height that
// CalculateBestChunk cuts into layers. A missing fog or transform yields a default vector that
// looks like a real position, so callers check both first.
eng::Vector3 FogOfWarChunkManager::followPosition() const {
    const FogOfWar* fow = _fogOfWar.Get();
    const eng::Transform* t = followTransform.Get();
    if (!fow || !t) return {};
    return FogOfWarConversion::WorldToFogPlane3(t->Position(), fow->plane);
}

// Returns the window's lower chunk on both map axes; the window also covers the next one up. With
// mapSize 128, h is 64 and x = 100 gives 1.56, rounded to 2, less 1 is chunk 1, so the window
// holds chunks 1 and 2. Rounding picks the multiple of h nearest to the position, where flooring
// would not.
Vector3i FogOfWarChunkManager::CalculateBestChunk(const eng::Vector3& pos) const {
    const FogOfWar* fow = _fogOfWar.Get();
    const float h = (fow ? fow->mapSize : 128.0f) * 0.5f;
    // The floor keeps layers equally high below zero too: with size 10 and offset 0, z = 25 is
    // layer 2 and z = -1 is layer -1. A size of 0 puts everything in layer 0 instead of dividing
    // by zero.
    const float layer = verticalChunkSize != 0.0f
                            ? std::floor((pos.z - verticalChunkOffset) / verticalChunkSize)
                            : 0.0f;
    return {RoundHalfEven(pos.x / h) - 1, RoundHalfEven(pos.y / h) - 1, RoundHalfEven(layer)};
}

void FogOfWarChunkManager::OnStart() {
    FogOfWar* fow = Owner()->GetComponent<FogOfWar>();
    _fogOfWar = eng::Handle<FogOfWar>(fow);
    if (!fow) {
        eng::Log::Error("FogOfWarChunkManager needs a FogOfWar on the same object");
        SetEnabled(false);
        return;
    }
    // The quadrant copies use one side length for both rows and columns, so a map that is not
    // square would be cut in the wrong places.
    if (fow->mapResolution.x != fow->mapResolution.y) {
        eng::Log::Error(
            "FogOfWarChunkManager requires FogOfWar Map Resolution to be square and a power of 2!");
        SetEnabled(false);
        return;
    }
    _mapResolution = fow->mapResolution.x;
    // The flag keeps a repeated OnStart from adding a second listener. The lambda holds a handle
    // and checks it on each call, because nothing here takes it out of the fog's list when the
    // manager goes.
    if (!_listening) {
        eng::Handle<FogOfWarChunkManager> self(this);
        fow->onRenderFogTexture.push_back([self] {
            if (FogOfWarChunkManager* m = self.Get(); m && m->IsEnabled()) m->OnRenderFog();
        });
        _listening = true;
    }
    ForceLoad();
}

void FogOfWarChunkManager::OnDestroy() {
    _chunks.clear();
}

// Moves the window without saving what the map holds now, so a caller that wants to keep it runs
// SaveChunks first. The offset is set before Reinitialize and the stored values are written after
// it; chunk 1 with h = 64 gives an offset of (1 + 1) x 64 = 128.
void FogOfWarChunkManager::ForceLoad() {
    FogOfWar* fow = _fogOfWar.Get();
    if (!fow || !followTransform.Get()) return;
    const Vector3i c = CalculateBestChunk(followPosition());
    const float h = fow->mapSize * 0.5f;
    fow->mapOffset = eng::Vector2(static_cast<float>(c.x + 1) * h, static_cast<float>(c.y + 1) * h);
    _loadedChunk = c;
    fow->Reinitialize();
    LoadChunks();
}

void FogOfWarChunkManager::OnRenderFog() {
    if (!followTransform.Get() || !_fogOfWar.Get()) return;
    if (CalculateBestChunk(followPosition()) == _loadedChunk) return;
    // Saving has to come first: SaveChunk files the quadrants under _loadedChunk, which ForceLoad
    // overwrites.
    SaveChunks();
    ForceLoad();
    // Clearing only after the load still carries over the quadrants that the old and new windows
    // share, two of four for a step of one chunk along one axis.
    if (!rememberFog) _chunks.clear();
}

FogOfWarChunk* FogOfWarChunkManager::Find(const Vector3i& c) {
    for (auto& chunk : _chunks)
        if (chunk.coordinate == c) return &chunk;
    return nullptr;
}

void FogOfWarChunkManager::SaveChunks() {
    FogOfWar* fow = _fogOfWar.Get();
    if (!fow) return;
    const std::size_t n = static_cast<std::size_t>(_mapResolution) * _mapResolution;
    std::vector<std::uint8_t> current(n), total(n);
    if (!fow->GetCurrentFogValues(current) || !fow->GetTotalFogValues(total)) return;
    for (int yc = 0; yc < 2; ++yc)
        for (int xc = 0; xc < 2; ++xc) SaveChunk(current, total, xc, yc);
}

void FogOfWarChunkManager::SaveChunk(const std::vector<std::uint8_t>& current,
                                     const std::vector<std::uint8_t>& total, int xc, int yc) {
    const int r = _mapResolution, half = r / 2;
    const std::size_t per = static_cast<std::size_t>(r) * r / 4;
    if (current.size() < static_cast<std::size_t>(r) * r || total.size() < current.size()) return;
    const Vector3i coordinate = _loadedChunk + Vector3i(xc, yc, 0);
    FogOfWarChunk* chunk = Find(coordinate);
    if (!chunk) {
        _chunks.push_back(FogOfWarChunk{coordinate, {}, {}});
        chunk = &_chunks.back();
    }
    if (chunk->fogData.size() != per) chunk->fogData.assign(per, 255);
    if (chunk->currentFogData.size() != per) chunk->currentFogData.assign(per, 255);
    for (int row = 0; row < half; ++row) {
        // Start of this row in the full map. With r = 128, xc = 1, yc = 1 and row = 0 it is 128 x
        // 64 + 64 = 8256, while the chunk packs its rows of 64 without gaps.
        const std::size_t from = static_cast<std::size_t>(r) * (yc * half + row) + xc * half;
        const std::size_t to = static_cast<std::size_t>(row) * half;
        std::memcpy(chunk->fogData.data() + to, total.data() + from, half);
        std::memcpy(chunk->currentFogData.data() + to, current.data() + from, half);
    }
}

void FogOfWarChunkManager::LoadChunks() {
    FogOfWar* fow = _fogOfWar.Get();
    if (!fow) return;
    const std::size_t n = static_cast<std::size_t>(_mapResolution) * _mapResolution;
    // 255 is full fog, so a quadrant with no stored chunk comes up fully fogged.
    std::vector<std::uint8_t> current(n, 255), total(n, 255);
    for (int yc = 0; yc < 2; ++yc)
        for (int xc = 0; xc < 2; ++xc) LoadChunk(current, total, xc, yc);
    fow->SetCurrentFogValues(current);
    fow->SetTotalFogValues(total);
}

void FogOfWarChunkManager::LoadChunk(std::vector<std::uint8_t>& current,
                                     std::vector<std::uint8_t>& total, int xc, int yc) {
    const int r = _mapResolution, half = r / 2;
    const std::size_t per = static_cast<std::size_t>(r) * r / 4;
    FogOfWarChunk* chunk = Find(_loadedChunk + Vector3i(xc, yc, 0));
    // A chunk saved at another resolution has another size, such as 1024 bytes from a 64 map
    // against 4096 from a 128 map. It is skipped, since copying it would misplace rows or read
    // past its end.
    if (!chunk || chunk->fogData.size() != per || chunk->currentFogData.size() != per) return;
    if (current.size() < static_cast<std::size_t>(r) * r || total.size() < current.size()) return;
    for (int row = 0; row < half; ++row) {
        const std::size_t to = static_cast<std::size_t>(r) * (yc * half + row) + xc * half;
        const std::size_t from = static_cast<std::size_t>(row) * half;
        std::memcpy(total.data() + to, chunk->fogData.data() + from, half);
        std::memcpy(current.data() + to, chunk->currentFogData.data() + from, half);
    }
}

// --- secondary camera ---

void FogOfWarSecondary::DeclareFields(eng::FieldList<FogOfWarSecondary>& f) {
    f.Add("team", &FogOfWarSecondary::team);
}

void FogOfWarSecondary::OnStart() {
    _camera = Owner()->GetComponent<eng::Camera>();
    if (_camera) _camera->SetDepthTextureMode(true);
}

bool FogOfWarSecondary::OnRenderImage(eng::RenderTexture& source, eng::RenderTexture& destination) {
    FogOfWar* fow = FogOfWar::GetFogOfWarTeam(team);
    if (!fow || !_camera) {
        if (!fow && !_reportedMissing)
            eng::Log::Warning("FogOfWarSecondary: there is no Fog Of War team for team #" +
                              std::to_string(team));
        // The flag falls back once the team exists, so each absence is logged once and not on
        // every frame. A missing camera alone returns false without a log line.
        _reportedMissing = !fow;
        return false;
    }
    _reportedMissing = false;
    fow->RenderFog(source, destination, *_camera);
    return true;
}

// --- events ---

void FogOfWarEvents::DeclareFields(eng::FieldList<FogOfWarEvents>& f) {
    f.Add("team", &FogOfWarEvents::team).Add("minFogStrength", &FogOfWarEvents::minFogStrength);
}

void FogOfWarEvents::OnUpdate() {
    FogOfWar* fow = FogOfWar::GetFogOfWarTeam(team);
    if (!fow) {
        if (!_reportedMissing)
            eng::Log::Warning("FogOfWarEvents: there is no Fog Of War team for team #" +
                              std::to_string(team));
        _reportedMissing = true;
        return;
    }
    _reportedMissing = false;
    const int v = fow->GetFogValue(GetTransform()->Position());
    // The threshold is brought to the byte scale of the fog value: the default 0.2 becomes 51, so
    // 50 counts as below and 51 does not.
    const bool below = v < static_cast<int>(minFogStrength * 255.0f);
    if (below == _isInFog) return;
    const bool was = _isInFog;
    // Stored before the callbacks run, so isInFog() already gives the new state inside them.
    _isInFog = below;
    // The loop walks a copy, so a callback may add or remove entries in the lists without
    // invalidating it.
    const auto callbacks = was ? onFogExit : onFogEnter;
    for (const auto& c : callbacks)
        if (c) c();
}

// --- hide in fog ---

void HideInFog::DeclareFields(eng::FieldList<HideInFog>& f) {
    f.Add("team", &HideInFog::team)
        .Add("subObj", &HideInFog::subObj)
        .Add("minFogStrength", &HideInFog::minFogStrength);
}

void HideInFog::OnStart() {
    _renderer = eng::Handle<eng::Behaviour>(Owner()->GetComponent<eng::RenderComponent>());
}

void HideInFog::OnUpdate() {
    FogOfWar* fow = FogOfWar::GetFogOfWarTeam(team);
    // Without a team, visible and both targets keep the state of the last successful update.
    if (!fow) {
        eng::Log::Warning("There is no Fog Of War team for team #" + std::to_string(team));
        return;
    }
    const float v = fow->GetFogValue(GetTransform()->Position());
    visible = v < minFogStrength;
    if (eng::Behaviour* r = _renderer.Get()) r->SetEnabled(visible);
    if (eng::SceneObject* o = subObj.Get()) o->SetActive(visible);
}

// --- unit record ---

FOWUnit::FOWUnit(FogOfWarUnit* u) : unit(u) {
    // The destination starts at the unit's current position, so a new record asks for no movement.
    // A null unit leaves the transform handle empty, which position() and setPosition() tolerate.
    if (u) {
        transform = eng::Handle<eng::Transform>(u->GetTransform());
        destination = u->GetTransform()->Position();
    }
}

eng::Vector3 FOWUnit::position() const {
    const eng::Transform* t = transform.Get();
    return t ? t->Position() : eng::Vector3();
}

void FOWUnit::setPosition(const eng::Vector3& p) {
    if (eng::Transform* t = transform.Get()) t->SetPosition(p);
}

}  // namespace corvanta::fog
