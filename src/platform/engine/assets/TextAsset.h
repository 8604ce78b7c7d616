// A text asset: the raw bytes of a bundle entry, readable as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

class TextAsset final : public Asset {
  public:
    static constexpr const char* kTypeName = "TextAsset";
    const char* TypeName() const override { return kTypeName; }

    TextAsset() = default;
    TextAsset(std::string name, std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace corvanta::platform::engine
