/*
 * Opens a zip archive as a named bundle and builds its assets on demand. Open streams the index
 * through IndexReader into entries and fills lower-cased lookup tables; LoadAsset and its
 * relatives find an entry there and pass it to Build, which reads the bytes, calls the registered
 * kind and caches the result. Builders may call back through ResolveReference, so Build can be
 * re-entered for other entries or other bundles. A registry of weak pointers keeps loaded names
 * unique, and assets left by a soft unload move to a separate shared list.
 */
#include "platform/engine/assets/AssetBundle.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <string_view>

#include "platform/engine/assets/AssetBundleJson.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"
#include "platform/net/ZipArchive.h"

namespace corvanta::platform::engine {
namespace {

using corvanta::platform::engine::Lower;

// Cuts at the last dot, but a leading dot is no extension: "lamp.tar.gz" gives "lamp.tar" and
// ".config" stays whole.
std::string WithoutExtension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Loaded bundles by name; a bundle is loaded at most once at a time.
std::vector<std::weak_ptr<AssetBundle>>& Registry() {
    // Weak pointers, so the registry does not keep a bundle alive. Stale entries stay until
    // AllLoaded sweeps them out.
    static std::vector<std::weak_ptr<AssetBundle>> registry;
    return registry;
}

// Assets of bundles unloaded without their objects: users may hold them only through handles
// (scripts do), so they stay until UnloadUnusedAssets finds nobody else holding them.
std::vector<std::shared_ptr<Asset>>& LeftBehind() {
    static std::vector<std::shared_ptr<Asset>> assets;
    return assets;
}

// Callers of the load functions may pass null when they do not want the reason.
void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

using json = nlohmann::json;

// Builds one JSON value from SAX events (the settings of an entry, or a value to skip).
class ValueCapture {
  public:
    bool Active() const { return active_; }
    void Begin() {
        active_ = true;
        root_ = nullptr;
        stack_.clear();
    }
    // Answers true when the value is complete.
    bool Value(json v) {
        // With no container open, the value is itself the whole result. IndexReader calls Open
        // right after Begin, so its values land in the container on top of the stack.
        if (stack_.empty()) {
            root_ = std::move(v);
            active_ = false;
            return true;
        }
        json& top = *stack_.back();
        // An array takes the value at its end; an object stores it under the key last announced,
        // and a repeated key replaces the earlier value.
        if (top.is_array())
            top.push_back(std::move(v));
        else
            top[key_] = std::move(v);
        return false;
    }
    // The stack holds raw pointers into root_. They stay valid because only the innermost open
    // container is changed: an array cannot grow, and so move its children, while one of them is
    // still open. For {"a":[1,{"b":2}]} the stack grows to root, a, and the inner object, then
    // unwinds in reverse.
    void Open(json container) {
        if (stack_.empty()) {
            root_ = std::move(container);
            stack_.push_back(&root_);
            return;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(container));
            stack_.push_back(&top.back());
        } else {
            stack_.push_back(&(top[key_] = std::move(container)));
        }
    }
    // Answers true when the outermost container has closed and Take may be called. Calls must pair
    // with Open, as popping an empty stack is undefined.
    bool Close() {
        stack_.pop_back();
        if (stack_.empty()) active_ = false;
        return stack_.empty();
    }
    void Key(std::string k) { key_ = std::move(k); }
    json Take() { return std::move(root_); }

  private:
    bool active_ = false;
    json root_;
    std::vector<json*> stack_;  // open containers; each is the last child of the one before
    std::string key_;
};

// The flags tell a missing member from an empty string. Open skips an entry without a name, and
// falls back to the name for the path and to TextAsset for the type.
struct IndexEntry {
    std::string name, path, type, entry;
    bool hasName = false, hasPath = false, hasType = false;
    json settings;
};

struct Index {
    std::string name;
    bool hasName = false;
    bool hasAssets = false;
    long long version = 0;
    std::string versionText;  // when the number is beyond `version`'s range
    std::vector<IndexEntry> entries;
};

// Reads the bundle index straight from JSON events: bundles may list thousands of assets, and a
// full document tree would cost more than opening the archive itself. Strings go straight into
// the index; a JSON value is built only for an asset's settings, and values the index does not
// use are skipped by counting their brackets.
class IndexReader final : public json::json_sax_t {
  public:
    // Holds a reference and fills it as events arrive, so the index must outlive the reader and
    // may be partly filled when parsing fails.
    explicit IndexReader(Index& index) : index_(index) {}

