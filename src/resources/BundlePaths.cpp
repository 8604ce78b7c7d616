#include "resources/BundlePaths.h"

#include <filesystem>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"

namespace corvanta {
namespace fs = std::filesystem;
namespace eng = platform::engine;

namespace {

using eng::Lower;

// Position of the last `c`, or npos.
std::size_t Last(const std::string& s, char c) {
    return s.rfind(c);
}

// Cut at the last mark when it lies after the first character, else at the last sub-mark (same
// rule), else the whole text.
std::string BundlePart(const std::string& lower, char mark, char subMark) {
    std::size_t m = Last(lower, mark);
    if (m != std::string::npos && m > 0) return lower.substr(0, m);
    std::size_t s = Last(lower, subMark);
    if (s != std::string::npos && s > 0) return lower.substr(0, s);
    return lower;
}

}  // namespace

std::shared_ptr<eng::AssetBundle> BundlePaths::LoadABFromFile(const std::string& bundleName,
                                                              bool fromPkg) {
    std::string path;
    if (!fromPkg) {
        std::string persistent = eng::Application::PersistentDataPath();
        for (const std::string& candidate : {persistent + "/StreamingAssets/" + bundleName,
                                             persistent + "/ExAssets/" + bundleName}) {
            if (fs::is_regular_file(candidate)) {
                path = candidate;
                break;
            }
        }
    }
    if (path.empty()) path = eng::Application::StreamingAssetsPath() + "/" + bundleName;
    if (!fs::is_regular_file(path)) return nullptr;
    std::string error;
    auto bundle = eng::AssetBundle::LoadFromFile(path, &error);
    if (!bundle) eng::Log::Warning(error);
    return bundle;
}

std::string BundlePaths::GetABFileURI(const std::string& bundleName) {
    if (bundleName.find("http") != std::string::npos) return bundleName;
    std::string persistent = eng::Application::PersistentDataPath();
    for (const std::string& candidate :
         {persistent + "/StreamingAssets/" + bundleName, persistent + "/ExAssets/" + bundleName}) {
        if (fs::is_regular_file(candidate)) return candidate;
    }
    return eng::Application::StreamingAssetsPath() + "/" + bundleName;
}

void BundlePaths::ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                                      std::string& assetName, std::string& subAssetName, char mark,
                                      char subMark) {
    std::string lower = Lower(uri);
    std::size_t s = Last(lower, subMark);
    std::size_t p = Last(lower, '/');
    bundleName = BundlePart(lower, mark, subMark);
    assetName.clear();
    subAssetName.clear();
    if (p != std::string::npos && p + 1 == lower.size()) return;
    assetName = p != std::string::npos && p > 0 ? lower.substr(p + 1) : lower;
    if (lower.find("http") != std::string::npos) {
        std::size_t ver = assetName.find("?ver=");
        if (ver != std::string::npos && ver > 0) assetName.resize(ver);
    }
    if (s != std::string::npos && s > 0) {
        std::size_t inAsset = assetName.rfind(subMark);
        if (inAsset != std::string::npos) {
            subAssetName = assetName.substr(inAsset + 1);
            assetName.resize(inAsset);
        }
    }
}

void BundlePaths::ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                                      std::string& assetName, char /*mark*/) {
    std::string sub;
    ParseBundleAssetURI(uri, bundleName, assetName, sub, '@', '$');
}

std::string BundlePaths::GetBundleAssetURI(const std::string& uri, char mark) {
    std::string lower = Lower(uri);
    std::size_t m = Last(lower, mark);
    return m != std::string::npos && m > 0 ? lower.substr(0, m) : lower;
}

bool BundlePaths::HasExABFile(const std::string& uri, char mark, char subMark) {
    std::string bundle = BundlePart(Lower(uri), mark, subMark);
    return fs::is_regular_file(eng::Application::PersistentDataPath() + "/ExAssets/" + bundle);
}

}  // namespace corvanta
