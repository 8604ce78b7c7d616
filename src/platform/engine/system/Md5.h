// MD5 digests as lower-case hexadecimal text, through OpenSSL's digest interface. Used for
// content hashes of bundles and for the scripts' file checks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace corvanta::platform::engine {

class Md5 {
  public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view text);
    // 32 lower-case hexadecimal digits; the digest cannot be updated afterwards.
    std::string HexDigest();

    static std::string Hex(std::string_view text);
    // False (and `error`) when the file cannot be read.
    static bool HexOfFile(const std::string& path, std::string& hex, std::string& error);

  private:
    evp_md_ctx_st* ctx_;
};

}  // namespace corvanta::platform::engine
