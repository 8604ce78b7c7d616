#include "platform/engine/render/Camera.h"

#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta::platform::engine {

void Camera::DeclareFields(FieldList<Camera>& fields) {
    fields.Add("orthographic", &Camera::orthographic_)
        .Add("orthographicSize", &Camera::orthographicSize_)
        .Add("fieldOfView", &Camera::fieldOfView_)
        .Add("nearClipPlane", &Camera::nearClipPlane_)
        .Add("farClipPlane", &Camera::farClipPlane_)
        .Add("depth", &Camera::depth_)
        .Add("cullingMask", &Camera::cullingMask_);
}

}  // namespace corvanta::platform::engine
