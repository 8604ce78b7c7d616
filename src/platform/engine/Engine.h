// The engine instance: owns every scene object, runs the frame loop and the lifecycle hooks,
// schedules tasks and repeated invocations, and defers destruction to the end of the frame.
// One engine exists at a time; Engine::Current() reaches it.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/Task.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/Scene.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {

// Something that takes part in every frame without being a component (physics, web requests,
// audio). Systems are called in the order they were added.
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    virtual void OnFrameBegin() {}
    virtual void OnFixedStep(float /*fixedDeltaTime*/) {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnRender() {}
    virtual void OnFrameEnd() {}
};

using TaskId = std::uint64_t;
using InvokeId = std::uint64_t;

struct TaskEntry {
    TaskId id = 0;
    Handle<Object> owner;  // empty owner = engine-wide task
    bool hasOwner = false;
    Task root;
    std::vector<Task::Handle> stack;  // root first, innermost running sub-task last
    bool finished = false;
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process; throws when none exists.
    static Engine& Current();
    static Engine* TryCurrent();

    // --- the frame ---
    // One frame: input, fixed steps, per-frame hooks, tasks and invocations, late hooks,
    // rendering (when enabled), end-of-frame destruction.
    void Step(float deltaTime);
    bool InFrame() const { return inFrame_; }
    void SetRenderingEnabled(bool enabled) { rendering_ = enabled; }
    bool RenderingEnabled() const { return rendering_; }
    void AddSystem(EngineSystem* system);
    void RemoveSystem(EngineSystem* system);
    // The engine's one instance of a service (a system it owns), created and added on first use.
    template <class T>
    T& Service() {
        auto it = services_.find(typeid(T));
        if (it != services_.end()) return static_cast<T&>(*it->second);
        auto service = std::make_unique<T>();
        T& ref = *service;
        services_.emplace(typeid(T), std::move(service));
        AddSystem(&ref);
        return ref;
    }

    // --- application events, delivered at once to active components ---
    void SetApplicationFocus(bool focused);
    void SetApplicationPause(bool paused);
    // Delivers the quit hooks once and raises the quit flag that the runner watches.
    void Quit();
    bool QuitRequested() const { return quitRequested_; }

    // --- scenes ---
    Scene& ActiveScene() { return *activeScene_; }
    // The objects that survive scene loads.
    Scene& PersistentScene() { return persistentScene_; }
    // Keeps a root object (and its children) across scene loads.
    void KeepAcrossLoads(SceneObject* object);
    // Destroys the active scene's objects and starts an empty scene of that name.
    Scene& NewScene(std::string name);
    std::vector<Scene*> LoadedScenes();

    SceneObject* FindByInstanceId(int instanceId) const;
    std::size_t ObjectCount() const { return objects_.size(); }

    // --- tasks ---
    // Runs the task at once up to its first wait; later resumed in each frame's task phase.
    TaskId StartTask(Task task, Object* owner = nullptr);
    void StopTask(TaskId id);
    void StopTasks(const Object* owner);
    bool IsTaskRunning(TaskId id) const;

    // --- invocations ---
    // Calls fn after `delay` scaled seconds (in the task phase of the first frame that reaches
    // the time), then, when period > 0, every `period` seconds until cancelled or until the
    // owner goes.
    InvokeId Invoke(std::function<void()> fn, float delay, float period = 0.0f,
                    Object* owner = nullptr);
    void CancelInvoke(InvokeId id);
    void CancelInvokes(const Object* owner);
    bool IsInvoking(InvokeId id) const;

    // --- destruction ---
    void RequestDestroy(Object* object, float delay);
    void DestroyImmediate(Object* object);

    // --- internal, used by the object model ---
    SceneObject* CreateObject(std::string name, Scene* scene);
    void ComponentAttached(Component& component);
    void ActivationChanged(SceneObject& object);  // the object's ActiveInHierarchy may have changed
    void BehaviourEnabledChanged(Component& component);
    void DestroySceneObject(SceneObject& object);
    void DestroyComponent(Component& component);
    // While suspended (scene building), attaching components delivers no hooks; Resume delivers
    // them for the listed objects in order.
    void SuspendLifecycle() { ++lifecycleSuspended_; }
    void ResumeLifecycle(const std::vector<SceneObject*>& built);

    struct Clock {
        float deltaTime = 0, unscaledDeltaTime = 0;
        float fixedDeltaTime = 0.02f;
        float timeScale = 1.0f;
        float maximumDeltaTime = 1.0f / 3.0f;
        double time = 0, unscaledTime = 0, realtime = 0, fixedTime = 0;
        long frameCount = 0;
        bool inFixedStep = false;
        double accumulator = 0;
    };
    Clock& GetClock() { return clock_; }
    const Clock& GetClock() const { return clock_; }

  private:
    void DeliverActivation(SceneObject& object, bool ancestorsActive);
    void DeliverCreate(Component& c);
    void CollectComponents(std::vector<std::shared_ptr<Component>>& out);
    template <class F>
    void ForEachActive(F&& f);
    void EnsureStarted(Component& c);
    void RunTasks();
    void ResumeEntry(TaskEntry& entry);
    void RunInvokes();
    void ProcessDestroyQueue();
    void DestroyObjectNow(Object& object);

    static Engine* current_;
    Clock clock_;
    bool inFrame_ = false;
    bool rendering_ = false;
    bool quitRequested_ = false;
    int lifecycleSuspended_ = 0;

    std::unordered_map<int, std::shared_ptr<SceneObject>> objects_;
    std::unique_ptr<Scene> activeScene_;
    Scene persistentScene_{"DontDestroy"};
    std::vector<EngineSystem*> systems_;
    std::unordered_map<std::type_index, std::unique_ptr<EngineSystem>> services_;

    std::list<TaskEntry> tasks_;
    TaskId nextTaskId_ = 1;
    TaskEntry* running_ = nullptr;
    bool inTaskPhase_ = false;

    struct InvokeEntry {
        InvokeId id;
        std::function<void()> fn;
        double due;
        float period;
        Handle<Object> owner;
        bool hasOwner;
        bool cancelled = false;
    };
    std::list<InvokeEntry> invokes_;
    InvokeId nextInvokeId_ = 1;

    struct DestroyEntry {
        std::weak_ptr<Object> object;
        double due;
    };
    std::vector<DestroyEntry> destroyQueue_;

    friend class SceneObject;
    friend class Transform;
    friend struct Task::Awaiter;
};

}  // namespace corvanta::platform::engine
