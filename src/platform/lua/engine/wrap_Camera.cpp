// Corvanta.Camera: projection, clearing, culling, viewport and target of a camera, the
// conversions between world, screen and viewport points, screen rays, and the main camera.
#include <memory>
#include <tuple>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/RenderSystem.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Camera;
using engine::CameraClearFlags;
using engine::Ray;
using engine::Rect;
using engine::RenderTexture;
using engine::Vector3;

// Publishes the clear flags, the Ray type and the Camera class. Most camera members bind directly
// to engine methods; lambdas step in where a value needs converting, such as enum to int, pixels
// to viewport fractions, or a viewport point to a ray. The static members look up the cameras at
// each access, so scripts see the current set. Render reaches the render system through the
// running engine instead of through the camera itself.
void RegisterLua_Camera(LuaModule& m) {
    // Color and SolidColor are two names for one number, so the four entries cover three distinct
    // flags. A script that reads clearFlags back cannot tell which of the two names was used to
    // set it.
    m.Enum("CameraClearFlags", {{"Color", static_cast<int>(CameraClearFlags::Color)},
                                {"SolidColor", static_cast<int>(CameraClearFlags::Color)},
                                {"Depth", static_cast<int>(CameraClearFlags::Depth)},
                                {"Nothing", static_cast<int>(CameraClearFlags::Nothing)}});
    // Origin and direction are returned by value and have no setters, so changing the vector a
    // script got from a ray leaves the ray as it was. A different ray has to be constructed.
    m.Class<Ray>("Ray")
        .Constructor<const Vector3&, const Vector3&>()
        .Property("origin", [](const Ray& r) { return r.origin; })
        .Property("direction", [](const Ray& r) { return r.direction; })
        .Method("GetPoint", &Ray::GetPoint);
    m.Class<Camera, engine::Behaviour>("Camera")
        .StaticProperty("main", [] { return Camera::Main(); })
        .StaticProperty("allCameras", [] { return Camera::AllCameras(); })
        .StaticProperty("allCamerasCount",
                        [] { return static_cast<int>(Camera::AllCameras().size()); })
        .Property("orthographic", &Camera::Orthographic, &Camera::SetOrthographic)
        .Property("orthographicSize", &Camera::OrthographicSize, &Camera::SetOrthographicSize)
        .Property("fieldOfView", &Camera::FieldOfView, &Camera::SetFieldOfView)
        .Property("nearClipPlane", &Camera::NearClipPlane, &Camera::SetNearClipPlane)
        .Property("farClipPlane", &Camera::FarClipPlane, &Camera::SetFarClipPlane)
        .Property("depth", &Camera::Depth, &Camera::SetDepth)
        .Property("cullingMask", &Camera::CullingMask, &Camera::SetCullingMask)
        .Property(
            "clearFlags", [](const Camera& c) { return static_cast<int>(c.ClearFlags()); },
            [](Camera& c, int flags) {
                // The number comes from a script and could be anything, so it is checked before
                // the cast. The 3 goes with the three distinct flags in the table above; adding a
                // flag means revisiting both places.
                c.SetClearFlags(static_cast<CameraClearFlags>(
                    CheckEnumValue(flags, 3, "Corvanta.CameraClearFlags")));
            })
        .Property("backgroundColor", &Camera::BackgroundColor, &Camera::SetBackgroundColor)
        .Property(
            "rect", [](const Camera& c) -> Rect { return c.ViewportRect(); },
            [](Camera& c, const Rect& r) { c.SetViewportRect(r); })
        .Property(
            "pixelRect", [](const Camera& c) -> Rect { return c.PixelRect(); },
            [](Camera& c, const Rect& r) {
                // The camera is given its viewport as fractions of the target, so the pixels are
                // divided by the target size. On a 1920 by 1080 target, the pixel rectangle (480,
                // 270, 960, 540) becomes (0.25, 0.25, 0.5, 0.5). The division happens once, with
                // the size at the moment of assignment.
                const float w = static_cast<float>(c.TargetWidth());
                const float h = static_cast<float>(c.TargetHeight());
                // A target without width or height would mean dividing by zero. In that case the
                // assignment is dropped without an error and the viewport keeps its previous
                // value.
                if (w > 0 && h > 0)
                    c.SetViewportRect(Rect(r.x / w, r.y / h, r.width / w, r.height / h));
            })
        .Property("pixelWidth", &Camera::PixelWidth)
        .Property("pixelHeight", &Camera::PixelHeight)
        .Property("aspect", &Camera::Aspect)
        // nil draws to the screen.
        .Property(
            "targetTexture", [](const Camera& c) { return c.TargetTexture(); },
            [](Camera& c, std::shared_ptr<RenderTexture> t) { c.SetTargetTexture(std::move(t)); })
        // True keeps each image's depth (the engine's depth texture mode).
        .Property("depthTextureMode", &Camera::DepthTextureMode, &Camera::SetDepthTextureMode)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
        .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
        .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
        .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
        .Method("ViewportPointToRay",
                [](const Camera& c, const Vector3& p) {
                    // Going through screen coordinates reuses ScreenPointToRay, so both ray
                    // methods give the same ray for the same spot.
                    return c.ScreenPointToRay(c.ViewportToScreenPoint(p));
                })
        // Draws this camera now, outside the frame's render phase.
        .Method("Render", [](Camera& c) {
            // The render system is looked up when the script calls, not at registration, so a
            // current engine with that service is needed only by then.
            engine::Engine::Current().Service<engine::RenderSystem>().RenderCamera(c);
        });
}

}  // namespace corvanta::platform::lua::engine_wrap
