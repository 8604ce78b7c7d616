// The base component of managers and views. It keeps the facade and the managers it asked for,
// so repeated lookups are cheap, and fetches a manager again once the cached one has gone.
// Inside a subclass a manager's class name is hidden by its accessor of the same name; write
// `corvanta::LuaManager` for the type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/IView.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/Object.h"

namespace corvanta {

class Facade;
class LuaManager;
class ResourceManager;
class NetworkManager;
class SoundManager;
class TimerManager;
class ThreadManager;
class ObjectPoolManager;

class Base : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(Base, platform::engine::Behaviour)
  public:
    Facade* facade();
    // Each answers null while the manager is not registered.
    corvanta::LuaManager* LuaManager();
    corvanta::ResourceManager* ResManager();
    corvanta::NetworkManager* NetManager();
    corvanta::SoundManager* SoundManager();
    corvanta::TimerManager* TimerManager();
    corvanta::ThreadManager* ThreadManager();
    corvanta::ObjectPoolManager* ObjectPoolManager();

    // Forward to the controller's view registration; an empty list does nothing. A view given
    // by pointer must be an engine object (a component), whose lifetime the controller follows.
    void RegisterMessage(const std::shared_ptr<IView>& view, const std::vector<std::string>& names);
    void RegisterMessage(IView* view, const std::vector<std::string>& names);
    void RemoveMessage(const std::shared_ptr<IView>& view, const std::vector<std::string>& names);
    void RemoveMessage(IView* view, const std::vector<std::string>& names);

    // A view that is an engine object, shared with the object's owner; null otherwise.
    static std::shared_ptr<IView> SharedView(IView* view);

  private:
    template <class T>
    T* Cached(platform::engine::Handle<T>& cache, const char* name);

    Facade* m_Facade = nullptr;
    platform::engine::Handle<corvanta::LuaManager> m_LuaMgr;
    platform::engine::Handle<corvanta::ResourceManager> m_ResMgr;
    platform::engine::Handle<corvanta::NetworkManager> m_NetMgr;
    platform::engine::Handle<corvanta::SoundManager> m_SoundMgr;
    platform::engine::Handle<corvanta::TimerManager> m_TimerMgr;
    platform::engine::Handle<corvanta::ThreadManager> m_ThreadMgr;
    platform::engine::Handle<corvanta::ObjectPoolManager> m_ObjectPoolMgr;
};

}  // namespace corvanta
