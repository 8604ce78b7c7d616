// Corvanta.GestureState, the recognisers (Corvanta.TapRecognizer, PanRecognizer,
// PinchRecognizer, LongPressRecognizer) and Corvanta.GestureManager. A script handler is a
// function called with the recogniser; its errors are logged by the gesture manager.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/gesture/GestureManager.h"
#include "platform/gesture/GestureRecognizer.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFunction.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "platform/lua/gesture/GestureLua.h"

namespace corvanta::platform::lua {

namespace {

using namespace gesture;

// Lets scripts build touch recognisers, tune them, give them a handler and add them to the gesture
// manager. The settings common to all kinds sit on GestureRecognizer, and the four concrete kinds
// are registered as derived from it with their own thresholds and readings. Numeric setters check
// a value before storing it. Adding a recogniser needs a running engine and throws without one,
// while removing one does nothing when no manager exists.
GestureManager& Manager() {
    GestureManager* m = GestureManager::Instance();
    if (!m) throw std::runtime_error("no engine: gestures need a running engine");
    return *m;
}

// Tests for a finite number first, because NaN < 0 is false and the sign test alone would let NaN
// through. Returns the value so that a setter can check and assign in one expression; when it
// throws, the field keeps its old value. Zero is allowed, while -0.5 for maxDuration throws
// "maxDuration must not be negative".
float NonNegative(float v, const char* what) {
    engine_wrap::CheckFinite(v, what);
    if (v < 0) throw std::runtime_error(std::string(what) + " must not be negative");
    return v;
}

}  // namespace

void RegisterGestureLua(LuaState& state) {
    LuaModule m = state.Module("Corvanta");
    // Each state is a separate bit, so a script can combine several into one mask. The numbers are
    // written out by hand, and the state property returns the engine's value cast to int, so the
    // two have to agree.
    m.Enum("GestureState", {{"Possible", 1},
                            {"Began", 2},
                            {"Executing", 4},
                            {"Ended", 8},
                            {"EndPending", 16},
                            {"Failed", 32}});

    m.Class<GestureRecognizer>("GestureRecognizer")
        .Property("kind", [](const GestureRecognizer& r) { return std::string(r.KindName()); })
        .Property("state", [](const GestureRecognizer& r) { return static_cast<int>(r.State()); })
        .Property("focusPoint", &GestureRecognizer::FocusPoint)
        .Property("touchCount", &GestureRecognizer::TouchCount)
        .Property("enabled", &GestureRecognizer::Enabled, &GestureRecognizer::SetEnabled)
        .Method("SetTouchRange",
                [](GestureRecognizer& r, int minimum, int maximum) {
                    // Bounding minimum from below and maximum by minimum covers both ends. (2, 2)
                    // asks for exactly two touches; (0, 1) and (2, 1) throw before the recogniser
                    // is changed.
                    if (minimum < 1 || maximum < minimum)
                        throw std::runtime_error("touch range must be 1 <= minimum <= maximum");
                    r.SetTouchRange(minimum, maximum);
                })
        .Method("SetHandler",
                [](GestureRecognizer& r, LuaFunction f) {
                    // An invalid function clears the handler, which is how a script removes one.
                    if (!f.IsValid()) {
                        r.SetHandler(nullptr);
                        return;
                    }
                    // Weak: the recogniser's own handler must not keep it alive.
                    std::weak_ptr<GestureRecognizer> weak = r.weak_from_this();
                    r.SetHandler([f, weak](GestureRecognizer&) {
                        // lock() holds a shared reference for the length of the call, so the
                        // recogniser outlives its own handler even if the script drops its last
                        // reference inside it. The shared pointer is also what Lua receives, which
                        // is why the reference parameter goes unnamed.
                        if (auto self = weak.lock()) f.Call(self);
                    });
                })
        .Method("SetTarget",
                [](GestureRecognizer& r, MaybeDestroyed<engine::SceneObject> target,
                   MaybeDestroyed<engine::Camera> camera) {
                    r.SetTarget(target.object, camera.object);
                })
        .Method("RecognizeSimultaneouslyWith",
                [](GestureRecognizer& r, std::shared_ptr<GestureRecognizer> other) {
                    // A null recogniser is ignored without an error.
                    if (other) r.RecognizeSimultaneouslyWith(*other);
                });

    m.Class<TapRecognizer, GestureRecognizer>("TapRecognizer")
        .Constructor<>()
        .Property(
            "maxMovement", [](const TapRecognizer& r) { return r.maxMovement; },
            [](TapRecognizer& r, float v) { r.maxMovement = NonNegative(v, "maxMovement"); })
        .Property(
            "maxDuration", [](const TapRecognizer& r) { return r.maxDuration; },
            [](TapRecognizer& r, float v) { r.maxDuration = NonNegative(v, "maxDuration"); })
        .Property(
            "tapsRequired", [](const TapRecognizer& r) { return r.tapsRequired; },
            [](TapRecognizer& r, int v) {
                // tapsRequired is a plain field with no engine setter behind it, so the lower
                // limit has to be enforced here.
                if (v < 1) throw std::runtime_error("tapsRequired must be at least 1");
                r.tapsRequired = v;
            })
        .Property("tapCount", &TapRecognizer::TapCount);

    m.Class<PanRecognizer, GestureRecognizer>("PanRecognizer")
        .Constructor<>()
        .Property(
            "minMovement", [](const PanRecognizer& r) { return r.minMovement; },
            [](PanRecognizer& r, float v) { r.minMovement = NonNegative(v, "minMovement"); })
        .Property("delta", &PanRecognizer::Delta)
        .Property("distance", &PanRecognizer::Distance);

    m.Class<PinchRecognizer, GestureRecognizer>("PinchRecognizer")
        .Constructor<>()
        .Property(
            "zoomSpeed", [](const PinchRecognizer& r) { return r.zoomSpeed; },
            [](PinchRecognizer& r, float v) { r.zoomSpeed = NonNegative(v, "zoomSpeed"); })
        .Property("scaleMultiplier", &PinchRecognizer::ScaleMultiplier)
        .Property("distance", &PinchRecognizer::Distance)
        .Property("deltaDistance", &PinchRecognizer::DeltaDistance);

    m.Class<LongPressRecognizer, GestureRecognizer>("LongPressRecognizer")
        .Constructor<>()
        .Property(
            "minDuration", [](const LongPressRecognizer& r) { return r.minDuration; },
            [](LongPressRecognizer& r, float v) { r.minDuration = NonNegative(v, "minDuration"); })
        .Property(
            "allowableMovement", [](const LongPressRecognizer& r) { return r.allowableMovement; },
            [](LongPressRecognizer& r, float v) {
                r.allowableMovement = NonNegative(v, "allowableMovement");
            });

    m.Class<GestureManager>("GestureManager")
        .Static("AddRecognizer",
                [](std::shared_ptr<GestureRecognizer> r) {
                    // The null test comes first, so a null recogniser is ignored even when no
                    // engine is running.
                    if (r) Manager().AddRecognizer(std::move(r));
                })
        .Static("RemoveRecognizer", [](std::shared_ptr<GestureRecognizer> r) {
            // Uses Existing() and not Manager(), so a script can clean up without an error when
            // there is no manager. The by-value shared pointer keeps the recogniser alive until
            // RemoveRecognizer returns, even if the manager lets go of it.
            if (GestureManager* existing = GestureManager::Existing(); existing && r)
                existing->RemoveRecognizer(*r);
        });
}

}  // namespace corvanta::platform::lua
