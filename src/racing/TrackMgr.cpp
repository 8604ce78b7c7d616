/*
 * Scrolls an endless road out of a fixed set of segment holders and brings the road and car
 * templates into the scene. Each physics step moves the manager's own transform down, and a holder
 * that has sunk far enough is lifted by the length of the whole stack. Templates arrive in
 * callbacks, which look up the manager and the holder again before using them. The arrival of the
 * last road segment supplies the edge colliders and starts the camera switch, which goes through
 * the functions in Map().
 */
#include "racing/TrackMgr.h"

#include <cmath>

#include "core/Base.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/system/Time.h"
#include "racing/CameraForRacing.h"
#include "racing/CarMgr.h"
#include "resources/ResourceManager.h"

namespace corvanta {
namespace eng = platform::engine;

namespace {
eng::Handle<TrackMgr> instance;
}  // namespace

// The function-local static is built on the first call, so the link exists however early another
// part asks for it. Callers get a reference and so fill or read one shared object.
TrackMgr::MapLink& TrackMgr::Map() {
    static MapLink link;
    return link;
}

TrackMgr* TrackMgr::inst() {
    return instance.Get();
}
void TrackMgr::SetInst(TrackMgr* track) {
    instance = eng::Handle<TrackMgr>(track);
}

void TrackMgr::DeclareFields(eng::FieldList<TrackMgr>& f) {
    f.Add("tracks", &TrackMgr::tracks)
        .Add("trackWidth", &TrackMgr::trackWidth)
        .Add("trackHeight", &TrackMgr::trackHeight)
        .Add("leftTrackBC", &TrackMgr::leftTrackBC)
        .Add("rightTrackBC", &TrackMgr::rightTrackBC)
        .Add("cameraForRacing", &TrackMgr::cameraForRacing)
        .Add("player", &TrackMgr::player)
        .Add("otherPlayer", &TrackMgr::otherPlayer)
        .Add("moveLRRate", &TrackMgr::moveLRRate)
        .Add("expediteCarY", &TrackMgr::expediteCarY)
        .Add("expediteDownSpeed", &TrackMgr::expediteDownSpeed)
        .Add("fireWidth", &TrackMgr::fireWidth)
        .Add("fireHeight", &TrackMgr::fireHeight)
        .Add("fireHarm", &TrackMgr::fireHarm)
        .Add("hasStart", &TrackMgr::hasStart)
        .Add("speed", &TrackMgr::speed)
        .Add("screenViewHeight", &TrackMgr::screenViewHeight)
        .Add("colliderSpeedParam", &TrackMgr::colliderSpeedParam)
        .Add("collisionOffset", &TrackMgr::collisionOffset)
        .Add("limitY", &TrackMgr::limitY)
        .Add("AISpeed", &TrackMgr::AISpeed)
        .Add("AIDis", &TrackMgr::AIDis)
        .Add("fireDis", &TrackMgr::fireDis)
        .Add("outfitSpeedX", &TrackMgr::outfitSpeedX)
        .Add("outfitSpeedY", &TrackMgr::outfitSpeedY)
        .Add("updateReturn", &TrackMgr::updateReturn)
        .Add("fixedUpdateReturn", &TrackMgr::fixedUpdateReturn)
        .Add("collisionEnterReturn", &TrackMgr::collisionEnterReturn)
        .Add("triggerEnterReturn", &TrackMgr::triggerEnterReturn)
        .Add("HandleAIReturn", &TrackMgr::HandleAIReturn)
        .Add("fixedUpdateExFunc", &TrackMgr::fixedUpdateExFunc)
        .Add("collisionEnterExFunc", &TrackMgr::collisionEnterExFunc)
        .Add("triggerEnterExFunc", &TrackMgr::triggerEnterExFunc);
}

// The first manager created takes the slot; a later one leaves it alone, and only SetInst replaces
// a manager that is still there.
void TrackMgr::OnCreate() {
    if (!instance.Get()) SetInst(this);
}

void TrackMgr::OnDestroy() {
    // A manager that does not hold the slot must not empty it, or destroying a second one would
    // take the current one away.
    if (instance.Get() == this) instance = {};
}

void TrackMgr::OnStart() {
    // The view is one segment wide, so its height follows from the screen's shape: a width of
    // 10.24 units on a 1080 by 1920 screen gives about 18.2.
    screenViewHeight = SegmentWidth() * static_cast<float>(eng::Screen::Height()) /
                       static_cast<float>(eng::Screen::Width());
    LayOut();
}

// Stacks the holders upwards from the manager's origin, each half a segment above its lower edge:
// at the default height of 1024 they sit at 5.12, 15.36, 25.6 and so on. An empty holder leaves a
// gap, since its index still counts.
void TrackMgr::LayOut() {
    const float h = SegmentHeight();
    for (size_t i = 0; i < tracks.size(); ++i)
        if (eng::Transform* t = tracks[i].Get())
            t->SetLocalPosition(eng::Vector3{0, h * 0.5f + static_cast<float>(i) * h, 0});
}

void TrackMgr::OnFixedUpdate() {
    const float step = eng::Time::FixedDeltaTime();
    // A NaN or infinity would get into the transform's position and stay there, so it is replaced
    // before the move.
    if (!std::isfinite(speed)) {
        eng::Log::Warning("TrackMgr: the road's speed is not a finite number; it stops");
        speed = 0;
    }
    eng::Transform* self = GetTransform();
    // The speed is in world units per second: 10 with a step of 0.02 lowers the road by 0.2.
    self->SetPosition(self->Position() + eng::Vector3{0, -speed * step, 0});
    const float h = SegmentHeight();
    const float span = static_cast<float>(tracks.size()) * h;
    for (auto& holder : tracks) {
        eng::Transform* t = holder.Get();
        // The test reads the world height, which the scroll lowers, while the lift goes to the
        // local position. With three holders of 10.24, one that passes below -15.36 rises by 30.72
        // and lands on top of the other two. Adding the stack's length, not setting a fixed
        // height, keeps the overshoot and so the spacing.
        if (!t || t->Position().y >= -h * 1.5f) continue;
        t->SetLocalPosition(t->LocalPosition() + eng::Vector3{0, span, 0});
    }
}

void TrackMgr::LoadTrack(const std::string& trackUrl) {
    ResourceManager* resources = ResManager();
    if (!resources) {
        eng::Log::Warning("TrackMgr: no resource manager; the road " + trackUrl + " is not loaded");
        return;
    }
    eng::Handle<TrackMgr> self(this);
    for (size_t i = 0; i < tracks.size(); ++i) {
        resources->LoadPrefab(trackUrl, [self, i](std::shared_ptr<eng::ObjectTemplate> prefab) {
            TrackMgr* track = self.Get();
            // By the time the template arrives the manager may be gone or scripts may have given
            // it a shorter list.
            if (!track || !prefab || i >= track->tracks.size()) return;
            eng::Transform* holder = track->tracks[i].Get();
            if (!holder) return;
            eng::SceneObject* road = prefab->Instantiate();
            if (!road) return;
            road->GetTransform()->SetParent(holder);
            road->GetTransform()->SetLocalPosition(eng::Vector3{0, 0, 0});
            // Only the last slot's road is handed on, so the edges and the camera are not set up
            // again for each segment.
            if (i + 1 == track->tracks.size()) track->TrackArrived(static_cast<int>(i), road);
        });
    }
}

void TrackMgr::TrackArrived(int, eng::SceneObject* road) {
    std::vector<eng::BoxCollider2D*> edges = road->GetComponents<eng::BoxCollider2D>();
    // Without exactly two box colliders the edges and the camera stay as they were. Below, an
    // offset of exactly 0 counts as the right edge.
    if (edges.size() != 2) return;
    for (eng::BoxCollider2D* edge : edges) {
        if (edge->Offset().x < 0)
            leftTrackBC = eng::Handle<eng::BoxCollider2D>(edge);
        else
            rightTrackBC = eng::Handle<eng::BoxCollider2D>(edge);
    }
    MapLink& map = Map();
    if (!map.setRacingMapCamera) return;
    CameraForRacing* camera = map.setRacingMapCamera();
    cameraForRacing = eng::Handle<CameraForRacing>(camera);
    if (camera) camera->SetRacingCamera();
}

eng::Transform* TrackMgr::CommonParent() const {
    return GetTransform()->Parent();
}

eng::Transform* TrackMgr::CarHolder(const char* name) const {
    eng::Transform* parent = CommonParent();
    if (!parent) return nullptr;
    for (int i = 0; i < parent->ChildCount(); ++i) {
        eng::Transform* child = parent->GetChild(i);
        if (child && child->Owner()->Name() == name) return child;
    }
    return nullptr;
}

void TrackMgr::LoadCar(int baseId, const std::string& carUrl, int carType,
                       const eng::Vector3& initPos, float maxSpeed, float accelerationTime,
                       float maxHp, float mass, float harm, int direction, float approachSpeed,
                       int approachDis) {
    ResourceManager* resources = ResManager();
    if (!resources) {
        eng::Log::Warning("TrackMgr: no resource manager; the car " + carUrl + " is not loaded");
        return;
    }
    eng::Handle<TrackMgr> self(this);
    resources->LoadPrefab(carUrl, [=](std::shared_ptr<eng::ObjectTemplate> prefab) {
        TrackMgr* track = self.Get();
        if (!track || !prefab) return;
        eng::SceneObject* car = prefab->Instantiate();
        if (!car) return;
        const bool racer = carType == CarMgr::kPlayer || carType == CarMgr::kRival;
        eng::Transform* holder = track->CarHolder(racer ? "Player" : "Npc");
        // The car is already in the scene here, so it has to be destroyed if there is nowhere to
        // put it.
        if (!holder) {
            eng::Object::Destroy(car);
            return;
        }
        car->GetTransform()->SetParent(holder);
        auto* carMgr = car->GetComponent<CarMgr>();
        if (!carMgr) return;
        // The handles are set before ConfigCar runs, so whatever it triggers can already find this
        // car through the manager.
        if (carType == CarMgr::kRival) track->otherPlayer = eng::Handle<CarMgr>(carMgr);
        if (carType == CarMgr::kPlayer) track->player = eng::Handle<CarMgr>(carMgr);
        carMgr->ConfigCar(baseId, carType, initPos, maxSpeed, accelerationTime, maxHp, mass, harm,
                          direction, approachSpeed, approachDis);
    });
}

void TrackMgr::ClearAllCar() {
    eng::Transform* parent = CommonParent();
    if (!parent) return;
    // The search starts at the common parent to reach both holders. Destroying the owner removes
    // the whole car, not just its component.
    for (CarMgr* car : parent->Owner()->GetComponentsInChildren<CarMgr>())
        eng::Object::Destroy(car->Owner());
}

// Both steps are needed: scrolling has moved the manager, and the lifts have changed the holders'
// local positions.
void TrackMgr::ResetPos() {
    GetTransform()->SetPosition(eng::Vector3{0, 0, 0});
    LayOut();
}

}  // namespace corvanta
