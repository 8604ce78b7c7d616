/*
 * Turns a source tree and its bundle map into a game folder: assets are read, checked and gathered
 * into one writer per bundle, then the bundles, a manifest of their hashes and dependencies, and
 * the plainly copied files are written. Packer::Build fixes the order: the packing steps fill
 * writers_, order_ and dependencies_ in memory, WriteAll needs all of them, and CheckGame reads
 * what CopyFiles has put in place. The game folder is first changed in WriteAll, so a bundled
 * asset that does not pass its check stops the run with the folder as it was. Problems are thrown
 * by Fail and become the result's error in Run.
 */
#include "packer/Packer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/descriptor.pb.h>
#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/assets/JsonAssetKinds.h"
#include "platform/engine/assets/ScriptChunkName.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/system/JsonText.h"
#include "platform/engine/system/Strings.h"
#include "platform/engine/text/Font.h"
#include "platform/net/ZipArchive.h"

namespace corvanta::pack {
namespace fs = std::filesystem;
using json = nlohmann::json;
using platform::engine::AssetBundleManifest;
using platform::engine::AssetBundleWriter;
using platform::engine::ScriptChunkName;
using platform::engine::ScriptChunkNameFor;
namespace eng = platform::engine;

namespace {

using corvanta::platform::engine::EndsWith;
using corvanta::platform::engine::Lower;

// The manifest bundle's file name inside the assets folder. BundleFor refuses its lower case form
// to the bundle map, as the two would be one file on a file system that ignores case.
constexpr const char* kManifestBundle = "StreamingAssets";

// Replaces the content of out. False means the file could not be opened; an empty file is a
// success with no bytes.
bool ReadFile(const fs::path& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Bundle names are lower case, '/'-separated, with no extension and no empty or dot segments.
bool ValidBundleName(const std::string& name, std::string& why) {
    // The comma operator does two things in one return here and below: it stores the reason in
    // why, then answers false.
    if (name.empty()) return why = "a bundle name is empty", false;
    if (name != Lower(name)) return why = "bundle name \"" + name + "\" must be lower case", false;
    std::stringstream ss(name);
    std::string segment;
    // getline yields no segment after a final '/', so "ui/" comes out as just "ui" and needs the
    // check of its own after the loop. A double slash does show: "ui//main" gives an empty middle
    // segment.
    while (std::getline(ss, segment, '/')) {
        if (segment.empty() || segment == "." || segment == "..")
            return why = "bundle name \"" + name + "\" has an empty or relative segment", false;
    }
    if (name.back() == '/') return why = "bundle name \"" + name + "\" ends with '/'", false;
    // The ban on dots covers the last segment alone: "v1.2/main" passes, "ui/main.ab" does not.
    // Without a '/', find_last_of gives npos, and npos + 1 wraps to 0, which takes the whole name.
    std::string last = name.substr(name.find_last_of('/') + 1);
    if (last.find('.') != std::string::npos)
        return why = "bundle name \"" + name + "\" must have no extension", false;
    return true;
}

// Turns a '/'-separated pattern with '*' (within a segment) and '**' (any depth) into a regex.
std::regex PatternRegex(const std::string& pattern) {
    std::string r;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
            r += ".*";
            ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == '/') ++i, r += "/?";
        } else if (c == '*') {
            r += "[^/]*";
        } else if (c == '?') {
            r += "[^/]";
        } else if (std::string(".+()^$|{}[]\\").find(c) != std::string::npos) {
            // Characters with a meaning in regular expressions are escaped to stand for
            // themselves; otherwise the dot in "*.png" would match any character.
            r += '\\';
            r += c;
        } else {
            r += c;
        }
    }
    // There are no anchors because PackBundle uses regex_match, which compares the whole path.
    return std::regex(r);
}

// The paths are relative to root and '/'-separated on each platform, as the patterns and asset
// names expect. A root that is not a folder gives an empty list, so callers that need the folder
// test for it first.
std::vector<std::string> ListFiles(const fs::path& root) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return files;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
    }
    // Directory order differs between machines; sorting makes the same tree pack in the same order
    // everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

// The asset kind of a file, by its name: templates, materials, textures, audio, else text.
std::string KindOf(const std::string& file) {
    // Compares in lower case, so "Logo.PNG" is a picture too.
    auto ends = [&](const char* suffix) {
        std::string s = Lower(file);
        std::string x = suffix;
        return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
    };
    // The two long endings are tested first, ahead of the table of JSON kinds and the fallback to
    // text. A picture ending always gives "Texture2D"; a "Sprite" has to be asked for with "type"
    // in the bundle map.
    if (ends(".prefab.json")) return "GameObject";
    if (ends(".mat.json")) return "Material";
    if (const auto* k = platform::engine::JsonAssetKindOf(file)) return std::string(k->typeName);
    if (ends(".png") || ends(".jpg") || ends(".jpeg")) return "Texture2D";
    if (ends(".wav") || ends(".ogg") || ends(".flac") || ends(".mp3")) return "AudioClip";
    if (ends(".ttf") || ends(".otf")) return "Font";
    return "TextAsset";
}

// An asset's name inside its bundle: the file name; templates and materials drop their
// ".prefab.json" / ".mat.json" ending, textures and audio their extension.
std::string AssetNameOf(const std::string& file, const std::string& kind) {
    // Folders are dropped, so "ui/Main.prefab.json" as a GameObject is named "Main", while
    // "docs/readme.txt" as text stays "readme.txt". A path without '/' is kept whole, because npos
    // + 1 is 0.
    std::string name = file.substr(file.find_last_of('/') + 1);
    auto cut = [&](std::size_t n) { name.resize(name.size() - n); };
    // For pictures, sounds and fonts just the last extension goes: "hit.big.wav" becomes
    // "hit.big".
    if (kind == "GameObject")
        cut(std::string(".prefab.json").size());
    else if (kind == "Material")
        cut(std::string(".mat.json").size());
    else if (const auto* k = platform::engine::JsonAssetKindOf(name); k && k->typeName == kind)
        cut(k->suffix.size());
    else if (kind == "Texture2D" || kind == "Sprite" || kind == "AudioClip" || kind == "Font")
        name = name.substr(0, name.rfind('.'));
    return name;
}

