// Scene and object-template descriptions: whatever the JSON, a load answers (true/false, an
// object or null) without throwing, and a failed one leaves no object behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/scene/EngineComponents.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/system/Log.h"

namespace eng = corvanta::platform::engine;
using json = nlohmann::json;

namespace {

// Fails every reference with a text, so a template's outcome depends on the JSON alone.
class NoAssets final : public eng::AssetSource {
  public:
    std::shared_ptr<eng::Asset> ResolveReference(const json&, std::string& error) override {
        error = "no assets here";
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::Engine* engine = [] {
        eng::Log::SetConsole(false);
        eng::RegisterEngineComponents();
        return new eng::Engine();
    }();
    // With exceptions turned off, malformed text comes back as a discarded value instead of a
    // throw.
    json j = json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0;

    // Only an object with an "objects" key is read as a scene. Everything else, arrays and bare
    // numbers included, goes to Build and FromJson.
    if (j.is_object() && j.contains("objects")) {
        std::string error;
        if (!eng::SceneLoader::LoadScene(j, "fuzz", &error) && error.empty()) std::abort();
        // Runs after a loaded and a failed scene alike, before the next input takes its object
        // count.
        engine->NewScene("empty");
        return 0;
    }
    const std::size_t before = engine->ObjectCount();
    std::string error;
    eng::SceneObject* o = eng::SceneLoader::Build(j, nullptr, &error);
    if (o) {
        engine->DestroyImmediate(o);
    } else if (engine->ObjectCount() != before || error.empty()) {
        std::abort();
    }
    NoAssets source;
    if (auto t = eng::ObjectTemplate::FromJson("fuzz", j, source, error)) {
        if (eng::SceneObject* copy = t->Instantiate()) engine->DestroyImmediate(copy);
    }
    return 0;
}
