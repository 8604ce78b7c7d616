// Reading zip archives (asset bundles, downloaded update archives) through libzip: open from a
// file or from bytes in memory, list the entries, read one entry whole (with a size cap) or
// stream it in chunks. Also the check that an entry name is safe to extract below a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct zip;

namespace corvanta::platform::net {

// Largest entry that ReadEntry loads into memory unless the caller names another limit.
inline constexpr std::uint64_t kDefaultMaxZipEntryBytes = 256u * 1024u * 1024u;

struct ZipEntryInfo {
    std::size_t index = 0;
    std::string name;  // as stored, '/'-separated, UTF-8
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t compressionMethod = 0;  // 0 stored, 8 deflated
    bool isDirectory = false;
    bool isSymlink = false;  // Unix mode in the external attributes says "link"
    bool isEncrypted = false;
};

class ZipRawEntryReader;

class ZipArchive {
  public:
    // Receives successive pieces of an entry; answer false to stop.
    using ChunkSink = std::function<bool(std::span<const std::uint8_t>)>;

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opening replaces whatever was open. A file that is not a zip archive, or whose end of
    // central directory is missing or damaged (a truncated download), fails with `error`.
    bool OpenFile(const std::filesystem::path& path, std::string& error);
    bool OpenMemory(std::vector<std::uint8_t> bytes, std::string& error);
    void Close();
    bool IsOpen() const { return archive_ != nullptr; }

    // In archive order; read once when the archive is opened.
    const std::vector<ZipEntryInfo>& Entries() const { return entries_; }
    std::size_t EntryCount() const { return entries_.size(); }
    // Exact, case-sensitive name match; nullptr when absent. A directory is found by its name
    // with the trailing '/'.
    const ZipEntryInfo* Find(std::string_view name) const;

    // The whole decompressed entry, checked against its CRC. Fails without reading when the
    // entry says it is larger than `maxBytes`, and stops when it turns out larger.
    bool ReadEntry(std::size_t index, std::vector<std::uint8_t>& out, std::string& error,
                   std::uint64_t maxBytes = kDefaultMaxZipEntryBytes);
    bool ReadEntry(std::string_view name, std::vector<std::uint8_t>& out, std::string& error,
                   std::uint64_t maxBytes = kDefaultMaxZipEntryBytes);

    // Decompresses the entry through one buffer of `bufferSize` bytes, handing each filled
    // piece to `sink`; the entry is never held whole. A CRC mismatch is reported after the
    // last piece, so a sink writing a file must treat the file as bad when this fails.
    bool StreamEntry(std::size_t index, std::size_t bufferSize, const ChunkSink& sink,
                     std::string& error);

    // The reads may be called from several threads: one lock serialises them. A sink must
    // not hand work needing this archive to another thread and wait for it.

    // Why `name` may not be extracted below a folder (empty, absolute, a ".." component, a
    // NUL), or nothing when it may.
    static std::optional<std::string> EntryNameProblem(std::string_view name);
    static bool IsSafeEntryName(std::string_view name);
    // `root` joined with a safe `name`; nothing for an unsafe one.
    static std::optional<std::filesystem::path> ResolveEntryPath(const std::filesystem::path& root,
                                                                 std::string_view name);

  private:
    bool Adopt(zip* archive, std::string& error);

    zip* archive_ = nullptr;
    std::vector<std::uint8_t> memory_;  // backs an archive opened from memory
    std::vector<ZipEntryInfo> entries_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::unique_ptr<ZipRawEntryReader>
        rawReader_;  // the quick path of ReadEntry, made on first use
    mutable std::recursive_mutex mutex_;
};

}  // namespace corvanta::platform::net
