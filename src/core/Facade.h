// The manager registry and the front of the command layer. Managers are components of the
// "GameManager" scene object, registered under the names of ManagerName; every host part finds
// them here. The registry has no lock: it is written during start-up on the main thread only.
#pragma once

#include <any>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/CommandType.h"
#include "core/IController.h"
#include "platform/engine/scene/Object.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace corvanta {

class Facade {
  public:
    virtual ~Facade() = default;
    Facade(const Facade&) = delete;
    Facade& operator=(const Facade&) = delete;

    // Fetches the controller singleton if not yet done.
    virtual void InitFramework();
    virtual void RegisterCommand(const std::string& name, CommandType type);
    virtual void RemoveCommand(const std::string& name);
    bool HasCommand(const std::string& name);
    void RegisterMultiCommand(const CommandType& type, const std::vector<std::string>& names);
    void RemoveMultiCommand(const std::vector<std::string>& names);

    // Wraps name and body into a Message and dispatches it at once, on the calling thread.
    void SendMessageCommand(const std::string& name, std::any body = {});

    // The scene object named "GameManager", looked up again once the cached one has gone; null
    // when the scene has none.
    platform::engine::SceneObject* AppGameManager();

    // Registers an existing object unless the name is taken (then nothing happens).
    void AddManager(const std::string& name, platform::engine::Object* manager);

    // The manager under `name`; when the name is free, a new T is added to the "GameManager"
    // object first (its creation hook runs inside this call, before it is registered). Null
    // (with an error line) when there is no "GameManager" object. Throws std::logic_error when
    // the registered entry is not a T.
    template <class T>
    T* AddManager(const std::string& name);

    // The manager under `name` as a T; null when the name is not registered or the manager has
    // been destroyed. Throws std::logic_error when the entry is not a T.
    template <class T>
    T* GetManager(const std::string& name) const;

    // Destroys a registered component through the engine and forgets the name.
    void RemoveManager(const std::string& name);

    // Registered names in registration order.
    std::vector<std::string> ManagerNames() const;

  protected:
    Facade() = default;

    IController* m_controller = nullptr;

  private:
    using Entry = std::pair<std::string, platform::engine::Handle<platform::engine::Object>>;
    static const Entry* Find(const std::string& name);
    template <class T>
    static T* EntryAs(const Entry& entry);
    [[noreturn]] static void TypeMismatch(const Entry& entry, const char* wanted);

    static inline platform::engine::Handle<platform::engine::SceneObject> m_GameManager;
    static inline std::vector<Entry> m_Managers;
};

template <class T>
T* Facade::EntryAs(const Entry& entry) {
    platform::engine::Object* object = entry.second.Get();
    if (!object) return nullptr;
    T* typed = dynamic_cast<T*>(object);
    if (!typed) {
        if constexpr (requires { T::kTypeName; }) {
            TypeMismatch(entry, T::kTypeName);
        } else {
            TypeMismatch(entry, TypeDisplayName(typeid(T)).c_str());
        }
    }
    return typed;
}

template <class T>
T* Facade::AddManager(const std::string& name) {
    if (const Entry* entry = Find(name)) return EntryAs<T>(*entry);
    platform::engine::SceneObject* owner = AppGameManager();
    if (!owner) {
        platform::engine::Log::Error("AddManager " + name +
                                     ": there is no scene object named \"GameManager\"");
        return nullptr;
    }
    T* manager = owner->AddComponent<T>();
    m_Managers.emplace_back(name, platform::engine::Handle<platform::engine::Object>(manager));
    return manager;
}

template <class T>
T* Facade::GetManager(const std::string& name) const {
    const Entry* entry = Find(name);
    return entry ? EntryAs<T>(*entry) : nullptr;
}

}  // namespace corvanta
