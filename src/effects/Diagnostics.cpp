/*
 * Renders a camera at reduced resolution and gathers performance figures. The resolution
 * controller works through the camera's hooks: before culling it rebuilds its texture if the scale
 * has changed and points the camera at it, and after rendering it detaches it again, so the camera
 * holds the texture only while it draws. The overlay collects memory and frame-time figures on
 * each update and draws them straight away with a style and rectangle derived from the screen
 * size. The debug manager counts frames over a window of real time and keeps the result in a
 * field.
 */
#include "effects/Diagnostics.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/system/Time.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaManager.h"

namespace corvanta::effects {

// --- CameraResolutionController ---

void CameraResolutionController::DeclareFields(eng::FieldList<CameraResolutionController>& f) {
    f.Add("m_RTScaleFactor", &CameraResolutionController::m_RTScaleFactor);
}

void CameraResolutionController::OnEnable() {
    m_Camera = eng::Handle<eng::Camera>(Owner()->GetComponent<eng::Camera>());
}

// The texture comes from GetTemporary and so goes back through ReleaseTemporary. Clearing the
// pointer makes a second call harmless.
void CameraResolutionController::Release() {
    if (targetRenderTexutre) eng::RenderTexture::ReleaseTemporary(targetRenderTexutre);
    targetRenderTexutre.reset();
}

void CameraResolutionController::OnPreCull() {
    eng::Camera* camera = m_Camera.Get();
    if (!camera) return;
    // m_CurRTScaleFactor starts at 0, so the first cull with the default 0.7 builds the texture;
    // after that only a changed factor does. A factor of 1 releases the texture and creates none,
    // which leaves the camera on its normal target.
    if (m_RTScaleFactor != m_CurRTScaleFactor) {
        m_CurRTScaleFactor = m_RTScaleFactor;
        Release();
        if (m_CurRTScaleFactor != 1.0f) {
            // The camera may still point at the released texture: size it by its real target.
            camera->SetTargetTexture(nullptr);
            // Sizes are rounded down: at factor 0.5 a camera of 1920 by 1081 pixels gets a 960 by
            // 540 texture.
            const int w = static_cast<int>(std::floor(camera->PixelWidth() * m_CurRTScaleFactor));
            const int h = static_cast<int>(std::floor(camera->PixelHeight() * m_CurRTScaleFactor));
            targetRenderTexutre = eng::RenderTexture::GetTemporary(w, h, 24);
            if (targetRenderTexutre) {
                m_renderTargetWidth = w;
                m_renderTargetHeight = h;
            }
        }
    }
    // Repeated on every cull because OnPostRender clears the target each time.
    if (targetRenderTexutre) camera->SetTargetTexture(targetRenderTexutre);
}

void CameraResolutionController::OnPostRender() {
    if (eng::Camera* camera = m_Camera.Get()) camera->SetTargetTexture(nullptr);
}

bool CameraResolutionController::OnRenderImage(eng::RenderTexture& source,
                                               eng::RenderTexture& destination) {
    // Blit is given a shared pointer to the source, and shared_from_this joins the existing
    // ownership instead of starting a second one. The source must therefore already be held by a
    // shared_ptr.
    auto src = std::static_pointer_cast<eng::Texture>(source.shared_from_this());
    eng::Graphics::Blit(src, &destination);
    return true;
}

void CameraResolutionController::OnDestroy() {
    // The target is cleared only if it is still this component's texture, so one set by other code
    // stays. This comes before Release so that the camera is not left pointing at a released
    // texture.
    if (eng::Camera* camera = m_Camera.Get();
        camera && targetRenderTexutre && camera->TargetTexture() == targetRenderTexutre)
        camera->SetTargetTexture(nullptr);
    Release();
}

// --- Fps ---

void Fps::DeclareFields(eng::FieldList<Fps>& f) {
    f.Add("m_background", &Fps::m_background)
        .Add("m_TextColor", &Fps::m_TextColor)
        .Add("m_fontSize", &Fps::m_fontSize);
}

DeviceFacts& Fps::Facts() {
    // One instance serves all overlays and is returned by reference, so a value written by a
    // caller shows up in each of them.
    static DeviceFacts facts;
    return facts;
}

MemoryFigures Fps::Memory() {
    MemoryFigures m;
    // glibc counts memory-mapped blocks (hblkhd) outside the arena, so they are added to both
    // totals. An arena of 10 MB with 6 in use and 4 free, plus 3 MB mapped, gives 13 reserved, 9
    // allocated and 4 unused.
    const struct mallinfo2 info = mallinfo2();
    m.reserved = static_cast<long long>(info.arena + info.hblkhd);
    m.allocated = static_cast<long long>(info.uordblks + info.hblkhd);
    m.unusedReserved = static_cast<long long>(info.fordblks);
    // Without a Lua manager or a state, the script figures stay 0.
    if (auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        lua && lua->State()) {
        lua_State* L = lua->State()->L();
        // Lua reports whole kilobytes and the remaining bytes separately: 200 and 512 make 205312
        // bytes. The cast widens the value before the multiplication, so it cannot overflow an
        // int. This single count fills both script figures.
        const long long bytes =
            static_cast<long long>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
        m.scriptHeap = bytes;
        m.scriptUsed = bytes;
    }
    return m;
}

eng::GuiStyle Fps::StyleFor(int screenWidth) const {
    eng::GuiStyle style;
    style.background = m_background.Lock();
    style.textColor = m_TextColor;
    // Scales the font with the screen, with m_fontSize applying at a width of 840. Multiplying
    // before the integer division keeps precision: 12 * 1920 / 840 gives 27.
    style.fontSize = m_fontSize * screenWidth / 840;
    return style;
}

eng::Rect Fps::RectFor(int screenWidth, int screenHeight) {
    // A fifth of the width by a quarter of the height in whole pixels: 1920 by 1080 gives 384 by
    // 270.
    return eng::Rect(4, 4, static_cast<float>(screenWidth / 5),
                     static_cast<float>(screenHeight / 4));
}

void Fps::OnStart() {
    m_gsProfileInfo = std::make_unique<eng::GuiStyle>();
}

void Fps::OnUpdate() {
    // An exponential average of the frame time, as the engine's smoothed delta.
    const float dt = eng::Time::UnscaledDeltaTime();
    // The first sample seeds the average; later ones move it a fifth of the way. From 0.020 s, a
    // frame of 0.030 s gives 0.022 s, or about 45 FPS. A zero average reports 0 instead of
    // dividing by it.
    smoothed_ = smoothed_ <= 0.0f ? dt : smoothed_ + (dt - smoothed_) * 0.2f;
    m_FPS = smoothed_ > 0.0f ? 1.0f / smoothed_ : 0.0f;

    const DeviceFacts& d = Facts();
    const MemoryFigures mem = Memory();
    const int w = eng::Screen::Width(), h = eng::Screen::Height();
    char buf[128];
    std::string& s = m_sbDProfileInfo;
    s.clear();
    std::snprintf(buf, sizeof buf, "%.0f", eng::Screen::Dpi());
    s.append("Screen DPI: ").append(buf).append("\n");
    s.append("GraphicsDeviceType: ").append(d.graphicsDeviceType).append("\n");
    s.append("GraphicsDeviceName: ").append(d.graphicsDeviceName).append("\n");
    s.append("Resolution: ")
        .append(std::to_string(w))
        .append("x")
        .append(std::to_string(h))
        .append("\n");
    s.append("TextureLimit: ").append(std::to_string(d.masterTextureLimit)).append("\n");
    s.append("AntiAliasing: ").append(std::to_string(d.antiAliasing)).append("\n");
    s.append("AnisFiltering: ").append(d.anisotropicFiltering).append("\n");
    s.append("ColorSpace: ").append(d.colorSpace).append("\n");
    s.append("AmbientSource: ").append(d.ambientMode).append("\n");
    std::snprintf(buf, sizeof buf, "%.2f", m_FPS);
    s.append("FPS: ").append(buf).append("\n");
    const eng::Vector3 p = GetTransform()->Position();
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    s.append("Position: ").append(buf).append(")\n");
    s.append("ReservedMemory(KB): ").append(std::to_string(mem.reserved / 1024)).append("\n");
    s.append("AllocatedMemory(KB): ").append(std::to_string(mem.allocated / 1024)).append("\n");
    s.append("UnusedReservedMemory(KB): ")
        .append(std::to_string(mem.unusedReserved / 1024))
        .append("\n");
    s.append("LuaHeapSize(KB): ").append(std::to_string(mem.scriptHeap / 1024)).append("\n");
    s.append("LuaUsedSize(KB): ").append(std::to_string(mem.scriptUsed / 1024)).append("\n");

    // OnStart normally creates the style; this covers an update that finds none, since the next
    // line writes through the pointer.
    if (!m_gsProfileInfo) m_gsProfileInfo = std::make_unique<eng::GuiStyle>();
    *m_gsProfileInfo = StyleFor(w);
    eng::ScreenOverlay::Label(RectFor(w, h), s, *m_gsProfileInfo);
}

// --- DebugManager ---

void DebugManager::DeclareFields(eng::FieldList<DebugManager>& f) {
    f.Add("updateInterval", &DebugManager::updateInterval);
}

void DebugManager::OnStart() {
    frames = 0;
    // Real time is used at both ends of the window, so changes to the game's time scale do not
    // distort the rate.
    lastInterval = eng::Time::RealtimeSinceStartup();
    myStyle = std::make_unique<eng::GuiStyle>();
    myStyle->fontSize = 30;
    myStyle->textColor = eng::Color(1, 0, 0, 1);
    rect = eng::Rect(30, 30, 100, 100);
}

void DebugManager::OnUpdate() {
    ++frames;
    timeNow = static_cast<float>(eng::Time::RealtimeSinceStartup());
    if (timeNow > lastInterval + updateInterval) {
        // Divides by the time that really passed, not by updateInterval: 31 frames in 0.52 s give
        // about 59.6. Until the first window closes, fps stays at 0.
        fps = static_cast<float>(frames / (timeNow - lastInterval));
        frames = 0;
        lastInterval = timeNow;
    }
}

}  // namespace corvanta::effects
