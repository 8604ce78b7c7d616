/*
 * Stores a function pointer in the Lua manager and a command type in the facade; neither is run at
 * this point.
 */
#include "boot/Host.h"

#include "boot/HostComponents.h"
#include "boot/HostLuaClasses.h"
#include "boot/StartUpCommand.h"
#include "core/AppFacade.h"
#include "scripting/LuaManager.h"

namespace corvanta {

void InstallHost() {
    RegisterHostComponents();
    LuaManager::SetClassRegistration(&RegisterHostLuaClasses);
    AppFacade::SetStartUpCommand(CommandType::Of<StartUpCommand>());
}

}  // namespace corvanta
