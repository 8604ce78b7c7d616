// Writes asset bundle files: the assets' bytes as archive entries and the index that names them.
// The packer and tests build every bundle through this one writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvanta::platform::engine {

class AssetBundleWriter {
  public:
    explicit AssetBundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {}

    // `name` is what loads find it by; `path` the source path (also matched by loads).
    void Add(std::string name, std::string type, std::vector<std::uint8_t> bytes,
             std::string path = {}, nlohmann::json settings = nullptr);
    void AddText(std::string name, const std::string& text, std::string path = {});
    void SetDependencies(std::vector<std::string> dependencies) {
        dependencies_ = std::move(dependencies);
    }

    // Writes the bundle file (its folder must exist). Entry times are fixed, so the same input
    // gives the same bytes.
    bool Write(const std::string& path, std::string& error) const;
    // Lower-case hexadecimal MD5 of the assets' names, types, settings and bytes: the content hash
    // the manifest records.
    std::string ContentHash() const;
    std::size_t AssetCount() const { return assets_.size(); }

  private:
    struct Item {
        std::string name, path, type;
        std::vector<std::uint8_t> bytes;
        nlohmann::json settings;
    };
    std::string bundleName_;
    std::vector<std::string> dependencies_;
    std::vector<Item> assets_;
};

}  // namespace corvanta::platform::engine
