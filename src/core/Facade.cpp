/*
 * Forwards command calls to the controller and keeps the list of named managers. InitFramework
 * must run before any command call, because those use m_controller without a check. The manager
 * list and the cached "GameManager" object are static, so all facades share them. Both are kept as
 * handles whose object may have gone, so the code checks what Get() answers before using it.
 */
#include "core/Facade.h"

#include "core/Controller.h"
#include "core/Message.h"
#include "platform/engine/Engine.h"
#include "platform/engine/scene/Component.h"

namespace corvanta {

using platform::engine::Component;
using platform::engine::Engine;
using platform::engine::Object;
using platform::engine::SceneObject;

void Facade::InitFramework() {
    if (!m_controller) m_controller = Controller::Instance();
}

void Facade::RegisterCommand(const std::string& name, CommandType type) {
    m_controller->RegisterCommand(name, std::move(type));
}

void Facade::RemoveCommand(const std::string& name) {
    m_controller->RemoveCommand(name);
}

bool Facade::HasCommand(const std::string& name) {
    return m_controller->HasCommand(name);
}

void Facade::RegisterMultiCommand(const CommandType& type, const std::vector<std::string>& names) {
    for (const auto& name : names) RegisterCommand(name, type);
}

void Facade::RemoveMultiCommand(const std::vector<std::string>& names) {
    for (const auto& name : names) RemoveCommand(name);
}

void Facade::SendMessageCommand(const std::string& name, std::any body) {
    m_controller->ExecuteCommand(std::make_shared<Message>(name, std::move(body)));
}

SceneObject* Facade::AppGameManager() {
    if (SceneObject* cached = m_GameManager.Get()) return cached;
    // With no current engine the answer is null and no search is made.
    if (!Engine::TryCurrent()) return nullptr;
    // A plain name (no '/') is searched among every object of the loaded scenes.
    SceneObject* found = SceneObject::Find("GameManager");
    // A failed search stores null, so the next call searches again.
    m_GameManager = found;
    return found;
}

void Facade::AddManager(const std::string& name, Object* manager) {
    if (!manager) {
        platform::engine::Log::Warning("AddManager " + name + ": no manager given");
        return;
    }
    if (Find(name)) return;
    m_Managers.emplace_back(name, platform::engine::Handle<Object>(manager));
}

void Facade::RemoveManager(const std::string& name) {
    for (auto it = m_Managers.begin(); it != m_Managers.end(); ++it) {
        if (it->first != name) continue;
        // The cast gives null for an object that has gone or is not a Component; such an entry is
        // only forgotten, with nothing destroyed.
        if (auto* component = dynamic_cast<Component*>(it->second.Get()))
            Object::Destroy(component);
        // Erasing invalidates `it`, so the loop must end here; names are unique, so there is no
        // second match to look for.
        m_Managers.erase(it);
        return;
    }
}

std::vector<std::string> Facade::ManagerNames() const {
    std::vector<std::string> names;
    names.reserve(m_Managers.size());
    for (const auto& entry : m_Managers) names.push_back(entry.first);
    return names;
}

// The pointer refers into m_Managers and is good only until the next manager is added or removed.
const Facade::Entry* Facade::Find(const std::string& name) {
    for (const auto& entry : m_Managers)
        if (entry.first == name) return &entry;
    return nullptr;
}

void Facade::TypeMismatch(const Entry& entry, const char* wanted) {
    // Null once the object has gone, when there is no type name left to ask for.
    const Object* object = entry.second.Get();
    throw std::logic_error("manager \"" + entry.first + "\" is a " +
                           (object ? object->TypeName() : "destroyed object") + ", not a " +
                           wanted);
}

}  // namespace corvanta
