/*
 * Turns a camera's settings and its object's transform into matrices, and moves points between
 * world, viewport and screen. Sizes flow one way: the target's width and height give the pixel
 * rectangle, that gives the aspect, and the aspect shapes the projection. Nothing is cached, so a
 * changed setting, transform or target size shows in the next call.
 */
#include "platform/engine/render/Camera.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Screen.h"

namespace corvanta::platform::engine {

// The target texture and the depth texture mode are not declared here; they are set through their
// setters.
void Camera::DeclareFields(FieldList<Camera>& fields) {
    fields.Add("orthographic", &Camera::orthographic_)
        .Add("orthographicSize", &Camera::orthographicSize_)
        .Add("fieldOfView", &Camera::fieldOfView_)
        .Add("nearClipPlane", &Camera::nearClipPlane_)
        .Add("farClipPlane", &Camera::farClipPlane_)
        .Add("depth", &Camera::depth_)
        .Add("cullingMask", &Camera::cullingMask_)
        .Add("clearFlags", &Camera::clearFlags_)
        .Add("backgroundColor", &Camera::backgroundColor_)
        .Add("rect", &Camera::rect_);
}

Camera* Camera::Main() {
    for (SceneObject* o : SceneObject::FindAllWithTag(kMainCameraTag))
        for (Camera* c : o->GetComponents<Camera>())
            if (c->IsActiveAndEnabled()) return c;
    return nullptr;
}

std::vector<Camera*> Camera::AllCameras() {
    std::vector<Camera*> cameras;
    Engine* engine = Engine::TryCurrent();
    if (!engine) return cameras;
    for (Scene* scene : engine->LoadedScenes())
        for (SceneObject* root : scene->RootObjects())
            for (Camera* c : root->GetComponentsInChildren<Camera>())
                if (c->IsActiveAndEnabled()) cameras.push_back(c);
    return cameras;
}

int Camera::TargetWidth() const {
    if (targetTexture_) return targetTexture_->Width();
    if (auto screen = Graphics::Screen()) return screen->Width();
    return Screen::Width();
}

int Camera::TargetHeight() const {
    if (targetTexture_) return targetTexture_->Height();
    if (auto screen = Graphics::Screen()) return screen->Height();
    return Screen::Height();
}

// Clamps the two edges, not the width, so a rectangle hanging over the target is cut, not shifted:
// x = -0.25 with width 0.5 on an 800 pixel target gives 0 to 200.
Rect Camera::PixelRect() const {
    const float w = static_cast<float>(TargetWidth()), h = static_cast<float>(TargetHeight());
    const float x0 = std::clamp(rect_.x, 0.0f, 1.0f), y0 = std::clamp(rect_.y, 0.0f, 1.0f);
    const float x1 = std::clamp(rect_.x + rect_.width, 0.0f, 1.0f);
    const float y1 = std::clamp(rect_.y + rect_.height, 0.0f, 1.0f);
    return Rect(x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h);
}

int Camera::PixelWidth() const {
    return static_cast<int>(PixelRect().width);
}

int Camera::PixelHeight() const {
    return static_cast<int>(PixelRect().height);
}

float Camera::Aspect() const {
    const Rect r = PixelRect();
    // An empty viewport answers 1, which keeps a division by zero out of the projection.
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::CameraToWorldMatrix() const {
    Transform* t = GetTransform();
    // The object's own scale is left out, so scaling the object does not stretch the view.
    Matrix4x4 world =
        t ? Matrix4x4::TRS(t->Position(), t->Rotation(), Vector3(1, 1, 1)) : Matrix4x4::Identity();
    // Flips z between the two conventions: camera-space (0, 0, -5) becomes local (0, 0, 5), five
    // units ahead of the object.
    return world * Matrix4x4::Scale(Vector3(1, 1, -1));
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    return CameraToWorldMatrix().Inverse();
}

Matrix4x4 Camera::ProjectionMatrix() const {
    const float aspect = Aspect();
    if (orthographic_) {
        // Size 5 with aspect 2 shows x from -10 to 10 and y from -5 to 5.
        const float h = orthographicSize_, w = h * aspect;
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane_, farClipPlane_);
    }
    return Matrix4x4::Perspective(fieldOfView_, aspect, nearClipPlane_, farClipPlane_);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& p) const {
    const Vector4 view = WorldToCameraMatrix() * Vector4(p, 1.0f);
    const Vector4 clip = ProjectionMatrix() * view;
    // w can be 0 for a point level with the camera in perspective; dividing by 1 instead keeps the
    // result finite.
    const float w = clip.w != 0 ? clip.w : 1.0f;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, -view.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& p) const {
    const Rect r = PixelRect();
    return {r.x + p.x * r.width, r.y + p.y * r.height, p.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& p) const {
    const Rect r = PixelRect();
    return {r.width > 0 ? (p.x - r.x) / r.width : 0, r.height > 0 ? (p.y - r.y) / r.height : 0,
            p.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const {
    return ViewportToScreenPoint(WorldToViewportPoint(p));
}

// Undoes WorldToViewportPoint. With a 60 degree field of view and aspect 1, viewport (1, 0.5, 10)
// gives nx = 1, ny = 0 and t = 0.577, hence (5.77, 0, -10) in camera space.
Vector3 Camera::ViewportToWorldPoint(const Vector3& p) const {
    // A point at view distance p.z along the ray through the viewport point.
    const float nx = p.x * 2 - 1, ny = p.y * 2 - 1;
    Vector3 inView;
    if (orthographic_) {
        const float h = orthographicSize_, w = h * Aspect();
        inView = Vector3(nx * w, ny * h, -p.z);
    } else {
        const float t = std::tan(fieldOfView_ * 0.5f * 3.14159265358979f / 180.0f);
        inView = Vector3(nx * t * Aspect() * p.z, ny * t * p.z, -p.z);
    }
    return CameraToWorldMatrix().MultiplyPoint3x4(inView);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& p) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(p));
}

// Unprojects the same viewport point at two depths one unit apart. Their difference gives the
// direction in both modes: fanning out in perspective, parallel in orthographic.
Ray Camera::ScreenPointToRay(const Vector3& p) const {
    const Vector3 v = ScreenToViewportPoint(p);
    const Vector3 a = ViewportToWorldPoint(Vector3(v.x, v.y, nearClipPlane_));
    const Vector3 b = ViewportToWorldPoint(Vector3(v.x, v.y, nearClipPlane_ + 1.0f));
    return Ray{a, (b - a).Normalized()};
}

}  // namespace corvanta::platform::engine
