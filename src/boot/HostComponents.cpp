/*
 * Registers the component types of the engine, the UI, the device layer and the host, and collects
 * the host's own in a list on the way. A type passed to Host enters both the registry and the
 * list, while those handled by the engine, UI, widget and device functions stay out of the list.
 * LuaHelper::GetType walks that list to turn a class name from a script into a type, so it finds
 * nothing until RegisterHostComponents has run.
 */
#include "boot/HostComponents.h"

#include <algorithm>

#include "boot/GameManager.h"
#include "core/AppFacade.h"
#include "core/Main.h"
#include "core/ManagerName.h"
#include "core/ObjectPoolManager.h"
#include "core/ThreadManager.h"
#include "core/TimerManager.h"
#include "core/View.h"
#include "effects/EffectsComponents.h"
#include "fog/FogLua.h"
#include "map/CameraForMap.h"
#include "map/MapMgr.h"
#include "map/MapObjectsComponents.h"
#include "media/SoundManager.h"
#include "media/VideoManager.h"
#include "net/NetworkManager.h"
#include "net/clientMinaApp.h"
#include "platform/device/DeviceComponents.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/EngineComponents.h"
#include "platform/ui/UiComponents.h"
#include "platform_services/DownloadObbExample.h"
#include "platform_services/SDKManager.h"
#include "racing/CameraForRacing.h"
#include "racing/CarMgr.h"
#include "racing/TrackMgr.h"
#include "resources/ResourceManager.h"
#include "resources/WebRequestDownLoad.h"
#include "scripting/LuaBehaviour.h"
#include "scripting/LuaManager.h"
#include "scripting/MyLuaBehaviour.h"
#include "scripting/PanelManager.h"
#include "sea/CameraForSea.h"
#include "sea/SeaMapObj.h"
#include "sea/SeaNpcObj.h"
#include "touch/LuaTouchDispatcher.h"
#include "translation/GoogleTrans.h"
#include "translation/GoogleTranslationHelper.h"
#include "translation/GoogleTranslationManager.h"
#include "ui_widgets/ExDrawImage.h"
#include "ui_widgets/UiWidgetsLua.h"

namespace corvanta {

namespace {

// The list is built on the first call, so it does not depend on the order in which static objects
// of different sources are initialised. It holds plain pointers and owns none of the types.
std::vector<const platform::engine::ComponentType*>& HostTypes() {
    static std::vector<const platform::engine::ComponentType*> types;
    return types;
}

template <class T>
void Host() {
    // The address is kept after this call, so the registry's object has to outlive every use of
    // the list.
    const platform::engine::ComponentType* type =
        &platform::engine::ComponentRegistry::Register<T>();
    auto& types = HostTypes();
    // The comparison is by address: a repeated registration that yields the same object leaves the
    // list, and the order of first registration, unchanged.
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
}

}  // namespace

const std::vector<const platform::engine::ComponentType*>& HostComponentTypes() {
    return HostTypes();
}

void RegisterHostComponents() {
    // Registering a type again is harmless, so this may run more than once.
    platform::engine::RegisterEngineComponents();
    platform::ui::RegisterUiComponents();
    RegisterUiWidgetsComponents();
    // The sound manager is looked up at each sound and not captured here, because StartUpCommand
    // adds it later. Until then the lookup gives null and the request is dropped silently.
    ExDrawImage::playSound = [](const std::string& url) {
        if (auto* sm = AppFacade::Instance().GetManager<SoundManager>(ManagerName::Sound))
            sm->PlaySoundByUI(url, 1.0f, false);
    };
    platform::device::RegisterDeviceComponents();
    Host<Main>();
    Host<View>();
    Host<SDKManager>();
    Host<LuaManager>();
    Host<PanelManager>();
    Host<SoundManager>();
    Host<TimerManager>();
    Host<NetworkManager>();
    Host<ResourceManager>();
    Host<ThreadManager>();
    Host<GameManager>();
    Host<ObjectPoolManager>();
    Host<GoogleTranslationManager>();
    Host<GoogleTranslationHelper>();
    Host<GoogleTrans>();
    Host<MyLuaBehaviour>();
    Host<LuaBehaviour>();
    Host<clientMinaApp>();
    Host<WebRequestDownLoad>();
    Host<SeaMapObj>();
    Host<ShipDir>();
    Host<SeaNpcObj>();
    Host<CameraForSea>();
    Host<TrackMgr>();
    Host<CarMgr>();
    Host<CameraForRacing>();
    Host<LuaTouchDispatcher>();
    Host<MapMgr>();
    Host<CameraForMap>();
    // T appears in no parameter and cannot be deduced, so the helper has to name the type
    // explicitly each time it calls this lambda.
    ForEachMapObjectsComponent([]<class T>() { Host<T>(); });
    effects::ForEachEffectsComponent([]<class T>() { Host<T>(); });
    Host<VideoManager>();
    Host<DownloadObbExample>();
    fog::ForEachFogComponent([]<class T>() { Host<T>(); });
}

}  // namespace corvanta
