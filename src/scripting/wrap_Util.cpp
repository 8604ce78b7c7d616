// Corvanta.Util for the scripts.
#include "platform/engine/assets/AssetBundle.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/HostLuaClasses.h"
#include "scripting/Util.h"

namespace corvanta {

namespace {
char MarkOf(const std::string& s, char fallback) {
    return s.empty() ? fallback : s[0];
}
}  // namespace

void RegisterLua_Util(platform::lua::LuaState& state) {
    using Values = std::vector<platform::lua::LuaValue>;
    state.Module("Corvanta")
        .Class<Util>("Util")
        .StaticProperty("DataPath", [] { return Util::DataPath(); })
        .StaticProperty("NetAvailable", [] { return Util::NetAvailable(); })
        .StaticProperty("IsWifi", [] { return Util::IsWifi(); })
        .StaticProperty("loadFinish", [] { return Util::loadFinish; })
        .Static("LoadABFromFile", [](const std::string& name,
                                     bool fromPkg) { return Util::LoadABFromFile(name, fromPkg); })
        .Static("GetABFileURI", &Util::GetABFileURI)
        // Out parameters come back as results: bundle, asset[, sub-asset].
        .Static("ParseBundleAssetURI",
                [](const std::string& uri, const std::string& mark, const std::string& subMark) {
                    std::string bundle, asset, sub;
                    Util::ParseBundleAssetURI(uri, bundle, asset, sub, MarkOf(mark, '@'),
                                              MarkOf(subMark, '$'));
                    return std::make_tuple(bundle, asset, sub);
                })
        .Static("ParseBundleAssetURI",
                [](const std::string& uri) {
                    std::string bundle, asset;
                    Util::ParseBundleAssetURI(uri, bundle, asset, '@');
                    return std::make_tuple(bundle, asset);
                })
        .Static("GetBundleAssetURI",
                [](const std::string& uri, const std::string& mark) {
                    return Util::GetBundleAssetURI(uri, MarkOf(mark, '@'));
                })
        .Static("HasExABFile",
                [](const std::string& uri, const std::string& mark, const std::string& subMark) {
                    return Util::HasExABFile(uri, MarkOf(mark, '@'), MarkOf(subMark, '$'));
                })
        .Static("isExAssetResource", &Util::isExAssetResource)
        .Static("LoadExAssetsConfig", &Util::LoadExAssetsConfig)
        .Static("GetRelativePath", &Util::GetRelativePath)
        .Static("CheckRuntimeFile", &Util::CheckRuntimeFile)
        .Static("CheckEnvironment", &Util::CheckEnvironment)
        .Static("FileExists", &Util::FileExists)
        .Static("DirExists", &Util::DirExists)
        .Static("FileDelete", &Util::FileDelete)
        .Static("GetFileText", &Util::GetFileText)
        .Static("DelDir", &Util::DelDir)
        .Static("MakePathExist", &Util::MakePathExist)
        .Static("CopyDir", &Util::CopyDir)
        .Static("GetFileLength", &Util::GetFileLength)
        .Static("GetFileContent", &Util::GetFileContent)
        .Static("PrintLogToFile", &Util::PrintLogToFile)
        .Static("md5", &Util::md5)
        .Static("md5file", &Util::md5file)
        .Static("ConvertToUtf8Str", &Util::ConvertToUtf8Str)
        .Static("GetLanguage",
                [](const std::string& uri, std::function<void()> func) {
                    Util::GetLanguage(uri, std::move(func));
                })
        .Static("GetLanguage", [](const std::string& uri) { Util::GetLanguage(uri, {}); })
        .Static("GetjsonFile",
                [](const std::string& uri, std::function<void(const std::string&)> func) {
                    Util::GetjsonFile(uri, std::move(func));
                })
        .Static("CallMethod",
                [](const std::string& module, const std::string& func, Values args)
                    -> std::optional<Values> { return Util::CallMethod(module, func, args); })
        .Static("CallMethod",
                [](const std::string& module, const std::string& func) -> std::optional<Values> {
                    return Util::CallMethod(module, func, {});
                })
        .Static("ClearMemory", &Util::ClearMemory)
        .Static("Log", &Util::Log)
        .Static("LogWarning", &Util::LogWarning)
        .Static("LogError", &Util::LogError)
        .Static("PlatformID", &Util::PlatformID)
        .Static("SystemFontName", &Util::SystemFontName);
}

}  // namespace corvanta
