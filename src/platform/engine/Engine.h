// The engine instance: owns every scene object and every system of the frame, runs the frame
// loop and the lifecycle hooks, and defers destruction to the end of the frame. One engine
// exists at a time; Engine::Current() reaches it, and the static facades (Time, Input) read it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/EngineSystem.h"
#include "platform/engine/HookLists.h"
#include "platform/engine/InvokeScheduler.h"
#include "platform/engine/Task.h"
#include "platform/engine/TaskScheduler.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/Scene.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {

class InputSystem;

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
    // One frame, phase by phase (FramePhase): input, fixed steps, per-frame hooks, tasks and
    // invocations, late hooks, rendering (when enabled), end of frame; then the destruction
    // deferred to the end of the frame.
    void Step(float deltaTime);
    bool InFrame() const { return inFrame_; }
    void SetRenderingEnabled(bool enabled) { rendering_ = enabled; }
    bool RenderingEnabled() const { return rendering_; }

    // --- systems ---
    // Registers a system for a phase (a system may be registered for several). Within a phase,
    // systems run by ascending order, then in registration order. The caller keeps the system
    // alive until it removes it or the engine goes; removal is safe in the middle of a phase.
    void AddSystem(EngineSystem& system, FramePhase phase, int order = system_order::kDefault);
    // Takes the system out of every phase.
    void RemoveSystem(EngineSystem& system);
    // The engine's one instance of a service (a system it owns), created on first use and
    // registered for T::kPhase with T::kOrder; a service without kPhase only holds state.
    template <class T>
    T& Service() {
        auto it = services_.find(typeid(T));
        if (it != services_.end()) return static_cast<T&>(*it->second);
        auto service = std::make_unique<T>();
        T& ref = *service;
        services_.emplace(typeid(T), std::move(service));
        if constexpr (requires { T::kPhase; }) AddSystem(ref, T::kPhase, T::kOrder);
        return ref;
    }
    // The engine's input state, behind the Input facade.
    InputSystem& GetInput() { return *input_; }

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

    // A walk over every object: meant for tools and tests, not for each frame.
    SceneObject* FindByInstanceId(int instanceId) const;
    std::size_t ObjectCount() const { return objects_.size(); }
    // Components that take part in the frame (created, enabled, on active objects).
    std::size_t FrameComponentCount() const { return hooks_.MemberCount(); }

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
    // An object moved in the hierarchy (new parent, sibling position or scene).
    void OrderChanged() { hooks_.OrderChanged(); }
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
    struct SystemSlot {
        EngineSystem* system;  // null once removed
        int order;
    };
    void RunSystems(FramePhase phase);
    void DeliverActivation(SceneObject& object, bool ancestorsActive);
    void DeliverCreate(Component& c);
    template <class F>
    void ForEachActive(HookLists::List list, F&& f);
    void EnsureStarted(Component& c);
    void ProcessDestroyQueue();
    void DestroyObjectNow(Object& object);
    void DestroyRoots(Scene& scene);
    void ForgetObject(SceneObject& object);  // drops the engine's share of a destroyed object

    static std::atomic<Engine*> current_;
    Clock clock_;
    bool inFrame_ = false;
    bool rendering_ = false;
    bool quitRequested_ = false;
    int lifecycleSuspended_ = 0;

    // Every live scene object, unordered; SceneObject::objectSlot_ indexes it, so removal is a
    // swap with the last entry.
    std::vector<std::shared_ptr<SceneObject>> objects_;
    std::unique_ptr<Scene> activeScene_;
    Scene persistentScene_{"DontDestroy"};
    HookLists hooks_;

    std::vector<std::shared_ptr<SystemSlot>> phases_[kFramePhaseCount];
    std::unordered_map<std::type_index, std::unique_ptr<EngineSystem>> services_;
    std::unique_ptr<InputSystem> input_;
    std::unique_ptr<EngineSystem> webTransfers_;
    TaskScheduler tasks_;
    InvokeScheduler invokes_;

    struct DestroyEntry {
        std::weak_ptr<Object> object;
        double due;
    };
    std::vector<DestroyEntry> destroyQueue_;

    friend class SceneObject;
    friend class Transform;
};

}  // namespace corvanta::platform::engine
