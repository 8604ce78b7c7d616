// Corvanta.AudioClip: a sound in memory; scripts read what it is (length, channels, rate).
#include "platform/engine/audio/AudioClip.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::AudioClip;

void RegisterLua_AudioClip(LuaModule& m) {
    m.Class<AudioClip, engine::Asset>("AudioClip")
        // A silent clip; nil when a value is out of range.
        .Static("Create",
                [](std::string name, int lengthSamples, int channels, int frequency) {
                    return ScriptOwned<AudioClip>{
                        AudioClip::Create(std::move(name), lengthSamples, channels, frequency)};
                })
        .Property("length", &AudioClip::Length)
        .Property("channels", &AudioClip::Channels)
        .Property("frequency", &AudioClip::Frequency)
        .Property("samples", &AudioClip::Samples);
}

}  // namespace corvanta::platform::lua::engine_wrap
