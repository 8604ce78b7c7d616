#include "platform/engine/Engine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/input/Input.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/TimeZone.h"
#include "platform/engine/web/WebRequestSystem.h"

namespace corvanta::platform::engine {

Engine* Engine::current_ = nullptr;

namespace {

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

bool IsTransform(const Component& c) {
    return dynamic_cast<const Transform*>(&c) != nullptr;
}

}  // namespace

Engine::Engine() {
    if (current_) throw std::logic_error("only one engine may exist at a time");
    current_ = this;
    PinLocalTimeZone();
    activeScene_ = std::make_unique<Scene>("Untitled");
}

Engine::~Engine() {
    // Tasks and invocations first: they may refer to the components that are about to go.
    tasks_.clear();
    invokes_.clear();
    destroyQueue_.clear();
    for (Scene* scene : {activeScene_.get(), &persistentScene_}) {
        auto roots = scene->roots_;
        for (SceneObject* root : roots) DestroyObjectNow(*root);
    }
    objects_.clear();
    systems_.clear();
    services_.clear();
    current_ = nullptr;
}

Engine& Engine::Current() {
    if (!current_) throw std::logic_error("no engine exists");
    return *current_;
}

Engine* Engine::TryCurrent() {
    return current_;
}

void Engine::AddSystem(EngineSystem* system) {
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end())
        systems_.push_back(system);
}

void Engine::RemoveSystem(EngineSystem* system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
}

// ---------------------------------------------------------------------------------------------
// Objects and lifecycle

SceneObject* Engine::CreateObject(std::string name, Scene* scene) {
    auto object = std::make_shared<SceneObject>();
    object->SetName(std::move(name));
    object->scene_ = scene;
    auto transform = std::make_shared<Transform>();
    transform->owner_ = object.get();
    transform->created_ = true;
    object->transform_ = transform.get();
    object->components_.push_back(std::move(transform));
    SceneObject* raw = object.get();
    objects_.emplace(raw->InstanceId(), std::move(object));
    if (scene) scene->AddRoot(raw);
    return raw;
}

SceneObject* Engine::FindByInstanceId(int instanceId) const {
    auto it = objects_.find(instanceId);
    return it == objects_.end() || it->second->IsDestroyed() ? nullptr : it->second.get();
}

void Engine::DeliverCreate(Component& c) {
    if (c.created_) return;
    c.created_ = true;
    Guarded(c, "OnCreate", [&] { c.OnCreate(); });
}

void Engine::ComponentAttached(Component& c) {
    if (lifecycleSuspended_ > 0 || IsTransform(c)) return;
    if (!c.owner_->ActiveInHierarchy()) return;
    DeliverCreate(c);
    if (!c.IsDestroyed() && c.IsEnabled() && !c.enabledDelivered_ &&
        c.owner_->ActiveInHierarchy()) {
        c.enabledDelivered_ = true;
        Guarded(c, "OnEnable", [&] { c.OnEnable(); });
    }
}

void Engine::ActivationChanged(SceneObject& object) {
    if (lifecycleSuspended_ > 0 || object.IsDestroyed()) return;
    Transform* parent = object.transform_->Parent();
    DeliverActivation(object, parent ? parent->Owner()->ActiveInHierarchy() : true);
}

void Engine::DeliverActivation(SceneObject& object, bool ancestorsActive) {
    if (object.IsDestroyed()) return;
    bool active = ancestorsActive && object.activeSelf_;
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
    auto children = object.transform_->children_;
    for (Transform* child : children) DeliverActivation(*child->Owner(), active);
}

