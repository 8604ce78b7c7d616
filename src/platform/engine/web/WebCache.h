// Finished download bodies kept as files in one cache folder, found again by a key such as
// (URL, version) or (bundle name, content hash). File names are a hash of the key, so no part
// of a URL ever becomes a path, and each file is written whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::platform::engine {

class WebCache {
  public:
    explicit WebCache(std::filesystem::path folder);

    // Keys of the two kinds in use; the kinds never collide with each other.
    static std::string KeyForVersion(std::string_view url, std::uint32_t version);
    static std::string KeyForHash(std::string_view name, std::string_view hash);

    const std::filesystem::path& Folder() const { return folder_; }
    // Where the entry of a key lives (whether or not it exists): folder / <sha-256 hex>.cache
    std::filesystem::path PathFor(std::string_view key) const;

    bool Contains(std::string_view key) const;
    std::optional<std::vector<std::uint8_t>> Load(std::string_view key) const;
    // Creates the folder when needed; writes a temporary file beside the entry, flushes it to
    // disk and renames it over the entry, so readers see the old body or the new, never half.
    bool Store(std::string_view key, std::span<const std::uint8_t> bytes);
    // True when an entry was removed.
    bool Remove(std::string_view key);

  private:
    std::filesystem::path folder_;
};

}  // namespace corvanta::platform::engine
