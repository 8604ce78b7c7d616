#include "resources/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>

#include "core/AppConst.h"
#include "platform/engine/Engine.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/assets/Resources.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"
#include "platform/engine/system/Suggest.h"
#include "platform/engine/web/WebBundleDownload.h"
#include "platform/lua/LuaStack.h"
#include "resources/BundlePaths.h"

namespace corvanta {
namespace {

using corvanta::platform::engine::EndsWith;
using corvanta::platform::engine::Lower;

namespace eng = platform::engine;
using eng::Log;

std::size_t FindIgnoreCase(const std::string& text, const std::string& what) {
    return Lower(text).find(Lower(what));
}

bool IsOpen(const std::shared_ptr<AssetBundleInfo>& info) {
    return info && info->m_AssetBundle && info->m_AssetBundle->IsLoaded();
}

// A script callback gets (bundle, array of objects). Errors inside it are the script's: they are
// logged and do not stop the other requests.
void CallScript(const platform::lua::LuaFunction& func,
                const std::shared_ptr<eng::AssetBundle>& bundle, const AssetList& objects) {
    if (!func) return;
    try {
        func.Call(bundle, objects);
    } catch (const std::exception& e) {
        Log::Error(std::string("Asset load callback failed: ") + e.what());
    }
}

// One warning for an asset the bundle does not hold as the kind asked for, naming the closest
// names it does hold (of that kind first).
void WarnMissingAsset(const eng::AssetBundle& bundle, const std::string& abName,
                      const std::string& assetName, const std::string& type) {
    std::vector<std::string> sameKind, all;
    for (const eng::AssetBundleEntry& e : bundle.Entries()) {
        all.push_back(e.name);
        if (e.type == type) sameKind.push_back(e.name);
        for (const eng::SubAssetInfo& sub : e.subAssets) {
            all.push_back(sub.name);
            if (sub.typeName == type) sameKind.push_back(sub.name);
        }
    }
    std::vector<std::string> closest = eng::ClosestNames(assetName, sameKind, 3);
    if (closest.empty()) closest = eng::ClosestNames(assetName, all, 3);
    std::string message =
        "LoadAsset: bundle " + abName + " holds no " + type + " named '" + assetName + "'";
    if (!closest.empty()) {
        message += " (closest:";
        for (std::size_t i = 0; i < closest.size(); ++i) message += (i ? ", " : " ") + closest[i];
        message += ")";
    } else if (all.empty()) {
        message += " (the bundle is empty)";
    }
    Log::Warning(message);
}

void CallHost(const BundleLoadCallback& func, const std::shared_ptr<eng::AssetBundle>& bundle,
              const AssetList* objects, const std::string& url) {
    if (!func) return;
    try {
        func(bundle, objects, url);
    } catch (const std::exception& e) {
        Log::Error(std::string("Asset load callback failed: ") + e.what());
    }
}

}  // namespace

void ResourceManager::Initialize(const std::string& manifestName, std::function<void()> initOK) {
    LoadAsset(
        eng::AssetBundleManifest::kTypeName, manifestName, {eng::AssetBundleManifest::kAssetName},
        "",
        [this, initOK](const std::shared_ptr<eng::AssetBundle>&, const AssetList* objects,
                       const std::string&) {
            if (objects && !objects->empty()) {
                m_AssetBundleManifest =
                    std::dynamic_pointer_cast<eng::AssetBundleManifest>(objects->front());
                m_AllManifest = m_AssetBundleManifest ? m_AssetBundleManifest->GetAllAssetBundles()
                                                      : std::vector<std::string>{};
            }
            if (initOK) initOK();
        },
        {}, false);
}

std::optional<std::string> ResourceManager::GetRealAssetPath(const std::string& abName) const {
    if (abName == AppConst::AssetDir) return abName;
    std::string name = Lower(abName);
    if (!EndsWith(name, AppConst::ExtName)) name += AppConst::ExtName;
    if (name.find('/') != std::string::npos) return name;
    for (const std::string& entry : m_AllManifest) {
        auto slash = entry.rfind('/');
        if ((slash == std::string::npos ? entry : entry.substr(slash + 1)) == name) return entry;
    }
    Log::Error("GetRealAssetPath Error:>>" + name);
    return std::nullopt;
}

bool ResourceManager::ParseBundleName(bool isWebAb, std::string& bundleName, std::uint32_t& verCode,
                                      std::string& url) const {
    if (!isWebAb) return true;
    static const std::string kVersionMark = "?ver=";
    static const std::string kFolderMark = std::string(AppConst::AssetDir) + "/";
    std::size_t ver = FindIgnoreCase(bundleName, kVersionMark);
    if (ver != std::string::npos && ver > 0) {
        const std::string digits = bundleName.substr(ver + kVersionMark.size());
        std::uint32_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return false;
        verCode = value;
        bundleName = bundleName.substr(0, ver);
        url = bundleName;
    }
    std::size_t folder = FindIgnoreCase(bundleName, kFolderMark);
    if (folder != std::string::npos && folder > 0)
        bundleName = bundleName.substr(folder + kFolderMark.size());
    return true;
}

bool ResourceManager::LoadAsset(const std::string& assetType, const std::string& abName,
                                const std::vector<std::string>& assetNames,
                                const std::string& assetUrl, BundleLoadCallback sharpFunc,
                                platform::lua::LuaFunction luaFunc, bool loadSubAssets) {
    std::optional<std::string> real = GetRealAssetPath(abName);
    if (!real) return false;
    bool isWebAb = real->find("http") != std::string::npos;
    std::string key = *real;
    std::string url = *real;
    std::uint32_t verCode = 0;
    if (!ParseBundleName(isWebAb, key, verCode, url)) {
        Log::Error("LoadAsset: the version of " + *real + " is not a number");
        return false;
    }
    LoadAssetRequest request{assetType,     assetNames, std::move(luaFunc), std::move(sharpFunc),
                             loadSubAssets, assetUrl};
    ForgetClosedBundles();
    if (auto it = m_LoadRequests.find(key); it != m_LoadRequests.end()) {
        it->second.push_back(std::move(request));
        return true;
    }
    try {
        m_LoadRequests[key].push_back(std::move(request));
        eng::Engine::Current().StartTask(OnLoadAsset(key, isWebAb, verCode, url), this);
    } catch (const std::exception& e) {
        Log::Warning(e.what());
        if (auto it = m_LoadRequests.find(key); it != m_LoadRequests.end()) {
            if (!it->second.empty()) it->second.pop_back();
            if (it->second.empty()) m_LoadRequests.erase(it);
        }
        return false;
    }
    return true;
}

void ResourceManager::LoadPrefab(const std::string& abName, const std::string& assetName,
                                 BundleLoadCallback func) {
    LoadAsset(eng::ObjectTemplate::kTypeName, abName, {assetName}, "", std::move(func), {}, false);
}

void ResourceManager::LoadPrefab(const std::string& abName,
                                 const std::vector<std::string>& assetNames,
                                 BundleLoadCallback func) {
    LoadAsset(eng::ObjectTemplate::kTypeName, abName, assetNames, "", std::move(func), {}, false);
}

void ResourceManager::LoadPrefab(const std::string& abName,
                                 const std::vector<std::string>& assetNames,
                                 platform::lua::LuaFunction func) {
    LoadAsset(eng::ObjectTemplate::kTypeName, abName, assetNames, "", {}, std::move(func), false);
}

namespace {
eng::Task AnswerNothingLater(std::function<void(std::shared_ptr<eng::ObjectTemplate>)> func) {
    co_await eng::NextFrame{};
    func(nullptr);
}
}  // namespace

void ResourceManager::LoadPrefab(const std::string& uri,
                                 std::function<void(std::shared_ptr<eng::ObjectTemplate>)> func) {
    std::string bundleName, assetName;
    BundlePaths::ParseBundleAssetURI(uri, bundleName, assetName, '@');
    const bool queued = LoadAsset(
        eng::ObjectTemplate::kTypeName, bundleName, {assetName}, "",
        [func](const std::shared_ptr<eng::AssetBundle>&, const AssetList* objects,
               const std::string&) {
            if (!func) return;
            std::shared_ptr<eng::ObjectTemplate> first;
            if (objects && !objects->empty())
                first = std::dynamic_pointer_cast<eng::ObjectTemplate>(objects->front());
            func(first);
        },
        {}, false);
    // A request refused at once (an unknown bundle) still answers, with nothing, in a later
    // frame, as every other failure does: callers go on to their next step either way.
    if (!queued && func) eng::Engine::Current().StartTask(AnswerNothingLater(func), this);
}

void ResourceManager::LoadMaterial(const std::string& uri, std::shared_ptr<eng::Material> mat,
                                   std::function<void(std::shared_ptr<eng::Material>)> func) {
    if (auto it = m_matDic.find(uri); it != m_matDic.end()) {
        if (func) func(it->second);
        return;
    }
    std::string bundleName, assetName;
    BundlePaths::ParseBundleAssetURI(uri, bundleName, assetName, '@');
    LoadAsset(
        eng::Texture2D::kTypeName, bundleName, {assetName}, uri,
        // The uri is kept by the closure: a failed load answers with an empty url.
        [this, uri, mat, func, bundleName, assetName](const std::shared_ptr<eng::AssetBundle>&,
                                                      const AssetList* objects,
                                                      const std::string&) {
            std::shared_ptr<eng::Material> result;
            if (auto it = m_matDic.find(uri); it != m_matDic.end()) {
                result = it->second;
            } else {
                std::shared_ptr<eng::Texture2D> texture;
                if (objects && objects->size() == 1) {
                    texture = std::dynamic_pointer_cast<eng::Texture2D>(objects->front());
                } else if (objects) {
                    for (const auto& o : *objects) {
                        if (o && Lower(o->Name()) == assetName) {
                            texture = std::dynamic_pointer_cast<eng::Texture2D>(o);
                            break;
                        }
                    }
                }
                result = std::make_shared<eng::Material>(mat ? mat->GetShader() : nullptr);
                if (mat) result->CopyPropertiesFromMaterial(*mat);
                result->SetMainTexture(texture);
                // A bundle that could not be loaded is not remembered, so a later call retries.
                if (objects) m_matDic[uri] = result;
            }
            if (func) func(result);
            UnloadAssetBundle(bundleName, false);
        },
        {}, true);
}

std::shared_ptr<eng::Asset> ResourceManager::Load(const std::string& path) {
    return eng::Resources::Load(path);
}

std::shared_ptr<AssetBundleInfo> ResourceManager::GetLoadedAssetBundle(
    const std::string& abName) const {
    auto it = m_LoadedAssetBundles.find(abName);
    if (it == m_LoadedAssetBundles.end() || !IsOpen(it->second)) return nullptr;
    if (auto deps = m_Dependencies.find(abName); deps != m_Dependencies.end()) {
        for (const std::string& d : deps->second) {
            auto dep = m_LoadedAssetBundles.find(d);
            if (dep == m_LoadedAssetBundles.end() || !IsOpen(dep->second)) return nullptr;
        }
    }
    return it->second;
}

void ResourceManager::ForgetClosedBundles() {
    std::erase_if(m_LoadedAssetBundles, [](const auto& entry) { return !IsOpen(entry.second); });
}

std::optional<std::int32_t> ResourceManager::ReferenceCount(const std::string& abName) const {
    auto it = m_LoadedAssetBundles.find(abName);
    if (it == m_LoadedAssetBundles.end()) return std::nullopt;
    return it->second->m_ReferencedCount;
}

void ResourceManager::UnloadAssetBundle(const std::string& abName, bool isThorough) {
    std::optional<std::string> real = GetRealAssetPath(abName);
    if (!real) return;
    std::string name = *real;
    if (name.find("http") != std::string::npos) {
        // A web bundle is known by the key its address was loaded under.
        std::uint32_t ver = 0;
        std::string url = name;
        if (!ParseBundleName(true, name, ver, url)) return;
    }
    ReleaseBundle(name, isThorough);
    if (auto it = m_Dependencies.find(name); it != m_Dependencies.end()) {
        std::vector<std::string> deps = std::move(it->second);
        m_Dependencies.erase(it);
        for (const std::string& d : deps) ReleaseBundle(d, isThorough);
    }
}

void ResourceManager::ReleaseBundle(const std::string& abName, bool isThorough) {
    std::shared_ptr<AssetBundleInfo> info = GetLoadedAssetBundle(abName);
    if (!info) return;
    if (--info->m_ReferencedCount > 0) return;
    if (m_LoadRequests.count(abName)) return;
    if (info->m_AssetBundle) info->m_AssetBundle->Unload(isThorough);
    m_LoadedAssetBundles.erase(abName);
    Log::Info(abName + " has been unloaded successfully");
}

void ResourceManager::GiveBack(const std::string& dependency, bool loadedHere) {
    auto it = m_LoadedAssetBundles.find(dependency);
    if (it == m_LoadedAssetBundles.end()) return;
    // A dependency that was there before this load only loses the reference the load took.
    if (!loadedHere) {
        --it->second->m_ReferencedCount;
        return;
    }
    // One this load brought in goes again, unless another bundle has come to use it meanwhile.
    if (it->second->m_ReferencedCount > 0 || m_LoadRequests.count(dependency)) return;
    for (const auto& [user, deps] : m_Dependencies)
        if (std::find(deps.begin(), deps.end(), dependency) != deps.end()) return;
    ReleaseBundle(dependency, false);
}

bool ResourceManager::WaitsFor(const std::string& dependency, const std::string& abName) const {
    std::string current = dependency;
    for (std::size_t steps = 0; steps <= m_WaitingFor.size(); ++steps) {
        if (current == abName) return true;
        auto it = m_WaitingFor.find(current);
        if (it == m_WaitingFor.end()) return false;
        current = it->second;
    }
    return true;  // a longer chain than there are waits is itself a cycle
}

void ResourceManager::ServeFailed(const std::string& abName) {
    auto it = m_LoadRequests.find(abName);
    if (it != m_LoadRequests.end()) {
        std::vector<LoadAssetRequest> requests = std::move(it->second);
        m_LoadRequests.erase(it);
        // Host callbacks learn of the failure; script callbacks are released without a call.
        for (auto& r : requests) CallHost(r.sharpFunc, nullptr, nullptr, "");
    }
    Log::Error("OnLoadAsset--->>>" + abName);
}

eng::Task ResourceManager::OnLoadAsset(std::string abName, bool isWebAb, std::uint32_t verCode,
                                       std::string url) {
    const long startFrame = eng::Engine::Current().GetClock().frameCount;
    std::shared_ptr<AssetBundleInfo> info = GetLoadedAssetBundle(abName);
    if (!info) {
        std::string type;
        if (auto it = m_LoadRequests.find(abName);
            it != m_LoadRequests.end() && !it->second.empty())
            type = it->second.front().assetType;
        co_await OnLoadAssetBundle(abName, type, isWebAb, verCode, url);
        info = GetLoadedAssetBundle(abName);
    }
    if (!info) {
        // Answers never come inside the call that asked, also when the load failed at once.
        if (eng::Engine::Current().GetClock().frameCount == startFrame) co_await eng::NextFrame{};
        ServeFailed(abName);
        co_return;
    }
    if (!m_LoadRequests.count(abName)) co_return;

    const std::shared_ptr<eng::AssetBundle> bundle = info->m_AssetBundle;
    for (std::size_t i = 0;; ++i) {
        auto it = m_LoadRequests.find(abName);
        if (it == m_LoadRequests.end() || i >= it->second.size()) break;
        // Copied out: callbacks may queue further requests, which moves the list.
        const std::string type = it->second[i].assetType;
        const std::vector<std::string> names = it->second[i].assetNames;
        const bool subAssets = it->second[i].loadSubAssets;
        AssetList result;
        for (const std::string& name : names) {
            if (subAssets) {
                auto op = bundle->LoadAllAssetsAsync(type);
                co_await eng::WaitFor{*op};
                for (const auto& a : op->AllAssets())
                    if (a && type == a->TypeName()) result.push_back(a);
            } else {
                auto op = bundle->LoadAssetAsync(name, type);
                co_await eng::WaitFor{*op};
                result.push_back(op->AssetResult());
                if (!result.back()) {
                    const eng::AssetBundleEntry* entry = bundle->FindEntry(name);
                    if (!entry || (entry->type != type && entry->subAssets.empty()))
                        WarnMissingAsset(*bundle, abName, name, type);
                }
            }
        }
        // A request without names has nothing to wait for; it still answers on a later frame.
        if (eng::Engine::Current().GetClock().frameCount == startFrame) co_await eng::NextFrame{};
        it = m_LoadRequests.find(abName);
        if (it == m_LoadRequests.end() || i >= it->second.size()) break;
        BundleLoadCallback sharp = std::move(it->second[i].sharpFunc);
        it->second[i].sharpFunc = nullptr;
        platform::lua::LuaFunction lua = std::move(it->second[i].luaFunc);
        it->second[i].luaFunc = {};
        const std::string requestUrl = it->second[i].url;
        CallHost(sharp, bundle, &result, requestUrl);
        CallScript(lua, bundle, result);
        lua = {};
        if (auto record = m_LoadedAssetBundles.find(abName); record != m_LoadedAssetBundles.end())
            ++record->second->m_ReferencedCount;
    }
    m_LoadRequests.erase(abName);
}

eng::Task ResourceManager::OnLoadAssetBundle(std::string abName, std::string type, bool isWebAb,
                                             std::uint32_t verCode, std::string url) {
    if (!isWebAb) url = BundlePaths::GetABFileURI(abName);
    const bool isManifest = type == eng::AssetBundleManifest::kTypeName;

    if (!isManifest && m_AssetBundleManifest) {
        std::vector<std::string> deps = m_AssetBundleManifest->GetAllDependencies(abName);
        if (!deps.empty()) {
            m_Dependencies[abName] = deps;
            // Dependencies this load holds a reference on, and whether it loaded them itself.
            std::vector<std::pair<std::string, bool>> taken;
            std::string missing;
            for (const std::string& dep : deps) {
                if (auto it = m_LoadedAssetBundles.find(dep); it != m_LoadedAssetBundles.end()) {
                    ++it->second->m_ReferencedCount;
                    taken.emplace_back(dep, false);
                    continue;
                }
                bool loadHere = true;
                if (m_LoadRequests.count(dep)) {
                    // Another load brings it in; loads waiting for each other would never end.
                    loadHere = false;
                    if (WaitsFor(dep, abName)) {
                        missing = dep;
                        break;
                    }
                    m_WaitingFor[abName] = dep;
                    while (true) {
                        co_await eng::WaitSeconds(kDependencyPollSeconds);
                        if (auto it = m_LoadedAssetBundles.find(dep);
                            it != m_LoadedAssetBundles.end()) {
                            ++it->second->m_ReferencedCount;
                            taken.emplace_back(dep, false);
                            break;
                        }
                        if (!m_LoadRequests.count(dep)) {
                            // That load ended without the bundle: try it here once.
                            loadHere = true;
                            break;
                        }
                    }
                    m_WaitingFor.erase(abName);
                }
                if (!loadHere) continue;
                m_LoadRequests[dep];
                m_WaitingFor[abName] = dep;
                co_await OnLoadAssetBundle(dep, type, false, 0, "");
                m_WaitingFor.erase(abName);
                auto pending = m_LoadRequests.find(dep);
                if (pending != m_LoadRequests.end() && !pending->second.empty()) {
                    // Requests for the dependency itself arrived meanwhile: serve them.
                    eng::Engine::Current().StartTask(OnLoadAsset(dep, false, 0, ""), this);
                } else if (pending != m_LoadRequests.end()) {
                    m_LoadRequests.erase(pending);
                }
                if (m_LoadedAssetBundles.count(dep)) {
                    taken.emplace_back(dep, true);  // its count stays 0
                } else {
                    missing = dep;
                    break;
                }
            }
            if (!missing.empty()) {
                // Without all its dependencies the bundle is of no use: give back what was taken
                // and report the load as failed.
                Log::Error("Dependency " + missing + " of " + abName + " could not be loaded");
                m_Dependencies.erase(abName);
                for (const auto& [dep, loadedHere] : taken) GiveBack(dep, loadedHere);
                co_return;
            }
        }
    }

    // A bundle still open from an earlier load (its dependencies had been unloaded) is used as
    // it is: the engine cannot open a second copy.
    if (auto it = m_LoadedAssetBundles.find(abName); it != m_LoadedAssetBundles.end() &&
                                                     it->second->m_AssetBundle &&
                                                     it->second->m_AssetBundle->IsLoaded())
        co_return;

    std::shared_ptr<eng::AssetBundle> bundle;
    if (!isWebAb) {
        auto op = eng::AssetBundle::LoadFromFileAsync(url);
        co_await eng::WaitFor{*op};
        bundle = op->Bundle();
        // The engine says why (missing file, malformed index, newer format, a name already
        // open): the failure report that follows names only the bundle.
        if (!bundle) Log::Error(op->Error());
    } else {
        std::shared_ptr<eng::WebBundleDownload> download;
        if (isManifest) {
            download = eng::WebBundleDownload::Start(url, std::nullopt);
        } else if (verCode != 0) {
            download = eng::WebBundleDownload::StartVersioned(url, verCode);
        } else {
            download = eng::WebBundleDownload::StartHashed(
                url, abName,
                m_AssetBundleManifest ? m_AssetBundleManifest->GetAssetBundleHash(abName) : "");
        }
        while (!download->IsDone()) co_await eng::WaitSeconds(kWebPollSeconds);
        if (!download->Bundle()) {
            Log::Info(download->Error());
            co_return;
        }
        bundle = download->Bundle();
    }
    if (bundle) m_LoadedAssetBundles[abName] = std::make_shared<AssetBundleInfo>(bundle);
}

}  // namespace corvanta
