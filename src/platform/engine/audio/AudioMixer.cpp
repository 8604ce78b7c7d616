/*
 * Keeps a tree of volume groups and turns their decibels into one linear factor by multiplying
 * from a group up to the root. Parents own their children, while links back to the mixer are weak,
 * so a group can outlive it. Named parameters reach a group through weak references too.
 */
#include "platform/engine/audio/AudioMixer.h"

#include <cmath>
#include <functional>

namespace corvanta::platform::engine {

float DecibelsToGain(float db) {
    // Without this cut-off, -80 dB would still give 0.0001 instead of true silence. Above it, -20
    // dB gives 0.1.
    if (db <= AudioMixerGroup::kSilentDb) return 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

// The groups above are alive exactly while the mixer is: it owns the whole tree. A group held on
// after its mixer has gone stands alone.
std::string AudioMixerGroup::Path() const {
    std::string path = name_;
    // The locked pointer keeps the mixer, and with it the parents, alive during the walk.
    auto mixer = mixer_.lock();
    if (!mixer) return path;
    for (const AudioMixerGroup* g = parent_; g; g = g->parent_) path = g->name_ + "/" + path;
    return path;
}

float AudioMixerGroup::Gain() const {
    float gain = DecibelsToGain(volumeDb_);
    auto mixer = mixer_.lock();
    if (!mixer) return gain;
    // Factors multiply, so -20 dB below a -20 dB parent gives 0.01, and one silent ancestor
    // silences the group.
    for (const AudioMixerGroup* g = parent_; g; g = g->parent_)
        gain *= DecibelsToGain(g->volumeDb_);
    return gain;
}

std::shared_ptr<AudioMixer> AudioMixer::Create(std::string name) {
    auto mixer = std::make_shared<AudioMixer>();
    mixer->SetName(std::move(name));
    mixer->master_ = std::make_shared<AudioMixerGroup>();
    mixer->master_->name_ = "Master";
    mixer->master_->mixer_ = mixer;
    return mixer;
}

std::shared_ptr<AudioMixerGroup> AudioMixer::AddGroup(AudioMixerGroup& parent, std::string name) {
    auto group = std::make_shared<AudioMixerGroup>();
    group->name_ = std::move(name);
    group->parent_ = &parent;
    // Needs a mixer owned by a shared_ptr, as Create makes it.
    group->mixer_ = std::static_pointer_cast<AudioMixer>(shared_from_this());
    parent.children_.push_back(group);
    return group;
}

std::vector<std::shared_ptr<AudioMixerGroup>> AudioMixer::FindMatchingGroups(
    std::string_view subPath) {
    std::vector<std::shared_ptr<AudioMixerGroup>> out;
    std::function<void(const std::shared_ptr<AudioMixerGroup>&)> visit =
        [&](const std::shared_ptr<AudioMixerGroup>& g) {
            // A plain text prefix: "Master/Eff" also finds "Master/Effects". Children are visited
            // even when their parent does not match.
            if (g->Path().starts_with(subPath)) out.push_back(g);
            for (const auto& c : g->children_) visit(c);
        };
    visit(master_);
    return out;
}

void AudioMixer::ExposeVolume(std::string parameter,
                              const std::shared_ptr<AudioMixerGroup>& group) {
    // Exposing a name again redirects it to the new group.
    exposed_[std::move(parameter)] = group;
}

bool AudioMixer::SetFloat(std::string_view parameter, float value) {
    auto it = exposed_.find(parameter);
    if (it == exposed_.end()) return false;
    auto group = it->second.lock();
    if (!group) return false;
    group->SetVolumeDb(value);
    return true;
}

std::optional<float> AudioMixer::GetFloat(std::string_view parameter) const {
    auto it = exposed_.find(parameter);
    if (it == exposed_.end()) return std::nullopt;
    auto group = it->second.lock();
    if (!group) return std::nullopt;
    return group->VolumeDb();
}

std::vector<std::string> AudioMixer::ExposedParameters() const {
    std::vector<std::string> names;
    // Names come in sorted order, including those whose group has gone.
    for (const auto& [name, group] : exposed_) names.push_back(name);
    return names;
}

}  // namespace corvanta::platform::engine
