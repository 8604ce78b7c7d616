/*
 * Stores byte bodies as files named by the SHA-256 of their key. An instance holds only the folder
 * path, so separate instances on the same folder see the same entries. Contains, Load, Store and
 * Remove all find the file through PathFor, and file system failures come back as false or an
 * empty optional.
 */
#include "platform/engine/web/WebCache.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {
namespace {

std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: byte 0xAF becomes "af", and the 32-byte digest becomes 64
        // characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace

WebCache::WebCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

// The first part carries its length, so no choice of parts can spell another pair's key.
std::string WebCache::KeyForVersion(std::string_view url, std::uint32_t version) {
    // URL "a:b" with version 1 gives "version:3:a:b:1"; the 3 tells where the URL ends although it
    // contains a colon.
    return "version:" + std::to_string(url.size()) + ":" + std::string(url) + ":" +
           std::to_string(version);
}

std::string WebCache::KeyForHash(std::string_view name, std::string_view hash) {
    return "hash:" + std::to_string(name.size()) + ":" + std::string(name) + ":" +
           std::string(hash);
}

std::filesystem::path WebCache::PathFor(std::string_view key) const {
    return folder_ / (Sha256Hex(key) + ".cache");
}

bool WebCache::Contains(std::string_view key) const {
    std::error_code ec;
    // The overload with an error code does not throw; a missing or unreachable path answers false.
    return std::filesystem::is_regular_file(PathFor(key), ec);
}

std::optional<std::vector<std::uint8_t>> WebCache::Load(std::string_view key) const {
    const std::filesystem::path path = PathFor(key);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        bytes.insert(bytes.end(), buffer, buffer + n);
        // A short read means either the end or an error, and ferror tells which. A body of exactly
        // 64 KiB needs a second read that returns 0.
        if (n < sizeof buffer) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!ok) {
        Log::Warning("WebCache: cannot read " + path.string());
        return std::nullopt;
    }
    return bytes;
}

bool WebCache::Store(std::string_view key, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const std::filesystem::path target = PathFor(key);
    std::random_device random;
    std::filesystem::path temp = target;
    // The random number and process id keep writers of the same key from sharing a temporary file.
    temp += ".tmp" + std::to_string(random()) + std::to_string(::getpid());
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        Log::Warning("WebCache: cannot write " + temp.string());
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The call stands before "&& ok" so that it runs even after an earlier failure; for fclose
    // below, this is what releases the file every time.
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) {
        // The temporary file is in the same folder as the target, so the rename stays within one
        // file system and replaces an old entry in one step.
        std::filesystem::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(temp, ec);
        Log::Warning("WebCache: cannot store " + target.string());
        return false;
    }
    return true;
}

bool WebCache::Remove(std::string_view key) {
    std::error_code ec;
    return std::filesystem::remove(PathFor(key), ec);
}

}  // namespace corvanta::platform::engine
