// A camera component: how its object's view is projected (orthographic half-height or
// perspective field of view, clip planes) and in which order cameras draw. Map, sea and racing
// cameras and the zoom tweens work on these values.
#pragma once

#include "platform/engine/scene/Component.h"

namespace corvanta::platform::engine {

template <class T>
class FieldList;

class Camera : public Behaviour {
    CORVANTA_COMPONENT(Camera, Behaviour)

  public:
    static void DeclareFields(FieldList<Camera>& fields);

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
    int CullingMask() const { return cullingMask_; }
    void SetCullingMask(int mask) { cullingMask_ = mask; }

  private:
    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    float fieldOfView_ = 60.0f;
    float nearClipPlane_ = 0.3f;
    float farClipPlane_ = 1000.0f;
    float depth_ = 0.0f;
    int cullingMask_ = -1;
};

}  // namespace corvanta::platform::engine
