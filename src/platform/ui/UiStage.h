// The stage: the root of the UI, sized to the screen, with display layers (components that stay
// in ascending order above each other), a right-to-left flag for mirrored languages, the hit
// test for touches and the routing of touches to widgets: a touch that begins on a widget sends
// it TouchBegin, its moves send TouchMove to that widget (drags), its end sends TouchEnd and, when
// the touch ends on the widget it began on (or inside it), Click. Events bubble to the parents.
// The stage draws after the scene cameras through its own camera object, "Stage Camera".
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "platform/engine/EngineSystem.h"
#include "platform/engine/render/Rasterizer.h"
#include "platform/ui/UiObject.h"

namespace corvanta::platform::engine {
class AudioClip;
class RenderTexture;
class SceneObject;
}  // namespace corvanta::platform::engine

namespace corvanta::platform::ui {

class UiStage final : public UiComponent {
  public:
    static constexpr const char* kCameraName = "Stage Camera";
    const char* TypeName() const override { return "stage"; }

    // The current engine's stage (created with the engine's UI system on first use).
    static UiStage& Instance();
    static UiStage* TryInstance();

    // Right-to-left layout of texts and lists (Arabic, Hebrew); off by default.
    bool rightToLeft = false;

    // A display layer: a full-stage component at that depth (created on first use; higher
    // layers are drawn above lower ones). Layer 0 is where screens usually go.
    UiComponent& Layer(int depth);

    // The topmost widget under a stage point that takes touches, the stage itself excluded;
    // null over empty stage.
    UiObject* HitTestStage(Vector2 stagePoint);
    // The same for a screen point (pixels, origin bottom-left, as input reports them).
    bool IsTouchOnUI(Vector2 screenPoint);
    Vector2 ScreenToStage(Vector2 screenPoint) const;

    // Touch routing (the input phase feeds the engine's touches through these).
    void TouchBegin(int touchId, Vector2 stagePoint);
    void TouchMove(int touchId, Vector2 stagePoint);
    void TouchEnd(int touchId, Vector2 stagePoint, bool canceled = false);
    // A whole tap at a stage point (tests, scripted input).
    void Tap(Vector2 stagePoint);

    // Draws the stage into a target (the screen in the render phase).
    void Render(engine::RenderTexture& target);
    std::size_t LastDrawCount() const { return lastDraws_; }

    // The camera object "Stage Camera" (orthographic, one unit per UI pixel, drawing no scene
    // layer itself); created with the stage.
    engine::SceneObject* CameraObject() const;

    // Stage audio: a one-shot UI sound. There is no audio device in this engine, so the stage
    // keeps the last clip and the number of plays for whoever mixes the output.
    void PlayOneShotSound(std::shared_ptr<engine::AudioClip> clip, float volumeScale = 1.0f);
    void StopSound();
    const std::shared_ptr<engine::AudioClip>& LastSound() const { return lastSound_; }
    int SoundPlays() const { return soundPlays_; }

    // Follows the screen size (called every frame).
    void SyncSize();

  private:
    friend class UiStageSystem;
    std::map<int, std::shared_ptr<UiComponent>> layers_;
    struct Capture {
        std::weak_ptr<UiObject> target;
        Vector2 start;
    };
    std::unordered_map<int, Capture> captures_;
    engine::Rasterizer rasterizer_{1};
    std::size_t lastDraws_ = 0;
    std::weak_ptr<engine::SceneObject> camera_;
    std::shared_ptr<engine::AudioClip> lastSound_;
    int soundPlays_ = 0;
};

// The engine system that owns the stage: routes the engine's touches in the input phase and
// draws the stage over the screen in the render phase (after scene cameras).
class UiStageSystem final : public engine::EngineSystem {
  public:
    static constexpr engine::FramePhase kPhase = engine::FramePhase::Render;
    static constexpr int kOrder = 500;
    UiStageSystem();
    ~UiStageSystem() override;
    void RunPhase(engine::FramePhase phase) override;
    UiStage& Stage() { return *stage_; }

  private:
    std::shared_ptr<UiStage> stage_;
};

}  // namespace corvanta::platform::ui