void Engine::BehaviourEnabledChanged(Component& c) {
    if (lifecycleSuspended_ > 0 || !c.created_ || c.IsDestroyed()) return;
    if (!c.owner_ || !c.owner_->ActiveInHierarchy()) return;
    if (c.IsEnabled() && !c.enabledDelivered_) {
        c.enabledDelivered_ = true;
        Guarded(c, "OnEnable", [&] { c.OnEnable(); });
    } else if (!c.IsEnabled() && c.enabledDelivered_) {
        c.enabledDelivered_ = false;
        Guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
}

void Engine::ResumeLifecycle(const std::vector<SceneObject*>& built) {
    if (lifecycleSuspended_ > 0) --lifecycleSuspended_;
    if (lifecycleSuspended_ > 0) return;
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

void Engine::CollectComponents(std::vector<std::shared_ptr<Component>>& out) {
    out.clear();
    for (Scene* scene : LoadedScenes()) {
        for (SceneObject* root : scene->RootObjects()) {
            root->VisitSubtree(false, [&](const SceneObject& o) {
                for (const auto& c : o.components_)
                    if (c->created_ && !IsTransform(*c) && c->IsEnabled()) out.push_back(c);
                return true;
            });
        }
    }
}

template <class F>
void Engine::ForEachActive(F&& f) {
    std::vector<std::shared_ptr<Component>> components;
    CollectComponents(components);
    for (auto& c : components) {
        if (c->IsDestroyed() || c->IsDestroyRequested() || c->Owner()->IsDestroyRequested() ||
            !c->IsActiveAndEnabled())
            continue;
        f(*c);
    }
}

void Engine::EnsureStarted(Component& c) {
    if (c.started_) return;
    c.started_ = true;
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
    c.deltaTime = deltaTime * c.timeScale;
    c.time += c.deltaTime;
    c.unscaledTime += deltaTime;
    c.realtime += deltaTime;
    ++c.frameCount;

    Input::BeginFrame(deltaTime);
    for (EngineSystem* s : std::vector<EngineSystem*>(systems_)) s->OnFrameBegin();

    c.accumulator += std::min(c.deltaTime, c.maximumDeltaTime);
    const float frameDelta = c.deltaTime;
    while (c.fixedDeltaTime > 0 && c.accumulator + kTimeEpsilon >= c.fixedDeltaTime) {
        c.accumulator -= c.fixedDeltaTime;
        c.inFixedStep = true;
        c.deltaTime = c.fixedDeltaTime;
        ForEachActive([this](Component& comp) {
            EnsureStarted(comp);
            if (comp.IsActiveAndEnabled())
                Guarded(comp, "OnFixedUpdate", [&] { comp.OnFixedUpdate(); });
        });
        for (EngineSystem* s : std::vector<EngineSystem*>(systems_))
            s->OnFixedStep(c.fixedDeltaTime);
        c.fixedTime += c.fixedDeltaTime;
        c.inFixedStep = false;
        c.deltaTime = frameDelta;
    }
    if (c.accumulator < 0) c.accumulator = 0;

    ForEachActive([this](Component& comp) {
        EnsureStarted(comp);
        if (comp.IsActiveAndEnabled()) Guarded(comp, "OnUpdate", [&] { comp.OnUpdate(); });
    });
    for (EngineSystem* s : std::vector<EngineSystem*>(systems_)) s->OnUpdate();
    WebRequestSystem::Update();

    RunTasks();
    RunInvokes();

    ForEachActive([](Component& comp) {
        if (comp.HasStarted()) Guarded(comp, "OnLateUpdate", [&] { comp.OnLateUpdate(); });
    });
    for (EngineSystem* s : std::vector<EngineSystem*>(systems_)) s->OnLateUpdate();

    if (rendering_) {
        for (EngineSystem* s : std::vector<EngineSystem*>(systems_)) s->OnRender();
    }
    for (EngineSystem* s : std::vector<EngineSystem*>(systems_)) s->OnFrameEnd();

    ProcessDestroyQueue();
    inFrame_ = false;
}

void Engine::SetApplicationFocus(bool focused) {
    ForEachActive([focused](Component& c) {
        Guarded(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(focused); });
    });
}

void Engine::SetApplicationPause(bool paused) {
    ForEachActive([paused](Component& c) {
        Guarded(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    });
}

void Engine::Quit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    ForEachActive(
        [](Component& c) { Guarded(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); }); });
}

// ---------------------------------------------------------------------------------------------
// Scenes

void Engine::KeepAcrossLoads(SceneObject* object) {
    if (!IsAlive(object)) return;
    SceneObject* root = object->transform_->Root()->Owner();
    if (root->scene_ == &persistentScene_) return;
    if (root->scene_) root->scene_->RemoveRoot(root);
    persistentScene_.AddRoot(root);
    root->VisitSubtree(true, [this](const SceneObject& o) {
        const_cast<SceneObject&>(o).scene_ = &persistentScene_;
        return true;
    });
}

Scene& Engine::NewScene(std::string name) {
    auto roots = activeScene_->roots_;
    for (SceneObject* root : roots) DestroyObjectNow(*root);
    activeScene_ = std::make_unique<Scene>(std::move(name));
    return *activeScene_;
}

