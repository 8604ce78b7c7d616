/*
 * Drives decorative scene objects from per-frame updates, animator messages and tween callbacks.
 * Animator access goes through optional hooks that are tested before use, so a component without
 * an animator or a hook does nothing there. The repeating call and the tween callback capture
 * handles and resolve them when they run, which skips a component that has gone in the meantime.
 * FireworksManager starts the fireworks found under its group objects, and each firework returns
 * to idle by itself on its clip-end message. The codec at the end reads and writes the waypoints
 * that ActionGroup walks.
 */
#include "effects/DecorAnimation.h"

#include <algorithm>
#include <any>

#include "effects/EffectBindings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"
#include "platform/tween/Tweens.h"

namespace corvanta::effects {

namespace {

// Does nothing for a null animator or an unset hook, so callers can pass the result of a handle's
// Get() unchecked.
void SetInteger(eng::Component* animator, const std::string& name, int value) {
    if (animator && Animators().setInteger) Animators().setInteger(*animator, name, value);
}

}  // namespace

// --- Fireworks ---

void Fireworks::OnStart() {
    eng::Component* a = AnimatorOn(*Owner());
    fireAnimator = eng::Handle<eng::Component>(a);
    // Asks for an "OnFireOver" message at clip end, with this component's instance id as the
    // argument. OnMessage receives it and OnFireOver compares the id.
    if (a && Animators().addClipEndEvents)
        Animators().addClipEndEvents(*a, "OnFireOver", InstanceId());
    SetInteger(a, "state", 0);
    Owner()->SetActive(true);
}

void Fireworks::DoFire() {
    SetInteger(fireAnimator.Get(), "state", 1);
}

void Fireworks::OnFireOver(int instanceID) {
    // An id other than this component's own is ignored, so the end of another firework's clip does
    // not cut this one short.
    if (instanceID == InstanceId()) SetInteger(fireAnimator.Get(), "state", 0);
}

// The pointer form of any_cast yields null on a type mismatch instead of throwing, so a message
// without an int argument counts as handled but changes nothing.
bool Fireworks::OnMessage(std::string_view method, const std::any& argument) {
    if (method != "OnFireOver") return false;
    if (const int* id = std::any_cast<int>(&argument)) OnFireOver(*id);
    return true;
}

// --- FireworksManager ---

void FireworksManager::DeclareFields(eng::FieldList<FireworksManager>& f) {
    f.Add("fireworksesGroup", &FireworksManager::fireworksesGroup)
        .Add("groupInterval", &FireworksManager::groupInterval)
        .Add("totleInterval", &FireworksManager::totleInterval);
}

// bRest reads the other way round from its name: true lets groups fire, false is the pause. The
// repeating call starts with no delay and keeps coming every groupInterval seconds, during the
// pause too.
void FireworksManager::OnStart() {
    bRest = true;
    currentIndex = 0;
    eng::Handle<FireworksManager> self(this);
    eng::Engine::Current().Invoke(
        [self] {
            if (FireworksManager* m = self.Get()) m->PlayFireworksGroup();
        },
        0.0f, groupInterval, this);
}

// Handles one tick of the repeating call. With three groups, ticks one to three fire them and the
// fourth fires nothing: it rewinds the index and begins the pause. A group whose object is missing
// still uses up its tick.
void FireworksManager::PlayFireworksGroup() {
    if (!bRest) return;
    if (currentIndex < static_cast<int>(fireworksesGroup.size())) {
        if (eng::SceneObject* group =
                fireworksesGroup[static_cast<std::size_t>(currentIndex)].Get())
            for (Fireworks* f : group->GetComponentsInChildren<Fireworks>()) f->DoFire();
        ++currentIndex;
    } else {
        currentIndex = 0;
        bRest = false;
    }
}

void FireworksManager::OnUpdate() {
    if (bRest) return;
    // Time is counted only during the pause, and its end merely allows firing again; the next
    // group waits for the next tick. With three groups, groupInterval 2 and totleInterval 5, the
    // pause begins at second 6, ends just after 11, and the first group fires at 12.
    count += eng::Time::DeltaTime();
    if (count > totleInterval) {
        bRest = true;
        count = 0.0f;
    }
}

// --- FadeInAndFadeOut ---

void FadeInAndFadeOut::DeclareFields(eng::FieldList<FadeInAndFadeOut>& f) {
    f.Add("IsFadeIn", &FadeInAndFadeOut::IsFadeIn).Add("IsFadeOut", &FadeInAndFadeOut::IsFadeOut);
}

namespace {

// Matches case-sensitively anywhere in the name, so "midnight" counts as a decoration and "Night"
// does not.
bool IsDecoration(const std::string& name) {
    return name.find("uieffect") != std::string::npos || name.find("night") != std::string::npos;
}

}  // namespace

// The sprite's alpha moves by `delta`; car lights get the new alpha plus one more step.
void FadeInAndFadeOut::Step(float delta, bool decorationsOn) {
    // The sprite is used without a null test, so a caller must make sure the object has a
    // SpriteRenderer, as OnUpdate does.
    auto* sprite = Owner()->GetComponent<eng::SpriteRenderer>();
    eng::Color c = sprite->GetColor();
    c.a += delta;
    sprite->SetColor(c);
    Owner()->VisitSubtree(true, [&](const eng::SceneObject& cobj) {
        auto& o = const_cast<eng::SceneObject&>(cobj);
        if (o.CompareTag("CarLight"))
            if (auto* light = o.GetComponent<eng::SpriteRenderer>())
                light->SetColor(eng::Color(c.r, c.g, c.b, c.a + delta));
        // Applied on every step, so a fade-out switches the decorations off at its first step, not
        // when the sprite has vanished.
        if (IsDecoration(o.Name())) o.SetActive(decorationsOn);
        return true;
    });
}

void FadeInAndFadeOut::OnUpdate() {
    auto* sprite = Owner()->GetComponent<eng::SpriteRenderer>();
    if (!sprite) return;
    // With a frame time of 0.02 s a fade-in step adds 0.01 alpha and a fade-out step takes away
    // 0.006. If both flags are set, both steps run in the same frame and the second reads the
    // colour again after the first has changed it.
    const float dt = eng::Time::DeltaTime();
    if (IsFadeIn) {
        const float a = sprite->GetColor().a;
        if (a >= 0.0f && a <= 1.0f)
            Step(dt * 0.5f, true);
        else
            IsFadeIn = false;
    }
    if (IsFadeOut) {
        const float a = sprite->GetColor().a;
        if (a < 0.0f || a > 1.0f) {
            IsFadeOut = false;
            return;
        }
        Step(dt * -0.3f, false);
    }
}

// --- CommonAnimatorCtrl ---

void CommonAnimatorCtrl::OnStart() {
    animator = eng::Handle<eng::Component>(AnimatorOn(*Owner()));
}

void CommonAnimatorCtrl::OnUpdate() {
    eng::Component* a = animator.Get();
    if (!a || !Animators().isInState) return;
    float t = 0.0f;
    // t is filled in by the hook and read only once the hook has confirmed the state. Waiting
    // until it passes 0.1 lets "Show" get under way before the integer goes back to 0.
    if (Animators().isInState(*a, 0, "Show", t) && t > 0.1f) SetInteger(a, "state", 0);
}

void CommonAnimatorCtrl::OnMouseDown() {
    eng::Log::Info("OnMouseDown");
    SetInteger(animator.Get(), "state", 12);
}

bool CommonAnimatorCtrl::OnMessage(std::string_view method, const std::any&) {
    if (method != "OnMouseDown") return false;
    OnMouseDown();
    return true;
}

// --- Anim ---

void Anim::DeclareFields(eng::FieldList<Anim>& f) {
    f.Add("animSpeed", &Anim::animSpeed)
        .Add("animRenderer", &Anim::animRenderer)
        .Add("SpriteArray", &Anim::SpriteArray);
}

void Anim::OnStart() {
    // Interval and length are worked out once, so later changes to animSpeed or SpriteArray are
    // not picked up. The default speed of 10 gives 0.1 s per sprite.
    animTimeInterval = 1.0f / animSpeed;
    animLength = static_cast<int>(SpriteArray.size());
}

void Anim::OnUpdate() {
    // Without sprites there is nothing to flip through.
    if (animLength <= 0) return;
    animTimer += eng::Time::DeltaTime();
    if (animTimer > animTimeInterval) {
        // Subtracting the interval keeps the surplus time, where a reset to zero would slow the
        // average rate. At most one sprite is advanced per update: with a 0.1 s interval, a timer
        // at 0.25 drops to 0.15 and the next update advances again.
        animTimer -= animTimeInterval;
        frameIndex = (frameIndex + 1) % animLength;
        if (eng::SpriteRenderer* r = animRenderer.Get())
            r->SetSprite(SpriteArray[static_cast<std::size_t>(frameIndex)].Lock());
    }
}

// --- ActionGroup ---

void ActionGroup::DeclareFields(eng::FieldList<ActionGroup>& f) {
    f.Add("_actionGroup", &ActionGroup::_actionGroup)
        .Add("_autoPlay", &ActionGroup::_autoPlay)
        .Add("_reverse", &ActionGroup::_reverse);
}

void ActionGroup::OnStart() {
    _animator = eng::Handle<eng::Component>(AnimatorOn(*Owner()));
    // The animator handle has to be set first, because DOAction uses it for the first leg.
    if (_autoPlay) DOAction();
}

// Starts one leg of the walk; the tween's completion calls it again for the next. With three
// waypoints and _reverse the legs run 0 to 1, 1 to 2, 2 to 1, 1 to 0 and so on without end.
// Without _reverse the walk stops at 2.
void ActionGroup::DOAction() {
    const int n = static_cast<int>(_actionGroup.size());
    if (n < 2) return;
    // _indexItem is a public field, so it is forced into range before it indexes the list.
    _indexItem = std::clamp(_indexItem, 0, n - 1);
    const ActionItem& from = _actionGroup[static_cast<std::size_t>(_indexItem)];
    if (_reverse) {
        if (_isReversing) {
            // The turn is made before the index moves: at item 0 with step -1 the sum is -1, so
            // the step becomes 1 and the next target is item 1.
            if (_indexItem + curStep < 0) {
                _isReversing = false;
                curStep = -curStep;
            }
        } else if (_indexItem + curStep > n - 1) {
            _isReversing = true;
            curStep = -curStep;
        }
    } else if (_indexItem + curStep > n - 1 || _indexItem + curStep < 0) {
        return;  // the walk ends at the last item
    }
    _indexItem += curStep;
    const ActionItem& to = _actionGroup[static_cast<std::size_t>(_indexItem)];
    SetInteger(_animator.Get(), "actionIndex",
               _isReversing ? to.reversActionIndex : to.actionIndex);

    eng::Transform* self = GetTransform();
    eng::Transform* a = from.transform.Get();
    eng::Transform* b = to.transform.Get();
    // Returning before a tween exists means no completion will call DOAction again, which is what
    // ends the walk.
    if (!self || !a || !b) {
        eng::Log::Warning("ActionGroup on " + Owner()->Name() +
                          ": a waypoint is missing; the walk stops");
        return;
    }
    self->SetLocalEulerAngles(eng::Vector3(0, 0, 0));
    // Every leg starts exactly on its first waypoint, so on the first leg the object jumps there
    // from wherever it was placed.
    self->SetPosition(a->Position());
    const float distance = eng::Vector3::Distance(a->Position(), b->Position());
    // The speed of the waypoint being approached sets the pace: 6 units at speed 2 take 3 seconds.
    // A speed of zero or less gives duration 0 instead of a division by zero.
    const float duration = to.speed > 0.0f ? distance / to.speed : 0.0f;
    auto tween = platform::tween::Tweens::Move(self, b->Position(), duration);
    if (!tween) return;
    const int ease = to.easeType;
    // easeType is a plain int from scene data, so it is range-checked before the cast; zero,
    // negative or too large values fall back to linear.
    tween->SetEase(ease > 0 && ease < platform::tween::kEaseCount
                       ? static_cast<platform::tween::Ease>(ease)
                       : platform::tween::Ease::Linear);
    eng::Handle<ActionGroup> handle(this);
    tween->OnComplete([handle] {
        ActionGroup* g = handle.Get();
        if (!g) return;
        // Resets the index between legs. DOAction normally overwrites it at once, but when the
        // walk has ended it returns early and the 0 remains.
        SetInteger(g->_animator.Get(), "actionIndex", 0);
        g->DOAction();
    });
}

}  // namespace corvanta::effects

