/*
 * Finds the bytes of a named Lua chunk, trying sources in a fixed order and returning the first
 * hit. ReadFile picks the route: bundle hooks that derived loaders can override, or folders on
 * disk searched in the order they were added. Disk names pass SafeRelative before they are joined
 * to a folder. Attach hands this lookup to a LuaState, with a shared flag that tells the reader
 * when the loader is gone.
 */
#include "platform/lua/LuaFileLoader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/engine/assets/ScriptChunkName.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"
#include "platform/lua/LuaState.h"

namespace corvanta::platform::lua {

namespace {

using corvanta::platform::engine::EndsWith;
using corvanta::platform::engine::Lower;

using engine::Log;
namespace fs = std::filesystem;

std::string WithLuaExtension(const std::string& name) {
    return EndsWith(name, ".lua") ? name : name + ".lua";
}

// A chunk name must stay inside the folder it is read from: no rooted names, no "..".
bool SafeRelative(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    const fs::path p(name);
    if (p.is_absolute() || p.has_root_name()) return false;
    // Whole path components are compared, so "a/../b" is refused while "a..b" passes.
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

std::optional<LuaFileLoader::Bytes> ReadWhole(const fs::path& path) {
    // The error_code overload reports a failed lookup as false instead of throwing, so the search
    // goes on to the next folder.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return LuaFileLoader::Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

LuaFileLoader::LuaFileLoader() : alive_(std::make_shared<bool>(true)) {}

LuaFileLoader::~LuaFileLoader() {
    *alive_ = false;
}

void LuaFileLoader::AddSearchPath(const std::string& fullPath) {
    if (!fs::path(fullPath).is_absolute())
        throw std::invalid_argument(fullPath + " is not a full path");
    // Trailing slashes are dropped so that one folder has one spelling: "/lua//" is stored as
    // "/lua", and "/" stays whole. RemoveSearchPath trims the same way, or its comparison would
    // miss.
    std::string path = fullPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (std::find(searchPaths_.begin(), searchPaths_.end(), path) == searchPaths_.end())
        searchPaths_.push_back(path);
}

void LuaFileLoader::RemoveSearchPath(const std::string& fullPath) {
    std::string path = fullPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    searchPaths_.erase(std::remove(searchPaths_.begin(), searchPaths_.end(), path),
                       searchPaths_.end());
}

std::string LuaFileLoader::BundleKeyFor(const std::string& fileName) {
    return engine::ScriptChunkNameFor(fileName).bundleKey;
}

std::string LuaFileLoader::AssetNameFor(const std::string& fileName) {
    return Lower(engine::ScriptChunkNameFor(fileName).asset);
}

std::optional<LuaFileLoader::Bytes> LuaFileLoader::ReadFile(const std::string& fileName) {
    if (bundleMode_) {
        // Marked names do not reach the bundles or the support folder: "Main#A" looks for Main.lua
        // in the search folders, and a miss there is final.
        if (EndsWith(fileName, "#A"))
            return ReadFromSearchPaths(fileName.substr(0, fileName.size() - 2));
        const std::string key = BundleKeyFor(fileName);
        const std::string asset = AssetNameFor(fileName);
        if (auto bytes = ReadFromBundle(key, asset)) return bytes;
        return ReadFromSupportBundle(key, asset, fileName);
    }
    // The marker is stripped here too, so the same chunk name works in both modes.
    const std::string name =
        EndsWith(fileName, "#A") ? fileName.substr(0, fileName.size() - 2) : fileName;
    if (auto bytes = ReadFromSearchPaths(name)) return bytes;
    return ReadFromSupportFolder(name);
}

void LuaFileLoader::Attach(LuaState& state) {
    std::weak_ptr<bool> alive = alive_;
    // The callback holds a bare this, so it checks the flag before touching the loader; the weak
    // pointer fails to lock once the loader is destroyed.
    state.SetChunkReader([this, alive](const std::string& name) -> std::optional<Bytes> {
        auto flag = alive.lock();
        if (!flag || !*flag) return std::nullopt;
        return ReadFile(name);
    });
}

std::optional<LuaFileLoader::Bytes> LuaFileLoader::ReadFromBundle(const std::string&,
                                                                  const std::string&) {
    return std::nullopt;
}

std::optional<LuaFileLoader::Bytes> LuaFileLoader::ReadFromSupportBundle(
    const std::string&, const std::string&, const std::string& fileName) {
    return ReadFromSupportFolder(fileName);
}

std::optional<LuaFileLoader::Bytes> LuaFileLoader::ReadFromSearchPaths(
    const std::string& fileName) const {
    if (!SafeRelative(fileName)) {
        Log::Warning("script name refused (outside the search folders): " + fileName);
        return std::nullopt;
    }
    const std::string file = WithLuaExtension(fileName);
    for (const auto& folder : searchPaths_)
        if (auto bytes = ReadWhole(fs::path(folder) / file)) return bytes;
    return std::nullopt;
}

std::optional<LuaFileLoader::Bytes> LuaFileLoader::ReadFromSupportFolder(
    const std::string& fileName) const {
    // An empty folder would turn the join into a path relative to the working directory, so it
    // counts as no folder.
    if (supportFolder_.empty() || !SafeRelative(fileName)) return std::nullopt;
    return ReadWhole(fs::path(supportFolder_) / WithLuaExtension(fileName));
}

}  // namespace corvanta::platform::lua
