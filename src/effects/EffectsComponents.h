// Every component type of the effects folder, for the host's component list.
#pragma once

#include "effects/DecorAnimation.h"
#include "effects/Diagnostics.h"
#include "effects/EffectComponents.h"

namespace corvanta::effects {

// Calls f.template operator()<T>() for each component type, bases first.
template <class F>
void ForEachEffectsComponent(F&& f) {
    f.template operator()<EffectDelay>();
    f.template operator()<EffectScale>();
    f.template operator()<EffectAutoDestruction>();
    f.template operator()<EffectLoader>();
    f.template operator()<EffectSortingObject>();
    f.template operator()<NcBillboard>();
    f.template operator()<Fireworks>();
    f.template operator()<FireworksManager>();
    f.template operator()<FadeInAndFadeOut>();
    f.template operator()<CommonAnimatorCtrl>();
    f.template operator()<Anim>();
    f.template operator()<ActionGroup>();
    f.template operator()<CameraResolutionController>();
    f.template operator()<Fps>();
    f.template operator()<DebugManager>();
    f.template operator()<CamerSize>();
}

}  // namespace corvanta::effects
