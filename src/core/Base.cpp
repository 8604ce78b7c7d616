/*
 * Gives components lazy access to the facade and its managers and passes view registrations on to
 * the Controller. The manager accessors go through Cached, which asks the facade by name only when
 * its handle is empty. Views given as raw pointers are first made shared by SharedView and then
 * take the path of the shared_ptr overloads.
 */
#include "core/Base.h"

#include "core/AppFacade.h"
#include "core/Controller.h"
#include "core/ManagerName.h"
#include "core/ObjectPoolManager.h"
#include "core/ThreadManager.h"
#include "core/TimerManager.h"
#include "media/SoundManager.h"
#include "net/NetworkManager.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaManager.h"

namespace corvanta {

using platform::engine::Handle;

Facade* Base::facade() {
    if (!m_Facade) m_Facade = &AppFacade::Instance();
    return m_Facade;
}

template <class T>
T* Base::Cached(Handle<T>& cache, const char* name) {
    if (T* manager = cache.Get()) return manager;
    T* manager = facade()->GetManager<T>(name);
    // A null answer is stored as well, but the next call finds the handle empty and asks again, so
    // a manager registered later is still picked up.
    cache = manager;
    return manager;
}

corvanta::LuaManager* Base::LuaManager() {
    return Cached(m_LuaMgr, ManagerName::Lua);
}
corvanta::ResourceManager* Base::ResManager() {
    return Cached(m_ResMgr, ManagerName::Resource);
}
corvanta::NetworkManager* Base::NetManager() {
    return Cached(m_NetMgr, ManagerName::Network);
}
corvanta::SoundManager* Base::SoundManager() {
    return Cached(m_SoundMgr, ManagerName::Sound);
}
corvanta::TimerManager* Base::TimerManager() {
    return Cached(m_TimerMgr, ManagerName::Timer);
}
corvanta::ThreadManager* Base::ThreadManager() {
    return Cached(m_ThreadMgr, ManagerName::Thread);
}
corvanta::ObjectPoolManager* Base::ObjectPoolManager() {
    return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool);
}

std::shared_ptr<IView> Base::SharedView(IView* view) {
    // A cast across from the interface to the engine base; it gives null for a null view or one
    // that is not an Object.
    auto* object = dynamic_cast<platform::engine::Object*>(view);
    if (!object) return nullptr;
    std::weak_ptr<platform::engine::Object> weak = object->weak_from_this();
    // Fails when no shared_ptr owns the object, which includes the time when its destructor is
    // already running.
    std::shared_ptr<platform::engine::Object> owner = weak.lock();
    if (!owner) return nullptr;
    // Shares the owner's control block, so the controller notices when the object goes.
    return std::shared_ptr<IView>(owner, view);
}

void Base::RegisterMessage(const std::shared_ptr<IView>& view,
                           const std::vector<std::string>& names) {
    if (!view || names.empty()) return;
    Controller::Instance()->RegisterViewCommand(view, names);
}

void Base::RegisterMessage(IView* view, const std::vector<std::string>& names) {
    if (!view || names.empty()) return;
    if (auto shared = SharedView(view)) {
        RegisterMessage(shared, names);
    } else {
        platform::engine::Log::Error("RegisterMessage: the view is not an engine object");
    }
}

void Base::RemoveMessage(const std::shared_ptr<IView>& view,
                         const std::vector<std::string>& names) {
    if (!view || names.empty()) return;
    Controller::Instance()->RemoveViewCommand(view, names);
}

void Base::RemoveMessage(IView* view, const std::vector<std::string>& names) {
    if (!view || names.empty()) return;
    // Unlike registration, this passes over a view that cannot be shared without logging. A call
    // from the view's own destructor therefore removes nothing.
    if (auto shared = SharedView(view)) RemoveMessage(shared, names);
}

}  // namespace corvanta
