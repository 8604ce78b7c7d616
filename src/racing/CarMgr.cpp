/*
 * Moves and collides the cars, items and finish of the racing game and reports what happens to the
 * scripts as racing events. ConfigCar fills a car once; from then on each fixed step runs the
 * handlers in order, which add their shares to offsetPos, and MovePosition applies the sum. The
 * player's converted speed is stored in the track manager, and other cars move by the difference
 * to it. Flags on the track manager can add a script call to a stage or hand the whole stage to
 * the scripts. Event handlers may destroy cars, hence the handles and IsDestroyed tests.
 */
#include "racing/CarMgr.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/system/Time.h"
#include "racing/TrackMgr.h"
#include "resources/ResourceManager.h"
#include "touch/LuaTouchDispatcher.h"

namespace corvanta {
namespace eng = platform::engine;
namespace lua = platform::lua;

eng::Component* CarComponent(CarMgr* car) {
    return car;
}
// Null for a component of another type, and for null itself.
CarMgr* AsCarMgr(eng::Component* component) {
    return dynamic_cast<CarMgr*>(component);
}

namespace {

using Vector2 = eng::Vector2;
using Vector3 = eng::Vector3;
using E = RacingEventType;

// Contact points that Box2D reports on one face agree to within float noise.
constexpr float kSameCoordinate = 1e-4f;

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Rounds to 7 significant decimal digits, the precision at which the box comparison is made.
double Round7(double v) {
    // Zero and non-finite values go back as they are, since log10 gives no usable exponent for
    // them. Otherwise the exponent sets the scale: 123.45678 has exponent 2, so the scale is 10^4
    // and the result 123.4568.
    if (v == 0 || !std::isfinite(v)) return v;
    const double scale = std::pow(10.0, 6 - std::floor(std::log10(std::fabs(v))));
    return std::round(v * scale) / scale;
}

// A script's answer as a float: a number, or a text that reads wholly as one.
std::optional<double> ReadsAsFloat(const lua::LuaValue& v) {
    if (v.IsNumber()) return v.AsNumber();
    if (!v.IsString()) return std::nullopt;
    // from_chars accepts neither leading spaces nor a plus sign, so both are stripped first. It
    // must then consume the whole rest: " +12.5 " gives 12.5, while "12km" and an empty text give
    // nothing.
    std::string_view text = v.AsString();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return out;
}

bool IsTrafficType(int type) {
    return type == CarMgr::kTraffic || type == CarMgr::kHeavyTraffic;
}

}  // namespace

// hasConfig is not in this list: filling these fields does not count as configuring the car, which
// OnFixedUpdate leaves unmoved until ConfigCar has succeeded.
void CarMgr::DeclareFields(eng::FieldList<CarMgr>& f) {
    f.Add("uiPanel", &CarMgr::uiPanel)
        .Add("baseId", &CarMgr::baseId)
        .Add("initPos", &CarMgr::initPos)
        .Add("carType", &CarMgr::carType)
        .Add("maxSpeed", &CarMgr::maxSpeed)
        .Add("currentSpeed", &CarMgr::currentSpeed)
        .Add("accelerationTime", &CarMgr::accelerationTime)
        .Add("maxHp", &CarMgr::maxHp)
        .Add("currentHp", &CarMgr::currentHp)
        .Add("mass", &CarMgr::mass)
        .Add("harm", &CarMgr::harm)
        .Add("direction", &CarMgr::direction)
        .Add("approachSpeed", &CarMgr::approachSpeed)
        .Add("approachDis", &CarMgr::approachDis)
        .Add("distance", &CarMgr::distance)
        .Add("isInvincible", &CarMgr::isInvincible)
        .Add("isExpedite", &CarMgr::isExpedite)
        .Add("isFire", &CarMgr::isFire)
        .Add("currentSpeedX", &CarMgr::currentSpeedX);
}

// The fixed step is used for all movement, also when it is computed in a collision callback, so
// that every share of offsetPos is measured in the same time unit.
float CarMgr::StepTime() {
    return eng::Time::FixedDeltaTime();
}

// Null when no link is set in the track map or the link itself finds no dispatcher. The event
// overloads below then drop the event without a message.
LuaTouchDispatcher* CarMgr::Dispatcher() {
    auto& link = TrackMgr::Map().dispatcher;
    return link ? link() : nullptr;
}

void CarMgr::DispaterRacingEvent(RacingEventType type, CarMgr* car, eng::Object* param1,
                                 eng::Object* param2) {
    if (LuaTouchDispatcher* d = Dispatcher())
        d->DispaterRacingEvent(static_cast<int>(type), car, param1, param2);
}
void CarMgr::DispaterRacingEvent(RacingEventType type, CarMgr* car, eng::Object* param1,
                                 float param2) {
    if (LuaTouchDispatcher* d = Dispatcher())
        d->DispaterRacingEvent(static_cast<int>(type), car, param1, param2);
}
void CarMgr::DispaterRacingEvent(RacingEventType type, CarMgr* car, float param1, float param2) {
    if (LuaTouchDispatcher* d = Dispatcher())
        d->DispaterRacingEvent(static_cast<int>(type), car, param1, param2);
}
void CarMgr::DispaterRacingEvent(RacingEventType type, CarMgr* car, const eng::Collision2D& param1,
                                 float param2) {
    if (LuaTouchDispatcher* d = Dispatcher())
        d->DispaterRacingEvent(static_cast<int>(type), car, param1, param2);
}

bool CarMgr::ConfigCar(int baseId_, int carType_, const Vector3& initPos_, float maxSpeed_,
                       float accelerationTime_, float maxHp_, float mass_, float harm_,
                       int direction_, float approachSpeed_, int approachDis_) {
    // A car is configured only once. A second run would turn an oncoming car by another 180
    // degrees and refill its hit points.
    if (hasConfig) return false;
    // All values are checked before the first field is written, so a refused car keeps its old
    // state and can be configured again with good values.
    for (float v : {maxSpeed_, accelerationTime_, maxHp_, mass_, harm_, approachSpeed_})
        if (!std::isfinite(v) || !Finite(initPos_)) {
            eng::Log::Warning("CarMgr: the car '" + Owner()->Name() +
                              "' is not configured: a value is not a finite number");
            return false;
        }
    baseId = baseId_;
    carType = carType_;
    initPos = initPos_;
    hasConfig = true;
    // Needs initPos, which is why the position is stored just before.
    SetViewInitPos();
    maxSpeed = maxSpeed_;
    maxHp = currentHp = maxHp_;
    mass = mass_;
    // The player and rivals start from rest and gain speed in HandelSpeed; everything else starts
    // at its top speed.
    currentSpeed = (carType == kPlayer || carType == kRival) ? 0 : maxSpeed;
    // HandelSpeed divides by this time, so zero and negative values are replaced by a small
    // positive one.
    accelerationTime = accelerationTime_ > 0 ? accelerationTime_ : 0.01f;
    // The body is looked up on the owner because mRigidbody2D is filled only in OnStart, which may
    // not have run yet.
    if (auto* body = Owner()->GetComponent<eng::Rigidbody2D>()) body->SetMass(mass);
    harm = harm_;
    direction = direction_;
    if (direction == 1)
        GetTransform()->SetLocalRotation(GetTransform()->LocalRotation() *
                                         eng::Quaternion::Euler(180, 0, 0));
    approachSpeed = approachSpeed_;
    approachDis = static_cast<float>(approachDis_);
    return true;
}

// initPos is relative to the track: with initPos.y = 3 and the track at y = 10 the car stands at
// 13. The position is computed from initPos each time, so calling this from both ConfigCar and
// OnStart does not add the track's position twice.
void CarMgr::SetViewInitPos() {
    TrackMgr* track = TrackMgr::inst();
    GetTransform()->SetPosition(track ? initPos + track->GetTransform()->Position() : initPos);
}

void CarMgr::OnStart() {
    SetViewInitPos();
    mRigidbody2D = eng::Handle<eng::Rigidbody2D>(Owner()->GetComponent<eng::Rigidbody2D>());
    mBoxCollider2D = eng::Handle<eng::BoxCollider2D>(Owner()->GetComponent<eng::BoxCollider2D>());
    if (carType == kItem)
        if (TrackMgr* track = TrackMgr::inst()) currentSpeedX = track->outfitSpeedX;
}

CarMgr::Vector2 CarMgr::Position2D() const {
    const Vector3 p = GetTransform()->Position();
    return Vector2{p.x, p.y};
}

// The collider's box in world units, as centre and half extents; false, with the box untouched,
// when there is no collider. Rotation is not taken into account. The extents use absolute values
// because a mirrored object has a negative scale: size 2 at scale -1.5 gives a half width of 1.5.
bool CarMgr::WorldBox(Box& box) const {
    eng::BoxCollider2D* collider = mBoxCollider2D.Get();
    if (!collider) collider = Owner()->GetComponent<eng::BoxCollider2D>();
    if (!collider) return false;
    const Vector3 scale = GetTransform()->LossyScale();
    const Vector2 p = Position2D();
    box.centre =
        Vector2{p.x + collider->Offset().x * scale.x, p.y + collider->Offset().y * scale.y};
    box.hw = std::fabs(collider->Size().x * scale.x) * 0.5f;
    box.hh = std::fabs(collider->Size().y * scale.y) * 0.5f;
    return true;
}

void CarMgr::OnFixedUpdate() {
    TrackMgr* track = TrackMgr::inst();
    if (!track) return;
    // With fixedUpdateReturn the scripts take over the whole step and none of the built-in
    // movement runs. fixedUpdateExFunc, in contrast, is an extra call before the built-in step.
    if (track->fixedUpdateReturn) {
        DispaterRacingEvent(E::fixedUpdate, this, 0.0f, 0.0f);
        return;
    }
    if (track->fixedUpdateExFunc) FixedUpdateExFunc();
    if (!track->hasStart || !hasConfig) return;
    // HandelSpeed comes first because the player's new speed sets track->speed, which HandelMoveUD
    // subtracts for other cars. The handlers only collect into offsetPos; the car moves once, at
    // the end.
    HandelSpeed();
    HandelMoveLR();
    HandelMoveUD();
    HandleApproach();
    HandleAI();
    HandleFire();
    // The events sent by the handlers can run scripts that destroy this car.
    if (IsDestroyed()) return;
    MovePosition(offsetPos);
    // Cleared only after a completed move, so pushes from collisions or SetOffsetPos that arrive
    // between steps are kept for the next one.
    offsetPos = Vector3{};
}

void CarMgr::FixedUpdateExFunc() {
    TrackMgr* track = TrackMgr::inst();
    if (track && track->fixedUpdateExFunc)
        DispaterRacingEvent(E::fixUpdateExFunc, this, 0.0f, 0.0f);
}
void CarMgr::CollisionEnterExFunc(const eng::Collision2D& collision) {
    TrackMgr* track = TrackMgr::inst();
    if (track && track->collisionEnterExFunc)
        DispaterRacingEvent(E::collisionEnterExFunc, this, collision, 0.0f);
}
void CarMgr::TriggerEnterExFunc(eng::Collider2D& other) {
    TrackMgr* track = TrackMgr::inst();
    if (track && track->triggerEnterExFunc)
        DispaterRacingEvent(E::triggerEnterExFunc, this, &other, 0.0f);
}

// Works on the magnitude and restores the sign at the end, so oncoming cars (direction 1) keep a
// negative speed. accelerationTime is the time to gain 100 units of speed: at 5 seconds and a step
// of 0.02 the gain is 100 / 5 * 0.02 = 0.4. The last gain can pass maxSpeed slightly, and the next
// step sets it back. While isExpedite is set, a speed above maxSpeed is left alone.
void CarMgr::HandelSpeed() {
    if (carType == kItem) return;
    float s = std::fabs(currentSpeed);
    if (s < maxSpeed)
        s += 100.0f / accelerationTime * StepTime();
    else if (!isExpedite)
        s = maxSpeed;
    SetSpeed(direction == 1 ? -s : s);
}

// For the player each call also adds one fixed step of distance and sends three events, so an
// extra call within a step lengthens the distance covered.
void CarMgr::SetSpeed(float speed) {
    if (!std::isfinite(speed)) {
        eng::Log::Warning("CarMgr: a speed that is not a finite number is refused");
        return;
    }
    currentSpeed = speed;
    if (carType != kPlayer) return;
    TrackMgr* track = TrackMgr::inst();
    if (track) track->speed = ConvertSpeed(currentSpeed);
    // Reads the speed as kilometres per hour and adds metres: 180 is 50 metres per second, or 1
    // metre in a step of 0.02.
    distance += StepTime() * currentSpeed / 3600.0f * 1000.0f;
    DispaterRacingEvent(E::sudu, this, currentSpeed, 0.0f);
    DispaterRacingEvent(E::licheng, this, distance, 0.0f);
    DispaterRacingEvent(E::jiazai, this, track ? track->GetTransform()->Position().y : 0.0f, 0.0f);
}

// Turns a car's speed into the speed at which things move on the track. The scripts are asked
// first; only a single finite number counts as an answer, and anything else falls back to the
// formula below.
float CarMgr::ConvertSpeed(float speed) {
    if (speed == 0) return 0;
    if (LuaTouchDispatcher* d = Dispatcher()) {
        if (auto results = d->ConvertRacingSpeed(speed)) {
            if (results->size() == 1)
                if (auto value = ReadsAsFloat((*results)[0]);
                    value && std::isfinite(static_cast<float>(*value)))
                    return static_cast<float>(*value);
            // A wrong answer could return on each fixed step, so the flag keeps the warning from
            // filling the log.
            if (!warnedSpeedAnswer_) {
                warnedSpeedAnswer_ = true;
                eng::Log::Warning(
                    "CarMgr: ConvertRacingSpeed did not answer one finite number; the built-in "
                    "conversion is used");
            }
        }
    }
    // 100 gives 20 * 1000 / 3600 = 5.56 and 200 gives 30 * 1000 / 3600 = 8.33. The formula would
    // not give 0 for a car at rest, which is why speed 0 is answered at the top.
    return ((speed - 100.0f) / 10.0f + 20.0f) * 1000.0f / 3600.0f;
}

void CarMgr::HandelMoveLR() {
    if (carType != kPlayer || eng::Input::TouchCount() < 1) return;
    TrackMgr* track = TrackMgr::inst();
    if (!track) return;
    const eng::Touch touch = eng::Input::GetTouch(0);
    // Any phase but Moved only notes the finger's position. A new touch therefore starts from its
    // own point instead of jumping by the distance to the previous touch.
    if (touch.phase != eng::TouchPhase::Moved) {
        lastPos = touch.position;
        return;
    }
    currentPos = touch.position;
    // A drag of 54 pixels on a screen 1080 wide, with trackWidth 10 and moveLRRate 200, gives 0.54
    // * 10 / 1080 * 200 = 1 unit.
    const float dx = (currentPos.x - lastPos.x) / 100.0f * track->trackWidth /
                     static_cast<float>(eng::Screen::Width()) * track->moveLRRate;
    offsetPos = offsetPos + Vector3{dx, 0, 0};
    lastPos = currentPos;
    DispaterRacingEvent(E::yidong, this, dx, 0.0f);
}

void CarMgr::HandelMoveUD() {
    TrackMgr* track = TrackMgr::inst();
    if (!track) return;
    const float dt = StepTime();
    const float y = GetTransform()->Position().y;
    if (carType == kItem) {
        offsetPos = offsetPos + Vector3{currentSpeedX * dt, -track->outfitSpeedY * dt, 0};
    } else if (carType == kPlayer) {
        // During the boost the player goes to expediteCarY in one step; differences up to 0.1 are
        // ignored so that the car does not jitter around its target.
        if (isExpedite) {
            const float dy = track->expediteCarY - y;
            if (std::fabs(dy) > 0.1f) offsetPos = offsetPos + Vector3{0, dy, 0};
        } else {
            // The way back down is limited per step, while a way up is taken whole. With initPos.y
            // = 2, y = 5, expediteDownSpeed 10 and a step of 0.02, dy is -3 and the car sinks by
            // 0.2.
            const float dy = initPos.y - y;
            if (std::fabs(dy) > 0.1f)
                offsetPos = offsetPos + Vector3{0, std::max(dy, -track->expediteDownSpeed * dt), 0};
        }
    } else {
        // The player stays near its place on the screen, so other cars move by the speed
        // difference: a slower car slides down and a faster one pulls ahead.
        offsetPos = offsetPos + Vector3{0, (ConvertSpeed(currentSpeed) - track->speed) * dt, 0};
    }
}

void CarMgr::HandleApproach() {
    if (carType < kTraffic || approachDis <= 0) return;
    TrackMgr* track = TrackMgr::inst();
    CarMgr* player = track ? track->player.Get() : nullptr;
    if (!player || player == this) return;
    const Vector2 p = player->Position2D();
    const Vector2 me = Position2D();
    const float dx = p.x - me.x, dy = p.y - me.y;
    if (std::sqrt(dx * dx + dy * dy) > approachDis) return;
    // The step never exceeds the remaining sideways distance, so the car stops level with the
    // player instead of swinging from side to side. At 0.01 apart and a possible step of 0.02 it
    // moves 0.01.
    const float step = std::min(std::fabs(dx), approachSpeed * StepTime());
    offsetPos = offsetPos + Vector3{dx < 0 ? -step : step, 0, 0};
}

// Collects the active cars up to kHeavyTraffic whose boxes reach into the area starting at pos,
// height tall and width wide around pos.x. A car partly below pos.y still counts as long as its
// top is not below it. nearest is the kept car with the lowest bottom edge, or null when the list
// is empty. This car itself is left out.
std::vector<CarMgr*> CarMgr::GetFrontCar(const Vector3& pos, float width, float height,
                                         CarMgr*& nearest) {
    nearest = nullptr;
    std::vector<CarMgr*> kept;
    TrackMgr* track = TrackMgr::inst();
    eng::Transform* parent = track ? track->CommonParent() : nullptr;
    if (!parent) return kept;
    float nearestBottom = 0;
    for (CarMgr* car : parent->Owner()->GetComponentsInChildren<CarMgr>()) {
        if (car->carType > kHeavyTraffic || !car->IsActiveAndEnabled()) continue;
        Box box;
        if (!car->WorldBox(box)) continue;
        const float top = box.centre.y + box.hh, bottom = box.centre.y - box.hh;
        if (top < pos.y) continue;
        if (bottom - pos.y > height) continue;
        // Both sides are rounded so that float noise cannot decide the strict comparison. With
        // width 2 and a half width of 1 the reach is 2.05: a car 2 away is kept, one exactly 2.05
        // away is not.
        const double apart = Round7(std::fabs(box.centre.x - pos.x));
        const double reach = Round7(width * 0.5f + box.hw + 0.05f);
        if (!(apart < reach) || car == this) continue;
        kept.push_back(car);
        if (!nearest || bottom < nearestBottom) {
            nearest = car;
            nearestBottom = bottom;
        }
    }
    return kept;
}

// Lets a rival steer around the car in front: find the nearest blocker within AIDis, test whether
// each side has room, then shift sideways by one step. Without a blocker or a free side the rival
// keeps its line.
void CarMgr::HandleAI() {
    TrackMgr* track = TrackMgr::inst();
    if (!track) return;
    // Tested before the car type, so with HandleAIReturn the scripts receive this event for all
    // configured cars, not only rivals.
    if (track->HandleAIReturn) {
        DispaterRacingEvent(E::handleAI, this, 0.0f, 0.0f);
        return;
    }
    eng::BoxCollider2D* left = track->leftTrackBC.Get();
    eng::BoxCollider2D* right = track->rightTrackBC.Get();
    eng::BoxCollider2D* own = mBoxCollider2D.Get();
    if (carType != kRival || !left || !right || !own) return;
    const Vector3 pos = GetTransform()->Position();
    // Rivals more than limitY outside the visible height do not steer.
    if (pos.y < -track->limitY || pos.y > track->screenViewHeight + track->limitY) return;

    const Vector3 scale = GetTransform()->LossyScale();
    const float w = std::fabs(own->Size().x * scale.x);
    const float halfH = std::fabs(own->Size().y * scale.y) * 0.5f;
    const Vector2 scaledOffset{own->Offset().x * scale.x, own->Offset().y * scale.y};
    const Vector3 probe{pos.x + own->Offset().x, pos.y + own->Offset().y - halfH, 0};
    CarMgr* blocker = nullptr;
    GetFrontCar(probe, w, track->AIDis, blocker);
    if (!blocker) return;
    Box blockerBox;
    // The result needs no test: GetFrontCar keeps only cars for which WorldBox succeeded.
    blocker->WorldBox(blockerBox);
    const float C = blockerBox.centre.x, E_ = blockerBox.hw;
    const float blockerY = blocker->GetTransform()->Position().y;

    const Vector3 trackPos = track->GetTransform()->Position();
    const Vector3 trackScale = track->GetTransform()->LossyScale();
    auto gap = [&](eng::BoxCollider2D& edge) {
        const float centre = trackPos.x + edge.Offset().x * trackScale.x;
        const float width = std::fabs(edge.Size().x * trackScale.x);
        return std::fabs(centre - C) - width - E_;
    };
    const float probeY = scaledOffset.y + pos.y - halfH;
    bool leftOk = false, rightOk = false;
    if (gap(*left) > w) {
        CarMgr* there = nullptr;
        // Looks at the strip beside the blocker with 0.1 to spare. With the blocker at 0, its half
        // width 1, an own width of 2 and no collider offset, the strip is centred on -2.1 and ends
        // at -1.1. The right side is the mirror image.
        GetFrontCar(Vector3{C - E_ - w * 0.5f - scaledOffset.x - 0.1f, probeY, 0}, w, track->AIDis,
                    there);
        leftOk = !there || there->GetTransform()->Position().y > blockerY;
    }
    if (gap(*right) > w) {
        CarMgr* there = nullptr;
        GetFrontCar(Vector3{scaledOffset.x + w * 0.5f + C + E_ + 0.1f, probeY, 0}, w, track->AIDis,
                    there);
        rightOk = !there || there->GetTransform()->Position().y < blockerY;
    }
    const float step = track->AISpeed * StepTime();
    // With both sides free, the rival goes right only if it already stands to the right of the
    // blocker; otherwise it goes left.
    if (rightOk && (!leftOk || pos.x > blocker->GetTransform()->Position().x))
        offsetPos = offsetPos + Vector3{step, 0, 0};
    else if (leftOk)
        offsetPos = offsetPos + Vector3{-step, 0, 0};
}

void CarMgr::HandleFire() {
    if (carType != kPlayer || !isFire) return;
    TrackMgr* track = TrackMgr::inst();
    eng::Transform* parent = track ? track->CommonParent() : nullptr;
    if (!parent) return;
    Box own;
    if (!WorldBox(own)) return;
    const Vector3 pos = GetTransform()->Position();
    CarMgr* nearest = nullptr;
    // The burning area begins at the top edge of the player's box, so cars beside or behind the
    // player are not hit.
    const std::vector<CarMgr*> burning = GetFrontCar(Vector3{pos.x, pos.y + own.hh, pos.z},
                                                     track->fireWidth, track->fireHeight, nearest);
    // fireHarm is a loss per second: 50 with a step of 0.02 takes 1 hit point per step.
    const float loss = track->fireHarm * StepTime();
    eng::Handle<CarMgr> self(this);
    // Handles rather than plain pointers, because a script reacting to an event may destroy a car
    // before the second loop compares it.
    std::vector<eng::Handle<CarMgr>> burnt;
    for (CarMgr* car : burning) {
        if (!IsTrafficType(car->carType)) continue;
        burnt.emplace_back(car);
        car->currentHp -= loss;
        DispaterRacingEvent(E::xuetiao, car, this, loss);
        if (car->currentHp <= 0) DispaterRacingEvent(E::zhuanghui, car, this, 1.0f);
    }
    // Traffic cars outside the fire get the same event with a loss of 0, so the scripts can tell
    // on each step which cars are not burning.
    for (CarMgr* car : parent->Owner()->GetComponentsInChildren<CarMgr>()) {
        if (!IsTrafficType(car->carType)) continue;
        if (std::find_if(burnt.begin(), burnt.end(), [&](const eng::Handle<CarMgr>& h) {
                return h.Get() == car;
            }) != burnt.end())
            continue;
        DispaterRacingEvent(E::xuetiao, car, this, 0.0f);
    }
}

void CarMgr::SetOffsetPos(const Vector3& offset) {
    offsetPos = offsetPos + offset;
}

void CarMgr::MovePosition(const Vector3& offset) {
    if (!Finite(offset)) {
        eng::Log::Warning("CarMgr: a move of the car '" + Owner()->Name() +
                          "' that is not finite is refused");
        return;
    }
    const Vector2 p = Position2D();
    const Vector2 target{p.x + offset.x, p.y + offset.y};
    if (eng::Rigidbody2D* body = mRigidbody2D.Get())
        body->MovePosition(target);
    else
        GetTransform()->SetPosition(Vector3{target.x, target.y, GetTransform()->Position().z});
    TrackMgr* track = TrackMgr::inst();
    // 3 serves as the limit when there is no track manager. Only types numbered above kRival are
    // removed below it, so the player and rivals survive falling behind.
    const float limit = track ? track->limitY : 3.0f;
    if (GetTransform()->Position().y < -limit && carType > kRival) eng::Object::Destroy(Owner());
}

void CarMgr::OnCollisionEnter2D(const eng::Collision2D& collision) {
    TrackMgr* track = TrackMgr::inst();
    if (!track) return;
    // As in OnFixedUpdate, collisionEnterReturn replaces the built-in handling, while
    // collisionEnterExFunc comes in addition to it.
    if (track->collisionEnterReturn) {
        DispaterRacingEvent(E::collisionEnter, this, collision, 0.0f);
        return;
    }
    if (track->collisionEnterExFunc) CollisionEnterExFunc(collision);
    if (carType >= kHeavyTraffic) return;
    eng::SceneObject* other = collision.gameObject.Get();
    if (!other) return;
    if (other->CompareTag("Track")) {
        if (isInvincible || isExpedite) return;
        const float dt = StepTime();
        // The sign of x tells which edge was touched, and the push of one step's length goes back
        // towards the middle. The event carries 1 for the left and 2 for the right side; -1 stands
        // where a contact with a car passes that car's type.
        if (GetTransform()->Position().x < 0) {
            DispaterRacingEvent(E::huohua, this, 1.0f, -1.0f);
            offsetPos = offsetPos + Vector3{dt, 0, 0};
        } else {
            DispaterRacingEvent(E::huohua, this, 2.0f, -1.0f);
            offsetPos = offsetPos + Vector3{-dt, 0, 0};
        }
        return;
    }
    if (auto* otherCar = other->GetComponent<CarMgr>()) {
        // HandleCollisionSpeed sends events whose scripts may destroy either car, so both are
        // checked again before hit points are handled.
        eng::Handle<CarMgr> keep(otherCar);
        HandleCollisionSpeed(collision, otherCar);
        if (keep.Get() && !IsDestroyed()) HandleCollisionHp(collision, otherCar);
    }
}

void CarMgr::HandleCollisionSpeed(const eng::Collision2D& collision, CarMgr* other) {
    TrackMgr* track = TrackMgr::inst();
    if (!track || !other || isInvincible || isExpedite) return;
    // Masses that add up to nothing push nobody and slow nobody (no division by zero).
    const float massSum = other->mass + mass;
    // The heavier the other car, the further this one is pushed. With collisionOffset 1, an own
    // mass of 1000 and another of 3000, d = 0.75; seen from the other car it is 0.25.
    const float d = massSum > 0 ? track->collisionOffset * other->mass / massSum : 0;
    const std::vector<eng::ContactPoint2D>& contacts = collision.contacts;
    // Two contact points at the same height mean that the boxes met with a horizontal face, front
    // or back. A contact without points is treated the same way, as a hit from the front.
    const bool headOn = contacts.empty() ||
                        (contacts.size() == 2 &&
                         std::fabs(contacts[0].point.y - contacts[1].point.y) <= kSameCoordinate);
    const bool racer = carType == kPlayer || carType == kRival;
    const Vector3 pos = GetTransform()->Position();
    if (headOn && !contacts.empty() && pos.y >= contacts[0].point.y) {
        // Hit from behind: pushed ahead, not slowed.
        offsetPos = offsetPos + Vector3{0, d, 0};
        MovePosition(offsetPos);
        return;
    }
    if (headOn) {
        if (racer) DispaterRacingEvent(E::zhuangji, this, other, 0.0f);
        offsetPos = offsetPos - Vector3{0, d, 0};
    } else if (racer && contacts.size() == 2 &&
               std::fabs(contacts[0].point.x - contacts[1].point.x) <= kSameCoordinate) {
        const float otherType = static_cast<float>(other->carType);
        if (contacts[0].point.x < pos.x) {
            DispaterRacingEvent(E::huohua, this, 1.0f, otherType);
            offsetPos = offsetPos + Vector3{d, 0, 0};
        } else {
            DispaterRacingEvent(E::huohua, this, 2.0f, otherType);
            offsetPos = offsetPos - Vector3{d, 0, 0};
        }
    }
    const float slowSum = massSum + track->colliderSpeedParam;
    // With masses 1000 and 3000 and colliderSpeedParam 0, this car keeps a quarter of its speed. A
    // larger parameter slows it more.
    if (slowSum > 0) currentSpeed *= mass / slowSum;
    DispaterRacingEvent(E::jiansu, this, other, 0.0f);
    MovePosition(offsetPos);
}

// Judges the contact from this car's side only. A traffic car gives way to heavy traffic and to
// traffic of equal or greater harm, so at equal harm each car reports itself when its own callback
// runs.
void CarMgr::HandleCollisionHp(const eng::Collision2D&, CarMgr* other) {
    if (!other) return;
    if (carType == kTraffic) {
        if (other->carType == kHeavyTraffic || (other->carType == kTraffic && other->harm >= harm))
            DispaterRacingEvent(E::zhuanghui, this, other, 0.0f);
    } else if (carType == kPlayer) {
        if (other->carType > kHeavyTraffic) return;
        // Invincibility and the boost spare the player the loss of hit points, yet traffic that it
        // hits is still reported below.
        if (!isInvincible && !isExpedite) {
            currentHp -= other->harm;
            DispaterRacingEvent(E::xueLiang, this, other, 0.0f);
            if (currentHp <= 0) {
                DispaterRacingEvent(E::zhuanghui, this, other, 0.0f);
                DispaterRacingEvent(E::jieshu, this, other, 0.0f);
                // Once the player's hit points are used up, the other car is no longer reported.
                return;
            }
        }
        if (IsTrafficType(other->carType)) DispaterRacingEvent(E::zhuanghui, other, this, 0.0f);
    } else if (carType == kRival) {
        if (IsTrafficType(other->carType)) DispaterRacingEvent(E::zhuanghui, other, this, 0.0f);
    }
}

// Trigger contacts are handed over on collisionEnterReturn, read before anything else and
// again after the item car's bounce (a script may set it while watching the contact);
// triggerEnterReturn is offered to the scripts but nothing reads it.
void CarMgr::OnTriggerEnter2D(eng::Collider2D& other) {
    TrackMgr* track = TrackMgr::inst();
    if (!track) return;
    if (track->collisionEnterReturn) {
        DispaterRacingEvent(E::triggerEnter, this, &other, 0.0f);
        return;
    }
    if (track->triggerEnterExFunc) TriggerEnterExFunc(other);
    // The script call above may have destroyed either side of the contact.
    if (IsDestroyed() || other.IsDestroyed()) return;
    eng::SceneObject* otherObject = other.Owner();
    // The new direction is chosen from the side on which the item stands, not by flipping the old
    // one, so repeated contacts with the same edge cannot send it back outwards.
    if (carType == kItem && otherObject->CompareTag("Track"))
        currentSpeedX =
            GetTransform()->Position().x < 0 ? track->outfitSpeedX : -track->outfitSpeedX;
    if (track->collisionEnterReturn) {
        DispaterRacingEvent(E::collisionEnter, this, &other, 0.0f);
        return;
    }
    auto* otherCar = otherObject->GetComponent<CarMgr>();
    if (!otherCar) return;
    // Here the event's last value is 1; when the player runs out of hit points, the same event
    // carries 0.
    if (otherCar->carType == kFinish)
        DispaterRacingEvent(E::jieshu, this, otherCar, 1.0f);
    else if (otherCar->carType == kItem)
        DispaterRacingEvent(E::daoju, this, otherCar, 0.0f);
}

void CarMgr::PlayEffect(const std::string& effectUrl, float playTime,
                        std::function<void(eng::SceneObject*)> action) {
    ResourceManager* resources = ResManager();
    if (!resources) {
        eng::Log::Warning("CarMgr: no resource manager; the effect " + effectUrl + " is not shown");
        return;
    }
    // The prefab may arrive after the car is gone, so the callback holds a handle instead of this.
    eng::Handle<CarMgr> self(this);
    resources->LoadPrefab(effectUrl, [self, playTime, action = std::move(action)](
                                         std::shared_ptr<eng::ObjectTemplate> prefab) {
        CarMgr* car = self.Get();
        if (!car || !prefab) return;
        eng::SceneObject* effect = prefab->Instantiate();
        if (!effect) return;
        if (action) action(effect);
        // The action may destroy the effect or the car, and both are needed for the attachment
        // that follows.
        if (effect->IsDestroyed() || !self.Get()) return;
        effect->GetTransform()->SetParent(car->GetTransform());
        effect->GetTransform()->SetLocalPosition(Vector3{0, 0, 0});
        // With a playTime of 0 or less no timed removal is set, and the effect stays attached to
        // the car.
        if (playTime > 0) eng::Object::Destroy(effect, playTime);
    });
}

}  // namespace corvanta