// Checks a file against its kind, so that a bundle never ships an asset that cannot load: the
// picture decodes and its settings (filter, wrap, sprites) are valid, the sound decodes,
// materials are JSON objects, templates load as the scene loader would load them. Answers the
// reason, or ""; what would only be ignored goes into `warnings`.
std::string CheckAsset(const std::string& file, const std::string& kind,
                       const std::vector<std::uint8_t>& bytes, const json& settings,
                       std::vector<std::string>& warnings) {
    using namespace platform::engine;
    std::string error;
    if (kind == "Texture2D" || kind == "Sprite") {
        // The decoded object is thrown away after the checks; the bundle receives the original
        // file bytes. "check" is a placeholder name.
        auto texture = Texture2D::Decode("check", bytes, &error);
        if (!texture) return error;
        if (!texture->ApplySettings(settings, error)) return error;
        std::vector<std::string> errors;
        json sprites = settings;
        // The type "Sprite" already asks for a sprite, so settings without a "sprite" key are
        // checked as if it were true. This is done on a copy; the settings that get packed do not
        // change.
        if (kind == "Sprite" && settings.is_object() && !settings.contains("sprite"))
            sprites["sprite"] = true;
        // Called for the errors it collects; the first one is reported.
        Sprite::FromSettings(texture, sprites, &errors);
        return errors.empty() ? "" : errors.front();
    }
    if (kind == "AudioClip") return AudioClip::Decode("check", bytes, &error) ? "" : error;
    // Goes by both file name and kind: a file with such an ending that the map gives another
    // "type" skips this branch and is checked as that type.
    if (const auto* k = eng::JsonAssetKindOf(file); k && k->typeName == kind) {
        std::string text(bytes.begin(), bytes.end());
        auto j = eng::ParseJsonText(text, file, error);
        if (!j) return error;
        return eng::CheckJsonAsset(kind, *j);
    }
    if (kind == "Font") return Font::FromBytes("check", bytes, &error) ? "" : error;
    if (kind == "GameObject" || kind == "Material") {
        std::string text(bytes.begin(), bytes.end());
        auto j = eng::ParseJsonText(text, file, error);
        if (!j) return error;
        if (!j->is_object()) return "not a JSON object";
        // For a material, being a JSON object is enough; a GameObject goes on to the scene
        // loader's check.
        if (kind == "Material") return "";
        std::vector<std::string> errors;
        // The false marks a template; CheckGame passes true for whole scenes. Taking the front
        // relies on Check leaving at least one error whenever it answers false.
        if (!eng::SceneLoader::Check(*j, false, file, errors, warnings)) return errors.front();
    }
    // Reached by templates that pass and by kinds without a check, such as TextAsset.
    return "";
}

// The state of a single packing run. Nothing here is cleared between runs, so a second Run on the
// same object would add to the first one's bundles; Pack makes a new object for each call. The
// options are held by reference and must outlive it.
class Packer {
  public:
    explicit Packer(const PackOptions& o) : o_(o) {}

    // The one place where failures stop being exceptions. Besides Fail's own, this catches
    // std::filesystem and std::regex errors, which derive from runtime_error, so a malformed
    // wildcard pattern ends up in result.error. The bundle lists are filled in only after Build
    // has come through.
    PackResult Run() {
        PackResult result;
        try {
            Build();
            result.ok = true;
            result.bundles = order_;
            result.changed = changed_;
        } catch (const std::runtime_error& e) {
            result.error = e.what();
        }
        return result;
    }