std::vector<Scene*> Engine::LoadedScenes() {
    return {activeScene_.get(), &persistentScene_};
}

// ---------------------------------------------------------------------------------------------
// Tasks

bool Task::Awaiter::await_suspend(Handle parent) {
    TaskEntry* entry = parent.promise().entry;
    if (!entry) throw std::logic_error("a sub-task can only be awaited inside a started task");
    child.promise().entry = entry;
    entry->stack.push_back(child);
    child.resume();
    if (child.done()) {
        entry->stack.pop_back();
        return false;
    }
    return true;
}

void NextFrame::await_suspend(Task::Handle h) const {
    long frame = Engine::Current().GetClock().frameCount;
    h.promise().ready = [frame] { return Engine::Current().GetClock().frameCount > frame; };
}

void WaitSeconds::await_suspend(Task::Handle h) const {
    double due = Engine::Current().GetClock().time + seconds;
    h.promise().ready = [due] { return Engine::Current().GetClock().time + kTimeEpsilon >= due; };
}

void WaitRealSeconds::await_suspend(Task::Handle h) const {
    double due = Engine::Current().GetClock().realtime + seconds;
    h.promise().ready = [due] {
        return Engine::Current().GetClock().realtime + kTimeEpsilon >= due;
    };
}

TaskId Engine::StartTask(Task task, Object* owner) {
    if (!task.Valid() || task.Done()) return 0;
    if (owner && (owner->IsDestroyed() || owner->IsDestroyRequested())) return 0;
    TaskEntry& entry = tasks_.emplace_back();
    entry.id = nextTaskId_++;
    entry.hasOwner = owner != nullptr;
    if (owner) entry.owner = Handle<Object>(owner);
    entry.root = std::move(task);
    entry.stack.push_back(entry.root.GetHandle());
    entry.root.GetHandle().promise().entry = &entry;
    TaskId id = entry.id;
    ResumeEntry(entry);
    if (entry.finished && !inTaskPhase_) {
        tasks_.remove_if([id](const TaskEntry& e) { return e.id == id; });
    }
    return id;
}

void Engine::ResumeEntry(TaskEntry& entry) {
    TaskEntry* previous = running_;
    running_ = &entry;
    while (!entry.finished && !entry.stack.empty()) {
        Task::Handle top = entry.stack.back();
        top.resume();
        if (entry.finished) break;  // stopped from inside
        if (!top.done()) break;     // waiting again
        entry.stack.pop_back();
        if (entry.stack.empty()) {
            if (auto ex = top.promise().exception) {
                try {
                    std::rethrow_exception(ex);
                } catch (const std::exception& e) {
                    Log::Error(std::string("Task failed: ") + e.what());
                } catch (...) {
                    Log::Error("Task failed");
                }
            }
            entry.finished = true;
        }
        // Otherwise the parent resumes at once and receives the sub-task's outcome.
    }
    running_ = previous;
}

void Engine::RunTasks() {
    inTaskPhase_ = true;
    auto end = tasks_.end();
    std::size_t count = tasks_.size();
    auto it = tasks_.begin();
    for (std::size_t i = 0; i < count && it != end; ++i, ++it) {
        TaskEntry& entry = *it;
        if (entry.finished) continue;
        if (entry.hasOwner && !entry.owner.Alive()) {
            entry.finished = true;
            continue;
        }
        Task::Handle top = entry.stack.back();
        auto& ready = top.promise().ready;
        if (ready && !ready()) continue;
        ready = nullptr;
        ResumeEntry(entry);
    }
    inTaskPhase_ = false;
    tasks_.remove_if([](const TaskEntry& e) { return e.finished; });
}

void Engine::StopTask(TaskId id) {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->id != id) continue;
        it->finished = true;
        // A task that stops itself is released once its resumption returns.
        if (running_ != &*it && !inTaskPhase_) tasks_.erase(it);
        return;
    }
}

