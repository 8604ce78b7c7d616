// The gesture manager of an engine: the recognisers in the order they were added, fed once per
// frame with the touches of the engine's Input, in the input phase right after the touches are
// collected (so the frame's hooks see this frame's gestures). Touches that begin pass the filter
// hook first, once for each recogniser about to be fed: a hook that answers true withholds that
// touch from that recogniser (the UI stage uses it to keep touches on buttons off the map).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/gesture/GestureRecognizer.h"

namespace corvanta::platform::gesture {

class GestureManager final : public engine::EngineSystem {
  public:
    // Told the recogniser and the position of a touch that begins; true withholds the touch.
    using TouchFilter = std::function<bool(GestureRecognizer&, const Vector2& position)>;

    static constexpr engine::FramePhase kPhase = engine::FramePhase::Input;
    static constexpr int kOrder = engine::system_order::kDefault;

    GestureManager() = default;
    ~GestureManager() override;
    void RunPhase(engine::FramePhase) override { Update(); }

    // The current engine's manager (made on first use), or null without an engine.
    static GestureManager* Instance();

    void AddRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void RemoveRecognizer(GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& Recognizers() const {
        return recognizers_;
    }

    void SetTouchFilter(TouchFilter filter) { filter_ = std::move(filter); }

    // One frame: reads Input's touches and feeds every enabled recogniser. The first form takes
    // the engine's unscaled frame time.
    void Update();
    void Update(float dt);

    // --- used by the recognisers ---
    bool MayRecognize(const GestureRecognizer& r) const;
    void Recognized(GestureRecognizer& r);

  private:
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    TouchFilter filter_;
    std::vector<int> refused_;  // fingers whose non-finite position was already reported
};

}  // namespace corvanta::platform::gesture
