/*
 * Provides static helpers for bundle paths, files, hashing, logging, calls into Lua and device
 * queries, many of them thin calls to the engine or to BundlePaths. Failure handling differs by
 * function: deleting, creating and copying throw std::runtime_error with the path and the system's
 * message, while GetFileLength and GetFileContent answer "0" or empty text for a missing file.
 * CallMethod and ClearMemory look the Lua manager up at each call and do nothing without a live
 * one.
 */
#include "scripting/Util.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Md5.h"
#include "platform/engine/system/Strings.h"
#include "resources/BundlePaths.h"
#include "scripting/LuaManager.h"

namespace corvanta {
namespace fs = std::filesystem;
namespace eng = platform::engine;

bool Util::loadFinish = false;
std::map<std::string, bool> Util::exAssetDir;

namespace {

using corvanta::platform::engine::Lower;

[[noreturn]] void ThrowFs(const std::string& what, const std::string& path,
                          const std::error_code& ec) {
    throw std::runtime_error(what + " " + path + ": " + ec.message());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths and bundles

std::string Util::DataPath() {
    return eng::Application::PersistentDataPath();
}

std::shared_ptr<eng::AssetBundle> Util::LoadABFromFile(const std::string& bundleName,
                                                       bool fromPkg) {
    return BundlePaths::LoadABFromFile(bundleName, fromPkg);
}

std::string Util::GetABFileURI(const std::string& bundleName) {
    return BundlePaths::GetABFileURI(bundleName);
}

void Util::ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                               std::string& assetName, std::string& subAssetName, char mark,
                               char subMark) {
    BundlePaths::ParseBundleAssetURI(uri, bundleName, assetName, subAssetName, mark, subMark);
}

void Util::ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                               std::string& assetName, char mark) {
    BundlePaths::ParseBundleAssetURI(uri, bundleName, assetName, mark);
}

std::string Util::GetBundleAssetURI(const std::string& uri, char mark) {
    return BundlePaths::GetBundleAssetURI(uri, mark);
}

bool Util::HasExABFile(const std::string& uri, char mark, char subMark) {
    return BundlePaths::HasExABFile(uri, mark, subMark);
}

bool Util::isExAssetResource(const std::string& key) {
    // find is used because operator[] would insert each key that is asked for. An absent key and
    // one stored as false both answer false.
    auto it = exAssetDir.find(key);
    return it != exAssetDir.end() && it->second;
}

void Util::LoadExAssetsConfig(const std::string& /*folder*/) {}

std::string Util::GetRelativePath() {
    if (eng::Application::IsEditor()) {
        std::string cwd = fs::current_path().string();
        std::replace(cwd.begin(), cwd.end(), '\\', '/');
        return "file:///" + cwd + "/Assets/StreamingAssets/";
    }
    if (eng::Application::IsMobile()) return "file:///" + eng::Application::PersistentDataPath();
    return "file:///" + eng::Application::StreamingAssetsPath() + "/";
}

int Util::CheckRuntimeFile() {
    if (!eng::Application::IsEditor()) return 0;
    fs::path assets = fs::current_path() / "Assets" / "StreamingAssets";
    std::error_code ec;
    // The folder test comes first, so the other two are asked only of a folder that exists. A
    // missing folder, an empty one and one without files.txt all give -1; outside the editor the
    // answer is 0 without a look at the disk.
    if (!fs::is_directory(assets, ec) || fs::is_empty(assets, ec) ||
        !fs::exists(assets / "files.txt"))
        return -1;
    // This host has no generated wrapper folder to check: its class publication is compiled in.
    return 0;
}

bool Util::CheckEnvironment() {
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files and folders

bool Util::FileExists(const std::string& path) {
    return fs::is_regular_file(path);
}

bool Util::DirExists(const std::string& path) {
    return fs::is_directory(path);
}

void Util::FileDelete(const std::string& path) {
    std::error_code ec;
    // remove answers false without an error code when the path does not exist, so deleting a
    // missing file succeeds quietly. Only a real failure throws.
    if (!fs::remove(path, ec) && ec) ThrowFs("Cannot delete", path, ec);
}

std::string Util::GetFileText(const std::string& path) {
    // Binary mode keeps the bytes as stored, with no line-ending conversion on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Could not find file \"" + path + "\"");
    std::ostringstream ss;
    // An empty file inserts nothing and sets the fail bit of `ss`, but str() still answers the
    // correct empty text.
    ss << in.rdbuf();
    return ss.str();
}

void Util::DelDir(const std::string& path, bool recursive) {
    std::error_code ec;
    // A missing folder counts as already deleted. Whatever this test leaves in `ec` is overwritten
    // by the removal below.
    if (!fs::is_directory(path, ec)) return;
    if (recursive) {
        fs::remove_all(path, ec);
    } else {
        // This removes an empty folder only; one with content sets `ec` and ends in the exception
        // below.
        fs::remove(path, ec);
    }
    if (ec) ThrowFs("Cannot delete the folder", path, ec);
}

void Util::MakePathExist(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        // Missing parent folders are created too, so "a/b/c" works when not even "a" exists.
        fs::create_directories(path, ec);
        if (ec) ThrowFs("Cannot create the folder", path, ec);
    }
}

// Copies a tree by calling itself for each subfolder. The result is a merge: files of the same
// name are overwritten, and files found only in the target stay.
void Util::CopyDir(const std::string& from, const std::string& to) {
    MakePathExist(to);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        fs::path target = fs::path(to) / entry.path().filename();
        if (entry.is_directory()) {
            CopyDir(entry.path().string(), target.string());
        } else {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
            if (ec) ThrowFs("Cannot copy", entry.path().string(), ec);
        }
    }
    // If the source cannot be opened, the iterator starts at its end, the loop is skipped and `ec`
    // still holds the reason here. The target folder has been created by then.
    if (ec) ThrowFs("Cannot read the folder", from, ec);
}

