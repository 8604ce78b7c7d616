#include "platform/engine/assets/AssetBundle.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/engine/Log.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/net/ZipArchive.h"

namespace corvanta::platform::engine {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string WithoutExtension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Loaded bundles by name; a bundle is loaded at most once at a time.
std::vector<std::weak_ptr<AssetBundle>>& Registry() {
    static std::vector<std::weak_ptr<AssetBundle>> registry;
    return registry;
}

void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

}  // namespace

AssetBundle::AssetBundle() = default;

AssetBundle::~AssetBundle() = default;

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path,
                                                       std::string* error) {
    auto archive = std::make_unique<net::ZipArchive>();
    std::string zipError;
    if (!archive->OpenFile(path, zipError)) {
        SetError(error, "cannot open asset bundle " + path + ": " + zipError);
        return nullptr;
    }
    auto bundle = std::make_shared<AssetBundle>();
    if (!bundle->Open(std::move(archive), path, error)) return nullptr;
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes,
                                                         std::string* error) {
    auto archive = std::make_unique<net::ZipArchive>();
    std::string zipError;
    if (!archive->OpenMemory(std::move(bytes), zipError)) {
        SetError(error, "cannot open asset bundle from memory: " + zipError);
        return nullptr;
    }
    auto bundle = std::make_shared<AssetBundle>();
    if (!bundle->Open(std::move(archive), "<memory>", error)) return nullptr;
    return bundle;
}

bool AssetBundle::Open(std::unique_ptr<net::ZipArchive> archive, const std::string& source,
                       std::string* error) {
    std::vector<std::uint8_t> indexBytes;
    std::string zipError;
    if (!archive->ReadEntry(kIndexEntry, indexBytes, zipError, 64u * 1024u * 1024u)) {
        SetError(error, "asset bundle " + source + " has no index: " + zipError);
        return false;
    }
    auto index = nlohmann::json::parse(indexBytes.begin(), indexBytes.end(), nullptr, false);
    if (index.is_discarded() || !index.is_object() || !index.contains("name") ||
        !index["name"].is_string() || !index.contains("assets") || !index["assets"].is_array()) {
        SetError(error, "asset bundle " + source + " has a malformed index");
        return false;
    }
    if (index.value("version", 0) > kFormatVersion) {
        SetError(error, "asset bundle " + source + " is of a newer format (" +
                            std::to_string(index.value("version", 0)) + ")");
        return false;
    }
    std::string name = index["name"].get<std::string>();
    if (FindLoaded(name)) {
        SetError(error, "The asset bundle '" + name +
                            "' can't be loaded because another asset bundle with the same name is "
                            "already loaded");
        return false;
    }
    for (const auto& a : index["assets"]) {
        if (!a.is_object() || !a.contains("name") || !a["name"].is_string()) continue;
        AssetBundleEntry e;
        e.name = a["name"].get<std::string>();
        e.path = a.value("path", e.name);
        e.type = a.value("type", std::string(TextAsset::kTypeName));
        e.entry = a.value("entry", std::string());
        if (auto s = a.find("settings"); s != a.end()) e.settings = *s;
        std::size_t i = entries_.size();
        entries_.push_back(std::move(e));
        const AssetBundleEntry& added = entries_.back();
        for (const std::string& key :
             {Lower(added.name), Lower(WithoutExtension(added.name)), Lower(added.path)}) {
            lookup_.emplace(key, i);
        }
    }
    bundleName_ = std::move(name);
    SetName(bundleName_);
    source_ = source;
    archive_ = std::move(archive);
    Registry().push_back(std::static_pointer_cast<AssetBundle>(shared_from_this()));
    return true;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::AllLoaded() {
    std::vector<std::shared_ptr<AssetBundle>> out;
    auto& registry = Registry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [](const std::weak_ptr<AssetBundle>& w) {
                                      auto b = w.lock();
                                      return !b || !b->IsLoaded();
                                  }),
                   registry.end());
    for (auto& w : registry)
        if (auto b = w.lock()) out.push_back(std::move(b));
    return out;
}

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view name) {
    for (auto& b : AllLoaded())
        if (b->bundleName_ == name) return b;
    return nullptr;
}

