// Meshes, animation clips, animator controllers and particle settings from a bundle: the first
// byte picks the kind, the rest is the file. Whatever the text, a load answers an asset or an
// error, a loaded mesh can be drawn, and a loaded clip or controller plays without trouble.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/assets/JsonAssetKinds.h"
#include "platform/engine/render/Mesh.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/scene/EngineComponents.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace eng = corvanta::platform::engine;

namespace {

// Every lookup fails with a text, so the outcome of a build depends on the input bytes alone. A
// file that names another asset therefore runs through the builder's handling of a missing
// reference.
class NoAssets final : public eng::AssetSource {
  public:
    std::shared_ptr<eng::Asset> ResolveReference(const nlohmann::json&,
                                                 std::string& error) override {
        error = "no assets here";
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The lambda runs for the first input only, and the engine is never deleted, so it is there
    // for every later input.
    static eng::Engine* engine = [] {
        eng::Log::SetConsole(false);
        eng::RegisterEngineComponents();
        return new eng::Engine();
    }();
    if (size < 1) return 0;
    const auto kinds = eng::JsonAssetFileKinds();
    // The remainder maps any byte onto a listed kind: with four kinds, a byte of 6 would pick
    // index 2.
    const auto& kind = kinds[data[0] % kinds.size()];
    const eng::AssetKind* build = eng::AssetKinds::Find(kind.typeName);
    // A listed kind without a builder is a mistake in the program's own tables, whatever the
    // input, so it stops the run.
    if (!build) std::abort();
    NoAssets source;
    std::string error;
    auto asset =
        build->build("fuzz", std::vector<std::uint8_t>(data + 1, data + size), {}, source, error);
    if (!asset) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (auto mesh = std::dynamic_pointer_cast<eng::Mesh>(asset)) {
        if (!mesh->Validate().empty()) std::abort();
    } else if (auto clip = std::dynamic_pointer_cast<eng::AnimationClip>(asset)) {
        eng::SceneObject* o = eng::SceneObject::Create("fuzz");
        // The times cover the start, a fixed early point, the exact end and far past it: a clip of
        // length 2 is sampled at 0, 0.5, 2 and 7. One shorter than 0.5 is already past its end at
        // the second time.
        for (float t : {0.0f, 0.5f, clip->Length(), clip->Length() * 3.5f})
            clip->SampleAnimation(*o, t);
        eng::Object::DestroyImmediate(o);
    } else if (auto controller = std::dynamic_pointer_cast<eng::AnimatorController>(asset)) {
        eng::SceneObject* o = eng::SceneObject::Create("fuzz");
        auto* animator = o->AddComponent<eng::Animator>();
        animator->SetController(controller);
        // Each parameter goes through all four setters whatever its declared type, so calls of the
        // wrong type must be harmless too. This comes before the updates so that transitions see
        // the values.
        for (const auto& p : controller->Parameters()) {
            animator->SetInteger(p.name, 1);
            animator->SetBool(p.name, true);
            animator->SetTrigger(p.name);
            animator->SetFloat(p.name, 3);
        }
        for (int i = 0; i < 8; ++i) animator->Update(0.3f);
        eng::Object::DestroyImmediate(o);
    } else if (auto settings = std::dynamic_pointer_cast<eng::ParticleSettings>(asset)) {
        eng::SceneObject* o = eng::SceneObject::Create("fuzz");
        auto* ps = o->AddComponent<eng::ParticleSystem>();
        ps->SetSettingsAsset(settings);
        ps->Play();
        // Four steps of 0.25 make one simulated second, after which the count must still be within
        // the limit.
        for (int i = 0; i < 4; ++i) ps->Simulate(0.25f);
        if (ps->ParticleCount() > eng::ParticleSystem::kParticleLimit) std::abort();
        eng::Object::DestroyImmediate(o);
    }
    (void)engine;
    return 0;
}
