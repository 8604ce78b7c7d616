// UI packages: a description part ("package.json": the package's name and its items —
// components with their children and layouts, images, atlases, sounds) and a resource part
// (atlas pages, pictures, sounds), loaded from a folder, or from a description bundle plus a
// resource bundle (the description bundle serves as both when there is none). Packages are
// found, listed and removed by name; items by name or by URL "ui://package/item"; widgets are
// created from a package and item name. The format is in docs/ui.md.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/UiObject.h"
#include "platform/ui/UiTexture.h"

namespace corvanta::platform::engine {
class Asset;
class AssetBundle;
class AudioClip;
}  // namespace corvanta::platform::engine

namespace corvanta::platform::ui {

class UiPackage;

struct UiPackageItem {
    std::string name;
    std::string type;  // "component", "image", "atlas", "sound", "font", "misc"
    nlohmann::json desc;
    UiPackage* owner = nullptr;
    std::string URL() const;
};

class UiPackage {
  public:
    static constexpr std::string_view kUrlPrefix = "ui://";

    // Reads an asset of the resource part by file name ("atlas0.png"); null when missing.
    using ResourceReader = std::function<std::shared_ptr<engine::Asset>(const std::string& file)>;

    // Loads a package from a folder holding package.json and its resource files. A package of
    // the same name already loaded is answered as it is. Null, with `error` and one log line,
    // when the description is missing or does not parse.
    static UiPackage* AddPackage(const std::string& folder, std::string* error = nullptr);
    static UiPackage* AddPackage(std::shared_ptr<engine::AssetBundle> description,
                                 std::shared_ptr<engine::AssetBundle> resources,
                                 std::string* error = nullptr);
    static UiPackage* AddPackageFromJson(std::string_view json, ResourceReader resources,
                                         std::string* error = nullptr);

    static UiPackage* GetByName(std::string_view name);
    static std::vector<UiPackage*> GetPackages();
    // Unloads the package; its textures go when no widget holds them any more.
    static void RemovePackage(std::string_view name);
    static void RemoveAllPackages();

    static bool IsPackageURL(std::string_view url) { return url.starts_with(kUrlPrefix); }
    static std::string GetItemURL(std::string_view package, std::string_view item);
    static UiPackageItem* GetItemByURL(std::string_view url);
    // A widget from a package item; null (and a log line) when there is no such component.
    static UiObjectPtr CreateObject(std::string_view package, std::string_view item);
    static UiObjectPtr CreateObjectFromURL(std::string_view url);

    // Component classes by name: an item whose description says "extension": name is built as
    // that class (the host binds its widgets this way).
    using Extension = std::function<std::shared_ptr<UiComponent>()>;
    static void SetExtension(std::string className, Extension make);
    static void RemoveExtension(std::string_view className);

    const std::string& Name() const { return name_; }
    UiPackageItem* GetItem(std::string_view name);
    const std::vector<std::unique_ptr<UiPackageItem>>& Items() const { return items_; }
    // An item's asset: the texture of an image item, the clip of a sound. Null otherwise.
    UiTexturePtr GetItemTexture(std::string_view itemName);
    std::shared_ptr<engine::AudioClip> GetItemSound(std::string_view itemName);
    std::shared_ptr<engine::Asset> GetItemAsset(std::string_view itemName);

    UiObjectPtr CreateObject(std::string_view itemName);

  private:
    UiPackage() = default;
    UiObjectPtr Build(const nlohmann::json& desc, int depth);
    void Apply(UiObject& o, const nlohmann::json& desc);
    std::shared_ptr<engine::Texture> Atlas(const std::string& name);

    std::string name_;
    std::vector<std::unique_ptr<UiPackageItem>> items_;
    std::map<std::string, UiPackageItem*, std::less<>> byName_;
    std::map<std::string, UiTexturePtr, std::less<>> textures_;
    std::map<std::string, std::shared_ptr<engine::Texture>, std::less<>> atlases_;
    std::map<std::string, std::shared_ptr<engine::AudioClip>, std::less<>> sounds_;
    ResourceReader reader_;
};

}  // namespace corvanta::platform::ui
