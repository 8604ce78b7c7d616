/*
 * Creates the process-wide facade on first use and makes sure it gets the start-up command
 * whichever comes first, instance or command. The constructor picks up a command installed
 * earlier; SetStartUpCommand adds it to an instance that already exists.
 */
#include "core/AppFacade.h"

#include "core/NotiConst.h"

namespace corvanta {

std::atomic<AppFacade*> AppFacade::_instance{nullptr};
std::mutex AppFacade::_instanceLock;

AppFacade& AppFacade::Instance() {
    AppFacade* instance = _instance.load(std::memory_order_acquire);
    if (!instance) {
        std::lock_guard lock(_instanceLock);
        // Another thread may have created the instance while this one waited for the lock.
        instance = _instance.load(std::memory_order_relaxed);
        if (!instance) {
            // Lives for the whole process, like the controller it fronts.
            instance = new AppFacade();
            _instance.store(instance, std::memory_order_release);
        }
    }
    return *instance;
}

AppFacade::AppFacade() {
    // Runs while Instance() holds _instanceLock, which is not recursive, so nothing called from
    // here may call Instance() or SetStartUpCommand().
    InitFramework();
}

void AppFacade::InitFramework() {
    Facade::InitFramework();
    if (startUpCommand_) RegisterCommand(NotiConst::START_UP, *startUpCommand_);
}

void AppFacade::SetStartUpCommand(CommandType command) {
    std::lock_guard lock(_instanceLock);
    startUpCommand_ = command;
    AppFacade* instance = _instance.load(std::memory_order_acquire);
    // A command that is already registered stays, and after start-up none is added.
    if (instance && !instance->startedUp_ && !instance->HasCommand(NotiConst::START_UP))
        instance->RegisterCommand(NotiConst::START_UP, command);
}

void AppFacade::StartUp() {
    startedUp_ = true;
    SendMessageCommand(NotiConst::START_UP);
    // Start-up happens once: a later "StartUp" finds neither command nor views.
    RemoveMultiCommand({NotiConst::START_UP});
}

}  // namespace corvanta
