/*
 * Turns a path without extension into a shared asset from the game's resource folder. A request
 * walks the folders one path part at a time, classes the files there by suffix, keeps those that
 * fit the name and kind, picks one in a fixed order and builds it unless the cache still has it.
 * Building hands the asset kind a source that leads back into the same lookup, so one resource can
 * pull in others. Shaders and built-in meshes are answered before the folder is searched. The
 * cache holds strong references, so assets stay loaded until unused ones are dropped on request.
 */
#include "platform/engine/assets/Resources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/JsonAssetKinds.h"
#include "platform/engine/render/MeshJson.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"

namespace corvanta::platform::engine {
namespace {

using corvanta::platform::engine::EndsWith;
using corvanta::platform::engine::Lower;

namespace fs = std::filesystem;
using json = nlohmann::json;

// Resource files larger than this are refused rather than read into memory.
constexpr std::uintmax_t kMaxResourceBytes = std::uintmax_t{256} * 1024 * 1024;

struct Candidate {
    fs::path file;
    std::string kind;
    std::string name;  // the file name without its kind's extension
};

// Appended to the whole file name, extension included: the settings of ship.png are in
// ship.png.settings.json.
constexpr std::string_view kSettingsSuffix = ".settings.json";

// A resource file's kind and name, by the same rules as bundle entries.
std::optional<Candidate> Classify(const fs::path& file) {
    std::string fileName = file.filename().string();
    std::string lower = Lower(fileName);
    if (EndsWith(lower, kSettingsSuffix)) return std::nullopt;  // settings of another file
    auto cut = [&](std::size_t n) { return fileName.substr(0, fileName.size() - n); };
    // Compound suffixes must be tested before the last-dot rule below, which would turn
    // ship.prefab.json into a TextAsset named "ship.prefab". Here cut(12) takes off ".prefab.json"
    // and leaves "ship".
    if (EndsWith(lower, ".prefab.json")) return Candidate{file, "GameObject", cut(12)};
    if (EndsWith(lower, ".mat.json")) return Candidate{file, "Material", cut(9)};
    if (const JsonAssetFileKind* k = JsonAssetKindOf(fileName))
        return Candidate{file, std::string(k->typeName), cut(k->suffix.size())};
    // Only the last extension is dropped, so "a.b.png" is named "a.b"; a name whose only dot comes
    // first is kept whole.
    auto dot = fileName.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    if (EndsWith(lower, ".png") || EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg"))
        return Candidate{file, "Texture2D", stem};
    if (EndsWith(lower, ".wav") || EndsWith(lower, ".ogg") || EndsWith(lower, ".flac") ||
        EndsWith(lower, ".mp3"))
        return Candidate{file, "AudioClip", stem};
    if (EndsWith(lower, ".ttf") || EndsWith(lower, ".otf")) return Candidate{file, "Font", stem};
    return Candidate{file, "TextAsset", stem};
}

// The entry of `dir` whose name equals `name` in any case (an exact match first).
std::optional<fs::path> FindDir(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::is_directory(dir / name, ec)) return dir / name;
    // Reached when the exact spelling is not there, as on a case-sensitive file system. A folder
    // that cannot be opened sets `ec`, which ends the loop and answers nothing.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && Lower(it->path().filename().string()) == Lower(name))
            return it->path();
    return std::nullopt;
}

// Sprites have no file kind of their own: a Sprite request is served by a Texture2D file, and
// Build makes the sprite from the texture.
bool KindServes(const std::string& kind, std::string_view type) {
    if (type.empty() || type == "Object" || type == kind) return true;
    if (type == "Sprite" || type == "Texture") return kind == "Texture2D";
    return false;
}

// Resolves references of built-in templates and materials to other built-in resources.
class ResourceSource final : public AssetSource {
  public:
    std::shared_ptr<Asset> ResolveReference(const json& ref, std::string& error) override {
        if (!ref.is_object() || !ref.contains("asset") || !ref["asset"].is_string()) {
            error = "an asset reference must be {\"asset\": \"<path>\"}";
            return nullptr;
        }
        // Goes through the same cache as direct requests, so a texture named by two materials is
        // one object. Without a "type" the reference accepts any kind.
        auto a = Resources::Load(ref["asset"].get<std::string>(), ref.value("type", std::string()));
        if (!a) error = "is not a built-in resource";
        return a;
    }
};

// The resources loaded so far belong to the current engine, so a new engine loads afresh; tools
// without an engine share one process-wide set.
struct LoadedResources final : EngineSystem {
    void RunPhase(FramePhase) override {}
    std::map<std::string, std::shared_ptr<Asset>> assets;
};

// The engine is looked up on each call, so don't keep the returned reference beyond the current
// engine's life.
std::map<std::string, std::shared_ptr<Asset>>& Cache() {
    if (Engine* engine = Engine::TryCurrent()) return engine->Service<LoadedResources>().assets;
    static std::map<std::string, std::shared_ptr<Asset>> withoutEngine;
    return withoutEngine;
}

// Reads and builds one candidate without touching the cache, which is left to Load. `type` is the
// type requested, not the file's kind; it matters only for Sprite.
std::shared_ptr<Asset> Build(const Candidate& c, std::string_view type) {
    std::error_code ec;
    auto size = fs::file_size(c.file, ec);
    if (ec || size > kMaxResourceBytes) {
        Log::Error("Resource " + c.file.string() + " cannot be read" +
                   (ec ? ": " + ec.message() : std::string(" (too large)")));
        return nullptr;
    }
    std::ifstream in(c.file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    json settings = json::object();
    fs::path settingsFile = c.file;
    settingsFile += std::string(kSettingsSuffix);
    if (fs::is_regular_file(settingsFile, ec)) {
        std::ifstream s(settingsFile);
        // With exceptions off, bad JSON gives a discarded value instead of throwing. The asset is
        // then built with empty settings, just as when there is no settings file.
        settings = json::parse(s, nullptr, false);
        if (settings.is_discarded()) {
            Log::Error("Resource settings " + settingsFile.string() + " are not valid JSON");
            settings = json::object();
        }
    }
    const AssetKind* kind = AssetKinds::Find(c.kind);
    if (!kind) return nullptr;
    ResourceSource source;
    std::string error;
    std::shared_ptr<Asset> asset = kind->build(c.name, std::move(bytes), settings, source, error);
    if (!asset) {
        Log::Error("Resource " + c.file.string() + " cannot be loaded: " + error);
        return nullptr;
    }
    if (type == "Sprite") {
        // KindServes lets only Texture2D candidates through for a Sprite request; the cast and the
        // use of `texture` below rely on that.
        auto texture = std::dynamic_pointer_cast<Texture2D>(asset);
        // A declared sprite named like the file, else the whole picture.
        for (auto& s : Sprite::FromSettings(texture, settings))
            if (Lower(s->Name()) == Lower(c.name)) return s;
        // The rectangle covers all pixels: a 64 by 32 texture gives Rect(0, 0, 64, 32).
        return Sprite::Create(
            texture,
            Rect(0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())),
            Vector2(0.5f, 0.5f), 100.0f, c.name);
    }
    return asset;
}

}  // namespace

std::string Resources::Folder() {
    return Application::DataPath() + "/Resources";
}

// The last path part names the asset and the parts before it name folders. Null covers a refused
// path, a missing folder, no fitting file and a failed build; only the last is logged, in Build.
std::shared_ptr<Asset> Resources::Load(std::string_view path, std::string_view typeName) {
    if (typeName == Shader::kTypeName) return Shader::Find(path);
    // A mesh name that is not built in falls through to the file search.
    if (typeName == Mesh::kTypeName)
        if (auto mesh = BuiltInMesh(path)) return mesh;
    std::vector<std::string> parts;
    std::string part;
    for (char ch : path) {
        if (ch == '/') {
            if (!part.empty()) parts.push_back(std::move(part));
            // A moved-from string has unspecified content, so it is cleared before the next part.
            // Empty parts are skipped: "/Shaders//Fog" gives "Shaders" and "Fog".
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    if (parts.empty()) return nullptr;
    // A backslash is refused as well because Windows treats it as a separator, which would hide
    // further path steps inside one part.
    for (const auto& p : parts)
        if (p == "." || p == ".." || p.find('\\') != std::string::npos ||
            p.find('\0') != std::string::npos)
            return nullptr;

    fs::path dir = Folder();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto next = FindDir(dir, parts[i]);
        if (!next) return nullptr;
        dir = *next;
    }
    std::vector<Candidate> candidates;
    std::error_code ec;
    const std::string wanted = Lower(parts.back());
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        auto c = Classify(it->path());
        if (c && Lower(c->name) == wanted && KindServes(c->kind, typeName))
            candidates.push_back(std::move(*c));
    }
    if (candidates.empty()) return nullptr;
    // Several files may share the name (ship.png, ship.prefab.json): the exact spelling first,
    // then by file name, so the choice does not depend on directory order.
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        bool ea = a.name == parts.back(), eb = b.name == parts.back();
        if (ea != eb) return ea;
        // For "ship" with any kind allowed, ship.png comes before ship.prefab.json, since 'n'
        // sorts before 'r'. Asked for as "Ship", a file Ship.prefab.json would beat ship.png.
        return a.file.filename() < b.file.filename();
    });
    const Candidate& c = candidates.front();
    // The key uses the spelling on disk, so requests that differ only in case share one entry. The
    // suffix keeps a file's sprite apart from its texture, which are different objects.
    std::string key = c.file.string() + (typeName == "Sprite" ? "#Sprite" : "");
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) {
        if (!it->second->IsDestroyed()) return it->second;
        // A destroyed asset may still be held elsewhere; its entry is replaced by a fresh build.
        cache.erase(it);
    }
    // Building can re-enter Load and add entries to this same map. The map reference stays valid
    // through that, and a failed build is not stored, so the next request tries again.
    auto asset = Build(c, typeName);
    if (asset) cache[key] = asset;
    return asset;
}

void Resources::UnloadUnusedAssets() {
    // Repeated, since dropping one resource (a template) may free those it held (its textures).
    for (bool again = true; again;) {
        again = AssetBundle::ForgetUnusedAssets();
        auto& cache = Cache();
        for (auto it = cache.begin(); it != cache.end();) {
            // A count of one means that the cache is the sole owner; raw pointers do not count as
            // use. If a template is erased after its texture was passed over with a count of two,
            // the next round finds the texture at one.
            if (it->second.use_count() == 1) {
                it = cache.erase(it);
                again = true;
            } else {
                ++it;
            }
        }
    }
}

}  // namespace corvanta::platform::engine
