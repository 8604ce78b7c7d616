// Asset bundles from bytes: the archive, its index and every asset it declares. Opening and
// loading may fail, never crash or allocate what the bytes only claim.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/system/Log.h"

namespace eng = corvanta::platform::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::Engine* engine = [] {
        eng::Log::SetConsole(false);
        return new eng::Engine();
    }();
    (void)engine;
    std::string error;
    auto bundle =
        eng::AssetBundle::LoadFromMemory(std::vector<std::uint8_t>(data, data + size), &error);
    if (!bundle) return 0;
    for (const auto& entry : bundle->Entries()) {
        auto asset = bundle->LoadAsset(entry.name);
        // Templates are there to be instantiated.
        if (auto t = std::dynamic_pointer_cast<eng::ObjectTemplate>(asset)) {
            if (eng::SceneObject* o = t->Instantiate()) eng::Engine::Current().DestroyImmediate(o);
        }
    }
    bundle->LoadAllAssets();
    bundle->Unload(true);
    return 0;
}
