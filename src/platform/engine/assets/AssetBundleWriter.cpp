/*
 * Collects assets in memory and writes them as one ZIP archive: a JSON index first, then one
 * numbered entry for each asset in the order added. ContentHash works from the same collected
 * assets, not from the written file, so it can be called before or without Write.
 */
#include "platform/engine/assets/AssetBundleWriter.h"

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/system/Md5.h"
#include "platform/net/ZipWriter.h"

namespace corvanta::platform::engine {

void AssetBundleWriter::Add(std::string name, std::string type, std::vector<std::uint8_t> bytes,
                            std::string path, nlohmann::json settings) {
    if (path.empty()) path = name;
    assets_.push_back(
        {std::move(name), std::move(path), std::move(type), std::move(bytes), std::move(settings)});
}

void AssetBundleWriter::AddText(std::string name, const std::string& text, std::string path) {
    Add(std::move(name), "TextAsset", std::vector<std::uint8_t>(text.begin(), text.end()),
        std::move(path));
}

bool AssetBundleWriter::Write(const std::string& path, std::string& error) const {
    nlohmann::json assets = nlohmann::json::array();
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        const Item& a = assets_[i];
        // The entry is named by position, so asset names may repeat or hold any characters. The
        // loop that adds the bytes below must number them the same way.
        nlohmann::json j = {{"name", a.name},
                            {"path", a.path},
                            {"type", a.type},
                            {"entry", "assets/" + std::to_string(i)}};
        if (!a.settings.is_null()) j["settings"] = a.settings;
        assets.push_back(std::move(j));
    }
    nlohmann::json index = {{"format", "corvanta-bundle"},
                            {"version", AssetBundle::kFormatVersion},
                            {"name", bundleName_},
                            {"dependencies", dependencies_},
                            {"assets", std::move(assets)}};
    net::ZipWriter zip;
    zip.SetEntryTime(0);
    if (!zip.Create(path, error)) return false;
    // The index is stored uncompressed, while the asset bytes are deflated.
    if (!zip.AddFile(AssetBundle::kIndexEntry, index.dump(), net::ZipWriter::Compression::Store,
                     error))
        return false;
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        if (!zip.AddFile("assets/" + std::to_string(i), assets_[i].bytes,
                         net::ZipWriter::Compression::Deflate, error))
            return false;
    }
    return zip.Close(error);
}

std::string AssetBundleWriter::ContentHash() const {
    Md5 md5;
    // The zero byte ends each text, so "ab", "c" and "a", "bc" hash differently. Its length is
    // given because a plain "\0" would read as an empty string.
    auto feed = [&](const std::string& text) {
        md5.Update(text);
        md5.Update(std::string_view("\0", 1));
    };
    // Adding order and paths affect the hash; the bundle's own name and dependencies do not.
    for (const Item& a : assets_) {
        feed(a.name);
        feed(a.path);
        feed(a.type);
        feed(a.settings.dump());
        md5.Update(a.bytes);
    }
    return md5.HexDigest();
}

}  // namespace corvanta::platform::engine
