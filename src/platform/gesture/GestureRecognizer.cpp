/*
 * Turns the touches chosen by the manager into gesture states. Once per frame Process measures the
 * fingers and moves the state on: Recognize begins or completes a gesture after asking the manager
 * about conflicts, Update carries a running one forward, and Fail gives up. The first two set
 * report_, which makes the manager call the handler once Process has returned. ResetGesture clears
 * a kind's own measurements whenever an attempt is over or dropped.
 */
#include "platform/gesture/GestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/gesture/GestureManager.h"

namespace corvanta::platform::gesture {

using engine::TouchPhase;

namespace {

bool Down(const Touch& t) {
    return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
}

// The world point under a screen position, on the plane z = planeZ facing the camera.
bool ScreenToWorld(const engine::Camera& camera, const Vector2& screen, float planeZ,
                   Vector2& out) {
    const engine::Transform* t = camera.GetTransform();
    const float w = static_cast<float>(engine::Screen::Width());
    const float h = static_cast<float>(engine::Screen::Height());
    if (!t || w <= 0 || h <= 0) return false;
    // Maps the screen to -1..1 with 0 in the centre: on a screen 800 pixels wide, x = 600 gives
    // 0.5.
    const float nx = (screen.x / w) * 2.0f - 1.0f;
    const float ny = (screen.y / h) * 2.0f - 1.0f;
    const float aspect = w / h;
    const engine::Vector3 pos = t->Position();
    engine::Vector3 origin, dir;
    if (camera.Orthographic()) {
        const float size = camera.OrthographicSize();
        // The orthographic size is half the view's height: with size 5 and aspect 2, nx = 0.5 lies
        // 5 units to the right.
        origin = pos + t->Right() * (nx * size * aspect) + t->Up() * (ny * size);
        dir = t->Forward();
    } else {
        const float k = std::tan(camera.FieldOfView() * 0.5f * 0.017453292519943295f);
        origin = pos;
        dir = (t->Forward() + t->Right() * (nx * k * aspect) + t->Up() * (ny * k)).Normalized();
    }
    if (std::fabs(dir.z) < 1e-6f) {
        out = {origin.x, origin.y};
        return std::isfinite(out.x) && std::isfinite(out.y);
    }
    const float s = (planeZ - origin.z) / dir.z;
    out = {origin.x + dir.x * s, origin.y + dir.y * s};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

}  // namespace

const char* GestureStateName(GestureState state) {
    switch (state) {
        case GestureState::Possible:
            return "Possible";
        case GestureState::Began:
            return "Began";
        case GestureState::Executing:
            return "Executing";
        case GestureState::Ended:
            return "Ended";
        case GestureState::EndPending:
            return "EndPending";
        case GestureState::Failed:
            return "Failed";
    }
    return "?";
}

// Disabling drops a running gesture without a last call to the handler. After enabling, fingers
// already down are ignored, since the manager takes on only touches that begin.
void GestureRecognizer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        tracked_.clear();
        touches_.clear();
        state_ = GestureState::Possible;
        ResetGesture();
    }
}

void GestureRecognizer::SetTouchRange(int minimum, int maximum) {
    if (minimum < 1 || maximum < minimum) {
        engine::Log::Warning(std::string(KindName()) + " recogniser: touch range " +
                             std::to_string(minimum) + ".." + std::to_string(maximum) + " refused");
        return;
    }
    minTouches_ = minimum;
    maxTouches_ = maximum;
}

void GestureRecognizer::SetTarget(engine::SceneObject* target, engine::Camera* camera) {
    // Kept apart from the handle: if the handle yields no object, AcceptsTouch refuses touches
    // rather than letting the recogniser turn global.
    attached_ = target != nullptr;
    target_ = target;
    camera_ = camera;
}

// Stored on both sides, so either may ask, and weakly, so the pair do not keep each other alive.
// Both must already be owned by a shared_ptr, or weak_from_this is empty and never matches.
void GestureRecognizer::RecognizeSimultaneouslyWith(GestureRecognizer& other) {
    if (&other == this || CanRecognizeSimultaneouslyWith(other)) return;
    simultaneous_.push_back(other.weak_from_this());
    other.simultaneous_.push_back(weak_from_this());
}

bool GestureRecognizer::CanRecognizeSimultaneouslyWith(const GestureRecognizer& other) const {
    for (const auto& w : simultaneous_)
        if (auto p = w.lock(); p.get() == &other) return true;
    return false;
}

bool GestureRecognizer::Tracks(int fingerId) const {
    return std::find(tracked_.begin(), tracked_.end(), fingerId) != tracked_.end();
}

bool GestureRecognizer::SharesTouchWith(const GestureRecognizer& other) const {
    for (int id : tracked_)
        if (other.Tracks(id)) return true;
    return false;
}