namespace corvanta::platform::engine {

// The keys written here must stay the same as those Load accepts, since Load rejects any other.
nlohmann::json FieldCodec<corvanta::effects::ActionItem>::Save(
    const corvanta::effects::ActionItem& v, RefWriter& refs) {
    return {{"actionIndex", v.actionIndex},
            {"reversActionIndex", v.reversActionIndex},
            {"speed", v.speed},
            {"easeType", v.easeType},
            {"transform", FieldCodec<Handle<Transform>>::Save(v.transform, refs)}};
}

void FieldCodec<corvanta::effects::ActionItem>::Load(corvanta::effects::ActionItem& v,
                                                     const nlohmann::json& j, RefReader& refs) {
    if (j.is_null()) return;
    if (!j.is_object())
        throw FieldValueError(std::string("expected an object, not ") + j.type_name());
    // Values are read into a copy that is assigned only after the whole object has been accepted,
    // so an error halfway leaves v untouched. Absent keys keep what v already held.
    corvanta::effects::ActionItem read = v;
    for (const auto& [key, value] : j.items()) {
        if (key == "actionIndex")
            FieldCodec<int>::Load(read.actionIndex, value, refs);
        else if (key == "reversActionIndex")
            FieldCodec<int>::Load(read.reversActionIndex, value, refs);
        else if (key == "speed")
            FieldCodec<float>::Load(read.speed, value, refs);
        else if (key == "easeType")
            FieldCodec<int>::Load(read.easeType, value, refs);
        else if (key == "transform")
            FieldCodec<Handle<Transform>>::Load(read.transform, value, refs);
        else
            throw FieldValueError("unknown key \"" + key +
                                  "\" (actionIndex, reversActionIndex, "
                                  "speed, easeType, transform expected)");
    }
    v = read;
}

}  // namespace corvanta::platform::engine
