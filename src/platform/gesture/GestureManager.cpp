/*
 * Takes each frame's touches from Input through the recognisers one at a time, in list order: a
 * finished state is reset, beginning touches are taken on, Process judges them and the handler is
 * told. The manager works directly on each recogniser's private state, and its manager_ pointer
 * must agree with membership of recognizers_. During Process a recogniser calls back through
 * MayRecognize and Recognized, so one gesture can hold off or fail another that shares its
 * fingers.
 */
#include "platform/gesture/GestureManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/system/Log.h"

namespace corvanta::platform::gesture {

using engine::TouchPhase;

namespace {

GestureManager* existing = nullptr;

bool Finite(const Vector2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

GestureManager::~GestureManager() {
    // Recognisers are shared and may outlive the manager; with a null pointer, Recognize skips the
    // conflict checks.
    for (auto& r : recognizers_) r->manager_ = nullptr;
    if (existing == this) existing = nullptr;
}

GestureManager* GestureManager::Instance() {
    engine::Engine* e = engine::Engine::TryCurrent();
    if (!e) return nullptr;
    GestureManager& m = e->Service<GestureManager>();
    existing = &m;
    return &m;
}

// A recogniser belongs to one manager at a time. Moving it here removes it from the old one first,
// which discards its touches and any gesture in progress.
void GestureManager::AddRecognizer(std::shared_ptr<GestureRecognizer> r) {
    if (!r) return;
    if (r->manager_ == this) return;
    if (r->manager_) r->manager_->RemoveRecognizer(*r);
    r->manager_ = this;
    recognizers_.push_back(std::move(r));
}

void GestureManager::RemoveRecognizer(GestureRecognizer& r) {
    if (r.manager_ != this) return;
    r.manager_ = nullptr;
    r.tracked_.clear();
    r.touches_.clear();
    r.state_ = GestureState::Possible;
    r.ResetGesture();
    // Erased last, because this may drop the final reference to r.
    recognizers_.erase(std::remove_if(recognizers_.begin(), recognizers_.end(),
                                      [&](const auto& p) { return p.get() == &r; }),
                       recognizers_.end());
}

bool GestureManager::MayRecognize(const GestureRecognizer& r) const {
    for (const auto& other : recognizers_) {
        if (other.get() == &r || !other->IsRunning()) continue;
        if (other->SharesTouchWith(r) && !r.CanRecognizeSimultaneouslyWith(*other)) return false;
    }
    return true;
}

// Running recognisers are passed over: MayRecognize has already refused r if one of them shares a
// finger without permission.
void GestureManager::Recognized(GestureRecognizer& r) {
    for (const auto& other : recognizers_) {
        if (other.get() == &r || other->IsRunning() || other->state_ == GestureState::Failed)
            continue;
        if (other->SharesTouchWith(r) && !r.CanRecognizeSimultaneouslyWith(*other)) other->Fail();
    }
}

void GestureManager::Update() {
    float dt = 0;
    if (engine::Engine* e = engine::Engine::TryCurrent()) dt = e->GetClock().unscaledDeltaTime;
    Update(dt);
}

void GestureManager::Update(float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    // Touches with an unusable position are left out (and reported once per finger).
    std::vector<Touch> frame;
    for (const Touch& t : engine::Input::Touches()) {
        const bool known =
            std::find(refused_.begin(), refused_.end(), t.fingerId) != refused_.end();
        if (Finite(t.position)) {
            if (known && t.phase == TouchPhase::Began)
                refused_.erase(std::find(refused_.begin(), refused_.end(), t.fingerId));
            frame.push_back(t);
        } else if (!known) {
            refused_.push_back(t.fingerId);
            engine::Log::Warning("Gestures: touch " + std::to_string(t.fingerId) +
                                 " at a non-finite position ignored");
        }
    }

    // The copy keeps each recogniser alive while hooks and handlers add or remove some. One
    // removed meanwhile is skipped by the manager_ test; one added waits for the next frame.
    for (const auto& keep : std::vector<std::shared_ptr<GestureRecognizer>>(recognizers_)) {
        GestureRecognizer& r = *keep;
        if (r.manager_ != this || !r.enabled_) continue;
        r.report_ = false;
        // Ended is cleared a frame later, after the handler has seen it; Failed stays until no
        // finger is tracked, so leftover fingers cannot start the gesture halfway.
        if (r.state_ == GestureState::Ended ||
            (r.state_ == GestureState::Failed && r.tracked_.empty())) {
            r.state_ = GestureState::Possible;
            r.ResetGesture();
        }
        // Touches that begin: the hook first, then the recogniser's own rules.
        for (const Touch& t : frame) {
            // Only a touch in its Began phase is taken on, so one withheld or refused here cannot
            // join in a later phase.
            if (t.phase != TouchPhase::Began || r.Tracks(t.fingerId)) continue;
            if (r.state_ == GestureState::Failed || r.state_ == GestureState::Ended) break;
            if (static_cast<int>(r.tracked_.size()) >= r.maxTouches_) break;
            if (filter_ && filter_(r, t.position)) continue;
            if (r.manager_ != this) break;  // the hook removed it
            if (!r.AcceptsTouch(t)) continue;
            r.tracked_.push_back(t.fingerId);
        }
        if (r.manager_ != this) continue;
        // This frame's view of the tracked touches; a finger that vanished counts as lifted.
        r.touches_.clear();
        std::vector<int> still;
        for (int id : r.tracked_) {
            auto it = std::find_if(frame.begin(), frame.end(),
                                   [&](const Touch& t) { return t.fingerId == id; });
            if (it == frame.end()) continue;
            r.touches_.push_back(*it);
            if (it->phase != TouchPhase::Ended && it->phase != TouchPhase::Canceled)
                still.push_back(id);
        }
        r.Process(r.touches_, dt);
        // Replaced only after Process, so a finger lifting this frame still counts in
        // SharesTouchWith when a tap completes.
        r.tracked_ = std::move(still);
        // At most one call per frame, made after the bookkeeping so the handler may remove the
        // recogniser. An exception is logged and the remaining recognisers still get their turn.
        if (r.report_ && r.handler_ && r.manager_ == this) {
            try {
                r.handler_(r);
            } catch (const std::exception& e) {
                engine::Log::Error(std::string(r.KindName()) +
                                   " gesture handler failed: " + e.what());
            } catch (...) {
                engine::Log::Error(std::string(r.KindName()) + " gesture handler failed");
            }
        }
    }
}

}  // namespace corvanta::platform::gesture
