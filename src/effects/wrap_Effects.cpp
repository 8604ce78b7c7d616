// The effect components as Lua globals, with their settings and operations.
#include <functional>

#include "effects/EffectsComponents.h"
#include "effects/EffectsLua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

using namespace effects;
namespace eng = platform::engine;

// Gives scripts the component classes, each with Behaviour as its base. Settings that scripts may
// write are published as fields, and values the components keep for themselves as read-only
// fields. The quoted names are what scripts use, odd spellings included, so changing one breaks
// the scripts that refer to it.
void RegisterEffectsLua(platform::lua::LuaState& state) {
    auto g = state.Globals();
    // A new delayTime does not affect a countdown already running, since it is copied into the
    // timer at start and by restart. ignoreTimeScale is read at every step.
    g.Class<EffectDelay, eng::Behaviour>("EffectDelay")
        .Field("delayTime", &EffectDelay::delayTime)
        .Field("ignoreTimeScale", &EffectDelay::ignoreTimeScale)
        .Method("restart", &EffectDelay::restart);
    // Writing Scale or Speed is enough, because the next update sees the difference and applies
    // it. SetSpeed multiplies on every call: with Speed 2 already applied, calling it once more
    // leaves four times the starting speed. AutoLoop has its effect at creation, so setting it
    // afterwards starts nothing.
    g.Class<EffectScale, eng::Behaviour>("EffectScale")
        .Field("Scale", &EffectScale::Scale)
        .Field("Speed", &EffectScale::Speed)
        .Field("AutoLoop", &EffectScale::AutoLoop)
        .Field("LoopTime", &EffectScale::LoopTime)
        .ReadOnlyField("currentScale", &EffectScale::currentScale)
        .ReadOnlyField("currentSpeed", &EffectScale::currentSpeed)
        .Method("SetScale", &EffectScale::SetScale)
        .Method("SetSpeed", &EffectScale::SetSpeed);
    // Initialize sets m_bDestory as well as the callback, so a value written to the field
    // beforehand is replaced by its second argument.
    g.Class<EffectAutoDestruction, eng::Behaviour>("EffectAutoDestruction")
        .Field("m_bDestory", &EffectAutoDestruction::m_bDestory)
        .Method("Initialize", &EffectAutoDestruction::Initialize);
    // Has no members of its own here: its list is used up in OnCreate, before a script could
    // usefully change it.
    g.Class<EffectLoader, eng::Behaviour>("EffectLoader");
    // sortIndex is read once, in OnStart; a later write does not reach the renderer.
    g.Class<EffectSortingObject, eng::Behaviour>("EffectSortingObject")
        .Field("sortIndex", &EffectSortingObject::sortIndex);
    // The axis and mode fields are plain integers here: m_RatationMode 1 is RND and 2 is ROTATE,
    // m_RatationAxis 2 is Z. They are read on each turn, so a write shows at the next update.
    g.Class<NcBillboard, eng::Behaviour>("NcBillboard")
        .Field("m_bCameraLookAt", &NcBillboard::m_bCameraLookAt)
        .Field("m_bFixedObjectUp", &NcBillboard::m_bFixedObjectUp)
        .Field("m_bFixedStand", &NcBillboard::m_bFixedStand)
        .Field("m_FrontAxis", &NcBillboard::m_FrontAxis)
        .Field("m_RatationMode", &NcBillboard::m_RatationMode)
        .Field("m_RatationAxis", &NcBillboard::m_RatationAxis)
        .Field("m_fRotationValue", &NcBillboard::m_fRotationValue)
        .Field("ignoreTimeScale", &NcBillboard::ignoreTimeScale)
        .Method("UpdateBillboard", &NcBillboard::UpdateBillboard);
    g.Class<Fireworks, eng::Behaviour>("Fireworks")
        .Method("DoFire", &Fireworks::DoFire)
        .Method("OnFireOver", &Fireworks::OnFireOver);
    // The two intervals can be written, while the position and the rest flag can only be read.
    g.Class<FireworksManager, eng::Behaviour>("FireworksManager")
        .Field("groupInterval", &FireworksManager::groupInterval)
        .Field("totleInterval", &FireworksManager::totleInterval)
        .ReadOnlyField("currentIndex", &FireworksManager::currentIndex)
        .ReadOnlyField("bRest", &FireworksManager::bRest)
        .Method("PlayFireworksGroup", &FireworksManager::PlayFireworksGroup);
    g.Class<FadeInAndFadeOut, eng::Behaviour>("FadeInAndFadeOut")
        .Field("IsFadeIn", &FadeInAndFadeOut::IsFadeIn)
        .Field("IsFadeOut", &FadeInAndFadeOut::IsFadeOut);
    g.Class<CommonAnimatorCtrl, eng::Behaviour>("CommonAnimatorCtrl")
        .Method("OnMouseDown", &CommonAnimatorCtrl::OnMouseDown);
    g.Class<Anim, eng::Behaviour>("Anim")
        .Field("animSpeed", &Anim::animSpeed)
        .ReadOnlyField("frameIndex", &Anim::frameIndex);
    g.Class<ActionGroup, eng::Behaviour>("ActionGroup")
        .Field("_autoPlay", &ActionGroup::_autoPlay)
        .Field("_reverse", &ActionGroup::_reverse)
        .ReadOnlyField("_indexItem", &ActionGroup::_indexItem)
        .ReadOnlyField("curStep", &ActionGroup::curStep)
        .ReadOnlyField("_isReversing", &ActionGroup::_isReversing)
        .Method("DOAction", &ActionGroup::DOAction);
    // The scale factor is the one value scripts may set. The texture goes through a getter with no
    // setter beside it.
    g.Class<CameraResolutionController, eng::Behaviour>("CameraResolutionController")
        .Field("m_RTScaleFactor", &CameraResolutionController::m_RTScaleFactor)
        .ReadOnlyField("m_CurRTScaleFactor", &CameraResolutionController::m_CurRTScaleFactor)
        .ReadOnlyField("m_renderTargetWidth", &CameraResolutionController::m_renderTargetWidth)
        .ReadOnlyField("m_renderTargetHeight", &CameraResolutionController::m_renderTargetHeight)
        .Property("targetRenderTexutre",
                  [](const CameraResolutionController& c) { return c.targetRenderTexutre; });
    g.Class<Fps, eng::Behaviour>("Fps")
        .Field("m_TextColor", &Fps::m_TextColor)
        .Field("m_fontSize", &Fps::m_fontSize)
        .ReadOnlyField("m_FPS", &Fps::m_FPS)
        .ReadOnlyField("m_sbDProfileInfo", &Fps::m_sbDProfileInfo);
    g.Class<DebugManager, eng::Behaviour>("DebugManager")
        .Field("updateInterval", &DebugManager::updateInterval)
        .ReadOnlyField("fps", &DebugManager::fps)
        .ReadOnlyField("frames", &DebugManager::frames);
    // Published by name and base alone, with no fields or methods of its own.
    g.Class<CamerSize, eng::Behaviour>("CamerSize");
}

}  // namespace corvanta
