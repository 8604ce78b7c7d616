// Built-in resources: assets shipped in the game folder's Resources/ and loaded synchronously by
// path without extension ("Shaders/Fog", "GoogleLanguageMap"). File kinds follow the bundle
// rules (templates, materials, textures, audio clips, text); shaders come from the registry.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

class Resources {
  public:
    Resources() = delete;

    // Application::DataPath() + "/Resources".
    static std::string Folder();

    // The asset at `path` ('/'-separated, without extension, any case) of the kind asked for
    // ("" or "Object": any). The same object is answered again while it is in use. Null when
    // there is none; paths that leave the folder are refused.
    static std::shared_ptr<Asset> Load(std::string_view path, std::string_view typeName = "");
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::dynamic_pointer_cast<T>(Load(path, T::kTypeName));
    }

    // Forgets loaded resources that nothing else holds any more.
    static void UnloadUnusedAssets();
};

}  // namespace corvanta::platform::engine