    bool null() override { return Other(nullptr); }
    bool boolean(bool v) override { return Other(v); }
    bool number_integer(number_integer_t v) override {
        if (Plain() && depth_ == 1 && field_ == Field::Version) index_.version = v;
        return Other(v);
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (Plain() && depth_ == 1 && field_ == Field::Version) {
            // Beyond every signed version, so still newer than this reader.
            index_.version = v > kMaxVersion ? kMaxVersion : static_cast<long long>(v);
            index_.versionText = std::to_string(v);
        }
        return Other(v);
    }
    bool number_float(number_float_t v, const string_t&) override { return Other(v); }
    bool binary(binary_t&) override { return Other(nullptr); }
    bool string(string_t& v) override {
        // Strings within settings or a skipped value must not reach the fields below, even when
        // their key is "name" or "path".
        if (!Plain()) return Other(std::move(v));
        if (depth_ == 1 && field_ == Field::Name) {
            index_.name = std::move(v);
            index_.hasName = true;
        } else if (depth_ == 3) {
            // Depth 3 is entered only by start_object, which has just appended an entry, so back()
            // exists.
            IndexEntry& e = index_.entries.back();
            switch (field_) {
                case Field::Name:
                    e.name = std::move(v);
                    e.hasName = true;
                    break;
                case Field::Path:
                    e.path = std::move(v);
                    e.hasPath = true;
                    break;
                case Field::Type:
                    e.type = std::move(v);
                    e.hasType = true;
                    break;
                case Field::Entry:
                    e.entry = std::move(v);
                    break;
                case Field::Settings:
                    // Settings that are a plain string are stored directly, without the capture.
                    e.settings = std::move(v);
                    break;
                default:
                    break;
            }
        }
        return true;
    }
    // Keys inside a skipped value are ignored, so field_ still names the member being skipped.
    // Otherwise a nested "settings" key could pass for one of the asset's own.
    bool key(string_t& k) override {
        if (capture_.Active()) {
            capture_.Key(std::move(k));
        } else if (skip_ == 0) {
            field_ = depth_ == 1 ? TopField(k) : AssetField(k);
        }
        return true;
    }
    // The order of the tests matters: an active capture or skip owns the bracket whatever the
    // depth. For {"assets":[{"settings":{"a":1}}]} the depth goes 0, 1, 2, 3, the settings object
    // is captured at depth 3, and the three closing brackets take it back to 0.
    bool start_object(std::size_t) override {
        if (capture_.Active()) return capture_.Open(json::object()), true;
        if (skip_ > 0) return ++skip_, true;
        if (depth_ == 0) return ++depth_, true;  // the index
        if (depth_ == 2) {                       // one asset
            index_.entries.emplace_back();
            return ++depth_, true;
        }
        return Container(json::object());
    }
    bool end_object() override { return End(); }
    bool start_array(std::size_t) override {
        if (capture_.Active()) return capture_.Open(json::array()), true;
        if (skip_ > 0) return ++skip_, true;
        // An "assets" member of another type leaves hasAssets false, and so does an index whose
        // root is an array, which is skipped as a whole. Open then reports it as malformed.
        if (depth_ == 1 && field_ == Field::Assets) {
            index_.hasAssets = true;
            return ++depth_, true;
        }
        return Container(json::array());
    }
    bool end_array() override { return End(); }
    // Answering false stops the parse; Open reports the failure with its own message.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    static constexpr long long kMaxVersion = std::numeric_limits<long long>::max();

    // The member the next value belongs to, where the index reads one.
    enum class Field { Other, Name, Version, Assets, Path, Type, Entry, Settings };
    // The two levels have separate tables because the same word differs by place: "name" is the
    // bundle's here and the asset's below, while "version" inside an asset means nothing.
    static Field TopField(std::string_view k) {
        if (k == "name") return Field::Name;
        if (k == "version") return Field::Version;
        if (k == "assets") return Field::Assets;
        return Field::Other;
    }
    static Field AssetField(std::string_view k) {
        if (k == "name") return Field::Name;
        if (k == "path") return Field::Path;
        if (k == "type") return Field::Type;
        if (k == "entry") return Field::Entry;
        if (k == "settings") return Field::Settings;
        return Field::Other;
    }

