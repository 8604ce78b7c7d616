// A fog team: the component on a camera that keeps one team's view of the world. Each pass it
// draws the vision shapes of the team's units into the drawer's buffer (on worker threads when
// multithreaded, spread over frames by a time budget), fades the displayed values toward them,
// uploads them into an alpha texture, blurs it and composites it over the camera's image.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fog/FogOfWarDrawer.h"
#include "fog/FogOfWarThreadPool.h"
#include "fog/FogOfWarTypes.h"
#include "platform/engine/math/Bounds.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/scene/Component.h"

namespace corvanta::platform::engine {
// Forward declarations are enough here, because this header uses these types only through
// pointers, references and shared_ptr.
class Camera;
class Material;
class RenderTexture;
class Shader;
class Texture2D;
template <class T>
class FieldList;
}  // namespace corvanta::platform::engine

namespace corvanta::fog {

// The shader property names of the fog composite.
struct FoWIDs {
    std::string mainTex = "_MainTex";
    std::string skyboxTex = "_SkyboxTex";
    std::string fogColorTex = "_FogColorTex";
    std::string fogColorTexScale = "_FogColorTexScale";
    std::string inverseView = "_InverseView";
    std::string fogColor = "_FogColor";
    std::string mapOffset = "_MapOffset";
    std::string mapSize = "_MapSize";
    std::string fogTextureSize = "_FogTextureSize";
    std::string fogTex = "_FogTex";
    std::string outsideFogStrength = "_OutsideFogStrength";
    std::string stereoSeparation = "_StereoSeparation";
};

// Blurs a fog texture through "Hidden/FogOfWarBlurShader" into render textures it owns.
class FogOfWarBlur {
  public:
    std::shared_ptr<eng::Texture> Apply(const std::shared_ptr<eng::Texture>& texture,
                                        Vector2i resolution, int amount, int iterations,
                                        FogOfWarBlurType type);

  private:
    // Static, so the material is reached without an instance and cannot depend on one blur's own
    // render textures.
    static eng::Material& SharedMaterial();
    std::shared_ptr<eng::RenderTexture> _target;
    std::shared_ptr<eng::RenderTexture> _source;
};

class FogOfWar : public eng::Behaviour {
    CORVANTA_COMPONENT(FogOfWar, eng::Behaviour)

  public:
    // At this limit a buffer of one byte per cell holds 8192 * 8192 = 67,108,864 bytes, and the
    // cell count still fits an int.
    static constexpr int kMaxResolution = 8192;
    static constexpr const char* kReInitFogMessage = "ReInitFog";

    // --- settings ---
    Vector2i mapResolution{128, 128};
    float mapSize = 128.0f;
    eng::Vector2 mapOffset;
    FogOfWarPlane plane = FogOfWarPlane::XZ;
    FogOfWarPhysics physics = FogOfWarPhysics::Physics3D;
    bool pointFiltering = false;
    eng::Color fogColor{0, 0, 0, 1};
    std::shared_ptr<eng::Texture> fogColorTexture;
    float fogColorTextureScale = 1.0f;
    float fogColorTextureHeight = 0.0f;
    bool fogFarPlane = true;
    float outsideFogStrength = 1.0f;
    bool clearFog = false;
    // -1 has every bit set, so the default mask leaves no layer out.
    int clearFogMask = -1;
    int blurAmount = 0;
    int blurIterations = 0;
    FogOfWarBlurType blurType = FogOfWarBlurType::Gaussian3;
    bool pixelPerfectScreen = false;
    int team = 0;
    bool updateUnits = true;
    bool updateAutomatically = true;
    // The drawer's fade turns this into a ceiling for cells that fog over again. At 0.5 the factor
    // is 128 / 256, so a cleared cell whose current value is 255 climbs back to 127 only. At 0 it
    // returns to 255, and at 1 it does not fog again.
    float partialFogAmount = 0.5f;
    float fadeDuration = 0.1f;
    // Threaded drawing does not read box textures: a textured box is then drawn with its plain
    // brightness, so switching this on can change the picture as well as the speed.
    bool multithreaded = false;
    int threads = 2;
    double maxMillisecondsPerFrame = 5.0;

    // --- public state ---
    std::shared_ptr<eng::Texture2D> fogTexture;
    // std::function objects cannot be compared with each other, so an entry cannot be found again
    // by value. Whatever a callback captures has to outlive its place in this list.
    std::vector<std::function<void()>> onRenderFogTexture;

    // Raw pointers: the list does not keep a component alive, so do not hold an entry past the
    // component's destruction.
    static std::vector<FogOfWar*>& instances();
    static FogOfWar* GetFogOfWarTeam(int team);
    static const std::shared_ptr<eng::Shader>& fogOfWarShader();
    static const std::shared_ptr<eng::Shader>& clearFogShader();
    static const FoWIDs* ids();

