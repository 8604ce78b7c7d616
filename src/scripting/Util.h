// Small static services for the host and the scripts: files, bundle paths, text resources and
// calls into Lua by module and function name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/lua/LuaValue.h"

namespace corvanta::platform::engine {
class AssetBundle;
}

namespace corvanta {

class Util {
  public:
    Util() = delete;

    // --- paths and bundles ---
    static std::string DataPath();  // the persistent data folder
    // Opens a bundle synchronously: the persistent "/StreamingAssets/" copy, then "/ExAssets/",
    // then the shipped folder (only the shipped one when `fromPkg`). Null when missing.
    static std::shared_ptr<platform::engine::AssetBundle> LoadABFromFile(
        const std::string& bundleName, bool fromPkg);
    static std::string GetABFileURI(const std::string& bundleName);
    static void ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                                    std::string& assetName, std::string& subAssetName, char mark,
                                    char subMark);
    // Always splits at '@' and '$', whatever `mark` says, and drops the sub-asset.
    static void ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                                    std::string& assetName, char mark);
    static std::string GetBundleAssetURI(const std::string& uri, char mark);
    static bool HasExABFile(const std::string& uri, char mark, char subMark);
    static bool isExAssetResource(const std::string& key);
    static void LoadExAssetsConfig(const std::string& folder);
    static std::string GetRelativePath();
    static int CheckRuntimeFile();
    // Whether the host may start. This build has no precondition to check.
    static bool CheckEnvironment();

    // --- files and folders ---
    static bool FileExists(const std::string& path);
    static bool DirExists(const std::string& path);
    static void FileDelete(const std::string& path);
    static std::string GetFileText(const std::string& path);
    static void DelDir(const std::string& path, bool recursive);
    static void MakePathExist(const std::string& path);
    static void CopyDir(const std::string& from, const std::string& to);
    static std::string GetFileLength(const std::string& path);
    static std::string GetFileContent(const std::string& path);
    static void PrintLogToFile(const std::string& content, const std::string& fileName);
    static std::string md5(const std::string& source);
    static std::string md5file(const std::string& path);
    static std::string ConvertToUtf8Str(const std::string& text);

    // --- text resources from bundles (answer on a later frame) ---
    static void GetLanguage(const std::string& uri, std::function<void()> func);
    static void GetjsonFile(const std::string& uri, std::function<void(const std::string&)> func);

    // --- calls into Lua and housekeeping ---
    // module + "." + func through the Lua manager's CallFunction; nothing when there is no Lua
    // manager (or no such function).
    static std::optional<std::vector<platform::lua::LuaValue>> CallMethod(
        const std::string& module, const std::string& func,
        const std::vector<platform::lua::LuaValue>& args);
    static void ClearMemory();
    static void Log(const std::string& text);
    static void LogWarning(const std::string& text);
    static void LogError(const std::string& text);

    // --- device information ---
    static bool NetAvailable();
    static bool IsWifi();
    static int PlatformID();
    static std::string SystemFontName();

    // Set when a translation text has been installed by GetLanguage.
    static bool loadFinish;
    // Never filled.
    static std::map<std::string, bool> exAssetDir;
};

}  // namespace corvanta