    // Neither inside settings nor inside a skipped value.
    bool Plain() const { return !capture_.Active() && skip_ == 0; }
    bool InSettings() const { return depth_ == 3 && field_ == Field::Settings; }

    // A scalar the index keeps only as (part of) an asset's settings.
    template <class V>
    bool Other(V&& v) {
        // While a capture runs, the scalar belongs to it. Otherwise it is kept only when it is the
        // direct value of "settings", and dropped in all other cases.
        if (capture_.Active()) {
            if (capture_.Value(json(std::forward<V>(v))))
                index_.entries.back().settings = capture_.Take();
        } else if (skip_ == 0 && InSettings()) {
            index_.entries.back().settings = json(std::forward<V>(v));
        }
        return true;
    }
    // A container that is an asset's settings is built; any other is skipped.
    bool Container(json container) {
        if (InSettings()) {
            capture_.Begin();
            capture_.Open(std::move(container));
        } else {
            // Counts the bracket just opened. For [[1],{}] the count runs 1, 2, 1, 2, 1, 0, and at
            // 0 normal reading resumes.
            skip_ = 1;
        }
        return true;
    }
    // Serves both bracket kinds, since the parser has already matched them. The innermost state is
    // unwound first, mirroring start_object and start_array, so depth_ changes only for brackets
    // that raised it.
    bool End() {
        if (capture_.Active()) {
            if (capture_.Close()) index_.entries.back().settings = capture_.Take();
        } else if (skip_ > 0) {
            --skip_;
        } else {
            --depth_;
        }
        return true;
    }

    Index& index_;
    ValueCapture capture_;
    int depth_ = 0;  // 1 in the index, 2 in its asset list, 3 in one asset
    std::size_t skip_ = 0;
    Field field_ = Field::Other;
};

}  // namespace

AssetBundle::AssetBundle() = default;

// Defined here, where net::ZipArchive is a complete type, as destroying the owned archive
// requires.
AssetBundle::~AssetBundle() = default;

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path,
                                                       std::string* error) {
    auto archive = std::make_unique<net::ZipArchive>();
    std::string zipError;
    if (!archive->OpenFile(path, zipError)) {
        SetError(error, "cannot open asset bundle " + path + ": " + zipError);
        return nullptr;
    }
    // The bundle has to be owned by a shared_ptr before Open runs, because Open registers it
    // through shared_from_this.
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
    // There is no path to show, so this label stands in for it in error messages.
    if (!bundle->Open(std::move(archive), "<memory>", error)) return nullptr;
    return bundle;
}

