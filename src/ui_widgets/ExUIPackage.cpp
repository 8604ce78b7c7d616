/*
 * Loads UI packages into the toolkit's registry, keeps a reference count per package name and
 * unloads a package when its last reference is dropped or when forced. The counts live in one
 * static map apart from the registry, so loading a package does not count as a reference;
 * CreateObject and Retain add one. The loader widget at the end looks its pictures up in one of
 * these packages.
 */
#include "ui_widgets/ExUIPackage.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/AppConst.h"
#include "platform/engine/system/Log.h"
#include "platform/ui/UiPackage.h"
#include "scripting/Util.h"

namespace corvanta {

using platform::engine::Log;
using platform::ui::UiPackage;

bool ExUIPackage::bundleMode = AppConst::LuaBundleMode;
std::string ExUIPackage::projectRoot = "Assets/BundleResources/UI/";
std::map<std::string, int> ExUIPackage::_packageRefs;

// Failures end up in the log and nothing is returned or thrown for them, so callers that need to
// know can ask IsLoaded. Outside bundle mode hasRes has no effect.
void ExUIPackage::AddPackage(const std::string& fileName, bool hasRes) {
    if (bundleMode) {
        try {
            // The whole path is lower-cased, prefix included: "Common" is read from "ui/common"
            // and its resources from "ui/common_res".
            std::string bundle = "UI/" + fileName;
            std::transform(bundle.begin(), bundle.end(), bundle.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            auto desc = Util::LoadABFromFile(bundle, false);
            if (!desc) {
                Log::Error("ab包：" + fileName + "不存在，请检查！");
                return;
            }
            std::shared_ptr<platform::engine::AssetBundle> res;
            if (hasRes) {
                res = Util::LoadABFromFile(bundle + "_res", false);
                // A missing resource bundle is logged but does not stop the load; the package is
                // added with a null one.
                if (!res) Log::Error("ab包：" + fileName + "_res 不存在，请检查！");
            }
            if (!UiPackage::AddPackage(desc, res))
                throw std::runtime_error("the package did not load");
        } catch (const std::exception&) {
            Log::Error("加载ab包：" + fileName + "报错");
        }
        return;
    }
    if (!UiPackage::AddPackage(projectRoot + fileName)) Log::Error("包：" + fileName + "报错");
}

void ExUIPackage::Retain(const std::string& pkgName) {
    ++_packageRefs[pkgName];
}

// Answers true when no reference is left: from a count of 2, the first call gives false and the
// second true. The entry stays at 0, so RefCount then returns 0, not -1. This only counts;
// unloading is up to RemovePackage.
bool ExUIPackage::Release(const std::string& pkgName) {
    auto it = _packageRefs.find(pkgName);
    if (it == _packageRefs.end()) return false;
    if (--it->second > 0) return false;
    it->second = 0;
    return true;
}

bool ExUIPackage::IsLoaded(const std::string& pkgName) {
    return UiPackage::GetByName(pkgName) != nullptr;
}

platform::ui::UiObjectPtr ExUIPackage::CreateObject(const std::string& pkgName,
                                                    const std::string& resName) {
    // Counted before the object is built and taken back if building fails.
    Retain(pkgName);
    auto o = UiPackage::CreateObject(pkgName, resName);
    if (!o) Release(pkgName);
    return o;
}

// Without clear, this drops one reference itself, so a caller must not call Release for the same
// reference first. A package with no entry is then left loaded. With clear, the count is zeroed
// and the package goes regardless of its users.
bool ExUIPackage::RemovePackage(const std::string& pkgName, bool clear) {
    if (clear) {
        if (auto it = _packageRefs.find(pkgName); it != _packageRefs.end()) it->second = 0;
    } else if (!Release(pkgName)) {
        return false;
    }
    if (IsLoaded(pkgName)) UiPackage::RemovePackage(pkgName);
    return true;
}

void ExUIPackage::RemovePackageAll(const std::vector<std::string>& ignores, bool) {
    // The names are copied first because removing packages changes the list being walked.
    std::vector<std::string> names;
    for (UiPackage* p : UiPackage::GetPackages()) names.push_back(p->Name());
    for (const auto& name : names) {
        if (name.find("&res") != std::string::npos) continue;
        if (std::find(ignores.begin(), ignores.end(), name) != ignores.end()) continue;
        if (auto it = _packageRefs.find(name); it != _packageRefs.end()) it->second = 0;
        UiPackage::RemovePackage(name);
    }
}

int ExUIPackage::RefCount(const std::string& pkgName) {
    auto it = _packageRefs.find(pkgName);
    return it == _packageRefs.end() ? -1 : it->second;
}

void ExLoader::LoadExternal() {
    if (ExUIPackage::bundleMode) {
        Log::Error("load " + Url() +
                   " failed: external pictures are not implemented in bundle mode");
        OnExternalLoadFailed();
        return;
    }
    UiPackage* pkg = UiPackage::GetByName(resPackName);
    platform::ui::UiTexturePtr tex = pkg ? pkg->GetItemTexture(Url()) : nullptr;
    if (tex) {
        if (!Url().empty()) OnExternalLoadSuccess(tex);
        return;
    }
    Log::Info("load " + Url() + " failed: no find texture");
    OnExternalLoadFailed();
}

void ExLoader::FreeExternal(platform::ui::UiTexture& texture) {
    texture.Release();
}

}  // namespace corvanta
