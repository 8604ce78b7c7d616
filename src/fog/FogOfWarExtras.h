// Components that use a fog team from elsewhere: chunk streaming over a world larger than one
// map, the fog over a second camera, callbacks when an object's fog crosses a threshold,
// showing and hiding an object by its fog, and the unit record of scripted movers.
#pragma once

#include <functional>
#include <vector>

#include "fog/FogOfWar.h"
#include "fog/FogOfWarUnit.h"
#include "fog/FogVectors.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {
class Camera;
class SceneObject;
class Transform;
class RenderTexture;
}  // namespace corvanta::platform::engine

namespace corvanta::fog {

struct FogOfWarChunk {
    Vector3i coordinate;
    std::vector<std::uint8_t> fogData;         // totals
    std::vector<std::uint8_t> currentFogData;  // currents
};

class FogOfWarChunkManager : public eng::Behaviour {
    CORVANTA_COMPONENT(FogOfWarChunkManager, eng::Behaviour)

  public:
    eng::Handle<eng::Transform> followTransform;
    bool rememberFog = true;
    float verticalChunkSize = 10.0f;
    float verticalChunkOffset = 0.0f;

    int loadedChunkCount() const { return static_cast<int>(_chunks.size()); }
    const Vector3i& loadedChunk() const { return _loadedChunk; }
    const std::vector<FogOfWarChunk>& chunks() const { return _chunks; }

    Vector3i CalculateBestChunk(const eng::Vector3& pos) const;
    void ForceLoad();
    void SaveChunks();
    void SaveChunk(const std::vector<std::uint8_t>& currentdata,
                   const std::vector<std::uint8_t>& totaldata, int xc, int yc);
    void LoadChunks();
    void LoadChunk(std::vector<std::uint8_t>& currentdata, std::vector<std::uint8_t>& totaldata,
                   int xc, int yc);
    void OnRenderFog();
    void Clear() { _chunks.clear(); }

    void OnStart() override;
    void OnDestroy() override;
    static void DeclareFields(eng::FieldList<FogOfWarChunkManager>& f);

  private:
    eng::Vector3 followPosition() const;
    FogOfWarChunk* Find(const Vector3i& c);

    std::vector<FogOfWarChunk> _chunks;
    Vector3i _loadedChunk;
    eng::Handle<FogOfWar> _fogOfWar;
    int _mapResolution = 0;
    bool _listening = false;
};

class FogOfWarSecondary : public eng::Behaviour {
    CORVANTA_COMPONENT(FogOfWarSecondary, eng::Behaviour)

  public:
    int team = 0;

    void OnStart() override;
    bool OnRenderImage(eng::RenderTexture& source, eng::RenderTexture& destination) override;
    static void DeclareFields(eng::FieldList<FogOfWarSecondary>& f);

  private:
    eng::Camera* _camera = nullptr;
    bool _reportedMissing = false;
};

class FogOfWarEvents : public eng::Behaviour {
    CORVANTA_COMPONENT(FogOfWarEvents, eng::Behaviour)

  public:
    int team = 0;
    float minFogStrength = 0.2f;
    std::vector<std::function<void()>> onFogEnter;
    std::vector<std::function<void()>> onFogExit;

    bool isInFog() const { return _isInFog; }

    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<FogOfWarEvents>& f);

  private:
    bool _isInFog = false;
    bool _reportedMissing = false;
};

class HideInFog : public eng::Behaviour {
    CORVANTA_COMPONENT(HideInFog, eng::Behaviour)

  public:
    int team = 0;
    eng::Handle<eng::SceneObject> subObj;
    bool visible = true;
    float minFogStrength = 0.2f;

    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<HideInFog>& f);

  private:
    // The object's sprite or mesh renderer (the UI toolkit's widgets carry no engine component
    // to switch, so the object's renderer and subObj are what it shows and hides).
    eng::Handle<eng::Behaviour> _renderer;
};

// A vision unit with the destination a scripted mover is heading for.
struct FOWUnit {
    eng::Handle<FogOfWarUnit> unit;
    eng::Handle<eng::Transform> transform;
    eng::Vector3 destination;

    explicit FOWUnit(FogOfWarUnit* u);
    eng::Vector3 position() const;
    void setPosition(const eng::Vector3& p);
};

}  // namespace corvanta::fog