  private:
    // Since it does not return, callers go straight on to use the value they have just tested.
    [[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }
    void Say(const std::string& line) {
        if (o_.progress) o_.progress(line);
    }
    void Warn(const std::vector<std::string>& lines) {
        if (o_.warning)
            for (const std::string& line : lines) o_.warning(line);
    }
    // Unknown keys of the bundle map are refused: a typo would otherwise pack without a word.
    void RefuseUnknownKeys(const json& j, std::initializer_list<std::string_view> known,
                           const std::string& where) {
        auto problems = eng::UnknownKeys(j, known);
        if (!problems.empty()) Fail(o_.mapFile + ": " + where + problems.front());
    }

    // Steps that name the same bundle share one writer, so scripts from several folders can land
    // together. The returned reference stays good while more bundles are added, because a std::map
    // does not move its elements.
    AssetBundleWriter& BundleFor(const std::string& name) {
        std::string why;
        if (!ValidBundleName(name, why)) Fail(o_.mapFile + ": " + why);
        if (name == Lower(kManifestBundle))
            Fail(o_.mapFile + ": the bundle name \"" + name + "\" is reserved");
        auto it = writers_.find(name);
        if (it == writers_.end()) {
            it = writers_.emplace(name, AssetBundleWriter(name)).first;
            // Recorded at first use only, which gives the order of writing, of the progress lines
            // and of the search for cycles.
            order_.push_back(name);
        }
        return it->second;
    }

    // Reads a bundle map and, when it names another under "extends" (a path below the source
    // tree), takes every key it does not give itself from that one, which may extend a third.
    json ReadMap(const fs::path& source, const std::string& file) {
        std::vector<std::string> chain;
        // Filled from the nearest map outwards, and a key already present is not replaced. Keys
        // are taken whole: if a map and its base both have "bundles", the base's array is ignored,
        // not merged.
        json map = json::object();
        for (std::string next = file; !next.empty();) {
            // Normalised so that "maps/../base.json" and "base.json" count as the same file; the
            // circle test below compares these texts.
            const fs::path p = fs::path(next).lexically_normal();
            if (std::find(chain.begin(), chain.end(), p.generic_string()) != chain.end())
                Fail(o_.mapFile + ": \"extends\" goes round in a circle through " + next);
            // The first map comes from the options and is exempt. Paths under "extends" start at
            // the source tree's root, not at the folder of the map that names them.
            if (!chain.empty() && (p.is_absolute() || p.generic_string().starts_with("..")))
                Fail(o_.mapFile + ": \"extends\" must name a file below the source tree: " + next);
            chain.push_back(p.generic_string());
            const fs::path path = source / p;
            if (!fs::is_regular_file(path)) Fail("no " + next + " in " + source.string());
            std::string error;
            std::optional<json> parsed = eng::ReadJsonFile(path.string(), error);
            if (!parsed) Fail(error);
            if (!parsed->is_object()) Fail(path.string() + " is not a JSON object");
            RefuseUnknownKeys(
                *parsed, {"about", "extends", "lua", "proto", "ui", "copy", "resources", "bundles"},
                "");
            // Left empty unless this map extends another, which ends the loop.
            next.clear();
            if (auto e = parsed->find("extends"); e != parsed->end()) {
                if (!e->is_string() || e->get<std::string>().empty())
                    Fail(path.string() + ": \"extends\" must name a bundle map file");
                next = e->get<std::string>();
            }
            // "extends" is left out of the result, since it has been followed here and the later
            // steps have no use for it.
            for (auto& [key, value] : parsed->items())
                if (key != "extends" && !map.contains(key)) map[key] = value;
        }
        return map;
    }

    void Build() {
        fs::path source = o_.sourceDir;
        if (o_.mapFile.empty()) Fail("no bundle map named");
        json map = ReadMap(source, o_.mapFile);

        if (auto lua = map.find("lua"); lua != map.end()) {
            // One folder or a list of them, packed alike.
            std::vector<std::string> roots;
            if (lua->is_string()) {
                roots.push_back(lua->get<std::string>());
            } else if (lua->is_array()) {
                for (const json& r : *lua) {
                    if (!r.is_string()) Fail(o_.mapFile + ": \"lua\" must name folders");
                    roots.push_back(r.get<std::string>());
                }
            } else {
                Fail(o_.mapFile + ": \"lua\" must name a folder");
            }
            // The roots share one prefix, so files at the same relative path under two roots are
            // placed in the same bundle under the same asset name.
            for (const std::string& root : roots) PackLua(source / root, "lua/lua");
        }
        // An empty supportDir packs no support scripts; one that is set must exist, or PackLua
        // fails.
        if (!o_.supportDir.empty()) PackLua(o_.supportDir, "lua/lua_corvanta");
        if (auto proto = map.find("proto"); proto != map.end()) PackProto(source, *proto);
        if (auto ui = map.find("ui"); ui != map.end()) PackUiPackages(source, *ui);
        if (auto bundles = map.find("bundles"); bundles != map.end()) {
            if (!bundles->is_array()) Fail(o_.mapFile + ": \"bundles\" must be an array");
            for (const json& b : *bundles) PackBundle(source, b);
        }
        // Has to follow all the packing steps: their bundles must be known before dependencies can
        // be checked and the manifest made.
        WriteAll(map);
        CopyFiles(source, map);
        // Has to follow CopyFiles, because it reads game.json and the scenes from the game folder
        // and not from the source tree.
        CheckGame(map);
    }

    // A copied game.json must name a start scene that was copied too, and the scenes beside it
    // must load: the runner would otherwise stop at boot.
    void CheckGame(const json& map) {
        auto copy = map.find("copy");
        if (copy == map.end()) return;
        bool copied = false;
        // The check is started by an entry that is exactly "game.json". CopyFiles has already made
        // sure that "copy" is an array.
        for (const json& c : *copy) copied = copied || (c.is_string() && c == "game.json");
        if (!copied) return;
        fs::path game = o_.gameDir;
        std::string error;
        std::vector<std::uint8_t> text;
        ReadFile(game / "game.json", text);
        std::optional<json> settings = eng::ParseJsonText(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), "game.json",
            error);
        if (!settings) Fail(error);
        if (!settings->is_object() || !settings->contains("startScene") ||
            !(*settings)["startScene"].is_string())
            Fail("game.json names no \"startScene\"");
        std::string start = (*settings)["startScene"].get<std::string>();
        if (!fs::is_regular_file(game / start))
            Fail("game.json names the start scene " + start +
                 ", which is not among the copied files (add it or its folder to \"copy\")");
        std::vector<std::string> scenes{start};
        // A start scene inside a folder brings in all .json files below that folder:
        // "scenes/main.json" also checks "scenes/ui/hud.json". One at the top of the game folder
        // is checked alone, as its neighbours, game.json among them, need not be scenes.
        fs::path folder = fs::path(start).parent_path();
        if (!folder.empty()) {
            scenes.clear();
            for (const std::string& file : ListFiles(game / folder))
                if (EndsWith(Lower(file), ".json"))
                    scenes.push_back((folder / file).generic_string());
        }
        for (const std::string& scene : scenes) {
            std::vector<std::uint8_t> bytes;
            if (!ReadFile(game / scene, bytes)) Fail("cannot read " + (game / scene).string());
            std::optional<json> j = eng::ParseJsonText(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), scene,
                error);
            if (!j) Fail(error);
            std::vector<std::string> errors, warnings;
            bool ok = eng::SceneLoader::Check(*j, true, scene, errors, warnings);
            // Passed on before the failure, so that the warnings of a broken scene are seen too.
            Warn(warnings);
            if (!ok) Fail(errors.front());
        }
    }

    void PackLua(const fs::path& root, const std::string& prefix) {
        if (!fs::is_directory(root)) Fail("script folder not found: " + root.string());
        for (const std::string& file : ListFiles(root)) {
            // The length test comes first because file.size() - 4 would wrap around for shorter
            // names.
            if (Lower(file).size() < 4 || Lower(file).compare(file.size() - 4, 4, ".lua") != 0)
                continue;
            std::vector<std::uint8_t> bytes;
            if (!ReadFile(root / file, bytes)) Fail("cannot read " + (root / file).string());
            std::string bytecode, error;
            // The chunk name is the path below the script root, so error messages and the bytecode
            // do not carry the folder names of the building machine.
            if (!CompileLua(std::string(bytes.begin(), bytes.end()), file, bytecode, error))
                Fail(error);
            LuaPlacement place = PlaceLuaFile(file, prefix);
            // The asset holds bytecode, not source, yet keeps the kind TextAsset.
            BundleFor(place.bundle)
                .Add(place.asset, "TextAsset",
                     std::vector<std::uint8_t>(bytecode.begin(), bytecode.end()), file);
        }
    }

    // Every .proto file below the folder becomes a serialized FileDescriptorSet holding it and
    // everything it imports (imports first), so one asset loads on its own.
    void PackProto(const fs::path& source, const json& spec) {
        // A plain string names the folder and leaves the bundle at "proto"; the object form
        // {"folder": ..., "bundle": ...} can change it.
        std::string folder, bundle = "proto";
        if (spec.is_string()) {
            folder = spec.get<std::string>();
        } else if (spec.is_object() && spec.contains("folder") && spec["folder"].is_string()) {
            folder = spec["folder"].get<std::string>();
            if (spec.contains("bundle")) {
                if (!spec["bundle"].is_string())
                    Fail(o_.mapFile + ": \"proto\" bundle must be a name");
                bundle = spec["bundle"].get<std::string>();
            }
        } else {
            Fail(o_.mapFile + ": \"proto\" must name a folder");
        }
        const fs::path root = source / folder;
        if (!fs::is_directory(root)) Fail("proto folder not found: " + root.string());

        namespace gp = google::protobuf;
        struct Errors : gp::compiler::MultiFileErrorCollector {
            std::string first;
            void AddError(const std::string& file, int line, int column,
                          const std::string& message) override {
                if (first.empty())
                    first = file + ":" + std::to_string(line + 1) + ":" +
                            std::to_string(column + 1) + ": " + message;
            }
        } errors;
        // Folders mapped to the same virtual path are searched in the order they were added, so
        // the game's own folder comes before the system's.
        gp::compiler::DiskSourceTree tree;
        tree.MapPath("", root.string());
        // The well-known types (google/protobuf/*.proto) from the compiler's own include folder.
        tree.MapPath("", "/usr/include");
        // Owns the descriptors that Import returns, so it must live as long as fd is used. It also
        // remembers files it has built, so a shared import is parsed once.
        gp::compiler::Importer importer(&tree, &errors);
        // Stays null until a first .proto file has compiled, which is how the test after the loop
        // knows that there was none.
        AssetBundleWriter* writer = nullptr;
        std::set<std::string> names;
        for (const std::string& file : ListFiles(root)) {
            if (Lower(file).size() < 6 || Lower(file).compare(file.size() - 6, 6, ".proto") != 0)
                continue;
            const gp::FileDescriptor* fd = importer.Import(file);
            if (!fd) Fail(errors.first.empty() ? "cannot compile " + file : errors.first);
            gp::FileDescriptorSet set;
            // New for each file, so an import shared by two files is stored in both assets and
            // each of them loads without the other.
            std::set<std::string> done;
            AddWithImports(fd, set, done);
            std::string bytes;
            set.SerializeToString(&bytes);
            // The stem drops the folder, so "a/login.proto" and "b/login.proto" would both become
            // "login.pb". The next test refuses that, and also names that differ just in case.
            const std::string asset = fs::path(file).stem().string() + ".pb";
            if (!names.insert(Lower(asset)).second)
                Fail("two .proto files make the asset " + asset + " (bundle " + bundle + ")");
            if (!writer) writer = &BundleFor(bundle);
            writer->Add(asset, "TextAsset", std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                        folder + "/" + file);
        }
        if (!writer) Fail("no .proto file in " + root.string());
    }

    // UI packages from their readable source: every folder below "ui" holding a package.json
    // becomes the bundle "ui/<folder>" (lower case) with that description, its pictures packed
    // into atlas pages ("<folder>_atlas<N>", up to kAtlasSide pixels a side) and its sounds.
    // Image items that name a "file" become regions of a page; items that already name an atlas
    // are kept as they are, and their atlas files are packed as they are.
    static constexpr int kAtlasSide = 2048;
    void PackUiPackages(const fs::path& source, const json& ui) {
        if (!ui.is_string()) Fail(o_.mapFile + ": \"ui\" must name a folder");
        const fs::path root = source / ui.get<std::string>();
        if (!fs::is_directory(root)) Fail("UI package folder not found: " + root.string());
        std::vector<fs::path> folders;
        for (const auto& e : fs::directory_iterator(root))
            if (e.is_directory() && fs::is_regular_file(e.path() / "package.json"))
                folders.push_back(e.path());
        // A directory iterator promises no order; sorting fixes the order of the bundles.
        std::sort(folders.begin(), folders.end());
        if (folders.empty()) Fail("no UI package (a folder with package.json) in " + root.string());
        for (const auto& folder : folders) PackUiPackage(folder);
    }

    void PackUiPackage(const fs::path& folder) {
        using platform::engine::Image;
        const std::string dirName = folder.filename().string();
        // A folder "Main" gives the bundle "ui/main", and its pages are named "main_atlas0",
        // "main_atlas1" and so on.
        const std::string bundle = "ui/" + Lower(dirName);
        std::string error;
        std::optional<json> desc = eng::ReadJsonFile((folder / "package.json").string(), error);
        if (!desc) Fail(error);
        if (!desc->is_object() || !desc->contains("items") || !(*desc)["items"].is_array())
            Fail((folder / "package.json").string() + ": a package needs an \"items\" array");
        AssetBundleWriter& writer = BundleFor(bundle);
        // Paths are judged after normalising: "img/../a.png" is read as "a.png", while "../a.png"
        // is refused because it still begins with "..".
        auto readFile = [&](const std::string& file) {
            const fs::path p = fs::path(file).lexically_normal();
            if (p.is_absolute() || (!p.empty() && *p.begin() == ".."))
                Fail(dirName + ": " + file + " is outside the package folder");
            std::vector<std::uint8_t> bytes;
            if (!ReadFile(folder / p, bytes)) Fail(dirName + ": cannot read " + file);
            return bytes;
        };
        // Pictures to pack, tallest first (shelves waste less).
        struct Picture {
            // Points into desc's "items" array, so that array must not grow or shrink until the
            // rectangles have been written back.
            json* item;
            Image image;
        };
        std::vector<Picture> pictures;
        std::set<std::string> added;
        for (json& item : (*desc)["items"]) {
            if (!item.is_object()) continue;
            const std::string type = item.value("type", "component");
            const std::string file = item.value("file", "");
            // An item without a "file", such as a component or an image that already names its
            // atlas, has nothing to read and is kept as it is.
            if (file.empty()) continue;
            if (type == "image" && !item.contains("atlas")) {
                auto bytes = readFile(file);
                auto img = Image::Decode(bytes, &error);
                if (!img) Fail(dirName + ": " + file + ": " + error);
                // Guarantees that each picture fits on a fresh page, so the placing loop below
                // does not have to test again after opening one.
                if (img->width > kAtlasSide || img->height > kAtlasSide)
                    Fail(dirName + ": " + file + " is larger than an atlas page");
                pictures.push_back({&item, std::move(*img)});
            } else if ((type == "atlas" || type == "sound" || type == "font") &&
                       added.insert(Lower(file)).second) {
                // The set lets several items share one file: it is packed at the first and skipped
                // at the others.
                auto bytes = readFile(file);
                // The kind follows the file's ending and not the item's "type", so an "atlas" item
                // with a .png is stored as Texture2D.
                const std::string kind = KindOf(file);
                std::vector<std::string> warnings;
                if (std::string why = CheckAsset(file, kind, bytes, json::object(), warnings);
                    !why.empty())
                    Fail(dirName + ": " + file + ": " + why);
                writer.Add(AssetNameOf(file, kind), kind, std::move(bytes),
                           (folder / file).generic_string());
            }
        }
        // The stable sort keeps pictures of equal height in item order, so the same package always
        // gets the same layout.
        std::stable_sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
            return a.image.height > b.image.height;
        });
        // Shelf packing with a pixel of space between pictures.
        std::vector<Image> pages;
        // The top left corner for the next picture, and the height of the tallest one in the
        // current row.
        int x = 0, y = 0, shelf = 0;
        auto newPage = [&] {
            pages.emplace_back();
            x = y = shelf = 0;
        };
        struct Placed {
            std::size_t page;
            int x, y;
        };
        std::vector<Placed> placed;
        // A package without loose pictures gets no page, and then no atlas item or texture is
        // added either.
        if (!pictures.empty()) newPage();
        for (const auto& p : pictures) {
            // Starts a new row when the width runs out. Pictures of 1200x300, 900x200 and 800x100:
            // the first sits at (0, 0) and moves x to 1201; 1201 + 900 exceeds 2048, so the second
            // goes to (0, 301); the third fits beside it at (901, 301).
            if (x + p.image.width > kAtlasSide) x = 0, y += shelf + 1, shelf = 0;
            // Just the newest page is open: once a page is left, later pictures do not fill its
            // gaps.
            if (y + p.image.height > kAtlasSide) newPage();
            placed.push_back({pages.size() - 1, x, y});
            x += p.image.width + 1;
            shelf = std::max(shelf, p.image.height);
        }
        // Page sizes: just large enough for what they hold.
        std::vector<std::pair<int, int>> sizes(pages.size(), {1, 1});
        // placed and pictures run in parallel, index by index. For the three pictures above, the
        // page shrinks to 1701 by 501: 901 + 800 across and 301 + 200 down.
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            auto& sz = sizes[placed[i].page];
            sz.first = std::max(sz.first, placed[i].x + pictures[i].image.width);
            sz.second = std::max(sz.second, placed[i].y + pictures[i].image.height);
        }
        for (std::size_t page = 0; page < pages.size(); ++page)
            pages[page] = Image(sizes[page].first, sizes[page].second, 0);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const Image& img = pictures[i].image;
            Image& page = pages[placed[i].page];
            // Copied row by row, as page and picture differ in width, with four values to a pixel.
            // In the example the third picture begins at value (301 * 1701 + 901) * 4 = 2051608 of
            // the page.
            for (int row = 0; row < img.height; ++row)
                std::copy_n(img.pixels.begin() + std::ptrdiff_t(row) * img.width * 4, img.width * 4,
                            page.pixels.begin() +
                                (std::ptrdiff_t(placed[i].y + row) * page.width + placed[i].x) * 4);
            json& item = *pictures[i].item;
            // The item takes the form of one that was written with an atlas from the start, so a
            // reader of the package need not tell the two apart.
            item.erase("file");
            item["atlas"] = Lower(dirName) + "_atlas" + std::to_string(placed[i].page);
            item["rect"] = {placed[i].x, placed[i].y, img.width, img.height};
        }
        // Appended only now: the pictures above point into the item list.
        json& items = (*desc)["items"];
        // Each page needs an item that declares it, or the "atlas" names written above would refer
        // to nothing in the package.
        for (std::size_t page = 0; page < pages.size(); ++page) {
            const std::string name = Lower(dirName) + "_atlas" + std::to_string(page);
            items.push_back({{"name", name}, {"type", "atlas"}, {"file", name + ".png"}});
        }
        for (std::size_t page = 0; page < pages.size(); ++page) {
            const std::string name = Lower(dirName) + "_atlas" + std::to_string(page);
            // The asset name has no ".png" although the item's "file" has. AssetNameOf treats
            // atlas pictures read from disk in the same way, so both kinds are found by one rule.
            writer.Add(name, "Texture2D", pages[page].EncodePng(),
                       (folder / (name + ".png")).generic_string());
        }
        // Must come after all changes to desc, as this text is the description that gets packed.
        const std::string text = desc->dump(1);
        writer.Add("package.json", "TextAsset", std::vector<std::uint8_t>(text.begin(), text.end()),
                   (folder / "package.json").generic_string());
    }

    // Adds a file after its imports, since a loader that builds the set in order needs them first.
    // If a imports b and c, and both import d, the set holds d, b, c, a; done keeps d from being
    // added twice.
    static void AddWithImports(const google::protobuf::FileDescriptor* fd,
                               google::protobuf::FileDescriptorSet& set,
                               std::set<std::string>& done) {
        if (!done.insert(fd->name()).second) return;
        for (int i = 0; i < fd->dependency_count(); ++i)
            AddWithImports(fd->dependency(i), set, done);
        fd->CopyTo(set.add_file());
    }

    void PackBundle(const fs::path& source, const json& b) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
            Fail(o_.mapFile + ": every bundle needs a \"name\"");
        std::string name = b["name"].get<std::string>();
        RefuseUnknownKeys(b, {"name", "files", "dependencies"}, "bundle " + name + ": ");
        // Fetched before the files are looked at, so an entry with an empty "files" array still
        // makes a bundle.
        AssetBundleWriter& writer = BundleFor(name);
        if (auto deps = b.find("dependencies"); deps != b.end()) {
            if (!deps->is_array())
                Fail(o_.mapFile + ": \"dependencies\" of " + name + " must be an array");
            std::vector<std::string> list;
            for (const json& d : *deps) list.push_back(d.get<std::string>());
            // Kept in two places: the writer's copy goes with the bundle, this one feeds the
            // manifest and the checks in WriteAll. The names are not tested here because a bundle
            // may depend on one that comes later in the map.
            dependencies_[name] = list;
            writer.SetDependencies(list);
        }
        auto files = b.find("files");
        if (files == b.end() || !files->is_array())
            Fail(o_.mapFile + ": bundle " + name + " needs a \"files\" array");
        // Patterns are matched against the whole source tree, listed once for this bundle.
        std::vector<std::string> all = ListFiles(source);
        for (const json& f : *files) {
            std::string pattern;
            std::string kind;
            // Stays null for a plain path or an entry without "settings".
            json settings;
            if (f.is_string()) {
                pattern = f.get<std::string>();
            } else if (f.is_object() && f.contains("path")) {
                RefuseUnknownKeys(f, {"path", "type", "settings"},
                                  "a file of bundle " + name + ": ");
                pattern = f["path"].get<std::string>();
                kind = f.value("type", std::string());
                if (f.contains("settings")) settings = f["settings"];
            } else {
                Fail(o_.mapFile + ": a file of bundle " + name +
                     " must be a path or {\"path\": ...}");
            }
            std::vector<std::string> matched;
            // A path without '*' or '?' is taken literally and must exist.
            if (pattern.find_first_of("*?") == std::string::npos) {
                if (!fs::is_regular_file(source / pattern))
                    Fail("missing file " + (source / pattern).string() + " (bundle " + name + ")");
                matched.push_back(pattern);
            } else {
                std::regex re = PatternRegex(pattern);
                for (const std::string& candidate : all)
                    if (std::regex_match(candidate, re)) matched.push_back(candidate);
                // An unmatched pattern is an error, so that a renamed folder does not quietly
                // leave a bundle without its files.
                if (matched.empty()) Fail("no file matches " + pattern + " (bundle " + name + ")");
            }
            for (const std::string& file : matched) {
                std::vector<std::uint8_t> bytes;
                if (!ReadFile(source / file, bytes))
                    Fail("cannot read " + (source / file).string());
                // The map's "type" wins over the file name; it applies to all files the pattern
                // matches.
                std::string k = kind.empty() ? KindOf(file) : kind;
                std::vector<std::string> warnings;
                if (std::string why = CheckAsset(file, k, bytes, settings, warnings); !why.empty())
                    Fail(file + " (" + k + ", bundle " + name + "): " + why);
                Warn(warnings);
                // The bytes are moved into the writer, so the check above has to come first.
                writer.Add(AssetNameOf(file, k), k, std::move(bytes), file, settings);
            }
        }
    }

    // The content hashes of the bundles already packed into GAME_DIR, by name.
    std::map<std::string, std::string> PackedHashes(const fs::path& assets) {
        std::map<std::string, std::string> hashes;
        fs::path file = assets / kManifestBundle;
        // On a first build there is no manifest yet. The empty answer makes WriteAll treat all
        // bundles as changed; the same holds when the manifest cannot be read.
        if (!fs::is_regular_file(file)) return hashes;
        // Read from the file itself: a running game (the runner's watch) has a manifest bundle
        // of this name open already, and that one may be another version's.
        AssetBundleManifest manifest;
        if (!ReadManifestFile(file, manifest)) return hashes;
        // A bundle counts as packed only if its file is still there. One that was deleted by hand
        // is left out, so it is written again even though the manifest knows its hash.
        for (const std::string& name : manifest.GetAllAssetBundles())
            if (fs::is_regular_file(assets / name))
                hashes[name] = manifest.GetAssetBundleHash(name);
        return hashes;
    }

    // The manifest asset of a manifest bundle file, read straight from the archive.
    static bool ReadManifestFile(const fs::path& file, AssetBundleManifest& manifest) {
        platform::net::ZipArchive zip;
        std::string error;
        std::vector<std::uint8_t> bytes;
        if (!zip.OpenFile(file, error) ||
            !zip.ReadEntry(platform::engine::AssetBundle::kIndexEntry, bytes, error))
            return false;
        // With exceptions switched off, broken JSON gives a discarded value, which is not an
        // object and so answers false on the next line.
        const json index = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!index.is_object() || !index.contains("assets") || !index["assets"].is_array())
            return false;
        // The index links an asset's name to its entry in the archive, so the manifest takes two
        // reads: the index, then the entry it points to. The byte buffer can be reused because the
        // index is already parsed.
        for (const json& asset : index["assets"]) {
            if (!asset.is_object() || asset.value("name", "") != AssetBundleManifest::kAssetName ||
                !asset.contains("entry") || !asset["entry"].is_string())
                continue;
            if (!zip.ReadEntry(asset["entry"].get<std::string>(), bytes, error)) return false;
            return manifest.Parse(std::string(bytes.begin(), bytes.end()), error);
        }
        return false;
    }

    // The first dependency cycle in map order, as the bundles along it with the first one
    // repeated at the end; empty when there is none.
    std::vector<std::string> FindDependencyCycle() const {
        // OnPath marks bundles whose dependencies are still being followed; Done marks those
        // proved to lead to no cycle, which are not walked again.
        enum class Mark { None, OnPath, Done };
        std::map<std::string, Mark> marks;
        std::vector<std::string> path, cycle;
        std::function<bool(const std::string&)> visit = [&](const std::string& b) {
            // The nested visits add marks of their own, but a std::map keeps references to its
            // elements valid, so m may still be used.
            Mark& m = marks[b];
            if (m == Mark::Done) return false;
            if (m == Mark::OnPath) {
                // Cuts off the way that led to the cycle: with a -> b -> c -> b the path is a, b,
                // c, and the answer is b, c, b. A bundle that depends on itself gives a, a.
                cycle.assign(std::find(path.begin(), path.end(), b), path.end());
                cycle.push_back(b);
                return true;
            }
            m = Mark::OnPath;
            path.push_back(b);
            if (auto it = dependencies_.find(b); it != dependencies_.end())
                for (const std::string& d : it->second)
                    if (visit(d)) return true;
            // Taken off on the way back, so that path holds just the chain from the starting
            // bundle to the current one.
            path.pop_back();
            marks[b] = Mark::Done;
            return false;
        };
        // Each bundle serves as a starting point, since a cycle need not be reachable from the
        // first.
        for (const std::string& name : order_)
            if (visit(name)) break;
        return cycle;
    }

    void WriteAll(const json& map) {
        (void)map;
        fs::path assets = fs::path(o_.gameDir) / "StreamingAssets";
        std::error_code ec;
        std::map<std::string, std::string> packed;
        // With keepUnchanged the folder stays, and packed holds the old hashes to compare with.
        // Otherwise the folder is emptied and packed stays empty, so all bundles are written.
        if (o_.keepUnchanged) {
            packed = PackedHashes(assets);
            // Bundle files the new map no longer has go; the others are compared below.
            std::set<std::string> names(order_.begin(), order_.end());
            for (const auto& [name, hash] : packed)
                if (!names.count(name)) fs::remove(assets / name, ec);
        } else {
            fs::remove_all(assets, ec);
        }
        fs::create_directories(assets, ec);
        if (ec) Fail("cannot create " + assets.string() + ": " + ec.message());
        // Covers the bundles made from scripts, proto files and UI packages as well as those under
        // "bundles", so a map entry may depend on "lua/lua". Both checks come before any bundle is
        // written.
        std::set<std::string> known(order_.begin(), order_.end());
        for (const auto& [bundle, deps] : dependencies_)
            for (const auto& d : deps)
                if (!known.count(d))
                    Fail(o_.mapFile + ": bundle " + bundle + " depends on unknown bundle " + d);
        // A cycle would only show when the game runs, as loads that wait for each other.
        if (std::vector<std::string> cycle = FindDependencyCycle(); !cycle.empty()) {
            std::string path;
            for (const std::string& b : cycle) path += (path.empty() ? "" : " -> ") + b;
            Fail(o_.mapFile + ": the dependencies of bundle " + cycle.front() +
                 " lead back to it: " + path);
        }

        AssetBundleManifest manifest;
        std::size_t n = 0;
        for (const std::string& name : order_) {
            const AssetBundleWriter& writer = writers_.at(name);
            fs::path file = assets / name;
            // Listed whether or not the file is rewritten, so the manifest always describes the
            // full set. The lookup in dependencies_ creates an empty list for a bundle that gave
            // none.
            manifest.Add({name, writer.ContentHash(), dependencies_[name]});
            auto old = packed.find(name);
            // Equal content hashes mean that the file on disk can stay. Just the bundles that are
            // written go into changed_.
            bool same = old != packed.end() && old->second == writer.ContentHash();
            if (!same) {
                fs::create_directories(file.parent_path(), ec);
                std::string error;
                if (!writer.Write(file.string(), error))
                    Fail("cannot write bundle " + name + ": " + error);
                changed_.push_back(name);
            }
            // The total includes the manifest bundle, reported last: with four bundles the lines
            // run from [1/5] to [5/5].
            Say("[" + std::to_string(++n) + "/" + std::to_string(order_.size() + 1) + "] " + name +
                " (" + std::to_string(writer.AssetCount()) + " assets" +
                (same ? ", unchanged" : "") + ")");
        }
        // Written after the other bundles, so a run that fails on one of them does not leave a new
        // manifest naming it.
        AssetBundleWriter manifestWriter(kManifestBundle);
        manifestWriter.Add(AssetBundleManifest::kAssetName, AssetBundleManifest::kTypeName, [&] {
            std::string text = manifest.ToJson().dump(1);
            return std::vector<std::uint8_t>(text.begin(), text.end());
        }());
        std::string error;
        if (!manifestWriter.Write((assets / kManifestBundle).string(), error))
            Fail("cannot write the manifest bundle: " + error);
        Say("[" + std::to_string(order_.size() + 1) + "/" + std::to_string(order_.size() + 1) +
            "] " + kManifestBundle + " (manifest of " + std::to_string(order_.size()) +
            " bundles)");
    }

    void CopyFiles(const fs::path& source, const json& map) {
        std::error_code ec;
        auto copyOne = [&](const std::string& relative) {
            fs::path from = source / relative;
            // The path below the source tree is kept, so "scenes/main.json" lands at the same
            // place in the game folder.
            fs::path to = fs::path(o_.gameDir) / relative;
            if (!fs::exists(from)) Fail("missing file " + from.string() + " (\"copy\")");
            fs::create_directories(to.parent_path(), ec);
            if (fs::is_directory(from)) {
                // The old copy of a folder goes first; otherwise files deleted from the source
                // would live on in the game folder. A single file is just overwritten.
                fs::remove_all(to, ec);
                fs::copy(from, to,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            } else {
                fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
            }
            if (ec) Fail("cannot copy " + from.string() + ": " + ec.message());
        };
        if (auto copy = map.find("copy"); copy != map.end()) {
            if (!copy->is_array()) Fail(o_.mapFile + ": \"copy\" must be an array");
            for (const json& c : *copy) copyOne(c.get<std::string>());
        }
        if (auto resources = map.find("resources"); resources != map.end()) {
            fs::path from = source / resources->get<std::string>();
            if (!fs::is_directory(from)) Fail("resources folder not found: " + from.string());
            // The target is always named "Resources", whatever the source folder is called, and is
            // replaced as a whole.
            fs::path to = fs::path(o_.gameDir) / "Resources";
            fs::remove_all(to, ec);
            fs::copy(from, to, fs::copy_options::recursive, ec);
            if (ec) Fail("cannot copy the resources: " + ec.message());
            Say("Resources copied from " + from.string());
        }
    }

    const PackOptions& o_;
    // By bundle name. It has to be a container that does not move its elements, because callers
    // hold on to the references BundleFor returns.
    std::map<std::string, AssetBundleWriter> writers_;
    std::map<std::string, std::vector<std::string>> dependencies_;
    // Bundle names in order of first use; each has its writer in writers_.
    std::vector<std::string> order_;
    std::vector<std::string> changed_;
};

}  // namespace

