// The world map's camera: turns taps, long presses, pans and pinches into camera moves and
// script events, keeps the view inside the map, flings after a quick pan, eases the zoom back
// into its resting range after a pinch, and tracks the disaster sections the view overlaps.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/MapMgr.h"
#include "platform/engine/Task.h"
#include "platform/engine/TaskScheduler.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {
class BoxCollider2D;
class Camera;
class SceneObject;
template <class T>
class FieldList;
}  // namespace corvanta::platform::engine

namespace corvanta::platform::gesture {
class GestureRecognizer;
class LongPressRecognizer;
class PanRecognizer;
class PinchRecognizer;
class TapRecognizer;
}  // namespace corvanta::platform::gesture

namespace corvanta {

class LuaTouchDispatcher;

class CameraForMap : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(CameraForMap, platform::engine::Behaviour)
  public:
    using Vector3 = platform::engine::Vector3;
    using Bounds = std::optional<std::vector<float>>;  // min x, max x, min y, max y; or null

    // Master switch for panning, for the whole process.
    static bool isMove;

    float mapWidth = 45.06f;
    float mapHeight = 39.02f;
    float minScale = 5.5f;
    float maxScale = 15.0f;
    float minScaleExtremity = 5.0f;
    float maxScaleExtremity = 16.0f;
    float screenX = 0, screenY = 0;
    float minx = -45.06f * 0.5f, miny = -39.02f * 0.5f, maxx = 45.06f * 0.5f, maxy = 39.02f * 0.5f;
    float oldx = 0, oldy = 0;
    platform::engine::Handle<LuaTouchDispatcher> touchDispatcher;
    std::shared_ptr<platform::gesture::PinchRecognizer> scaleGesture;
    std::shared_ptr<platform::gesture::PanRecognizer> panGesture;
    std::shared_ptr<platform::gesture::TapRecognizer> tapGesture;
    std::shared_ptr<platform::gesture::LongPressRecognizer> longGesture;
    Vector3 cameraAnimationTargetPosition;
    Vector3 endPosition, startMousePosition;
    Vector3 inertia;
    float totalTime = 0;
    float rate = 5000;
    float scrollTime = 0.7f;
    int soundInterval = 30;
    Bounds boundaryArray;
    std::map<std::string, std::string> soundArea;
    bool bMapMoving = false;
    std::vector<platform::engine::Handle<platform::engine::SceneObject>> stayingSection;
    platform::engine::Handle<platform::engine::BoxCollider2D> BC;

    static void DeclareFields(platform::engine::FieldList<CameraForMap>& f);

    // World length of `screenSize` pixels at an orthographic size (-1: the camera's own).
    float SceneToWorldSize(int screenSize, float orthographicSize) const;
    void SetNowMapConfig(const MapMgr::MapConfig& config);
    Bounds SetBoundaryArray(float orthographicSize);
    const Bounds& GetBoundaryArray() const { return boundaryArray; }
    Vector3 GetSuitablePos(const Vector3& pos, float orthographicSize);
    void SetSuitablePos(float aniTime);
    // Started as a task on `owner` (this component when null): waits, then re-clamps.
    platform::engine::TaskId StartHandleBoundaryAndPos(float orthographicSize, float aniTime,
                                                       float waitSeconds,
                                                       platform::engine::Object* owner = nullptr);
    void HandleBoundaryAndPosImmediately(float orthographicSize);
    void OrthographicCameraOptionChanged(bool orthographic);
    void SetColliderSize();
    std::string GetTriggerSection();
    platform::engine::TaskId StartAnimationCoRoutine();

    platform::engine::Camera* GetCamera() const;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter2D(platform::engine::Collider2D& other) override;
    void OnTriggerExit2D(platform::engine::Collider2D& other) override;

  private:
    LuaTouchDispatcher* Dispatcher();
    void OnTap(platform::gesture::GestureRecognizer& g);
    void OnLongPress(platform::gesture::GestureRecognizer& g);
    void OnPan(platform::gesture::GestureRecognizer& g);
    void OnScale(platform::gesture::GestureRecognizer& g);
    void Fling(const Vector3& focus);
    void PerspectiveZoom(float factor);
};

}  // namespace corvanta