// Tested once, when the touch begins; a finger may then slide off the colliders and stay tracked.
// The point is taken on the plane of the target's own z.
bool GestureRecognizer::AcceptsTouch(const Touch& touch) const {
    if (!attached_) return true;
    engine::SceneObject* target = target_.Get();
    engine::Camera* camera = camera_.Get();
    if (!target || !camera || !target->ActiveInHierarchy()) return false;
    Vector2 world;
    if (!ScreenToWorld(*camera, touch.position, target->GetTransform()->Position().z, world))
        return false;
    for (engine::Collider2D* c : target->GetComponentsInChildren<engine::Collider2D>())
        if (c->OverlapPoint(world)) return true;
    return false;
}

bool GestureRecognizer::Recognize(GestureState state) {
    // Checked before the state changes: a pinch sharing a finger with a running pan fails here
    // unless the two were paired.
    if (manager_ && !manager_->MayRecognize(*this)) {
        Fail();
        return false;
    }
    state_ = state;
    report_ = true;
    if (manager_) manager_->Recognized(*this);
    return true;
}

void GestureRecognizer::Update(GestureState state) {
    state_ = state;
    report_ = true;
}

// The handler is not told. Tracked fingers are kept, which makes the manager hold the state until
// they lift.
void GestureRecognizer::Fail() {
    state_ = GestureState::Failed;
    ResetGesture();
}

Vector2 GestureRecognizer::Centre(const std::vector<const Touch*>& touches) {
    if (touches.empty()) return {};
    Vector2 sum;
    for (const Touch* t : touches) sum += t->position;
    return sum / static_cast<float>(touches.size());
}

std::vector<const Touch*> GestureRecognizer::Active(const std::vector<Touch>& touches) {
    std::vector<const Touch*> out;
    for (const Touch& t : touches)
        if (Down(t)) out.push_back(&t);
    return out;
}

// ---------------------------------------------------------------------------------------------

TapRecognizer::TapRecognizer() {
    SetTouchRange(1, 1);
}

void TapRecognizer::ResetGesture() {
    starts_.clear();
    elapsed_ = 0;
    waiting_ = 0;
    taps_ = 0;
}

void TapRecognizer::Process(const std::vector<Touch>& touches, float dt) {
    if (state_ == GestureState::Failed) return;
    if (touches.empty()) {
        if (state_ == GestureState::EndPending) {
            waiting_ += dt;
            if (waiting_ > maxTimeBetweenTaps) Fail();
        }
        return;
    }
    if (state_ == GestureState::EndPending) {
        state_ = GestureState::Possible;  // the next tap has begun
        starts_.clear();
        elapsed_ = 0;
    }
    // The frame in which the finger lands counts too: with 0.2 s frames and the default 0.5 s
    // limit, the third frame reaches 0.6 and fails the tap.
    elapsed_ += dt;
    for (const Touch& t : touches) {
        auto it = std::find_if(starts_.begin(), starts_.end(),
                               [&](const Start& s) { return s.id == t.fingerId; });
        if (it == starts_.end()) {
            starts_.push_back({t.fingerId, t.position});
            continue;
        }
        // Measured straight from where this finger landed, not along its path: 6 across and 8 up
        // is exactly 10 and still passes.
        if (t.phase == TouchPhase::Canceled ||
            (t.position - it->position).Magnitude() > maxMovement) {
            Fail();
            return;
        }
    }
    if (elapsed_ > maxDuration) {
        Fail();
        return;
    }
    if (!Active(touches).empty()) return;
    // Every touch has lifted: one tap.
    std::vector<const Touch*> all;
    for (const Touch& t : touches) all.push_back(&t);
    SetFocus(Centre(all));
    // With two taps required, the first lift makes taps_ 1 and waits in EndPending; the second
    // makes it 2 and completes.
    if (++taps_ < tapsRequired) {
        state_ = GestureState::EndPending;
        waiting_ = 0;
        return;
    }
    Recognize(GestureState::Ended);
}

// ---------------------------------------------------------------------------------------------

PanRecognizer::PanRecognizer() {
    SetTouchRange(1, 2);
}

void PanRecognizer::ResetGesture() {
    started_ = false;
    delta_ = {};
    lastIds_.clear();
}

void PanRecognizer::Process(const std::vector<Touch>& touches, float) {
    if (state_ == GestureState::Failed) return;
    const auto active = Active(touches);
    std::vector<int> ids;
    for (const Touch* t : active) ids.push_back(t->fingerId);
    const bool sameSet = ids == lastIds_;
    lastIds_ = ids;

    if (!IsRunning()) {
        if (static_cast<int>(active.size()) < MinimumTouches()) {
            started_ = false;
            return;
        }
        const Vector2 c = Centre(active);
        if (!started_ || !sameSet) {
            // A finger joined or left before the pan began: measure from here.
            start_ = last_ = c;
            started_ = true;
            SetFocus(c);
            return;
        }
        SetFocus(c);
        // last_ still holds the starting centre here, so the first delta carries the whole move:
        // going from 100 to 106 to 112 gives nothing, then 12.
        if ((c - start_).Magnitude() > minMovement) {
            delta_ = c - last_;
            last_ = c;
            Recognize(GestureState::Began);
        }
        return;
    }
    // The focus is left where it was, so Distance still gives the full drag when the handler hears
    // of the end.
    if (static_cast<int>(active.size()) < MinimumTouches()) {
        delta_ = {};
        Update(GestureState::Ended);
        return;
    }
    Vector2 c = Centre(active);
    if (!sameSet) {
        // A finger joined or left: move the references along so the centre does not jump.
        const Vector2 jump = c - FocusPoint();
        // Both shift by the same amount: if the centre goes from 100 to 200 as a finger joins, a
        // start_ of 40 becomes 140, so Distance stays 60 and this frame's delta is 0.
        start_ += jump;
        last_ += jump;
    }
    delta_ = c - last_;
    last_ = c;
    SetFocus(c);
    Update(GestureState::Executing);
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr float kMinPinchDistance = 1.0f;  // pixels; closer fingers give no scale
}

