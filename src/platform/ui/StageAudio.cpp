/*
 * Keeps a table of package items by URL and a handle to one stage object, both in a state fetched
 * from the current engine on every call. The item calls read or change only the table. Playback
 * looks up the stage object, creating it and its audio source when they are missing.
 */
#include "platform/ui/StageAudio.h"

#include <map>

#include "platform/engine/Engine.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::ui {
namespace {

namespace eng = platform::engine;

// It does nothing in any frame phase; being an engine service is what ties the tables to an
// engine.
struct UiSoundState final : eng::EngineSystem {
    void RunPhase(eng::FramePhase) override {}
    std::map<std::string, std::shared_ptr<PackageItem>> items;
    eng::Handle<eng::SceneObject> stage;
};

UiSoundState& State() {
    return eng::Engine::Current().Service<UiSoundState>();
}

}  // namespace

void PackageItems::Add(std::shared_ptr<PackageItem> item) {
    if (!item) return;
    // The key is fixed here, so changing the item's package or name later does not move its entry.
    std::string url = item->Url();
    State().items[url] = std::move(item);
}

void PackageItems::RemovePackage(const std::string& package) {
    // Matches the package field, not the URL. Add lets no null in, so the dereference holds.
    std::erase_if(State().items, [&](const auto& kv) { return kv.second->package == package; });
}

std::shared_ptr<PackageItem> PackageItems::GetItemByURL(const std::string& url) {
    auto& items = State().items;
    auto it = items.find(url);
    return it == items.end() ? nullptr : it->second;
}

std::size_t PackageItems::Count() {
    return State().items.size();
}

eng::SceneObject* StageAudio::StageObject(bool create) {
    UiSoundState& state = State();
    if (eng::SceneObject* s = state.stage.Get()) return s;
    if (!create) return nullptr;
    eng::SceneObject* s = eng::SceneObject::Create(kStageObjectName);
    eng::Engine::Current().KeepAcrossLoads(s);
    state.stage = s;
    return s;
}

eng::AudioSource* StageAudio::Source() {
    eng::SceneObject* s = StageObject(false);
    return s ? s->GetComponent<eng::AudioSource>() : nullptr;
}

void StageAudio::PlayOneShot(std::shared_ptr<eng::AudioClip> clip, float volumeScale) {
    // A null clip leaves before a stage object is made.
    if (!clip) return;
    eng::SceneObject* s = StageObject(true);
    auto* source = s->GetComponent<eng::AudioSource>();
    if (!source) source = s->AddComponent<eng::AudioSource>();
    source->PlayOneShot(std::move(clip), volumeScale);
}

}  // namespace corvanta::platform::ui
