// Writing zip archives (the bundle packer, test fixtures): entries from bytes, stored or
// deflated, directory and symbolic-link entries. Nothing reaches the disk until Close(), which
// writes the archive to a temporary file and moves it over the target.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct zip;

namespace corvanta::platform::net {

class ZipWriter {
  public:
    enum class Compression { Store, Deflate };

    ZipWriter();
    // An archive that was not closed is discarded: the target file is left untouched.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts a new archive at `path`, replacing any file there once Close() succeeds.
    bool Create(const std::filesystem::path& path, std::string& error);

    // Entry names use '/' between folders. A name already added is replaced.
    bool AddFile(std::string_view name, std::span<const std::uint8_t> bytes,
                 Compression compression, std::string& error);
    bool AddFile(std::string_view name, std::string_view text, Compression compression,
                 std::string& error);
    // `name` gets a trailing '/' when it lacks one.
    bool AddDirectory(std::string_view name, std::string& error);
    // A Unix symbolic link whose contents are `target`.
    bool AddSymlink(std::string_view name, std::string_view target, std::string& error);

    // Time stamp for entries added from now on (default: the time of adding). Fixing it makes
    // archives of the same content byte-identical.
    void SetEntryTime(std::optional<std::time_t> time) { entryTime_ = time; }

    bool Close(std::string& error);
    void Discard();
    bool IsOpen() const { return archive_ != nullptr; }

  private:
    bool AddBytes(std::string_view name, std::span<const std::uint8_t> bytes,
                  Compression compression, std::int64_t& index, std::string& error);
    bool Finish(std::int64_t index, std::string& error);

    zip* archive_ = nullptr;
    std::filesystem::path path_;
    std::optional<std::time_t> entryTime_;
};

}  // namespace corvanta::platform::net