// With the prefix "lua/lua", the key "lua_ui" becomes "lua/lua_ui" and a plain "lua" becomes
// "lua/lua". The key must have at least its three leading letters, as substr throws beyond the
// end.
LuaPlacement PlaceLuaFile(const std::string& relativePath, const std::string& prefix) {
    // The loader's rule names the bundle "lua[_folder]"; the prefix replaces its "lua".
    ScriptChunkName name = ScriptChunkNameFor(relativePath);
    return {prefix + name.bundleKey.substr(3), name.asset};
}

// Compiles without running the script. On failure error holds the reason and bytecode keeps its
// old content.
bool CompileLua(const std::string& source, const std::string& chunkName, std::string& bytecode,
                std::string& error) {
    lua_State* L = luaL_newstate();
    if (!L) {
        error = "cannot create a Lua state";
        return false;
    }
    // The "@" tells Lua that the name is a file's, so messages read like "ui/main.lua:12: ..."
    // instead of quoting the source.
    std::string name = "@" + chunkName;
    if (luaL_loadbuffer(L, source.data(), source.size(), name.c_str()) != 0) {
        // Copied into the string before lua_close, which frees Lua's own text.
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "syntax error in " + chunkName;
        lua_close(L);
        return false;
    }
    bytecode.clear();
    // Writes out the function that loading left on top of the stack. Lua hands over the bytecode
    // in pieces, so the callback appends, and its 0 means carry on. This form of lua_dump has no
    // switch for stripping, so line numbers stay available for run-time errors.
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* user) -> int {
            static_cast<std::string*>(user)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &bytecode);
    lua_close(L);
    return true;
}

// The packer lives just for this call, so its reference to the caller's options cannot outlast
// them.
PackResult Pack(const PackOptions& options) {
    return Packer(options).Run();
}

}  // namespace corvanta::pack