void AssetBundle::UnloadAll(bool unloadAllLoadedObjects) {
    for (auto& b : AllLoaded()) b->Unload(unloadAllLoadedObjects);
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const auto& e : entries_) names.push_back(Lower(e.path));
    return names;
}

const AssetBundleEntry* AssetBundle::FindEntry(std::string_view assetName) const {
    auto it = lookup_.find(Lower(assetName));
    return it == lookup_.end() ? nullptr : &entries_[it->second];
}

std::shared_ptr<Asset> AssetBundle::Build(const AssetBundleEntry& entry) {
    std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
    if (auto it = loaded_.find(index); it != loaded_.end() && !it->second->IsDestroyed())
        return it->second;
    if (!archive_) return nullptr;
    const AssetKind* kind = AssetKinds::Find(entry.type);
    if (!kind) {
        Log::Error("Asset bundle " + bundleName_ + ": unknown asset type '" + entry.type + "' of " +
                   entry.name);
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!entry.entry.empty() && !archive_->ReadEntry(entry.entry, bytes, error)) {
        Log::Error("Asset bundle " + bundleName_ + ": cannot read " + entry.name + ": " + error);
        return nullptr;
    }
    std::shared_ptr<Asset> asset =
        kind->build(entry.name, std::move(bytes), entry.settings, *this, error);
    if (!asset) {
        Log::Error("Asset bundle " + bundleName_ + ": cannot build " + entry.name + ": " + error);
        return nullptr;
    }
    loaded_[index] = asset;
    return asset;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view assetName,
                                              std::string_view typeName) {
    const AssetBundleEntry* entry = FindEntry(assetName);
    if (!entry) return nullptr;
    auto asset = Build(*entry);
    if (!asset || !AssetIsOfType(*asset, typeName, false)) return nullptr;
    return asset;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAllAssets(std::string_view typeName) {
    std::vector<std::shared_ptr<Asset>> out;
    for (const auto& entry : entries_) {
        if (!typeName.empty() && typeName != "Object" && entry.type != typeName) {
            // Entries of another kind may still build into a matching runtime type (sprites of a
            // texture); only those of the same declared kind are built here.
            continue;
        }
        if (auto asset = Build(entry); asset && AssetIsOfType(*asset, typeName, true))
            out.push_back(asset);
    }
    return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string assetName,
                                                                std::string typeName) {
    auto request = std::make_shared<AssetBundleRequest>(
        std::static_pointer_cast<AssetBundle>(shared_from_this()), std::move(assetName),
        std::move(typeName), false);
    AsyncOperationQueue::Enqueue(request);
    return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(std::string typeName) {
    auto request = std::make_shared<AssetBundleRequest>(
        std::static_pointer_cast<AssetBundle>(shared_from_this()), std::string(),
        std::move(typeName), true);
    AsyncOperationQueue::Enqueue(request);
    return request;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects) {
        for (auto& [i, asset] : loaded_) asset->Release();
    }
    loaded_.clear();
    archive_.reset();
    MarkDestroyed();
}

void AssetBundleCreateRequest::Execute() {
    bundle_ = AssetBundle::LoadFromFile(path_, &error_);
}

void AssetBundleRequest::Execute() {
    auto bundle = bundle_.lock();
    if (!bundle || !bundle->IsLoaded()) return;
    if (all_) {
        assets_ = bundle->LoadAllAssets(type_);
    } else if (auto asset = bundle->LoadAsset(name_, type_)) {
        assets_.push_back(std::move(asset));
    }
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
    auto request = std::make_shared<AssetBundleCreateRequest>(path);
    AsyncOperationQueue::Enqueue(request);
    return request;
}

}  // namespace corvanta::platform::engine