// All checks come before the first member is changed, so a refused bundle holds no archive and
// never enters the registry.
bool AssetBundle::Open(std::unique_ptr<net::ZipArchive> archive, const std::string& source,
                       std::string* error) {
    std::vector<std::uint8_t> indexBytes;
    std::string zipError;
    if (!archive->ReadEntry(kIndexEntry, indexBytes, zipError, 64u * 1024u * 1024u)) {
        SetError(error, "asset bundle " + source + " has no index: " + zipError);
        return false;
    }
    Index index;
    IndexReader reader(index);
    const std::string_view text(reinterpret_cast<const char*>(indexBytes.data()),
                                indexBytes.size());
    const bool parsed = ReadJsonEvents(text, reader);
    // An empty bundle name or an empty asset list is accepted; the members only have to be present
    // with the right type.
    if (!parsed || !index.hasName || !index.hasAssets) {
        SetError(error, "asset bundle " + source + " has a malformed index");
        return false;
    }
    if (index.version > kFormatVersion) {
        SetError(error, "asset bundle " + source + " is of a newer format (" +
                            (index.versionText.empty() ? std::to_string(index.version)
                                                       : index.versionText) +
                            ")");
        return false;
    }
    std::string name = std::move(index.name);
    // Bundles already unloaded do not count, so a name is free again after Unload even if someone
    // still holds the old object.
    if (FindLoaded(name)) {
        SetError(error, "The asset bundle '" + name +
                            "' can't be loaded because another asset bundle with the same name is "
                            "already loaded");
        return false;
    }
    entries_.reserve(index.entries.size());
    // Up to three keys per entry: path, name, and name without its extension.
    lookup_.reserve(index.entries.size() * 3);
    for (IndexEntry& a : index.entries) {
        if (!a.hasName) continue;
        AssetBundleEntry e;
        // The name has to be copied into the path before the next line moves it away; swapped
        // round, an entry without a path would get an empty one.
        e.path = a.hasPath ? std::move(a.path) : a.name;
        e.name = std::move(a.name);
        e.type = a.hasType ? std::move(a.type) : std::string(TextAsset::kTypeName);
        e.entry = std::move(a.entry);
        e.settings = std::move(a.settings);
        // Asked once, at load time, so a kind registered later contributes no sub-assets to this
        // bundle. An unknown type is not an error yet; Build reports it when the asset is
        // requested.
        if (const AssetKind* kind = AssetKinds::Find(e.type); kind && kind->declareSubAssets)
            e.subAssets = kind->declareSubAssets(e.name, e.settings);
        std::size_t i = entries_.size();
        entries_.push_back(std::move(e));
        const AssetBundleEntry& added = entries_.back();
        // An entry named "Lamp.png" with path "Art/Lamp.png" is found as "art/lamp.png",
        // "lamp.png" and "lamp". Since emplace leaves an existing key alone, the earlier entry
        // keeps a key that two entries share.
        std::string lowerName = Lower(added.name);
        std::string stem = WithoutExtension(lowerName);
        // Built before the moves below empty the strings. The newline separates name from type,
        // and the type keeps its case, so for a Texture2D entry the key reads "lamp", newline,
        // "Texture2D".
        for (const std::string& key : {Lower(added.path), stem, lowerName})
            typedLookup_.emplace(key + '\n' + added.type, i);
        lookup_.emplace(Lower(added.path), i);
        lookup_.emplace(std::move(stem), i);
        lookup_.emplace(std::move(lowerName), i);
        // Several entries may declare a sub-asset of the same name, so each key holds a list of
        // (entry, position) pairs in index order.
        for (std::size_t k = 0; k < added.subAssets.size(); ++k)
            subLookup_[Lower(added.subAssets[k].name)].emplace_back(i, k);
    }
    // One flag per kept entry, sized after the loop because nameless ones were skipped.
    building_.assign(entries_.size(), false);
    bundleName_ = std::move(name);
    SetName(bundleName_);
    source_ = source;
    archive_ = std::move(archive);
    Registry().push_back(std::static_pointer_cast<AssetBundle>(shared_from_this()));
    return true;
}

// Sweeps out dead and unloaded bundles, then returns strong pointers, so callers can unload
// bundles while walking the list.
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

// A use count of 1 means this list is the last holder. If one kept asset holds another, the second
// may become unused only after the first is gone, so one call may not free both; the answer true
// tells the caller that something went and another call may find more.
bool AssetBundle::ForgetUnusedAssets() {
    auto& kept = LeftBehind();
    auto unused = std::remove_if(kept.begin(), kept.end(), [](const std::shared_ptr<Asset>& a) {
        return a.use_count() == 1 || a->IsDestroyed();
    });
    // Has to be worked out before erase invalidates the iterators.
    bool any = unused != kept.end();
    kept.erase(unused, kept.end());
    return any;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const auto& e : entries_) names.push_back(Lower(e.path));
    return names;
}

// The pointer leads into entries_, which does not change after Open; Build depends on that to
// recover the index.
const AssetBundleEntry* AssetBundle::FindEntry(std::string_view assetName) const {
    auto it = lookup_.find(Lower(assetName));
    return it == lookup_.end() ? nullptr : &entries_[it->second];
}