void Engine::StopTasks(const Object* owner) {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        bool owned = it->hasOwner && (it->owner.Weak().lock().get() == owner || !it->owner.Alive());
        if (owned) {
            it->finished = true;
            if (running_ != &*it && !inTaskPhase_) {
                it = tasks_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

bool Engine::IsTaskRunning(TaskId id) const {
    for (const auto& e : tasks_)
        if (e.id == id) return !e.finished;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Invocations

InvokeId Engine::Invoke(std::function<void()> fn, float delay, float period, Object* owner) {
    InvokeEntry entry;
    entry.id = nextInvokeId_++;
    entry.fn = std::move(fn);
    entry.due = clock_.time + std::max(0.0f, delay);
    entry.period = period;
    entry.hasOwner = owner != nullptr;
    if (owner) entry.owner = Handle<Object>(owner);
    invokes_.push_back(std::move(entry));
    return invokes_.back().id;
}

void Engine::CancelInvoke(InvokeId id) {
    for (auto& e : invokes_)
        if (e.id == id) e.cancelled = true;
}

void Engine::CancelInvokes(const Object* owner) {
    for (auto& e : invokes_)
        if (e.hasOwner && e.owner.Weak().lock().get() == owner) e.cancelled = true;
}

bool Engine::IsInvoking(InvokeId id) const {
    for (const auto& e : invokes_)
        if (e.id == id) return !e.cancelled;
    return false;
}

void Engine::RunInvokes() {
    // A repeated call that fell behind (a long frame) catches up, within a bound.
    constexpr int kMaxCallsPerFrame = 16;
    std::size_t count = invokes_.size();
    auto it = invokes_.begin();
    for (std::size_t i = 0; i < count && it != invokes_.end(); ++i, ++it) {
        InvokeEntry& e = *it;
        for (int calls = 0; calls < kMaxCallsPerFrame; ++calls) {
            if (e.cancelled) break;
            if (e.hasOwner) {
                Object* owner = e.owner.Get();
                if (!owner || owner->IsDestroyRequested()) {
                    e.cancelled = true;
                    break;
                }
            }
            if (clock_.time + kTimeEpsilon < e.due) break;
            if (e.period > 0) {
                e.due += e.period;
            } else {
                e.cancelled = true;
            }
            auto fn = e.fn;  // the call may cancel and so clear its own entry
            try {
                fn();
            } catch (const std::exception& ex) {
                Log::Error(std::string("Invoked call failed: ") + ex.what());
            }
        }
    }
    invokes_.remove_if([](const InvokeEntry& e) { return e.cancelled; });
}

// ---------------------------------------------------------------------------------------------
// Destruction

void Engine::RequestDestroy(Object* object, float delay) {
    if (!object || object->destroyed_) return;
    if (delay <= 0 && !inFrame_) {
        DestroyObjectNow(*object);
        return;
    }
    if (delay <= 0) object->destroyRequested_ = true;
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
    StopTasks(&c);
    CancelInvokes(&c);
    c.destroyed_ = true;
    if (c.owner_ && !c.owner_->destroyingNow_) c.owner_->RemoveComponent(&c);
}

void Engine::DestroySceneObject(SceneObject& object) {
    if (object.destroyed_ || object.destroyingNow_) return;
    // Everything below goes with it; the list is taken first so hooks cannot change it.
    std::vector<std::shared_ptr<SceneObject>> subtree;
    object.VisitSubtree(true, [&](const SceneObject& o) {
        auto it = objects_.find(o.InstanceId());
        if (it != objects_.end()) subtree.push_back(it->second);
        return true;
    });
    for (auto& o : subtree) {
        o->destroyRequested_ = true;
        o->destroyingNow_ = true;
    }
    for (auto& o : subtree) {
        auto components = o->components_;
        for (auto& c : components)
            if (c->enabledDelivered_) {
                c->enabledDelivered_ = false;
                Guarded(*c, "OnDisable", [&] { c->OnDisable(); });
            }
    }
    for (auto& o : subtree) {
        auto components = o->components_;
        for (auto& c : components) {
            c->destroyRequested_ = true;
            if (c->created_ && !IsTransform(*c) && !c->destroyed_)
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
    for (auto& o : subtree) {
        for (auto& c : o->components_) {
            StopTasks(c.get());
            CancelInvokes(c.get());
            c->destroyed_ = true;
        }
        StopTasks(o.get());
        CancelInvokes(o.get());
        o->destroyed_ = true;
        o->scene_ = nullptr;
        o->transform_->children_.clear();
        o->transform_->parent_ = nullptr;
        objects_.erase(o->InstanceId());
    }
}

}  // namespace corvanta::platform::engine