    // The drawer follows the same mode through its map: Point picks the nearest line-of-sight ray
    // and texel, while Bilinear blends neighbours.
    eng::FilterMode filterMode() const {
        return pointFiltering ? eng::FilterMode::Point : eng::FilterMode::Bilinear;
    }

    void Reinitialize();
    void ManualUpdate() { ManualUpdate(1.0f); }
    void ManualUpdate(float timesincelastupdate);
    std::uint8_t GetFogValue(const eng::Vector3& world) const;
    void SetFog(const eng::Bounds& worldBounds, std::uint8_t value);
    void SetAll(std::uint8_t value);
    float VisibilityOfArea(const eng::Bounds& worldBounds) const;
    float ExploredArea(int skip = 1) const;
    bool GetCurrentFogValues(std::vector<std::uint8_t>& values) const;
    bool GetTotalFogValues(std::vector<std::uint8_t>& values) const;
    bool SetCurrentFogValues(const std::vector<std::uint8_t>& values);
    bool SetTotalFogValues(const std::vector<std::uint8_t>& values);
    Vector2i WorldPositionToFogPosition(const eng::Vector3& world) const;
    void RenderFog(eng::RenderTexture& source, eng::RenderTexture& destination,
                   eng::Camera& camera);

    // --- run-time state, readable for tools and tests ---
    const std::vector<std::uint8_t>& currentValues() const { return _fogValuesCurrent; }
    const std::vector<std::uint8_t>& totalValues() const { return _fogValuesTotal; }
    // Dereferences the pointer unchecked, so call it only once the drawer exists; _drawer starts
    // out null.
    const FogOfWarDrawerSoftware& drawer() const { return *_drawer; }
    const std::shared_ptr<eng::Texture>& finalFogTexture() const { return _finalFogTexture; }
    const std::shared_ptr<eng::Material>& material() const { return _material; }
    // Null while there is no pool. The component keeps ownership, so do not store the pointer.
    const FogOfWarThreadPool* threadPool() const { return _threadPool.get(); }
    int currentUnitProcessing() const { return _currentUnitProcessing; }
    bool isPerformingManualUpdate() const { return _isPerformingManualUpdate; }
    // Number of completed passes, for tools that wait for a fresh picture.
    int compiledPasses() const { return _compiledPasses; }

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;
    bool OnRenderImage(eng::RenderTexture& source, eng::RenderTexture& destination) override;
    bool OnMessage(std::string_view method, const std::any& argument) override;
    static void DeclareFields(eng::FieldList<FogOfWar>& f);

  private:
    void ProcessUnits(bool useBudget);
    // The time is taken by reference, so the callee can change the caller's counter.
    void CompileFinalTexture(float& timeSinceLastUpdate, bool checkstopwatch);
    void RenderFogFull(const std::shared_ptr<eng::Texture>& source, eng::RenderTexture& destination,
                       eng::Camera& camera);
    void RenderClearFog(const std::shared_ptr<eng::Texture>& source,
                        eng::RenderTexture& destination);
    void ValidateSettings();
    void DropThreadPool();
    double ElapsedMilliseconds() const;

    // One byte per cell, 0 for clear and 255 for full fog. This is the target the fade reads.
    std::vector<std::uint8_t> _fogValuesCurrent;
    // The faded values, which the drawer's fade moves toward _fogValuesCurrent. The fade handles
    // only as many cells as the shorter buffer has, so both need the same size.
    std::vector<std::uint8_t> _fogValuesTotal;
    std::unique_ptr<FogOfWarDrawerSoftware> _drawer;
    FogOfWarBlur _blur;
    std::shared_ptr<eng::Material> _material;
    std::shared_ptr<eng::Texture> _finalFogTexture;
    // Not owned, and null until it is set.
    eng::Camera* _camera = nullptr;
    // Declared after _drawer on purpose to be kept: members are destroyed in reverse order, so the
    // pool goes before the buffer that its jobs draw into.
    std::unique_ptr<FogOfWarThreadPool> _threadPool;
    // A member rather than a local, because a pass may stretch over several frames and has to go
    // on where it stopped.
    int _currentUnitProcessing = 0;
    bool _isPerformingManualUpdate = false;
    // A float, while the drawer's fade takes whole steps from 0 to 255. An amount below 1 becomes
    // 0 when cast to int, and a step of 0 leaves every cell as it is.
    float _fadeAmount = 0.0f;
    float _timeSinceLastUpdate = 0.0f;
    // steady_clock does not go backwards, so a change of the system time cannot upset the measured
    // budget.
    std::chrono::steady_clock::time_point _stopwatch;
    int _compiledPasses = 0;
};

// Blits source into destination through a material as a full-screen pass, with nearest-pixel
// filtering of the destination when pixelPerfect.
void CustomGraphicsBlit(const std::shared_ptr<eng::Texture>& source,
                        eng::RenderTexture* destination, eng::Material& material,
                        bool pixelPerfect);

}  // namespace corvanta::fog
