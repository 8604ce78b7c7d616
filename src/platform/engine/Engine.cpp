/*
 * Drives the frame and carries scene objects from creation to destruction. Step advances the
 * clock, then alternates component hooks, taken as snapshots from hooks_, with the systems
 * registered in phases_. Changes of activation or enabling become OnCreate, OnEnable and OnDisable
 * calls, with created_ and enabledDelivered_ recording what a component has already received.
 * Destruction requested inside a frame waits in destroyQueue_ until the frame's end; outside a
 * frame, a request without delay runs at once. Hooks may create, destroy or switch objects, so the
 * loops that call them work on copies, handles or fixed counts and read state again.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/input/Input.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/TimeZone.h"
#include "platform/engine/web/WebRequestSystem.h"

namespace corvanta::platform::engine {

std::atomic<Engine*> Engine::current_{nullptr};

namespace {

// Slack for rounding in time comparisons: an accumulator of 0.0199995 still counts as a full step
// of 0.02.
constexpr double kTimeEpsilon = 1e-6;

// Hooks never take the frame loop down: a failing hook is logged and the frame goes on.
template <class F>
void Guarded(const Object& target, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string(target.TypeName()) + "." + hook + " failed: " + e.what());
    } catch (...) {
        Log::Error(std::string(target.TypeName()) + "." + hook + " failed");
    }
}

// Transforms take no part in the lifecycle hooks, so the delivery code uses this to pass over
// them.
bool IsTransform(const Component& c) {
    return dynamic_cast<const Transform*>(&c) != nullptr;
}

}  // namespace

Engine::Engine() {
    Engine* none = nullptr;
    // Claims the slot in one atomic step. The destructor does not run when a constructor throws,
    // so a failed second engine leaves the first one registered.
    if (!current_.compare_exchange_strong(none, this))
        throw std::logic_error("only one engine may exist at a time");
    PinLocalTimeZone();
    activeScene_ = std::make_unique<Scene>("Untitled");
    input_ = std::make_unique<InputSystem>();
    webTransfers_ = std::make_unique<WebRequestPump>();
    AddSystem(*input_, FramePhase::Input, system_order::kFirst);
    AddSystem(*webTransfers_, FramePhase::Update, system_order::kLast);
    // Both use the default order, so registration order decides: tasks_ runs before invokes_
    // within the phase.
    AddSystem(tasks_, FramePhase::Tasks);
    AddSystem(invokes_, FramePhase::Tasks);
}

Engine::~Engine() {
    // Tasks and invocations first: they may refer to the components that are about to go.
    tasks_.Clear();
    invokes_.Clear();
    destroyQueue_.clear();
    DestroyRoots(*activeScene_);
    DestroyRoots(persistentScene_);
    objects_.clear();
    for (auto& phase : phases_) phase.clear();
    services_.clear();
    // Cleared last, so hooks that run during the teardown above can still reach the engine through
    // Current().
    current_ = nullptr;
}

Engine& Engine::Current() {
    Engine* engine = current_.load(std::memory_order_acquire);
    if (!engine) throw std::logic_error("no engine exists");
    return *engine;
}

Engine* Engine::TryCurrent() {
    return current_.load(std::memory_order_acquire);
}

// Registering a system again for the same phase changes nothing, even with another order.
// upper_bound places a new slot behind those of equal order: adding 0 to -1000, 0, 1000 puts it at
// index 2.
void Engine::AddSystem(EngineSystem& system, FramePhase phase, int order) {
    auto& slots = phases_[static_cast<int>(phase)];
    for (const auto& slot : slots)
        if (slot->system == &system) return;
    auto at = std::upper_bound(slots.begin(), slots.end(), order,
                               [](int o, const auto& slot) { return o < slot->order; });
    slots.insert(at, std::make_shared<SystemSlot>(SystemSlot{&system, order}));
}

void Engine::RemoveSystem(EngineSystem& system) {
    for (auto& slots : phases_) {
        // RunSystems iterates a copy of the vector that shares these slots, so the pointer must be
        // nulled before the slot is erased; erasing alone would leave the copy still calling the
        // system.
        for (auto& slot : slots)
            if (slot->system == &system) slot->system = nullptr;  // a running phase skips it
        std::erase_if(slots, [](const auto& slot) { return slot->system == nullptr; });
    }
}

void Engine::RunSystems(FramePhase phase) {
    const auto& slots = phases_[static_cast<int>(phase)];
    if (slots.empty()) return;
    // A copy: systems may add or remove systems meanwhile.
    auto running = slots;
    // The pointer is read just before each call, so a system removed earlier in this phase is
    // skipped. One added meanwhile waits for the phase's next run.
    for (const auto& slot : running)
        if (EngineSystem* system = slot->system) system->RunPhase(phase);
}

// ---------------------------------------------------------------------------------------------
// Objects and lifecycle

SceneObject* Engine::CreateObject(std::string name, Scene* scene) {
    auto object = std::make_shared<SceneObject>();
    object->SetName(std::move(name));
    object->scene_ = scene;
    auto transform = std::make_shared<Transform>();
    transform->owner_ = object.get();
    // Marked as created from the start, because DeliverCreate is not called for transforms.
    transform->created_ = true;
    object->transform_ = transform.get();
    object->components_.push_back(std::move(transform));
    SceneObject* raw = object.get();
    // Read before the push, so it equals the index the object is about to get; ForgetObject
    // depends on it.
    raw->objectSlot_ = objects_.size();
    objects_.push_back(std::move(object));
    if (scene) scene->AddRoot(raw);
    return raw;
}

SceneObject* Engine::FindByInstanceId(int instanceId) const {
    for (const auto& object : objects_)
        if (object->InstanceId() == instanceId)
            return object->IsDestroyed() ? nullptr : object.get();
    return nullptr;
}

void Engine::DeliverCreate(Component& c) {
    if (c.created_) return;
    // Set before the hook, so a nested activation cannot deliver OnCreate twice, and before
    // Refresh, which admits only created components to the frame lists.
    c.created_ = true;
    hooks_.Refresh(c);
    Guarded(c, "OnCreate", [&] { c.OnCreate(); });
}

void Engine::ComponentAttached(Component& c) {
    if (lifecycleSuspended_ > 0 || IsTransform(c)) return;
    // On an inactive object even OnCreate waits; DeliverActivation sends it when the object first
    // becomes active.
    if (!c.owner_->ActiveInHierarchy()) return;
    DeliverCreate(c);
    // OnCreate may have destroyed or disabled the component or deactivated its object, so
    // everything is tested again.
    if (!c.IsDestroyed() && c.IsEnabled() && !c.enabledDelivered_ &&
        c.owner_->ActiveInHierarchy()) {
        // Raised before the call: if OnEnable disables its own component, BehaviourEnabledChanged
        // sees the flag and delivers the matching OnDisable.
        c.enabledDelivered_ = true;
        Guarded(c, "OnEnable", [&] { c.OnEnable(); });
    }
}

void Engine::ActivationChanged(SceneObject& object) {
    if (object.IsDestroyed()) return;
    // The frame's lists follow even while hooks are held back.
    hooks_.RefreshSubtree(object);
    if (lifecycleSuspended_ > 0) return;
    Transform* parent = object.transform_->Parent();
    // A root has no ancestors to hold it back, so only its own activeSelf_ counts.
    DeliverActivation(object, parent ? parent->Owner()->ActiveInHierarchy() : true);
}

void Engine::DeliverActivation(SceneObject& object, bool ancestorsActive) {
    if (object.IsDestroyed()) return;
    bool active = ancestorsActive && object.activeSelf_;
    // The copy shares ownership, so a component removed by a hook stays valid until the loop ends.
    auto components = object.components_;
    for (auto& c : components) {
        if (c->IsDestroyed() || IsTransform(*c)) continue;
        if (active) {
            DeliverCreate(*c);
            if (!c->IsDestroyed() && c->IsEnabled() && !c->enabledDelivered_ &&
                object.ActiveInHierarchy()) {
                c->enabledDelivered_ = true;
                Guarded(*c, "OnEnable", [&] { c->OnEnable(); });
            }
        } else if (c->enabledDelivered_) {
            c->enabledDelivered_ = false;
            Guarded(*c, "OnDisable", [&] { c->OnDisable(); });
        }
    }
    // Copied after this object's own hooks have run, so children they added are included. Parents
    // are therefore served before their children.
    auto children = object.transform_->children_;
    for (Transform* child : children) DeliverActivation(*child->Owner(), active);
}

void Engine::BehaviourEnabledChanged(Component& c) {
    // The frame lists follow at once, even while hooks are held back or the component has not been
    // created yet.
    hooks_.Refresh(c);
    if (lifecycleSuspended_ > 0 || !c.created_ || c.IsDestroyed()) return;
    // Under an inactive object nothing is sent: OnDisable already came with the deactivation, and
    // OnEnable will come with the next activation.
    if (!c.owner_ || !c.owner_->ActiveInHierarchy()) return;
    if (c.IsEnabled() && !c.enabledDelivered_) {
        c.enabledDelivered_ = true;
        Guarded(c, "OnEnable", [&] { c.OnEnable(); });
    } else if (!c.IsEnabled() && c.enabledDelivered_) {
        c.enabledDelivered_ = false;
        Guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
}

// Suspensions nest. With two open, the first call lowers the count to 1 and delivers nothing; the
// call that reaches 0 delivers the hooks for its own list.
void Engine::ResumeLifecycle(const std::vector<SceneObject*>& built) {
    if (lifecycleSuspended_ > 0) --lifecycleSuspended_;
    if (lifecycleSuspended_ > 0) return;
    // Handles, because a hook of one built object may destroy another further down the list.
    std::vector<Handle<SceneObject>> handles(built.begin(), built.end());
    for (auto& h : handles) {
        SceneObject* object = h.Get();
        if (!object || !object->ActiveInHierarchy()) continue;
        auto components = object->components_;
        for (auto& c : components) {
            if (c->IsDestroyed() || IsTransform(*c)) continue;
            DeliverCreate(*c);
            if (!c->IsDestroyed() && c->IsEnabled() && !c->enabledDelivered_ &&
                object->ActiveInHierarchy()) {
                c->enabledDelivered_ = true;
                Guarded(*c, "OnEnable", [&] { c->OnEnable(); });
            }
        }
    }
}

template <class F>
void Engine::ForEachActive(HookLists::List list, F&& f) {
    // The members at the start of the pass; components added meanwhile wait for the next one.
    std::vector<std::shared_ptr<Component>> components;
    hooks_.Snapshot(list, activeScene_.get(), &persistentScene_, components);
    for (auto& c : components) {
        // Checked right before each call, so one component's hook can silence a later one in the
        // same pass. An object awaiting destruction at the frame's end counts as gone already.
        if (c->IsDestroyed() || c->IsDestroyRequested() || c->Owner()->IsDestroyRequested() ||
            !c->IsActiveAndEnabled())
            continue;
        f(*c);
    }
}

void Engine::EnsureStarted(Component& c) {
    if (c.started_) return;
    // Set before the hook, so OnStart runs once even if it throws or leads back here. Started()
    // then lets the component leave lists it was in only to be started.
    c.started_ = true;
    hooks_.Started(c);
    Guarded(c, "OnStart", [&] { c.OnStart(); });
}

// ---------------------------------------------------------------------------------------------
// The frame

void Engine::Step(float deltaTime) {
    if (inFrame_) throw std::logic_error("Engine::Step called from inside a frame");
    if (deltaTime < 0) deltaTime = 0;
    inFrame_ = true;
    Clock& c = clock_;
    c.unscaledDeltaTime = deltaTime;
    // Only deltaTime and time are scaled: a step of 0.1 at timeScale 0.5 adds 0.05 to time and 0.1
    // to unscaledTime and realtime.
    c.deltaTime = deltaTime * c.timeScale;
    c.time += c.deltaTime;
    c.unscaledTime += deltaTime;
    c.realtime += deltaTime;
    ++c.frameCount;

    RunSystems(FramePhase::Input);

    // The cap limits how many fixed steps one long frame can cause. At the default settings a
    // frame of 1 second adds only a third of a second, giving 16 steps, while time still advances
    // by the full second.
    c.accumulator += std::min(c.deltaTime, c.maximumDeltaTime);
    const float frameDelta = c.deltaTime;
    // A frame of 0.05 with steps of 0.02 runs two steps and carries 0.01 over. The test for a
    // positive step length prevents an endless loop.
    while (c.fixedDeltaTime > 0 && c.accumulator + kTimeEpsilon >= c.fixedDeltaTime) {
        c.accumulator -= c.fixedDeltaTime;
        c.inFixedStep = true;
        // Fixed hooks and systems read the step length as deltaTime; the frame's own value is put
        // back after each step.
        c.deltaTime = c.fixedDeltaTime;
        // Components not yet started are started here, whatever hooks they have.
        ForEachActive(HookLists::kFixedUpdate, [this](Component& comp) {
            EnsureStarted(comp);
            // Tested again because OnStart may have disabled the component, and because unstarted
            // components are in this list even without the hook.
            if (comp.IsActiveAndEnabled() && (comp.hooks_ & kFixedUpdateHook))
                Guarded(comp, "OnFixedUpdate", [&] { comp.OnFixedUpdate(); });
        });
        RunSystems(FramePhase::FixedStep);
        c.fixedTime += c.fixedDeltaTime;
        c.inFixedStep = false;
        c.deltaTime = frameDelta;
    }
    // The epsilon lets the last step take slightly more than was left, which would otherwise leave
    // a tiny negative remainder.
    if (c.accumulator < 0) c.accumulator = 0;

    // Starts the components that no fixed step has reached, since a short frame may run none.
    ForEachActive(HookLists::kUpdate, [this](Component& comp) {
        EnsureStarted(comp);
        if (comp.IsActiveAndEnabled() && (comp.hooks_ & kUpdateHook))
            Guarded(comp, "OnUpdate", [&] { comp.OnUpdate(); });
    });
    RunSystems(FramePhase::Update);

    RunSystems(FramePhase::Tasks);

    ForEachActive(HookLists::kLateUpdate, [](Component& comp) {
        // Late update starts nothing: a component attached during OnUpdate waits for the next
        // frame's OnStart before its first OnLateUpdate.
        if (comp.HasStarted()) Guarded(comp, "OnLateUpdate", [&] { comp.OnLateUpdate(); });
    });
    RunSystems(FramePhase::LateUpdate);

    if (rendering_) RunSystems(FramePhase::Render);
    RunSystems(FramePhase::FrameEnd);

    // Runs while inFrame_ is still set, so destruction requested by the hooks joins the queue
    // instead of running nested.
    ProcessDestroyQueue();
    inFrame_ = false;
}

void Engine::SetApplicationFocus(bool focused) {
    ForEachActive(HookLists::kAll, [focused](Component& c) {
        Guarded(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(focused); });
    });
}

void Engine::SetApplicationPause(bool paused) {
    ForEachActive(HookLists::kAll, [paused](Component& c) {
        Guarded(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    });
}

void Engine::Quit() {
    if (quitRequested_) return;
    // Raised before the hooks, so a hook that calls Quit again returns at once.
    quitRequested_ = true;
    ForEachActive(HookLists::kAll, [](Component& c) {
        Guarded(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
    });
}

// ---------------------------------------------------------------------------------------------
// Scenes

void Engine::KeepAcrossLoads(SceneObject* object) {
    if (!IsAlive(object)) return;
    // Whichever object is passed, its whole tree moves, because only roots are listed in a scene.
    SceneObject* root = object->transform_->Root()->Owner();
    if (root->scene_ == &persistentScene_) return;
    if (root->scene_) root->scene_->RemoveRoot(root);
    persistentScene_.AddRoot(root);
    root->VisitSubtree(true, [this](const SceneObject& o) {
        const_cast<SceneObject&>(o).scene_ = &persistentScene_;
        return true;
    });
    // Scene and root position are part of the sort order in HookLists, so the running order must
    // be rebuilt.
    hooks_.OrderChanged();
}

void Engine::DestroyRoots(Scene& scene) {
    // Held by handle: a destruction hook may take other roots with it.
    std::vector<Handle<SceneObject>> roots;
    for (SceneObject* root : scene.RootObjects()) roots.emplace_back(root);
    for (auto& root : roots)
        if (SceneObject* object = root.Get()) DestroyObjectNow(*object);
}

Scene& Engine::NewScene(std::string name) {
    // Runs at once, even inside a frame. Afterwards the old Scene itself is freed, so references
    // to it must not be kept; persistent objects are untouched.
    DestroyRoots(*activeScene_);
    activeScene_ = std::make_unique<Scene>(std::move(name));
    return *activeScene_;
}

std::vector<Scene*> Engine::LoadedScenes() {
    return {activeScene_.get(), &persistentScene_};
}

// ---------------------------------------------------------------------------------------------
// Tasks and invocations

TaskId Engine::StartTask(Task task, Object* owner) {
    return tasks_.Start(std::move(task), owner);
}

void Engine::StopTask(TaskId id) {
    tasks_.Stop(id);
}

void Engine::StopTasks(const Object* owner) {
    tasks_.StopOwnedBy(owner);
}

bool Engine::IsTaskRunning(TaskId id) const {
    return tasks_.IsRunning(id);
}

InvokeId Engine::Invoke(std::function<void()> fn, float delay, float period, Object* owner) {
    // The delay counts from scaled time: at timeScale 0.5, a delay of 2 takes about 4 unscaled
    // seconds.
    return invokes_.Add(std::move(fn), clock_.time, delay, period, owner);
}

void Engine::CancelInvoke(InvokeId id) {
    invokes_.Cancel(id);
}

void Engine::CancelInvokes(const Object* owner) {
    invokes_.CancelOwnedBy(owner);
}

bool Engine::IsInvoking(InvokeId id) const {
    return invokes_.IsInvoking(id);
}

// ---------------------------------------------------------------------------------------------
// Destruction

void Engine::RequestDestroy(Object* object, float delay) {
    if (!object || object->destroyed_) return;
    if (delay <= 0 && !inFrame_) {
        DestroyObjectNow(*object);
        return;
    }
    // Takes the object out of the remaining hook passes of this frame. With a positive delay the
    // mark is left off, so the object keeps running until it is due.
    if (delay <= 0) object->destroyRequested_ = true;
    // A weak reference, so the queue does not keep the object alive. At time 10, a delay of 2.5
    // makes it due at 12.5.
    destroyQueue_.push_back({object->weak_from_this(), clock_.time + std::max(0.0f, delay)});
}

void Engine::DestroyImmediate(Object* object) {
    if (object && !object->destroyed_) DestroyObjectNow(*object);
}

void Engine::ProcessDestroyQueue() {
    // Destruction hooks may ask for more destruction; those requests are served in the same pass.
    for (int round = 0; round < 64 && !destroyQueue_.empty(); ++round) {
        std::vector<DestroyEntry> due;
        std::vector<DestroyEntry> later;
        for (auto& e : destroyQueue_) {
            (clock_.time + kTimeEpsilon >= e.due ? due : later).push_back(e);
        }
        // Replaced before any hook runs, so new requests land in the queue for the next round. The
        // limit of 64 rounds ends endless chains; what remains waits for the next frame.
        destroyQueue_ = std::move(later);
        if (due.empty()) break;
        for (auto& e : due) {
            if (auto object = e.object.lock()) DestroyObjectNow(*object);
        }
    }
}

void Engine::DestroyObjectNow(Object& object) {
    if (object.destroyed_) return;
    auto keep = object.shared_from_this();  // the owner's reference may go during DestroyNow
    object.destroyRequested_ = true;
    object.DestroyNow();
    object.destroyed_ = true;
}

void Engine::DestroyComponent(Component& c) {
    if (c.destroyed_) return;
    if (IsTransform(c) && c.owner_ && !c.owner_->destroyed_ && !c.owner_->destroyingNow_) {
        Log::Error("A Transform cannot be removed from its object; destroy the object instead");
        c.destroyRequested_ = false;
        return;
    }
    auto keep = c.shared_from_this();
    c.destroyRequested_ = true;
    if (c.enabledDelivered_) {
        c.enabledDelivered_ = false;
        Guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
    if (c.created_ && !IsTransform(c)) Guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
    // Done after both hooks, so tasks and invocations they started for this component end too.
    StopTasks(&c);
    CancelInvokes(&c);
    c.destroyed_ = true;
    // Needs destroyed_ to be set, since that is what makes Refresh drop the component.
    hooks_.Refresh(c);
    // While the whole object is being destroyed its list must not shrink, because
    // DestroySceneObject walks it by index.
    if (c.owner_ && !c.owner_->destroyingNow_) c.owner_->RemoveComponent(&c);
}

void Engine::ForgetObject(SceneObject& object) {
    const std::size_t slot = object.objectSlot_;
    // Ignores an object that is not at its recorded slot, including one forgotten earlier, whose
    // slot of -1 becomes the largest index.
    if (slot >= objects_.size() || objects_[slot].get() != &object) return;
    if (slot + 1 != objects_.size()) {
        // With A, B, C stored, forgetting A moves C to slot 0, and C's own record must follow.
        objects_[slot] = std::move(objects_.back());
        objects_[slot]->objectSlot_ = slot;
    }
    objects_.pop_back();
    object.objectSlot_ = static_cast<std::size_t>(-1);
}

void Engine::DestroySceneObject(SceneObject& object) {
    if (object.destroyed_ || object.destroyingNow_) return;
    // Everything below goes with it; the list is taken first so hooks cannot change it.
    std::vector<std::shared_ptr<SceneObject>> subtree;
    object.VisitSubtree(true, [&](const SceneObject& o) {
        subtree.push_back(
            std::static_pointer_cast<SceneObject>(const_cast<SceneObject&>(o).shared_from_this()));
        return true;
    });
    // The whole subtree is marked before any hook runs, so a hook that destroys one of these
    // objects returns early instead of starting a second teardown.
    for (auto& o : subtree) {
        o->destroyRequested_ = true;
        o->destroyingNow_ = true;
    }
    // While the objects are being destroyed their component lists only grow (removal waits), so
    // the components present now are the first entries; ones added by hooks are not visited.
    for (auto& o : subtree) {
        const std::size_t count = o->components_.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Fetched by index each time, since a hook that adds a component may reallocate the
            // vector.
            Component* c = o->components_[i].get();
            if (c->enabledDelivered_) {
                c->enabledDelivered_ = false;
                Guarded(*c, "OnDisable", [&] { c->OnDisable(); });
            }
        }
    }
    // A separate pass, so the whole subtree has had its OnDisable before the first OnDestroy.
    // Components that were never created get no OnDestroy.
    for (auto& o : subtree) {
        const std::size_t count = o->components_.size();
        for (std::size_t i = 0; i < count; ++i) {
            Component* c = o->components_[i].get();
            c->destroyRequested_ = true;
            if (c->created_ && c != o->transform_ && !c->destroyed_)
                Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
        }
    }
    // Detach the whole subtree from its parent or scene.
    Transform* t = object.transform_;
    if (t->parent_) {
        t->parent_->RemoveChild(t);
        t->parent_ = nullptr;
    } else if (object.scene_) {
        object.scene_->RemoveRoot(&object);
    }
    // Covers the full lists, including components that hooks added meanwhile. The subtree vector
    // keeps the objects alive after ForgetObject drops the engine's share.
    for (auto& o : subtree) {
        for (auto& c : o->components_) {
            StopTasks(c.get());
            CancelInvokes(c.get());
            c->destroyed_ = true;
            hooks_.Refresh(*c);
        }
        StopTasks(o.get());
        CancelInvokes(o.get());
        o->destroyed_ = true;
        o->scene_ = nullptr;
        o->transform_->children_.clear();
        o->transform_->parent_ = nullptr;
        ForgetObject(*o);
    }
}

}  // namespace corvanta::platform::engine
