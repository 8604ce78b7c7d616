/*
 * Plays one looping music track and one-shot effects, and routes audio sources to mixer groups.
 * OnStart must run first: it finds or adds the music source and collects the mixer groups that the
 * routing and effect switches use, and until then those calls do nothing. A music request stops
 * the current track, loads the clip through the path cache and starts it in the load callback,
 * where m_backRequest tells whether the request is still the latest. UI sounds have a separate
 * cache, keyed by URL.
 */
#include "media/SoundManager.h"

#include <stdexcept>

#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Preferences.h"
#include "platform/ui/StageAudio.h"
#include "resources/ResourceManager.h"
#include "scripting/Util.h"

namespace corvanta {

namespace eng = platform::engine;
namespace ui = platform::ui;

// Music is added first so that it lands at index 1, which kMusicChannel relies on. Its volume is
// not exposed, so SwtichEff cannot mute it.
std::shared_ptr<eng::AudioMixer> SoundManager::CreateDefaultMixer() {
    auto mixer = eng::AudioMixer::Create("CorvantaMixer");
    eng::AudioMixerGroup& master = mixer->Master();
    mixer->AddGroup(master, "Music");
    auto army = mixer->AddGroup(master, "Army");
    auto effect = mixer->AddGroup(master, "Effect");
    auto other = mixer->AddGroup(master, "Other");
    mixer->ExposeVolume(kExposedParameters[0], army);
    mixer->ExposeVolume(kExposedParameters[1], effect);
    mixer->ExposeVolume(kExposedParameters[2], other);
    return mixer;
}

void SoundManager::OnStart() {
    eng::AudioSource* source = Owner()->GetComponent<eng::AudioSource>();
    if (!source) {
        // A source the manager adds itself sends to the host's mixer; an authored one keeps the
        // group it was given (or none).
        source = Owner()->AddComponent<eng::AudioSource>();
        // The member keeps a reference to the mixer for as long as the manager lives.
        m_defaultMixer = CreateDefaultMixer();
        source->SetOutputAudioMixerGroup(m_defaultMixer->FindMatchingGroups("Master").front());
    }
    m_audioSource = source;
    // With no group or mixer on the source the list stays empty, which the routing and SwtichEff
    // take as a signal to do nothing.
    m_audioMixerGroups.clear();
    if (const auto& group = source->OutputAudioMixerGroup())
        if (auto mixer = group->Mixer()) m_audioMixerGroups = mixer->FindMatchingGroups("Master");
}

eng::AudioSource* SoundManager::MainAudioSource() const {
    return m_audioSource.Get();
}

bool SoundManager::CanPlayBackSound() {
    return eng::Preferences::GetInt(kBackSoundKey, 1) == 1;
}

bool SoundManager::CanPlaySoundEffect() {
    return eng::Preferences::GetInt(kSoundEffectKey, 1) == 1;
}

// The first clip under a key wins; a null clip or a key already present is ignored.
void SoundManager::Add(const std::string& key, const ClipHandle& clip) {
    if (!clip || sounds.count(key)) return;
    sounds[key] = clip;
}

SoundManager::ClipHandle SoundManager::Get(const std::string& key) const {
    auto it = sounds.find(key);
    return it == sounds.end() ? nullptr : it->second;
}

// Two loads of one path started before either finishes both go to the bundle, and each runs its
// own callback.
void SoundManager::LoadAudioClip(const std::string& path,
                                 std::function<void(const ClipHandle&)> callback) {
    if (ClipHandle cached = Get(path)) {
        if (callback) callback(cached);
        return;
    }
    corvanta::ResourceManager* res = ResManager();
    if (!res) {
        eng::Log::Warning("SoundManager: no resource manager to load " + path);
        return;
    }
    std::string bundle, asset;
    Util::ParseBundleAssetURI(path, bundle, asset, '@');
    // The load may finish after the manager is gone. The callback then still runs, but the clip is
    // not cached.
    eng::Handle<SoundManager> self(this);
    res->LoadAsset(
        eng::AudioClip::kTypeName, bundle, {asset}, "",
        [self, path, callback = std::move(callback)](const std::shared_ptr<eng::AssetBundle>&,
                                                     const AssetList* objects, const std::string&) {
            ClipHandle clip;
            if (objects && !objects->empty())
                clip = std::dynamic_pointer_cast<eng::AudioClip>(objects->front());
            if (!clip) {
                eng::Log::Warning("SoundManager: no audio clip at " + path);
                return;
            }
            if (callback) callback(clip);
            if (SoundManager* m = self.Get()) m->sounds[path] = clip;
        },
        {}, false);
}

// This is a substring search: a clip named "Battle" matches any path that contains "Battle". It
// does not check whether the source is playing.
bool SoundManager::IsBackSound(const std::string& path) const {
    eng::AudioSource* source = m_audioSource.Get();
    return source && source->Clip() && path.find(source->Clip()->Name()) != std::string::npos;
}

void SoundManager::PlayBacksound(const std::string& path, float /*delayTime*/) {
    if (IsBackSound(path)) return;
    StopBacksound();
    // The number is taken before the load because a cached clip runs the callback at once. With
    // the counter at 4, StopBacksound makes it 5 and this request 6; another track asked for
    // meanwhile raises it to 8, so the callback holding 6 returns without playing.
    unsigned request = ++m_backRequest;
    eng::Handle<SoundManager> self(this);
    LoadAudioClip(path, [self, request](const ClipHandle& clip) {
        SoundManager* m = self.Get();
        if (!m || request != m->m_backRequest) return;
        eng::AudioSource* source = m->m_audioSource.Get();
        if (!source) return;
        if (source->Clip() == clip && source->IsPlaying()) return;
        if (!m->m_audioMixerGroups.empty()) m->SetOutputAudioMixer(m->Owner(), kMusicChannel);
        source->SetLoop(true);
        source->SetClip(clip);
        source->Play();
    });
}

void SoundManager::StopBacksound() {
    // A music load still on its way is not played once the music is stopped.
    ++m_backRequest;
    eng::AudioSource* source = m_audioSource.Get();
    if (!source || !source->Clip()) return;
    source->Stop();
    // Without a clip IsBackSound returns false, so the same path can be started again later.
    source->SetClip(nullptr);
    Util::ClearMemory();
}

void SoundManager::Play(const ClipHandle& clip, const eng::Vector3& position) {
    if (!clip || !CanPlaySoundEffect()) return;
    eng::AudioSource::PlayClipAtPoint(clip, position);
}

// Returns the clip's length, or 0 when nothing was played. With reLoad the cached item is dropped
// first, so the URL is looked up again.
float SoundManager::PlaySoundByUI(const std::string& url, float volumeScale, bool reLoad) {
    if (reLoad) m_audioClipMap.erase(url);
    std::shared_ptr<ui::PackageItem> item;
    if (auto it = m_audioClipMap.find(url); it != m_audioClipMap.end()) {
        item = it->second;
    } else {
        item = ui::PackageItems::GetItemByURL(url);
        // A failed lookup is not cached, so a later call tries the URL again.
        if (!item || item->type != ui::PackageItem::Type::Sound) return 0.0f;
        m_audioClipMap[url] = item;
    }
    if (!item->audioClip) return 0.0f;
    ui::StageAudio::PlayOneShot(item->audioClip, volumeScale);
    return item->audioClip->Length();
}

void SoundManager::RemoveSoundByUI(const std::string& url) {
    m_audioClipMap.erase(url);
}

void SoundManager::StopSoundByUI() {
    if (eng::AudioSource* source = ui::StageAudio::Source()) source->Stop();
}

void SoundManager::SetOutputAudioMixer(eng::SceneObject* unit, int channel) {
    if (m_audioMixerGroups.empty() || !eng::IsAlive(unit)) return;
    // With five groups, channels 0 to 4 pass and 5 throws. The check comes before a source is
    // added, so a bad channel leaves the unit as it was.
    if (channel < 0 || channel >= static_cast<int>(m_audioMixerGroups.size()))
        throw std::out_of_range("SetOutputAudioMixer: channel " + std::to_string(channel) +
                                " is outside the mixer's " +
                                std::to_string(m_audioMixerGroups.size()) + " groups");
    auto* source = unit->GetComponent<eng::AudioSource>();
    if (!source) source = unit->AddComponent<eng::AudioSource>();
    source->SetOutputAudioMixerGroup(m_audioMixerGroups[static_cast<std::size_t>(channel)]);
}

// Changes only the volume: the track keeps running while muted, and the stored setting is not
// written.
void SoundManager::SwtichBGM(bool on) {
    if (eng::AudioSource* source = m_audioSource.Get()) source->SetVolume(on ? 1.0f : 0.0f);
}

void SoundManager::SwtichEff(bool on) {
    // Set before the mixer checks, so GetBattleSoundEffectIsPlaying reports the choice even when
    // there is no mixer to switch.
    SoundEffectIsPlaying = on;
    if (m_audioMixerGroups.empty()) return;
    // All the groups came from one mixer in OnStart, so the first one is enough to reach it.
    auto mixer = m_audioMixerGroups.front()->Mixer();
    if (!mixer) return;
    for (const char* p : kExposedParameters) mixer->SetFloat(p, on ? kEffectOnDb : kEffectOffDb);
}

}  // namespace corvanta