PinchRecognizer::PinchRecognizer() {
    SetTouchRange(2, 2);
}

void PinchRecognizer::ResetGesture() {
    // A last_ of 0 means there is no earlier distance to compare with.
    start_ = last_ = distance_ = deltaDistance_ = 0;
    multiplier_ = 1.0f;
    warned_ = false;
}

void PinchRecognizer::Process(const std::vector<Touch>& touches, float) {
    if (state_ == GestureState::Failed) return;
    const auto active = Active(touches);
    if (active.size() < 2) {
        multiplier_ = 1.0f;
        deltaDistance_ = 0;
        if (IsRunning()) {
            Update(GestureState::Ended);
        } else {
            start_ = last_ = 0;
        }
        return;
    }
    const Touch& a = *active[0];
    const Touch& b = *active[1];
    const float d = (a.position - b.position).Magnitude();
    SetFocus((a.position + b.position) * 0.5f);
    distance_ = d;
    // Written negated so that a NaN distance also lands here.
    if (!(d >= kMinPinchDistance)) {
        if (!warned_) {
            engine::Log::Warning("Pinch: fingers " + std::to_string(a.fingerId) + " and " +
                                 std::to_string(b.fingerId) +
                                 " at the same point; the scale is left unchanged");
            warned_ = true;
        }
        multiplier_ = 1.0f;
        deltaDistance_ = 0;
        last_ = 0;  // measure afresh once they part
        return;
    }
    if (last_ <= 0) {
        last_ = d;
        if (!IsRunning()) start_ = d;
        return;
    }
    deltaDistance_ = d - last_;
    const float ratio = d / last_;
    last_ = d;
    // From 100 to 110 the ratio is 1.1, and a zoomSpeed of 0.5 softens it to 1.05.
    multiplier_ = 1.0f + (ratio - 1.0f) * zoomSpeed;
    // A high speed can push the result below zero: ratio 0.4 at speed 2 gives -0.2, which would
    // flip the scale, so 1 is used.
    if (!std::isfinite(multiplier_) || multiplier_ <= 0) multiplier_ = 1.0f;
    if (IsRunning()) {
        Update(GestureState::Executing);
    } else if (std::fabs(d - start_) > minDistanceChange) {
        // last_ has advanced on each measured frame before this, so unlike a pan's first delta the
        // multiplier covers one frame's change only.
        Recognize(GestureState::Began);
    }
}

// ---------------------------------------------------------------------------------------------

LongPressRecognizer::LongPressRecognizer() {
    SetTouchRange(1, 1);
}

void LongPressRecognizer::ResetGesture() {
    held_ = 0;
    holding_ = false;
}

void LongPressRecognizer::Process(const std::vector<Touch>& touches, float dt) {
    if (state_ == GestureState::Failed) return;
    const auto active = Active(touches);
    if (IsRunning()) {
        if (active.empty()) {
            if (!touches.empty()) SetFocus(touches.front().position);
            Update(GestureState::Ended);
        } else if ((active.front()->position - FocusPoint()).SqrMagnitude() > 0) {
            // Any movement at all counts; a finger that rests causes no call and leaves the state
            // as it was.
            SetFocus(active.front()->position);
            Update(GestureState::Executing);
        }
        return;
    }
    if (active.empty()) {
        // holding_ tells a lifted finger from an idle recogniser, which must not fail.
        if (holding_) Fail();  // lifted too soon
        return;
    }
    const Touch& t = *active.front();
    // Timing starts at zero here, so the landing frame's dt is not counted, unlike in a tap.
    if (!holding_) {
        holding_ = true;
        start_ = t.position;
        held_ = 0;
        SetFocus(t.position);
        return;
    }
    held_ += dt;
    // Tested before the time, so a finger that strays in the very frame the hold completes still
    // fails.
    if ((t.position - start_).Magnitude() > allowableMovement) {
        Fail();
        return;
    }
    SetFocus(t.position);
    // The small margin absorbs rounding: many frame times added up as floats can fall just short
    // of minDuration.
    if (held_ + 1e-6f >= minDuration) Recognize(GestureState::Began);
}

}  // namespace corvanta::platform::gesture
