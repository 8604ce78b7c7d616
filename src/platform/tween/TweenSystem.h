// The engine service that steps every tween once per frame, in the update phase after the
// components' per-frame hooks, and finds tweens by target for Complete and Kill. A tween is
// first stepped in the frame after the one that made it, wherever in the frame it was made.
#pragma once

#include <vector>

#include "platform/engine/Engine.h"
#include "platform/tween/Tween.h"

namespace corvanta::platform::tween {

class TweenSystem final : public engine::EngineSystem {
  public:
    static constexpr engine::FramePhase kPhase = engine::FramePhase::Update;
    static constexpr int kOrder = engine::system_order::kDefault;

    // The current engine's tween system (created on first use); throws when no engine exists.
    static TweenSystem& Current();

    // Starts stepping a tween; answers it for chaining.
    const TweenPtr& Add(const TweenPtr& tween);

    // Each answers how many active tweens of `target` it affected.
    int Complete(const engine::Handle<engine::Object>& target, bool withCallbacks = false);
    int Kill(const engine::Handle<engine::Object>& target, bool complete = false);
    int KillAll(bool complete = false);

    // The active tweens of a target, oldest first.
    std::vector<TweenPtr> TweensOf(const engine::Handle<engine::Object>& target) const;
    int ActiveCount() const;

    void RunPhase(engine::FramePhase phase) override;

  private:
    struct Entry {
        TweenPtr tween;
        long frame;  // the frame it was added in
    };
    template <class F>
    int ForTarget(const engine::Handle<engine::Object>& target, F&& f);
    void DropFinished();

    std::vector<Entry> tweens_;
};

}  // namespace corvanta::platform::tween
