// The base of the script loader: the rule by which a chunk name maps to a script bundle and an
// asset in it, search folders on disk, and the layer's own support scripts. A host loader
// derives from it and answers ReadFromBundle from its loaded asset bundles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::platform::lua {

class LuaState;

class LuaFileLoader {
  public:
    using Bytes = std::vector<std::uint8_t>;

    LuaFileLoader();
    virtual ~LuaFileLoader();
    LuaFileLoader(const LuaFileLoader&) = delete;
    LuaFileLoader& operator=(const LuaFileLoader&) = delete;

    bool BundleMode() const { return bundleMode_; }
    void SetBundleMode(bool on) { bundleMode_ = on; }

    // A folder searched on disk (outside bundle mode, and for "#A" chunks in it). Throws
    // std::invalid_argument with "<path> is not a full path" for a relative folder.
    void AddSearchPath(const std::string& fullPath);
    void RemoveSearchPath(const std::string& fullPath);
    const std::vector<std::string>& SearchPaths() const { return searchPaths_; }
    // The folder of the layer's support scripts (src/platform/lua/scripts), read when no
    // support bundle answers.
    void SetSupportFolder(std::string folder) { supportFolder_ = std::move(folder); }

    // The bytes of a chunk, or nullopt:
    // - bundle mode: a name ending in "#A" is read, without the marker, from the search folders;
    //   any other from the script bundle BundleKeyFor(name) as asset AssetNameFor(name), then
    //   from the layer's own support bundle of that group;
    // - otherwise: the search folders, then the support folder.
    virtual std::optional<Bytes> ReadFile(const std::string& fileName);

    // Makes ReadFile the state's chunk reader (for DoFile and require). The state stops asking
    // once this loader is gone.
    void Attach(LuaState& state);

    // "Update/Patcher.lua" -> "lua_update"; "a/B/c" -> "lua_a_b"; "Main" -> "lua".
    static std::string BundleKeyFor(const std::string& fileName);
    // "Update/Patcher.lua" -> "patcher.lua_64.bytes" in 64-bit processes ("patcher.lua.bytes"
    // in 32-bit ones); the ".lua" is added when missing. Lower case, as bundle asset names are.
    static std::string AssetNameFor(const std::string& fileName);

  protected:
    // The asset of the game's script bundle `key`, or nullopt (the default: no bundles).
    virtual std::optional<Bytes> ReadFromBundle(const std::string& key, const std::string& asset);
    // The layer's own support bundle of that group; the default reads the support folder.
    virtual std::optional<Bytes> ReadFromSupportBundle(const std::string& key,
                                                       const std::string& asset,
                                                       const std::string& fileName);
    std::optional<Bytes> ReadFromSearchPaths(const std::string& fileName) const;
    std::optional<Bytes> ReadFromSupportFolder(const std::string& fileName) const;

  private:
    bool bundleMode_ = false;
    std::vector<std::string> searchPaths_;
    std::string supportFolder_;
    std::shared_ptr<bool> alive_;
};

}  // namespace corvanta::platform::lua
