// A game folder for resource tests: shipped bundles written by AssetBundleWriter with their
// manifest, and a ResourceManager on the "GameManager" object, registered with the facade.
#pragma once

#include <filesystem>
#include <fstream>

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "resources/ResourceManager.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::test {

using namespace corvanta::platform::engine;
namespace fs = std::filesystem;

inline std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

inline std::vector<std::uint8_t> Png(std::uint32_t rgba) {
    return Image(2, 2, rgba).EncodePng();
}

// What one host callback received.
struct Answer {
    std::shared_ptr<AssetBundle> bundle;
    bool hadObjects = false;
    AssetList objects;
    std::string url;
};

// A game folder with shipped bundles and their manifest, and a ResourceManager on a scene
// object. Bundles are described by name, dependencies and a writer callback.
class ResourceManagerTest : public EngineTest {
  protected:
    ResourceManagerTest() {
        Application::SetPersistentDataPath((dir.path() / "persistent").string());
        Application::SetStreamingAssetsPath((dir.path() / "shipped").string());
        fs::create_directories(dir.path() / "shipped");
        object = SceneObject::Create("GameManager");
        manager = object->AddComponent<ResourceManager>();
        // The facade outlives each test's engine: forget an earlier test's manager first.
        AppFacade::Instance().RemoveManager(ManagerName::Resource);
        AppFacade::Instance().AddManager(ManagerName::Resource, manager);
    }
    ~ResourceManagerTest() override {
        AssetBundle::UnloadAll(false);
        Application::Reset();
    }

    // Adds a bundle of text assets named after `texts` to the shipped folder and the manifest.
    AssetBundleWriter& Bundle(const std::string& name, std::vector<std::string> deps = {}) {
        writers.emplace_back(name, AssetBundleWriter(name));
        writers.back().second.SetDependencies(deps);
        manifest.Add({name, "hash-of-" + name, std::move(deps)});
        return writers.back().second;
    }

    // Writes everything and runs Initialize to completion.
    void Ship() {
        std::string error;
        for (auto& [name, w] : writers) {
            fs::path file = dir.path() / "shipped" / name;
            fs::create_directories(file.parent_path());
            ASSERT_TRUE(w.Write(file.string(), error)) << error;
        }
        AssetBundleWriter m("StreamingAssets");
        m.Add(AssetBundleManifest::kAssetName, AssetBundleManifest::kTypeName,
              Bytes(manifest.ToJson().dump()));
        ASSERT_TRUE(m.Write((dir.path() / "shipped" / "StreamingAssets").string(), error));
        bool ready = false;
        manager->Initialize("StreamingAssets", [&] { ready = true; });
        ASSERT_TRUE(StepUntil([&] { return ready; }));
        ASSERT_TRUE(manager->assetBundleManifest());
    }

    BundleLoadCallback Record(std::vector<Answer>& into, std::string tag = {}) {
        return [&into, tag](const std::shared_ptr<AssetBundle>& b, const AssetList* objects,
                            const std::string& url) {
            into.push_back({b, objects != nullptr, objects ? *objects : AssetList{}, url + tag});
        };
    }

    bool LoadText(const std::string& bundle, std::vector<std::string> names,
                  std::vector<Answer>& into, bool subAssets = false, std::string url = {}) {
        return manager->LoadAsset(TextAsset::kTypeName, bundle, names, url, Record(into), {},
                                  subAssets);
    }

    void Corrupt(const std::string& name, bool truncate) {
        fs::path file = dir.path() / "shipped" / name;
        if (truncate) {
            fs::resize_file(file, fs::file_size(file) / 2);
        } else {
            std::ofstream(file, std::ios::trunc) << "this is not a zip archive";
        }
    }

    static std::string TextOf(const std::shared_ptr<Asset>& a) {
        auto t = std::dynamic_pointer_cast<TextAsset>(a);
        return t ? t->Text() : "<none>";
    }

    TempDir dir;
    std::vector<std::pair<std::string, AssetBundleWriter>> writers;
    AssetBundleManifest manifest;
    SceneObject* object = nullptr;
    ResourceManager* manager = nullptr;
};

}  // namespace corvanta::test
