// An audio mixer: a tree of groups under "Master", each with a volume in decibels, and named
// parameters exposed to code that drive one group's volume each. Sources send their sound to a
// group; what reaches the output is attenuated by the group and every group above it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

class AudioMixer;

class AudioMixerGroup {
  public:
    // Volumes at or below this are silence.
    static constexpr float kSilentDb = -80.0f;

    const std::string& Name() const { return name_; }
    // "Master/Effects/Army": the names from the root down (only its own name once the mixer
    // has gone).
    std::string Path() const;
    AudioMixerGroup* Parent() const { return parent_; }
    const std::vector<std::shared_ptr<AudioMixerGroup>>& Children() const { return children_; }
    // The mixer, or null once it has gone.
    std::shared_ptr<AudioMixer> Mixer() const { return mixer_.lock(); }

    float VolumeDb() const { return volumeDb_; }
    void SetVolumeDb(float db) { volumeDb_ = db; }
    // This group's and its ancestors' volumes as one linear factor (its own alone once the
    // mixer has gone).
    float Gain() const;

  private:
    friend class AudioMixer;
    std::string name_;
    float volumeDb_ = 0.0f;
    AudioMixerGroup* parent_ = nullptr;  // owned by the parent; the tree goes as a whole
    std::weak_ptr<AudioMixer> mixer_;
    std::vector<std::shared_ptr<AudioMixerGroup>> children_;
};

class AudioMixer final : public Asset {
  public:
    static constexpr const char* kTypeName = "AudioMixer";
    const char* TypeName() const override { return kTypeName; }

    // A mixer with only its "Master" group.
    static std::shared_ptr<AudioMixer> Create(std::string name);

    AudioMixerGroup& Master() { return *master_; }
    // Adds a group below `parent` (a group of this mixer).
    std::shared_ptr<AudioMixerGroup> AddGroup(AudioMixerGroup& parent, std::string name);
    // Every group whose path begins with `subPath` ("Master" answers them all), depth first in
    // the order they were added.
    std::vector<std::shared_ptr<AudioMixerGroup>> FindMatchingGroups(std::string_view subPath);

    // Exposes a parameter that sets the volume of `group` in decibels.
    void ExposeVolume(std::string parameter, const std::shared_ptr<AudioMixerGroup>& group);
    // False when no parameter has that name.
    bool SetFloat(std::string_view parameter, float value);
    std::optional<float> GetFloat(std::string_view parameter) const;
    std::vector<std::string> ExposedParameters() const;

  private:
    std::shared_ptr<AudioMixerGroup> master_;
    std::map<std::string, std::weak_ptr<AudioMixerGroup>, std::less<>> exposed_;
};

// Decibels to a linear factor; kSilentDb and below answer 0.
float DecibelsToGain(float db);

}  // namespace corvanta::platform::engine
