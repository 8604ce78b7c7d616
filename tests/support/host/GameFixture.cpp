/*
 * Prepares a game on disk and starts it in the headless engine. The constructor makes the folders
 * and points the application at them before installing the host; a test then writes sources, and
 * Boot packs them, builds the scene and steps frames. Sources must therefore be written before
 * Pack or Boot.
 */
#include "support/host/GameFixture.h"

#include <fstream>

#include "boot/GameManager.h"
#include "boot/Host.h"
#include "core/Main.h"
#include "packer/Packer.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"

namespace corvanta::test {
namespace fs = std::filesystem;
namespace eng = platform::engine;

GameTest::GameTest() {
    fs::create_directories(source);
    fs::create_directories(data);
    eng::Application::SetDataPath(game.string());
    eng::Application::SetStreamingAssetsPath((game / "StreamingAssets").string());
    eng::Application::SetPersistentDataPath(data.string());
    InstallHost();
}

GameTest::~GameTest() {
    // Reset here, ahead of the base destructor, so that the engine is gone before the bundles are
    // unloaded and the scratch folder is removed.
    engine.reset();
    eng::AssetBundle::UnloadAll(true);
}

void GameTest::Source(const std::string& relativePath, const std::string& text) {
    fs::path path = source / relativePath;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before Pack
    // reads it.
    std::ofstream(path, std::ios::binary) << text;
}

void GameTest::Pack() {
    // A test that wrote its own bundles.json keeps it.
    if (!fs::exists(source / "bundles.json")) Source("bundles.json", R"({"lua": "lua"})");
    pack::PackOptions options;
    options.sourceDir = source.string();
    options.gameDir = game.string();
    options.supportDir = (SourceDir() / "src/platform/lua/scripts").string();
    auto result = pack::Pack(options);
    ASSERT_TRUE(result.ok) << result.error;
}

void GameTest::StartScene(bool withSplash) {
    if (withSplash) eng::SceneObject::Create("Splash")->SetTag("Splash");
    eng::SceneObject::Create("GameManager")->AddComponent<Main>();
}

void GameTest::Boot() {
    Pack();
    StartScene();
    ASSERT_TRUE(StepUntil([] { return GameManager::initialize; }, 200))
        << "the main script did not run";
}

}  // namespace corvanta::test
