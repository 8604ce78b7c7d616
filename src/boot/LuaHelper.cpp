/*
 * Gives scripts access to managers, components, sprite templates and byte arrays through static
 * calls that keep no state of their own. A manager is fetched from the facade at the moment of the
 * call, so the answer is null until StartUpCommand has added it. Class lookup goes from a
 * published name through GetType and FullNameOf to the open Lua state, which makes AddComponent
 * and GetComponentInChildren depend on that state. GetComponent skips this path and asks the scene
 * object directly.
 */
#include "boot/LuaHelper.h"

#include <algorithm>
#include <stdexcept>

#include "boot/GameManager.h"
#include "boot/HostComponents.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "core/ObjectPoolManager.h"
#include "core/TimerManager.h"
#include "media/SoundManager.h"
#include "net/NetworkManager.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/LuaState.h"
#include "platform_services/SDKManager.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaManager.h"
#include "scripting/PanelManager.h"
#include "scripting/Util.h"
#include "translation/GoogleTranslationManager.h"

namespace corvanta {
namespace {
// T has to match the type registered under the key; the pairs are fixed in StartUpCommand, so a
// change there needs the same change in the getter.
template <class T>
T* Get(const char* key) {
    return AppFacade::Instance().GetManager<T>(key);
}
}  // namespace

ResourceManager* LuaHelper::GetResManager() {
    return Get<ResourceManager>(ManagerName::Resource);
}
PanelManager* LuaHelper::GetPanelManager() {
    return Get<PanelManager>(ManagerName::Panel);
}
NetworkManager* LuaHelper::GetNetManager() {
    return Get<NetworkManager>(ManagerName::Network);
}
SoundManager* LuaHelper::GetSoundManager() {
    return Get<SoundManager>(ManagerName::Sound);
}
GameManager* LuaHelper::GetGameManager() {
    return Get<GameManager>(ManagerName::Game);
}
SDKManager* LuaHelper::GetSDKManager() {
    return Get<SDKManager>(ManagerName::SDK);
}
GoogleTranslationManager* LuaHelper::GetGoogleTranslationManager() {
    return Get<GoogleTranslationManager>(ManagerName::GoogleTranslation);
}
LuaManager* LuaHelper::GetLuaManager() {
    return Get<LuaManager>(ManagerName::Lua);
}
ObjectPoolManager* LuaHelper::GetObjectPoolManager() {
    return Get<ObjectPoolManager>(ManagerName::ObjectPool);
}
TimerManager* LuaHelper::GetTimerManager() {
    return Get<TimerManager>(ManagerName::Timer);
}

std::string LuaHelper::FullNameOf(const platform::engine::ComponentType& type) {
    // The name scripts know the class by is its published one; a class the scripts cannot see
    // has no full name.
    LuaManager* lua = GetLuaManager();
    // While no Lua state is open every type answers an empty name, so GetType matches no real
    // class name, even for types that are registered.
    if (!lua || !lua->IsOpen()) return "";
    const platform::lua::ClassInfo* cls = lua->State()->Runtime().FindByType(type.Type());
    return cls ? cls->fullName : "";
}

// A linear search that asks the Lua runtime for the name of each type it passes, so callers with
// many lookups should keep the result. The first match in registration order wins.
const platform::engine::ComponentType* LuaHelper::GetType(const std::string& classname) {
    for (const platform::engine::ComponentType* type : HostComponentTypes())
        if (FullNameOf(*type) == classname) return type;
    return nullptr;
}

platform::engine::Component* LuaHelper::AddComponent(platform::engine::SceneObject* obj,
                                                     const std::string& classname) {
    // The object is checked before the name, so a destroyed object gives null even when the class
    // name is unknown too.
    if (!platform::engine::IsAlive(obj)) return nullptr;
    const platform::engine::ComponentType* type = GetType(classname);
    if (!type) throw std::invalid_argument("AddComponent: no host class named " + classname);
    return obj->AddComponent(type->Create());
}

platform::engine::Component* LuaHelper::GetComponentInChildren(platform::engine::SceneObject* obj,
                                                               const std::string& classname) {
    // The script's full name is resolved to a type first, because the search below goes by the
    // engine's registered name, which can differ from the published one. Unlike AddComponent, an
    // unknown class gives null here and does not throw.
    const platform::engine::ComponentType* type = GetType(classname);
    if (!platform::engine::IsAlive(obj) || !type) return nullptr;
    platform::engine::Component* found = nullptr;
    // The visitor answers true to go on and false at the first hit. Since found is assigned at
    // every object, walking on past a hit would overwrite it with a later result.
    obj->VisitSubtree(false, [&](const platform::engine::SceneObject& o) {
        found = o.GetComponent(type->Name());
        return found == nullptr;
    });
    return found;
}

platform::engine::Component* LuaHelper::GetComponent(platform::engine::SceneObject* obj,
                                                     const std::string& classname) {
    // The name goes to the engine unchanged, so it must be the registered type name and not the
    // published one with its module path.
    return platform::engine::IsAlive(obj) ? obj->GetComponent(classname) : nullptr;
}

void LuaHelper::LoadSpriteModel(const std::string& uri, const platform::engine::Vector2& pos,
                                std::function<void(platform::engine::SceneObject*)> callback) {
    namespace eng = platform::engine;
    std::string bundle, asset;
    Util::ParseBundleAssetURI(uri, bundle, asset, '@');
    ResourceManager* res = GetResManager();
    if (!res) return;
    // The lambda owns copies of the bundle name and the position, and takes over the callback,
    // because the locals and the caller's references may be gone when the load completes.
    res->LoadPrefab(bundle, asset,
                    [bundle, pos, callback = std::move(callback)](
                        const std::shared_ptr<eng::AssetBundle>&, const AssetList* objects,
                        const std::string&) {
                        // Only the first loaded asset counts. A null list, an empty list and an
                        // asset that is not an object template all end as a null prefab.
                        auto prefab =
                            objects && !objects->empty()
                                ? std::dynamic_pointer_cast<eng::ObjectTemplate>(objects->front())
                                : nullptr;
                        if (!prefab) {
                            if (callback) callback(nullptr);
                            return;
                        }
                        eng::SceneObject* copy = prefab->Instantiate();
                        copy->GetTransform()->SetPosition({pos.x, pos.y, 0});
                        // The manager is looked up again, since the pointer from the start of the
                        // load may no longer be valid. The bundle is released only after the copy
                        // exists, and before the callback receives it.
                        if (ResourceManager* r = GetResManager())
                            r->UnloadAssetBundle(bundle, false);
                        if (callback) callback(copy);
                    });
}

std::vector<std::uint8_t> LuaHelper::Utf8ToByte(const std::string& text) {
    // Copies byte for byte without checking the encoding, so ByteToUtf8 restores exactly the same
    // string, zero bytes included.
    return {text.begin(), text.end()};
}

std::string LuaHelper::ByteToUtf8(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

void LuaHelper::ArrayCopy(const std::vector<std::uint8_t>& src, std::int64_t srcStart,
                          std::vector<std::uint8_t>& dst, std::int64_t dstStart, std::int64_t len) {
    auto fits = [](std::int64_t start, std::int64_t n, std::size_t size) {
        // Negative values are rejected before the casts, and two non-negative 64-bit values cannot
        // overflow an unsigned sum. With size 10, start 6 and n 4 give 10 and fit, while start 7
        // gives 11 and does not. A length of zero is accepted even at start 10.
        return start >= 0 && n >= 0 &&
               static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(n) <= size;
    };
    // Both ranges are checked before any byte is written, so a failed call leaves dst unchanged.
    if (!fits(srcStart, len, src.size()) || !fits(dstStart, len, dst.size()))
        throw std::out_of_range("ArrayCopy: the range lies outside the arrays");
    std::copy(src.begin() + srcStart, src.begin() + srcStart + len, dst.begin() + dstStart);
}

void LuaHelper::OnCallLuaFunc(const std::vector<std::uint8_t>& data,
                              const std::function<void(const std::vector<std::uint8_t>&)>& func) {
    // The function runs before the log line, so if it throws, the length is not logged;
    // OnJsonCallFunc logs first.
    if (func) func(data);
    platform::engine::Log::Warning("OnCallLuaFunc length:>>" + std::to_string(data.size()));
}

namespace {
// Characters of UTF-8 text: every byte that does not continue a sequence starts one.
std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Continuation bytes have the top bits 10. For "aé", the bytes 61 C3 A9 mask to 40, C0 and
        // 80, so the count is 2 although the string holds 3 bytes.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}
}  // namespace

void LuaHelper::OnJsonCallFunc(const std::string& data,
                               const std::function<void(const std::string&)>& func) {
    platform::engine::Log::Warning("OnJsonCallback data:>>" + data + " lenght:>>" +
                                   std::to_string(CharacterCount(data)));
    if (func) func(data);
}

}  // namespace corvanta
