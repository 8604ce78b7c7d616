/*
 * Routes each message by its name, either to one freshly made command or to the views listening
 * for that name. Registration and removal edit two maps under m_syncRoot, while ExecuteCommand
 * copies out what it needs under the same lock and makes its calls after releasing it. Views are
 * held weakly, so lookups skip expired entries, and the two methods that edit view lists erase
 * those entries first.
 */
#include "core/Controller.h"

#include <algorithm>

namespace corvanta {

std::atomic<Controller*> Controller::_instance{nullptr};
std::mutex Controller::m_staticSyncRoot;

// Double-checked creation: the acquire load pairs with the release store, so a thread that sees
// the pointer also sees the finished object, and later calls skip the mutex.
IController* Controller::Instance() {
    Controller* instance = _instance.load(std::memory_order_acquire);
    if (!instance) {
        std::lock_guard lock(m_staticSyncRoot);
        // Another thread may have created the instance while this one waited for the lock. Relaxed
        // order is enough here because the mutex already orders the two threads.
        instance = _instance.load(std::memory_order_relaxed);
        if (!instance) {
            // Lives for the whole process; never destroyed, so no thread can outlive it.
            instance = new Controller();
            _instance.store(instance, std::memory_order_release);
        }
    }
    return instance;
}

// A virtual call made during construction runs this class's version, even if a derived class
// overrides it.
Controller::Controller() {
    InitializeController();
}

void Controller::InitializeController() {
    std::lock_guard lock(m_syncRoot);
    m_commandMap.clear();
    m_viewCmdMap.clear();
}

void Controller::RegisterCommand(const std::string& name, CommandType type) {
    std::lock_guard lock(m_syncRoot);
    // A repeated name replaces the earlier type.
    m_commandMap[name] = std::move(type);
}

// The expiry check matters as much as the address: ViewCommands and HasView search without purging
// first, so a stale entry could share its address with a new view. The pointer returned is good
// only until m_viewCmdMap changes.
Controller::ViewEntry* Controller::FindView(const IView* view) {
    for (auto& entry : m_viewCmdMap)
        if (entry.key == view && !entry.view.expired()) return &entry;
    return nullptr;
}

const Controller::ViewEntry* Controller::FindView(const IView* view) const {
    for (const auto& entry : m_viewCmdMap)
        if (entry.key == view && !entry.view.expired()) return &entry;
    return nullptr;
}

void Controller::ForgetGoneViews() {
    // A gone view's address may be reused by a new view, which must not inherit its names.
    std::erase_if(m_viewCmdMap, [](const ViewEntry& e) { return e.view.expired(); });
}

void Controller::RegisterViewCommand(const std::shared_ptr<IView>& view,
                                     const std::vector<std::string>& names) {
    if (!view) return;
    std::lock_guard lock(m_syncRoot);
    ForgetGoneViews();
    if (ViewEntry* entry = FindView(view.get())) {
        for (const auto& name : names) {
            if (std::find(entry->names.begin(), entry->names.end(), name) == entry->names.end())
                entry->names.push_back(name);
        }
        return;
    }
    m_viewCmdMap.push_back(ViewEntry{view.get(), view, names});
}

void Controller::RemoveViewCommand(const std::shared_ptr<IView>& view,
                                   const std::vector<std::string>& names) {
    if (!view) return;
    std::lock_guard lock(m_syncRoot);
    ForgetGoneViews();
    ViewEntry* entry = FindView(view.get());
    if (!entry) return;
    for (const auto& name : names) {
        auto it = std::find(entry->names.begin(), entry->names.end(), name);
        if (it != entry->names.end()) entry->names.erase(it);
    }
}

void Controller::ExecuteCommand(const MessagePtr& message) {
    if (!message) return;
    CommandType command;
    std::vector<std::shared_ptr<IView>> views;
    {
        std::lock_guard lock(m_syncRoot);
        auto it = m_commandMap.find(message->Name());
        if (it != m_commandMap.end()) {
            // A registered command takes the name over: views listening for it are not called. The
            // copy keeps the factory usable after unlocking, even if RemoveCommand runs meanwhile.
            command = it->second;
        } else {
            for (const auto& entry : m_viewCmdMap) {
                if (std::find(entry.names.begin(), entry.names.end(), message->Name()) ==
                    entry.names.end())
                    continue;
                // Held for the delivery, so a view cannot vanish while it handles the message.
                if (auto view = entry.view.lock()) views.push_back(std::move(view));
            }
        }
    }
    if (command) {
        // The factory answers null for a type that is not an ICommand; the message then ends here,
        // since `views` stayed empty.
        if (std::shared_ptr<ICommand> instance = command.create()) instance->Execute(message);
    }
    for (const auto& view : views) view->OnMessage(message);
}

void Controller::RemoveCommand(const std::string& name) {
    std::lock_guard lock(m_syncRoot);
    m_commandMap.erase(name);
}

bool Controller::HasCommand(const std::string& name) {
    std::lock_guard lock(m_syncRoot);
    return m_commandMap.contains(name);
}

std::vector<std::string> Controller::ViewCommands(const IView* view) const {
    std::lock_guard lock(m_syncRoot);
    const ViewEntry* entry = FindView(view);
    return entry ? entry->names : std::vector<std::string>{};
}

bool Controller::HasView(const IView* view) const {
    std::lock_guard lock(m_syncRoot);
    return FindView(view) != nullptr;
}

}  // namespace corvanta
