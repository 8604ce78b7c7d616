/*
 * Computes MD5 digests by feeding bytes to an OpenSSL context and writing the result as
 * hexadecimal text. An object serves one digest: the constructor starts it, Update may be called
 * many times, and HexDigest ends it. The static helpers wrap that sequence for a string and for a
 * file.
 */
#include "platform/engine/system/Md5.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace corvanta::platform::engine {

Md5::Md5() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr);
}

Md5::~Md5() {
    EVP_MD_CTX_free(ctx_);
}

void Md5::Update(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(ctx_, bytes.data(), bytes.size());
}

void Md5::Update(std::string_view text) {
    EVP_DigestUpdate(ctx_, text.data(), text.size());
}

std::string Md5::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xAF gives index 10, "a", then index 15, "f".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

std::string Md5::Hex(std::string_view text) {
    Md5 md5;
    md5.Update(text);
    return md5.HexDigest();
}

bool Md5::HexOfFile(const std::string& path, std::string& hex, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "Could not open " + path + ": " + std::strerror(errno);
        return false;
    }
    Md5 md5;
    // Reading in 64 KiB pieces keeps memory use constant whatever the file size.
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) md5.Update({buffer.data(), n});
    // fread returns 0 both at the end and on an error, so only ferror tells a complete file from a
    // broken read. It has to be asked before fclose.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "Could not read " + path;
        return false;
    }
    hex = md5.HexDigest();
    return true;
}

}  // namespace corvanta::platform::engine
