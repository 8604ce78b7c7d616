// Diagnostics and performance components: the main camera rendered at a fraction of the screen's
// resolution and scaled up, an on-screen overlay of device, quality, frame-rate and memory
// figures, and the debug manager that measures the frame rate.
#pragma once

#include <memory>
#include <string>

#include "core/Manager.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/ScreenOverlay.h"
#include "platform/engine/render/Texture.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta::effects {

namespace eng = platform::engine;

// On the main camera's object: renders into a temporary texture of m_RTScaleFactor times the
// camera's pixel size, which the camera's image hook copies (scaled) to the screen.
class CameraResolutionController : public eng::Behaviour {
    CORVANTA_COMPONENT(CameraResolutionController, eng::Behaviour)
  public:
    float m_RTScaleFactor = 0.7f;
    float m_CurRTScaleFactor = 0.0f;
    std::shared_ptr<eng::RenderTexture> targetRenderTexutre;
    int m_renderTargetWidth = 0;
    int m_renderTargetHeight = 0;
    eng::Handle<eng::Camera> m_Camera;

    void OnEnable() override;
    void OnPreCull() override;
    void OnPostRender() override;
    bool OnRenderImage(eng::RenderTexture& source, eng::RenderTexture& destination) override;
    void OnDestroy() override;
    static void DeclareFields(eng::FieldList<CameraResolutionController>& f);

  private:
    void Release();
};

// The facts the overlay shows about the device and the renderer.
struct DeviceFacts {
    std::string graphicsDeviceType = "Software";
    std::string graphicsDeviceName = "Corvanta tiled rasteriser";
    int masterTextureLimit = 0;
    int antiAliasing = 0;
    std::string anisotropicFiltering = "Disable";
    std::string colorSpace = "Gamma";
    std::string ambientMode = "Skybox";
};

// Memory figures in bytes.
struct MemoryFigures {
    long long reserved = 0;
    long long allocated = 0;
    long long unusedReserved = 0;
    long long scriptHeap = 0;  // the Lua heap
    long long scriptUsed = 0;
};

// Text overlay of device, quality, frame-rate and memory figures in the top-left corner.
class Fps : public eng::Behaviour {
    CORVANTA_COMPONENT(Fps, eng::Behaviour)
  public:
    eng::Handle<eng::Texture> m_background;
    eng::Color m_TextColor{1.0f, 0.5f, 0.0f, 1.0f};
    int m_fontSize = 12;
    float m_FPS = 0.0f;
    std::string m_sbDProfileInfo;
    std::unique_ptr<eng::GuiStyle> m_gsProfileInfo;

    static DeviceFacts& Facts();
    // The process's memory now (the native heap, and the Lua heap when a state runs).
    static MemoryFigures Memory();

    // The style and rectangle the overlay is drawn with for a screen size.
    eng::GuiStyle StyleFor(int screenWidth) const;
    static eng::Rect RectFor(int screenWidth, int screenHeight);

    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<Fps>& f);

  private:
    float smoothed_ = 0.0f;
};

// Measures the frames per second over updateInterval seconds of real time; nothing draws it.
class DebugManager : public Manager {
    CORVANTA_COMPONENT(DebugManager, Manager)
  public:
    float updateInterval = 0.5f;
    double lastInterval = 0.0;
    int frames = 0;
    float fps = 0.0f;
    float timeNow = 0.0f;
    std::unique_ptr<eng::GuiStyle> myStyle;
    eng::Rect rect;

    void OnStart() override;
    void OnUpdate() override;
    static void DeclareFields(eng::FieldList<DebugManager>& f);
};

// A marker without behaviour.
class CamerSize : public eng::Behaviour {
    CORVANTA_COMPONENT(CamerSize, eng::Behaviour)
  public:
    static void DeclareFields(eng::FieldList<CamerSize>&) {}
};

}  // namespace corvanta::effects
