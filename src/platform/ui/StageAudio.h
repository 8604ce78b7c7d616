// What the UI toolkit offers sound: the items of the loaded UI packages by URL
// ("ui://package/item"), as far as their kind and sound go, and the stage's audio source, which
// plays UI sounds once. The package loader adds a package's items when it loads it and removes
// them with the package; both tables belong to the current engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace corvanta::platform::engine {
class AudioClip;
class AudioSource;
class SceneObject;
}  // namespace corvanta::platform::engine

namespace corvanta::platform::ui {

struct PackageItem {
    enum class Type { Image, Sound, Component, Font, Misc };
    std::string package;
    std::string name;
    Type type = Type::Misc;
    // The sound of a Sound item; null while its resource is not loaded (or failed to load).
    std::shared_ptr<engine::AudioClip> audioClip;

    std::string Url() const { return "ui://" + package + "/" + name; }
};

class PackageItems {
  public:
    // Adds (or replaces) an item under its URL.
    static void Add(std::shared_ptr<PackageItem> item);
    // Removes every item of the package.
    static void RemovePackage(const std::string& package);
    // The item with this URL, or null.
    static std::shared_ptr<PackageItem> GetItemByURL(const std::string& url);
    static std::size_t Count();
};

class StageAudio {
  public:
    static constexpr const char* kStageObjectName = "Stage";
    // The stage's scene object; made (and kept across scene loads) when `create` is true.
    static engine::SceneObject* StageObject(bool create);
    // The audio source on the stage object, or null when it has none yet.
    static engine::AudioSource* Source();
    // Plays a clip once on the stage's source (made on first use).
    static void PlayOneShot(std::shared_ptr<engine::AudioClip> clip, float volumeScale);
};

}  // namespace corvanta::platform::ui
