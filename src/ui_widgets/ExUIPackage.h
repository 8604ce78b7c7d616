// The scripts' door to UI packages: loading a package from its bundles (or, in development, from
// the project folder), creating widgets while counting how many of each package are alive, and
// unloading packages nobody references any more. ExLoader is the loader widget of this build:
// pictures that are not package URLs are items of the package "CommonResources".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/UiWidgets.h"

namespace corvanta {

class ExUIPackage {
  public:
    // Whether packages come from bundles; AppConst::LuaBundleMode unless changed (tests, tools).
    static bool bundleMode;
    // Where packages are read from outside bundle mode ("Assets/BundleResources/UI/<name>").
    static std::string projectRoot;

    static void AddPackage(const std::string& fileName, bool hasRes);
    static void Retain(const std::string& pkgName);
    static bool Release(const std::string& pkgName);
    static bool IsLoaded(const std::string& pkgName);
    static platform::ui::UiObjectPtr CreateObject(const std::string& pkgName,
                                                  const std::string& resName);
    static bool RemovePackage(const std::string& pkgName, bool clear);
    static void RemovePackageAll(const std::vector<std::string>& ignores,
                                 bool allowDestroyingAssets);

    // -1 when the package has no entry.
    static int RefCount(const std::string& pkgName);
    static std::map<std::string, int> _packageRefs;
};

class ExLoader : public platform::ui::UiLoader {
  public:
    static constexpr const char* resPackName = "CommonResources";

  protected:
    void LoadExternal() override;
    void FreeExternal(platform::ui::UiTexture& texture) override;
};

}  // namespace corvanta