std::shared_ptr<Asset> AssetBundle::Build(const AssetBundleEntry& entry) {
    // Pointer subtraction gives the index, so `entry` must be an element of entries_ and not a
    // copy.
    std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
    // A cached asset that was destroyed is not handed out again; it is built afresh and replaces
    // the old one.
    if (auto it = loaded_.find(index); it != loaded_.end() && !it->second->IsDestroyed())
        return it->second;
    if (!archive_) return nullptr;
    // A builder can come back here through ResolveReference. If A needs B and B needs A, the
    // second request for A finds its flag set and gets null instead of recursing without end.
    if (building_[index]) {
        Log::Error("Asset bundle " + bundleName_ + ": " + entry.name + " refers to itself");
        return nullptr;
    }
    const AssetKind* kind = AssetKinds::Find(entry.type);
    if (!kind) {
        Log::Error("Asset bundle " + bundleName_ + ": unknown asset type '" + entry.type + "' of " +
                   entry.name);
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    // An entry that names no archive member is built from empty bytes and its settings.
    if (!entry.entry.empty() && !archive_->ReadEntry(entry.entry, bytes, error)) {
        Log::Error("Asset bundle " + bundleName_ + ": cannot read " + entry.name + ": " + error);
        return nullptr;
    }
    building_[index] = true;
    std::shared_ptr<Asset> asset;
    try {
        asset = kind->build(entry.name, std::move(bytes), entry.settings, *this, error);
    } catch (...) {
        building_[index] = false;
        throw;
    }
    building_[index] = false;
    if (!asset) {
        Log::Error("Asset bundle " + bundleName_ + ": cannot build " + entry.name + ": " + error);
        return nullptr;
    }
    loaded_[index] = asset;
    if (kind->buildSubAssets && !entry.subAssets.empty()) {
        // Sub-assets are kept in declared order; one that failed to build leaves a gap (null).
        auto built = kind->buildSubAssets(asset, entry.settings);
        // Slot k must match entry.subAssets[k], because subLookup_ stores k. Each built asset
        // takes the first free slot of its name: with a, b, a declared and b failing, slots 0 and
        // 2 are filled and slot 1 stays null.
        std::vector<std::shared_ptr<Asset>> subs(entry.subAssets.size());
        for (auto& b : built) {
            for (std::size_t k = 0; k < entry.subAssets.size(); ++k)
                if (!subs[k] && b && entry.subAssets[k].name == b->Name()) {
                    subs[k] = b;
                    break;
                }
        }
        loadedSubs_[index] = std::move(subs);
    }
    return asset;
}

// Builds the declaring entries in turn until one yields a live sub-asset of a fitting type. An
// entry that fails to build is passed over so that a later one can still answer.
std::shared_ptr<Asset> AssetBundle::FindSubAsset(std::string_view name, std::string_view typeName) {
    auto it = subLookup_.find(Lower(name));
    if (it == subLookup_.end()) return nullptr;
    for (auto [entryIndex, k] : it->second) {
        if (!Build(entries_[entryIndex])) continue;
        auto subs = loadedSubs_.find(entryIndex);
        if (subs == loadedSubs_.end() || k >= subs->second.size()) continue;
        const auto& sub = subs->second[k];
        if (sub && !sub->IsDestroyed() && AssetIsOfType(*sub, typeName, false)) return sub;
    }
    return nullptr;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view assetName,
                                              std::string_view typeName) {
    // An entry of exactly the kind asked for first: a template and its animator controller may
    // share a name, and the other entry is then not built at all.
    if (!typeName.empty() && typeName != "Object") {
        auto it = typedLookup_.find(Lower(assetName) + '\n' + std::string(typeName));
        if (it != typedLookup_.end())
            if (auto asset = Build(entries_[it->second])) return asset;
    }
    // Reached when no type was given, when no entry has exactly that type, or when such an entry
    // failed to build. Asking for a Sprite "lamp" that is declared by a Texture2D entry "lamp"
    // builds the texture here, rejects its type, and then finds the sprite among the sub-assets.
    if (const AssetBundleEntry* entry = FindEntry(assetName)) {
        auto asset = Build(*entry);
        if (asset && AssetIsOfType(*asset, typeName, false)) return asset;
    }
    return FindSubAsset(assetName, typeName);
}

// Assets come out in index order, each main asset followed by its own sub-assets. An entry that
// fails to build is left out, and the rest still load.
std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAllAssets(std::string_view typeName) {
    std::vector<std::shared_ptr<Asset>> out;
    const bool any = typeName.empty() || typeName == "Object";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const AssetBundleEntry& entry = entries_[i];
        bool wantMain = any || entry.type == typeName;
        bool wantSubs =
            std::any_of(entry.subAssets.begin(), entry.subAssets.end(),
                        [&](const SubAssetInfo& s) { return any || s.typeName == typeName; });
        // Entries of another declared kind are not built: only a kind's own entries (and the
        // entries declaring sub-assets of that kind) can give assets of exactly that kind.
        if (!wantMain && !wantSubs) continue;
        auto asset = Build(entry);
        if (!asset) continue;
        // The main asset may have been built merely to get at its sub-assets, so it is added only
        // when it was itself asked for.
        if (wantMain && AssetIsOfType(*asset, typeName, true)) out.push_back(asset);
        if (!wantSubs) continue;
        if (auto subs = loadedSubs_.find(i); subs != loadedSubs_.end())
            for (const auto& sub : subs->second)
                if (sub && !sub->IsDestroyed() && AssetIsOfType(*sub, typeName, true))
                    out.push_back(sub);
    }
    return out;
}

