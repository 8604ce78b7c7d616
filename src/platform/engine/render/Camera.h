// A camera component: how its object's view is projected (orthographic half-height or
// perspective field of view, clip planes), what it clears, which layers it sees, where on its
// target (a render texture or the screen) it draws and in which order cameras draw. Map, sea
// and racing cameras and the zoom tweens work on these values; the renderer draws with them.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/math/Color.h"
#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/math/Ray.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/Component.h"

namespace corvanta::platform::engine {

template <class T>
class FieldList;
class RenderTexture;

// Colour: clear colour and depth to the background; Depth: depth only; Nothing: keep both.
enum class CameraClearFlags { Color = 0, Depth = 1, Nothing = 2 };

class Camera : public Behaviour {
    CORVANTA_COMPONENT(Camera, Behaviour)

  public:
    static void DeclareFields(FieldList<Camera>& fields);

    // The tag that marks the main camera.
    static constexpr const char* kMainCameraTag = "MainCamera";
    // The first active and enabled camera on an object tagged "MainCamera"; null when none.
    static Camera* Main();
    // Every active and enabled camera of the loaded scenes.
    static std::vector<Camera*> AllCameras();

    bool Orthographic() const { return orthographic_; }
    void SetOrthographic(bool orthographic) { orthographic_ = orthographic; }
    // Half the visible height in world units, used while orthographic.
    float OrthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float size) { orthographicSize_ = size; }
    // Vertical field of view in degrees, used while perspective.
    float FieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
    float NearClipPlane() const { return nearClipPlane_; }
    void SetNearClipPlane(float distance) { nearClipPlane_ = distance; }
    float FarClipPlane() const { return farClipPlane_; }
    void SetFarClipPlane(float distance) { farClipPlane_ = distance; }
    // Cameras with a lower depth draw first.
    float Depth() const { return depth_; }
    void SetDepth(float depth) { depth_ = depth; }
    // Bit n set: objects on layer n are drawn.
    int CullingMask() const { return cullingMask_; }
    void SetCullingMask(int mask) { cullingMask_ = mask; }
    CameraClearFlags ClearFlags() const { return clearFlags_; }
    void SetClearFlags(CameraClearFlags flags) { clearFlags_ = flags; }
    const Color& BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(const Color& c) { backgroundColor_ = c; }
    // The part of the target drawn into, normalised (0..1, origin bottom-left).
    const Rect& ViewportRect() const { return rect_; }
    void SetViewportRect(const Rect& r) { rect_ = r; }
    // Null: the screen.
    const std::shared_ptr<RenderTexture>& TargetTexture() const { return targetTexture_; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> t) { targetTexture_ = std::move(t); }
    // Whether the renderer keeps the depth of each image for DepthTexture.
    bool DepthTextureMode() const { return depthTextureMode_; }
    void SetDepthTextureMode(bool on) { depthTextureMode_ = on; }

    // The size of the target: the render texture, else the screen buffer, else the screen.
    int TargetWidth() const;
    int TargetHeight() const;
    // The viewport in pixels of the target.
    Rect PixelRect() const;
    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;

    // World to camera space: the camera looks down -z there (its object looks along +z).
    Matrix4x4 WorldToCameraMatrix() const;
    Matrix4x4 CameraToWorldMatrix() const;
    Matrix4x4 ProjectionMatrix() const;

    // Screen points are pixels of the target (origin bottom-left) with z the distance in world
    // units in front of the camera; viewport points are the same normalised to the viewport.
    Vector3 WorldToScreenPoint(const Vector3& p) const;
    Vector3 WorldToViewportPoint(const Vector3& p) const;
    Vector3 ScreenToWorldPoint(const Vector3& p) const;
    Vector3 ViewportToWorldPoint(const Vector3& p) const;
    Vector3 ScreenToViewportPoint(const Vector3& p) const;
    Vector3 ViewportToScreenPoint(const Vector3& p) const;
    // From the near plane through the screen point.
    Ray ScreenPointToRay(const Vector3& p) const;

  private:
    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    float fieldOfView_ = 60.0f;
    float nearClipPlane_ = 0.3f;
    float farClipPlane_ = 1000.0f;
    float depth_ = 0.0f;
    int cullingMask_ = -1;
    CameraClearFlags clearFlags_ = CameraClearFlags::Color;
    Color backgroundColor_{0.19f, 0.3f, 0.47f, 1.0f};
    Rect rect_{0, 0, 1, 1};
    std::shared_ptr<RenderTexture> targetTexture_;
    bool depthTextureMode_ = false;
};

}  // namespace corvanta::platform::engine
