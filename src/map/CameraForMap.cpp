#include "map/CameraForMap.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/system/Time.h"
#include "platform/gesture/GestureManager.h"
#include "platform/gesture/GestureRecognizer.h"
#include "platform/tween/Tweens.h"
#include "scripting/Util.h"
#include "touch/GestureUiSupport.h"
#include "touch/LuaTouchDispatcher.h"

namespace corvanta {
namespace eng = platform::engine;
namespace ges = platform::gesture;
namespace tw = platform::tween;

bool CameraForMap::isMove = true;

namespace {

constexpr float kFlickSeconds = 0.22f;
constexpr float kPanFactor = 1.2f;
constexpr float kEaseBackSeconds = 0.3f;

bool Finite(const eng::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

eng::Vector3 Focus(const ges::GestureRecognizer& g) {
    const eng::Vector2 f = g.FocusPoint();
    return eng::Vector3{f.x, f.y, 0};
}

}  // namespace

void CameraForMap::DeclareFields(eng::FieldList<CameraForMap>& f) {
    f.Add("mapWidth", &CameraForMap::mapWidth);
    f.Add("mapHeight", &CameraForMap::mapHeight);
    f.Add("minScale", &CameraForMap::minScale);
    f.Add("maxScale", &CameraForMap::maxScale);
    f.Add("minScaleExtremity", &CameraForMap::minScaleExtremity);
    f.Add("maxScaleExtremity", &CameraForMap::maxScaleExtremity);
    f.Add("rate", &CameraForMap::rate);
    f.Add("scrollTime", &CameraForMap::scrollTime);
    f.Add("soundInterval", &CameraForMap::soundInterval);
}

eng::Camera* CameraForMap::GetCamera() const {
    return Owner() ? Owner()->GetComponent<eng::Camera>() : nullptr;
}

LuaTouchDispatcher* CameraForMap::Dispatcher() {
    if (LuaTouchDispatcher* d = touchDispatcher.Get()) return d;
    auto* d = dynamic_cast<LuaTouchDispatcher*>(Util::GetTouchDispacher());
    if (d) touchDispatcher = eng::Handle<LuaTouchDispatcher>(d);
    return d;
}

float CameraForMap::SceneToWorldSize(int screenSize, float orthographicSize) const {
    float size = orthographicSize;
    if (orthographicSize > -1.0001f && orthographicSize < -0.9999f) {
        const eng::Camera* camera = GetCamera();
        size = camera ? camera->OrthographicSize() : 0.0f;
    }
    const int halfHeight = eng::Screen::Height() / 2;
    if (halfHeight == 0) return 0.0f;  // no screen: nothing is visible
    return static_cast<float>(screenSize) * (size / static_cast<float>(halfHeight));
}

void CameraForMap::SetNowMapConfig(const MapMgr::MapConfig& config) {
    mapWidth = config.mapWidth;
    mapHeight = config.mapHeight;
    minScale = config.minScale;
    maxScale = config.maxScale;
    minx = -mapWidth * 0.5f;
    miny = -mapHeight * 0.5f;
    maxx = mapWidth * 0.5f;
    maxy = mapHeight * 0.5f;
}

CameraForMap::Bounds CameraForMap::SetBoundaryArray(float orthographicSize) {
    eng::Camera* camera = GetCamera();
    if (!camera || !camera->Orthographic()) return std::nullopt;
    std::vector<float> array;
    float size = orthographicSize;
    if (orthographicSize == 0) {
        size = camera->OrthographicSize();
        if (boundaryArray && boundaryArray->size() == 4)
            array = *boundaryArray;
        else
            array.assign(4, 0.0f);
    } else {
        array.assign(4, 0.0f);
    }
    array[0] = -100;
    screenX = SceneToWorldSize(eng::Screen::Width() / 2, size);
    screenY = SceneToWorldSize(eng::Screen::Height() / 2, size);
    array = {minx + screenX, maxx - screenX, miny + screenY, maxy - screenY};
    return array;
}

eng::Vector3 CameraForMap::GetSuitablePos(const Vector3& pos, float orthographicSize) {
    const Bounds bounds =
        orthographicSize == 0 ? boundaryArray : SetBoundaryArray(orthographicSize);
    if (!bounds || bounds->size() != 4 || (*bounds)[1] == 100.0f) return pos;
    const std::vector<float>& b = *bounds;
    Vector3 out = pos;
    out.x = std::min(std::max(out.x, b[0]), b[1]);
    out.y = std::min(std::max(out.y, b[2]), b[3]);
    return out;
}

void CameraForMap::SetSuitablePos(float aniTime) {
    eng::Transform* t = GetTransform();
    if (!t) return;
    const Vector3 target = GetSuitablePos(t->Position(), 0);
    if (!Finite(target)) return;
    if (aniTime <= 0)
        t->SetPosition(target);
    else
        tw::Tweens::Move(t, target, aniTime);
}

namespace {

eng::Task HandleBoundaryAndPosTask(eng::Handle<CameraForMap> self, float size, float aniTime,
                                   float waitSeconds) {
    co_await eng::WaitSeconds(waitSeconds);
    CameraForMap* camera = self.Get();
    if (!camera) co_return;
    camera->boundaryArray = camera->SetBoundaryArray(size);
    camera->SetSuitablePos(aniTime);
}

eng::Task AnimationTask(eng::Handle<CameraForMap> self) {
    CameraForMap* camera = self.Get();
    if (!camera || !camera->GetTransform()) co_return;
    const eng::Vector3 start = camera->GetTransform()->Position();
    float elapsed = eng::Time::DeltaTime();
    while (elapsed <= 0.5f) {
        camera = self.Get();
        if (!camera || !camera->GetTransform()) co_return;
        camera->GetTransform()->SetPosition(
            eng::Vector3::LerpUnclamped(start, camera->cameraAnimationTargetPosition, elapsed * 2));
        co_await eng::NextFrame{};
        elapsed += eng::Time::DeltaTime();
    }
}

}  // namespace

eng::TaskId CameraForMap::StartHandleBoundaryAndPos(float orthographicSize, float aniTime,
                                                    float waitSeconds, eng::Object* owner) {
    return eng::Engine::Current().StartTask(
        HandleBoundaryAndPosTask(eng::Handle<CameraForMap>(this), orthographicSize, aniTime,
                                 waitSeconds),
        owner ? owner : this);
}

void CameraForMap::HandleBoundaryAndPosImmediately(float orthographicSize) {
    boundaryArray = SetBoundaryArray(orthographicSize);
    if (eng::Transform* t = GetTransform()) t->SetPosition(GetSuitablePos(t->Position(), 0));
}

void CameraForMap::OrthographicCameraOptionChanged(bool orthographic) {
    if (eng::Camera* camera = GetCamera()) camera->SetOrthographic(orthographic);
}

void CameraForMap::SetColliderSize() {
    eng::BoxCollider2D* box = BC.Get();
    eng::Camera* camera = GetCamera();
    const int height = eng::Screen::Height();
    if (!box || !camera || height <= 0) return;
    const float size = camera->OrthographicSize();
    box->SetSize(eng::Vector2{
        2 * size * static_cast<float>(eng::Screen::Width()) / static_cast<float>(height),
        2 * size});
}

std::string CameraForMap::GetTriggerSection() {
    // Sections destroyed while overlapped leave the list quietly.
    std::erase_if(stayingSection, [](const auto& h) { return !h.Get(); });
    if (stayingSection.empty()) return "-1";
    if (stayingSection.size() == 1) return stayingSection.front().Get()->Name();
    const Vector3 here = GetTransform()->Position();
    auto distance = [&](const eng::Handle<eng::SceneObject>& h) {
        return Vector3::Distance(h.Get()->GetTransform()->Position(), here);
    };
    for (std::size_t pass = 0; pass + 1 < stayingSection.size(); ++pass)
        for (std::size_t i = 0; i + 1 < stayingSection.size() - pass; ++i)
            if (distance(stayingSection[i + 1]) < distance(stayingSection[i]))
                std::swap(stayingSection[i], stayingSection[i + 1]);
    return stayingSection.front().Get()->Name();
}

eng::TaskId CameraForMap::StartAnimationCoRoutine() {
    return eng::Engine::Current().StartTask(AnimationTask(eng::Handle<CameraForMap>(this)), this);
}

void CameraForMap::OnCreate() {
    if (auto* box = Owner()->GetComponent<eng::BoxCollider2D>())
        BC = eng::Handle<eng::BoxCollider2D>(box);
    SetColliderSize();
}

void CameraForMap::OnEnable() {
    ges::GestureManager* manager = ges::GestureManager::Instance();
    if (!manager) return;
    GestureUiSupport::Install(*manager);
    eng::Handle<CameraForMap> self(this);
    auto route = [self](void (CameraForMap::*handler)(ges::GestureRecognizer&)) {
        return [self, handler](ges::GestureRecognizer& g) {
            if (CameraForMap* c = self.Get()) (c->*handler)(g);
        };
    };
    scaleGesture = std::make_shared<ges::PinchRecognizer>();
    scaleGesture->zoomSpeed = 1.0f;
    scaleGesture->SetHandler(route(&CameraForMap::OnScale));
    manager->AddRecognizer(scaleGesture);
    panGesture = std::make_shared<ges::PanRecognizer>();
    panGesture->SetHandler(route(&CameraForMap::OnPan));
    manager->AddRecognizer(panGesture);
    scaleGesture->RecognizeSimultaneouslyWith(*panGesture);
    tapGesture = std::make_shared<ges::TapRecognizer>();
    tapGesture->SetHandler(route(&CameraForMap::OnTap));
    manager->AddRecognizer(tapGesture);
    longGesture = std::make_shared<ges::LongPressRecognizer>();
    longGesture->minDuration = 0.2f;
    longGesture->SetHandler(route(&CameraForMap::OnLongPress));
    manager->AddRecognizer(longGesture);
}

void CameraForMap::OnDisable() {
    ges::GestureManager* manager = ges::GestureManager::Existing();
    if (!manager) return;
    for (ges::GestureRecognizer* g : std::initializer_list<ges::GestureRecognizer*>{
             scaleGesture.get(), panGesture.get(), tapGesture.get(), longGesture.get()})
        if (g) manager->RemoveRecognizer(*g);
}

void CameraForMap::OnTriggerEnter2D(eng::Collider2D& other) {
    eng::SceneObject* object = other.Owner();
    if (!object || !object->CompareTag("DisasterSection")) return;
    for (const auto& h : stayingSection)
        if (h.Get() == object) return;
    stayingSection.emplace_back(object);
}

void CameraForMap::OnTriggerExit2D(eng::Collider2D& other) {
    eng::SceneObject* object = other.Owner();
    if (!object || !object->CompareTag("DisasterSection")) return;
    std::erase_if(stayingSection, [&](const auto& h) { return h.Get() == object; });
}

void CameraForMap::OnTap(ges::GestureRecognizer& g) {
    if (g.State() != ges::GestureState::Ended) return;
    if (LuaTouchDispatcher* d = Dispatcher()) d->dispatcherTouch(Focus(g));
}

void CameraForMap::OnLongPress(ges::GestureRecognizer& g) {
    if (IsDestroyed()) return;
    if (g.State() == ges::GestureState::Began) {
        if (LuaTouchDispatcher* d = Dispatcher()) d->DispaterTouchBegin(Focus(g));
    } else if (g.State() == ges::GestureState::Ended) {
        if (LuaTouchDispatcher* d = Dispatcher()) d->DispaterTouchEnd(Focus(g));
    }
}

void CameraForMap::OnPan(ges::GestureRecognizer& g) {
    if (!isMove) return;
    auto& pan = static_cast<ges::PanRecognizer&>(g);
    eng::Transform* t = GetTransform();
    eng::Camera* camera = GetCamera();
    const Vector3 focus = Focus(g);
    if (LuaTouchDispatcher* d = Dispatcher()) d->dispaterOnMove(focus);
    switch (g.State()) {
        case ges::GestureState::Began:
            totalTime = 0;
            startMousePosition = endPosition = t->Position();
            // A running fling stops where it would have ended; pinches may run again.
            tw::Tweens::Complete(eng::Handle<eng::Object>(t));
            bMapMoving = false;
            if (LuaTouchDispatcher* d = Dispatcher()) d->dispaterMoveBegin(focus);
            break;
        case ges::GestureState::Executing: {
            totalTime += eng::Time::DeltaTime();
            eng::Engine::Current().StopTasks(this);
            if (!camera) break;
            const float z = camera->Orthographic() ? 0.0f : 10.0f;
            const Vector3 d{pan.Delta().x * kPanFactor, pan.Delta().y * kPanFactor, z};
            const Vector3 step =
                camera->ScreenToWorldPoint(Vector3{0, 0, z}) - camera->ScreenToWorldPoint(d);
            if (!Finite(step)) break;
            boundaryArray = SetBoundaryArray(0);
            const Vector3 pos = t->Position();
            oldx = pos.x;
            oldy = pos.y;
            const Vector3 clamped = GetSuitablePos(pos + step, 0);
            t->Translate(Vector3{clamped.x - oldx, clamped.y - oldy, 0}, eng::Space::World);
            break;
        }
        case ges::GestureState::Ended:
            if (totalTime <= kFlickSeconds) {
                Fling(focus);
            } else {
                SetSuitablePos(0);
                if (LuaTouchDispatcher* d = Dispatcher()) d->dispatcherMoveEnd(focus);
            }
            break;
        default:
            break;
    }
}

void CameraForMap::Fling(const Vector3& focus) {
    eng::Transform* t = GetTransform();
    bMapMoving = true;
    endPosition = t->Position();
    const eng::Vector2 distance = panGesture ? panGesture->Distance() : eng::Vector2{};
    // A pan that ends in the frame after it began has run for no measured time: count one
    // frame, so the speed stays finite.
    const float seconds = std::max(totalTime, eng::Time::DeltaTime());
    float speed = seconds > 0 && rate != 0 ? distance.Magnitude() / seconds / rate : 0.0f;
    if (!std::isfinite(speed)) speed = 0;
    inertia = Vector3{speed * (endPosition.x - startMousePosition.x),
                      speed * (endPosition.y - startMousePosition.y), 0};
    if (!Finite(inertia)) inertia = Vector3{};
    // The fling moves the camera across the map only: it keeps its height above the map, which
    // a target in the map's plane would take away (and with it everything the camera draws).
    const Vector3 target = GetSuitablePos(
        Vector3{endPosition.x + inertia.x, endPosition.y + inertia.y, endPosition.z}, 0);
    eng::Handle<CameraForMap> self(this);
    auto tween = tw::Tweens::Move(t, target, scrollTime);
    if (!tween) {
        bMapMoving = false;
        return;
    }
    tween->OnUpdate([self] {
        CameraForMap* c = self.Get();
        if (!c || !c->GetTransform()) return;
        c->boundaryArray = c->SetBoundaryArray(0);
        c->GetTransform()->SetPosition(c->GetSuitablePos(c->GetTransform()->Position(), 0));
    });
    tween->OnComplete([self, focus] {
        CameraForMap* c = self.Get();
        if (!c) return;
        c->bMapMoving = false;
        if (LuaTouchDispatcher* d = c->Dispatcher()) d->dispatcherMoveEnd(focus);
    });
}

void CameraForMap::PerspectiveZoom(float factor) {
    eng::Transform* t = GetTransform();
    const Vector3 forward = t->Forward();
    const float distance = std::fabs(t->Position().z);
    const float wanted = std::clamp(distance * factor, 1.0f, 100.0f);
    t->SetPosition(t->Position() - forward * (wanted - distance));
}

void CameraForMap::OnScale(ges::GestureRecognizer& g) {
    auto& pinch = static_cast<ges::PinchRecognizer&>(g);
    if (bMapMoving) return;
    eng::Camera* camera = GetCamera();
    if (!camera) return;
    if (g.State() == ges::GestureState::Executing) {
        const float multiplier = pinch.ScaleMultiplier();
        if (multiplier == 1.0f || !std::isfinite(multiplier)) return;
        if (LuaTouchDispatcher* d = Dispatcher()) {
            d->dispaterScaleChanged();
            SetColliderSize();
        }
        const float f = 2 - multiplier;
        if (camera->Orthographic()) {
            // Raised to the lower limit, then lowered to the upper one: limits a script set the
            // wrong way round still give a size.
            const float size = std::min(std::max(f * camera->OrthographicSize(), minScaleExtremity),
                                        maxScaleExtremity);
            boundaryArray = SetBoundaryArray(size);
            SetSuitablePos(0);
            camera->SetOrthographicSize(size);
        } else {
            PerspectiveZoom(f);
        }
    } else if (g.State() == ges::GestureState::Ended) {
        // The pinch's end reports a multiplier of 1; the ease back still has to run.
        float wait = 0.01f;
        const float size = camera->OrthographicSize();
        if (size > maxScale) {
            tw::Tweens::OrthoSize(camera, maxScale, kEaseBackSeconds);
            wait = 0.31f;
        } else if (size < minScale) {
            tw::Tweens::OrthoSize(camera, minScale, kEaseBackSeconds);
            wait = 0.31f;
        }
        StartHandleBoundaryAndPos(0, 0, wait);
    }
}

}  // namespace corvanta
