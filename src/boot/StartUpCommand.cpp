/*
 * Brings up the managers in one pass: it checks the environment, registers the socket command,
 * makes sure the scene has the object that carries the managers, adds them in order and logs their
 * names. Both early returns leave the application without managers.
 */
#include "boot/StartUpCommand.h"

#include "boot/GameManager.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "core/NotiConst.h"
#include "core/ObjectPoolManager.h"
#include "core/ThreadManager.h"
#include "core/TimerManager.h"
#include "media/SoundManager.h"
#include "net/NetworkManager.h"
#include "net/SocketCommand.h"
#include "platform/engine/system/Log.h"
#include "platform_services/SDKManager.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaManager.h"
#include "scripting/PanelManager.h"
#include "scripting/Util.h"
#include "translation/GoogleTranslationManager.h"

namespace corvanta {

void StartUpCommand::Execute(const MessagePtr& /*message*/) {
    if (!Util::CheckEnvironment()) return;

    AppFacade& facade = AppFacade::Instance();
    // This comes before the scene check, so the command stays registered even when no manager can
    // be created.
    facade.RegisterCommand(NotiConst::DISPATCH_MESSAGE, CommandType::Of<SocketCommand>());

    // Tested up front so that a scene without the object stops with one clear error and not with a
    // partial set of managers.
    if (!facade.AppGameManager()) {
        platform::engine::Log::Error(
            "StartUp: the scene has no object named \"GameManager\"; no manager was created");
        return;
    }
    // The order matters: the SDK bridge learns the channel before anything asks for it, and the
    // game manager starts the boot from its creation hook once the managers above it exist.
    facade.AddManager<SDKManager>(ManagerName::SDK);
    facade.AddManager<LuaManager>(ManagerName::Lua);
    facade.AddManager<PanelManager>(ManagerName::Panel);
    facade.AddManager<SoundManager>(ManagerName::Sound);
    facade.AddManager<TimerManager>(ManagerName::Timer);
    facade.AddManager<NetworkManager>(ManagerName::Network);
    facade.AddManager<ResourceManager>(ManagerName::Resource);
    facade.AddManager<ThreadManager>(ManagerName::Thread);
    facade.AddManager<GameManager>(ManagerName::Game);
    // Added behind the game manager, whose creation hook therefore cannot find the pools yet;
    // GameManager fetches them at the end of the boot.
    facade.AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
    facade.AddManager<GoogleTranslationManager>(ManagerName::GoogleTranslation);

    std::string names;
    for (const std::string& name : facade.ManagerNames())
        names += (names.empty() ? "" : ", ") + name;
    platform::engine::Log::Info("StartUp: managers registered: " + names);
}

}  // namespace corvanta
