// Gesture recognisers: each watches the touches the gesture manager hands it and moves through
// the six states below, calling its handler when it begins, on each update while it runs and
// when it ends. Positions are screen pixels, origin bottom-left.
//
// A recogniser is global (it sees every touch that begins) or attached to a scene object (it
// sees the touches that begin on one of that object's 2-D colliders, through a camera). When
// one recogniser begins, the others that share one of its touches fail unless the two were
// allowed to run together (RecognizeSimultaneouslyWith); a recogniser cannot begin while
// another that shares a touch runs and is not allowed alongside it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/input/Input.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/scene/Object.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {
class Camera;
}  // namespace corvanta::platform::engine

namespace corvanta::platform::gesture {

using engine::Touch;
using engine::Vector2;

enum class GestureState {
    Possible = 1,     // watching; nothing recognised yet
    Began = 2,        // recognised this frame
    Executing = 4,    // running; updated this frame
    Ended = 8,        // completed this frame
    EndPending = 16,  // a multi-tap between its taps: one more is awaited
    Failed = 32,      // the touches did not make this gesture; it waits for them to lift
};

const char* GestureStateName(GestureState state);

class GestureManager;

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
  public:
    using Handler = std::function<void(GestureRecognizer&)>;

    virtual ~GestureRecognizer() = default;
    // "Tap", "Pan", "Pinch", "LongPress".
    virtual const char* KindName() const = 0;

    GestureState State() const { return state_; }
    // The centre of the touches, or where the gesture was completed.
    Vector2 FocusPoint() const { return focus_; }
    // The touches this recogniser follows, as of this frame.
    const std::vector<Touch>& Touches() const { return touches_; }
    int TouchCount() const { return static_cast<int>(touches_.size()); }

    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int MinimumTouches() const { return minTouches_; }
    int MaximumTouches() const { return maxTouches_; }
    void SetTouchRange(int minimum, int maximum);

    // Attaches the recogniser to an object: only touches that begin on one of its 2-D colliders
    // (or those of its children), seen through `camera`, reach it. Null detaches it.
    void SetTarget(engine::SceneObject* target, engine::Camera* camera);
    engine::SceneObject* Target() const { return target_.Get(); }
    bool IsAttached() const { return attached_; }

    // Both may run at the same time (a pan and a pinch, say).
    void RecognizeSimultaneouslyWith(GestureRecognizer& other);
    bool CanRecognizeSimultaneouslyWith(const GestureRecognizer& other) const;

    bool IsRunning() const {
        return state_ == GestureState::Began || state_ == GestureState::Executing;
    }
    bool SharesTouchWith(const GestureRecognizer& other) const;
    bool Tracks(int fingerId) const;

  protected:
    // One frame of the touches this recogniser follows (including those that ended now).
    virtual void Process(const std::vector<Touch>& touches, float dt) = 0;
    // Back to Possible with no gesture data; tracked touches stay tracked.
    virtual void ResetGesture() {}
    // Moves to Began (or straight to Ended for gestures that complete at once), unless a
    // running recogniser it may not run alongside holds one of its touches: then it fails.
    bool Recognize(GestureState state);
    void Update(GestureState state);  // Executing or Ended of a running gesture, reported
    void Fail();
    void SetFocus(const Vector2& focus) { focus_ = focus; }
    static Vector2 Centre(const std::vector<const Touch*>& touches);
    // The touches still down this frame.
    static std::vector<const Touch*> Active(const std::vector<Touch>& touches);

    GestureState state_ = GestureState::Possible;

  private:
    friend class GestureManager;
    bool AcceptsTouch(const Touch& touch) const;

    GestureManager* manager_ = nullptr;
    Handler handler_;
    bool enabled_ = true;
    bool report_ = false;
    int minTouches_ = 1;
    int maxTouches_ = 1;
    Vector2 focus_;
    std::vector<Touch> touches_;
    std::vector<int> tracked_;
    bool attached_ = false;
    engine::Handle<engine::SceneObject> target_;
    engine::Handle<engine::Camera> camera_;
    std::vector<std::weak_ptr<GestureRecognizer>> simultaneous_;
};

// A quick touch that hardly moves: recognised (Ended) when its touches lift within
// `maxDuration` seconds having moved no more than `maxMovement` pixels. With more than one tap
// required, it waits in EndPending between taps for at most `maxTimeBetweenTaps`.
class TapRecognizer : public GestureRecognizer {
  public:
    TapRecognizer();
    const char* KindName() const override { return "Tap"; }
    float maxMovement = 10.0f;
    float maxDuration = 0.5f;
    int tapsRequired = 1;
    float maxTimeBetweenTaps = 0.3f;
    int TapCount() const { return taps_; }

  protected:
    void Process(const std::vector<Touch>& touches, float dt) override;
    void ResetGesture() override;

  private:
    struct Start {
        int id;
        Vector2 position;
    };
    std::vector<Start> starts_;
    float elapsed_ = 0;
    float waiting_ = 0;
    int taps_ = 0;
};

// A drag of one or more fingers that begins once their centre has moved more than
// `minMovement` pixels. Delta is the change since the previous update, Distance the change
// since the gesture's touches first went down.
class PanRecognizer : public GestureRecognizer {
  public:
    PanRecognizer();
    const char* KindName() const override { return "Pan"; }
    float minMovement = 10.0f;
    Vector2 Delta() const { return delta_; }
    Vector2 Distance() const { return focus() - start_; }

  protected:
    void Process(const std::vector<Touch>& touches, float dt) override;
    void ResetGesture() override;

  private:
    Vector2 focus() const { return FocusPoint(); }
    Vector2 start_;
    Vector2 last_;
    Vector2 delta_;
    std::vector<int> lastIds_;
    bool started_ = false;
};

// Two fingers moving apart or together. ScaleMultiplier is the ratio of their distance to the
// previous update's, scaled by `zoomSpeed` (1 + (ratio - 1) x zoomSpeed); it is exactly 1 when
// nothing changed. Fingers at the same point leave the scale alone.
class PinchRecognizer : public GestureRecognizer {
  public:
    PinchRecognizer();
    const char* KindName() const override { return "Pinch"; }
    float zoomSpeed = 1.0f;
    // Change of the distance (pixels) from the start that recognises the pinch.
    float minDistanceChange = 0.0f;
    float ScaleMultiplier() const { return multiplier_; }
    float Distance() const { return distance_; }
    float DeltaDistance() const { return deltaDistance_; }

  protected:
    void Process(const std::vector<Touch>& touches, float dt) override;
    void ResetGesture() override;

  private:
    float start_ = 0;
    float last_ = 0;
    float distance_ = 0;
    float deltaDistance_ = 0;
    float multiplier_ = 1.0f;
    bool warned_ = false;
};

// A touch held still for `minDuration` seconds: Began then, Executing when it moves (by any
// amount), Ended when it lifts. Moving more than `allowableMovement` pixels first fails it.
class LongPressRecognizer : public GestureRecognizer {
  public:
    LongPressRecognizer();
    const char* KindName() const override { return "LongPress"; }
    float minDuration = 0.5f;
    float allowableMovement = 10.0f;

  protected:
    void Process(const std::vector<Touch>& touches, float dt) override;
    void ResetGesture() override;

  private:
    Vector2 start_;
    float held_ = 0;
    bool holding_ = false;
};

}  // namespace corvanta::platform::gesture