std::string Util::GetFileLength(const std::string& path) {
    std::error_code ec;
    // The size is answered as decimal text in bytes. Missing and empty files both give "0", so
    // callers cannot tell them apart by this value.
    if (!fs::is_regular_file(path, ec)) return "0";
    auto size = fs::file_size(path, ec);
    return ec ? "0" : std::to_string(size);
}

std::string Util::GetFileContent(const std::string& path) {
    if (!fs::is_regular_file(path)) return "";
    return GetFileText(path);
}

void Util::PrintLogToFile(const std::string& content, const std::string& fileName) {
    // Application::DataPath is a different call from the persistent one behind Util::DataPath.
    // Append mode creates the file when needed and keeps earlier lines.
    std::ofstream out(eng::Application::DataPath() + "/" + fileName,
                      std::ios::app | std::ios::binary);
    out << content << '\n';
}

std::string Util::md5(const std::string& source) {
    return eng::Md5::Hex(source);
}

std::string Util::md5file(const std::string& path) {
    std::string hex, error;
    // HexOfFile reports failure through its result and `error`; this turns it into an exception,
    // so an answered hash is one that was computed.
    if (!eng::Md5::HexOfFile(path, hex, error))
        throw std::runtime_error("md5file() fail, error:" + error);
    return hex;
}

std::string Util::ConvertToUtf8Str(const std::string& text) {
    std::string out;
    char buf[4];
    // Every byte is escaped, plain letters included: "a b" becomes "%61%20%62". The unsigned type
    // keeps bytes from 0x80 up at two digits, so 0xE9 gives "%E9" and fits the buffer.
    for (unsigned char c : text) {
        std::snprintf(buf, sizeof buf, "%X", c);
        out += '%';
        out += buf;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Calls into Lua and housekeeping

std::optional<std::vector<platform::lua::LuaValue>> Util::CallMethod(
    const std::string& module, const std::string& func,
    const std::vector<platform::lua::LuaValue>& args) {
    LuaManager* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!eng::IsAlive(lua)) return std::nullopt;
    // Module "Game" and function "Start" are asked for as "Game.Start".
    return lua->CallFunction(module + "." + func, args);
}

void Util::ClearMemory() {
    // The host has no collector of its own; the engine drops assets nobody holds with their owners.
    if (LuaManager* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        eng::IsAlive(lua))
        lua->LuaGC();
}

void Util::Log(const std::string& text) {
    eng::Log::Info(text);
}
void Util::LogWarning(const std::string& text) {
    eng::Log::Warning(text);
}
void Util::LogError(const std::string& text) {
    eng::Log::Error(text);
}

// ---------------------------------------------------------------------------------------------
// Device information

bool Util::NetAvailable() {
    return eng::Application::InternetReachability() != eng::NetworkReachability::NotReachable;
}

bool Util::IsWifi() {
    return eng::Application::InternetReachability() ==
           eng::NetworkReachability::ViaLocalAreaNetwork;
}

int Util::PlatformID() {
    // The answer 2 covers every platform other than Android, desktop included.
    return eng::Application::IsAndroid() ? 1 : 2;
}

std::string Util::SystemFontName() {
    return "";
}

}  // namespace corvanta
