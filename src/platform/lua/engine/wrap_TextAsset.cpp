// Corvanta.TextAsset: a bundle entry's bytes, as text or as a byte string.
#include "platform/engine/assets/TextAsset.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::TextAsset;

void RegisterLua_TextAsset(LuaModule& m) {
    m.Class<TextAsset, engine::Asset>("TextAsset")
        .Property("text", &TextAsset::Text)
        .Property("bytes", &TextAsset::Bytes);
}

}  // namespace corvanta::platform::lua::engine_wrap