std::shared_ptr<Asset> AssetBundle::ResolveReference(const nlohmann::json& ref,
                                                     std::string& error) {
    if (!ref.is_object() || !ref.contains("asset") || !ref["asset"].is_string()) {
        error = "an asset reference must be {\"asset\": \"<bundle>/<name>\"}";
        return nullptr;
    }
    std::string name = ref["asset"].get<std::string>();
    // Without a "type" the request matches any asset of that name.
    std::string type = ref.value("type", std::string());
    // The whole string is tried in this bundle first, since an asset path may itself contain
    // slashes.
    if (auto a = LoadAsset(name, type)) return a;
    auto slash = name.rfind('/');
    // The last slash separates bundle from asset, so "shared/ui/Lamp" means "Lamp" in bundle
    // "shared/ui". A leading slash alone names no bundle.
    if (slash != std::string::npos && slash > 0) {
        std::string bundleName = Lower(name.substr(0, slash));
        std::string assetName = name.substr(slash + 1);
        std::shared_ptr<AssetBundle> other =
            bundleName == bundleName_ ? std::static_pointer_cast<AssetBundle>(shared_from_this())
                                      : FindLoaded(bundleName);
        if (!other) {
            error = "is in bundle " + bundleName + ", which is not loaded";
            return nullptr;
        }
        if (auto a = other->LoadAsset(assetName, type)) return a;
        error = "is not in bundle " + bundleName;
        return nullptr;
    }
    error = "is not in bundle " + bundleName_;
    return nullptr;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string assetName,
                                                                std::string typeName) {
    // The last argument selects one asset (false) or all of a type (true). The result is stored in
    // the request when its Execute runs, not before this function returns.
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

// With true, assets are marked destroyed, and holders see that through IsDestroyed. With false
// they stay usable and move to the shared list until ForgetUnusedAssets drops them. A second call
// finds both caches empty.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    auto& kept = LeftBehind();
    for (auto& [i, asset] : loaded_) {
        if (unloadAllLoadedObjects)
            asset->Release();
        else
            kept.push_back(std::move(asset));
    }
    for (auto& [i, subs] : loadedSubs_)
        for (auto& sub : subs) {
            // Declared sub-assets that failed to build left null slots.
            if (!sub) continue;
            if (unloadAllLoadedObjects)
                sub->Release();
            else
                kept.push_back(std::move(sub));
        }
    loaded_.clear();
    loadedSubs_.clear();
    // With the archive and the caches gone, Build answers null from here on.
    archive_.reset();
    MarkDestroyed();
}

void AssetBundleCreateRequest::Execute() {
    bundle_ = AssetBundle::LoadFromFile(path_, &error_);
}

// The request holds its bundle weakly, so the bundle may have been unloaded or freed while this
// waited in the queue. The result is then simply empty.
void AssetBundleRequest::Execute() {
    auto bundle = bundle_.lock();
    if (!bundle || !bundle->IsLoaded()) return;
    if (all_) {
        assets_ = bundle->LoadAllAssets(type_);
    } else if (auto asset = bundle->LoadAsset(name_, type_)) {
        // Nothing is added when the asset is not found, so assets_ holds no null.
        assets_.push_back(std::move(asset));
    }
}

// Failure shows up later, as a null bundle and a message in the request, once Execute has run.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
    auto request = std::make_shared<AssetBundleCreateRequest>(path);
    AsyncOperationQueue::Enqueue(request);
    return request;
}

}  // namespace corvanta::platform::engine
