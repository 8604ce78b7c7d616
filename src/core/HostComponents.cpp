/*
 * Fills the engine's component registry in one pass, the engine's own types first and the host's
 * concrete components after them. A host component that scenes or templates should be able to name
 * needs its own line here. The shared base Manager has none, since only the types derived from it
 * are listed.
 */
#include "core/HostComponents.h"

#include "core/GameManager.h"
#include "core/Main.h"
#include "core/NetworkManager.h"
#include "core/ObjectPoolManager.h"
#include "core/ThreadManager.h"
#include "core/TimerManager.h"
#include "core/View.h"
#include "media/SoundManager.h"
#include "net/clientMinaApp.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/EngineComponents.h"
#include "platform_services/SDKManager.h"
#include "resources/ResourceManager.h"
#include "resources/WebRequestDownLoad.h"
#include "scripting/LuaBehaviour.h"
#include "scripting/LuaManager.h"
#include "scripting/MyLuaBehaviour.h"
#include "scripting/PanelManager.h"
#include "translation/GoogleTranslationManager.h"

namespace corvanta {

void RegisterHostComponents() {
    using platform::engine::ComponentRegistry;
    // Registering a type again is harmless, so this may run more than once.
    platform::engine::RegisterEngineComponents();
    ComponentRegistry::Register<Main>();
    ComponentRegistry::Register<View>();
    ComponentRegistry::Register<SDKManager>();
    ComponentRegistry::Register<LuaManager>();
    ComponentRegistry::Register<PanelManager>();
    ComponentRegistry::Register<SoundManager>();
    // Registration goes by type and is separate from the facade keys in ManagerName: this type's
    // key there is "TimeManager", so changing one does not change the other.
    ComponentRegistry::Register<TimerManager>();
    ComponentRegistry::Register<NetworkManager>();
    ComponentRegistry::Register<ResourceManager>();
    ComponentRegistry::Register<ThreadManager>();
    ComponentRegistry::Register<GameManager>();
    ComponentRegistry::Register<ObjectPoolManager>();
    ComponentRegistry::Register<GoogleTranslationManager>();
    ComponentRegistry::Register<MyLuaBehaviour>();
    ComponentRegistry::Register<LuaBehaviour>();
    ComponentRegistry::Register<clientMinaApp>();
    ComponentRegistry::Register<WebRequestDownLoad>();
}

}  // namespace corvanta
