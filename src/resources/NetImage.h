// The records behind the resource manager's network pictures: a texture kept in memory under
// its image key, and a caller waiting for a picture that is being downloaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/render/Texture2D.h"
#include "platform/lua/LuaFunction.h"

namespace corvanta {

// Host callback of a picture request: the texture and the address the caller gave.
using NetImageCallback =
    std::function<void(const std::shared_ptr<platform::engine::Texture2D>&, const std::string&)>;

struct NetImage {
    std::shared_ptr<platform::engine::Texture2D> spriteObj;
    std::int64_t useTime = 0;  // local clock in 100-nanosecond ticks at the last use
    std::string abName;        // the image key
};

struct LoadNetAssetRequest {
    platform::lua::LuaFunction luaFunc;  // may be empty
    NetImageCallback sharpFunc;          // may be empty
    std::string url;                     // the address the caller gave
};

}  // namespace corvanta
