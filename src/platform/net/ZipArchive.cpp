/*
 * Opens a zip archive read-only, from disk or from bytes it takes over, copies the directory into
 * an entry list and a name index, and decompresses entries on request. Both open functions close
 * the previous archive, then pass the new libzip handle to Adopt, which fills the members only
 * after the whole directory has been read. A read by name becomes a read by index; whole reads try
 * the raw reader before libzip's own stream, while streamed copies use that stream directly.
 * Opening, closing, finding and reading share one recursive mutex, because some of these methods
 * call others while holding it.
 */
#include "platform/net/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <memory>

#include "platform/net/ZipRawEntry.h"

namespace corvanta::platform::net {
namespace {

// Serves failures that leave only an error number and no archive handle to ask. The text belongs
// to ze, so it is copied into a string before zip_error_fini releases it.
std::string LibzipError(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return text;
}

// Closes the entry on each way out of a read. Messages from zip_file_strerror must therefore be
// copied while the pointer still owns the file.
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Unix file-type bits of a mode stored in the upper half of the external attributes.
constexpr std::uint32_t kTypeMask = 0170000;
// For example, attributes 0xA1FF0000 shift down by 16 to mode 0120777, and the mask 0170000 leaves
// 0120000, a link.
constexpr std::uint32_t kTypeLink = 0120000;
constexpr std::uint32_t kTypeDir = 0040000;
constexpr std::uint32_t kDosDirectory = 0x10;

}  // namespace

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() {
    Close();
}

// May be called repeatedly or with nothing open. Pointers and references obtained from Find or
// Entries are invalid afterwards.
void ZipArchive::Close() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (archive_) zip_discard(archive_);  // read-only: nothing to write back
    archive_ = nullptr;
    // This must follow zip_discard, since an archive opened from memory reads straight from these
    // bytes.
    memory_.clear();
    memory_.shrink_to_fit();
    entries_.clear();
    byName_.clear();
}

bool ZipArchive::OpenFile(const std::filesystem::path& path, std::string& error) {
    Close();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!za) {
        error = "cannot open zip archive '" + path.string() + "': " + LibzipError(code);
        return false;
    }
    return Adopt(za, error);
}

// Takes the bytes by value so that a caller can move them in. They move into memory_ before libzip
// sees them, so the address it is given stays valid as long as the archive is open.
bool ZipArchive::OpenMemory(std::vector<std::uint8_t> bytes, std::string& error) {
    Close();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (bytes.empty()) {
        error = "cannot open zip archive from memory: " + LibzipError(ZIP_ER_NOZIP);
        return false;
    }
    memory_ = std::move(bytes);
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 tells libzip not to free the buffer. It keeps only a pointer, so memory_ must not be
    // resized or reassigned until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(memory_.data(), memory_.size(), 0, &ze);
    zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &ze) : nullptr;
    if (!za) {
        error = std::string("cannot open zip archive from memory: ") + zip_error_strerror(&ze);
        // A failed zip_open_from_source leaves the source with the caller; a successful one passes
        // it to the archive, which is why only this branch frees it.
        if (source) zip_source_free(source);
        zip_error_fini(&ze);
        memory_.clear();
        return false;
    }
    zip_error_fini(&ze);
    return Adopt(za, error);
}

// Takes ownership of za: it ends up in archive_ or is discarded here. The caller holds the lock
// and has already closed the old archive, so a failure leaves this object closed and empty.
bool ZipArchive::Adopt(zip_t* za, std::string& error) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<ZipEntryInfo> entries;
    entries.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME)) {
            // The message is built first because zip_strerror returns text owned by za.
            error = "damaged zip archive: entry " + std::to_string(i) + ": " + zip_strerror(za);
            zip_discard(za);
            memory_.clear();
            return false;
        }
        ZipEntryInfo info;
        info.index = static_cast<std::size_t>(i);
        info.name = st.name;
        // libzip flags which fields of st it filled in; a field without its flag is recorded as 0
        // instead of being read.
        info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        info.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        info.compressionMethod =
            (st.valid & ZIP_STAT_COMP_METHOD) ? static_cast<std::uint16_t>(st.comp_method) : 0;
        info.isDirectory = !info.name.empty() && info.name.back() == '/';
        info.isEncrypted =
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // The attributes only add to what the name says: if they cannot be read, or come from
        // another system, a trailing '/' still marks a directory. The Unix mode sits in the upper
        // 16 bits, the DOS directory bit in the low byte.
        if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys,
                                             &attributes) == 0) {
            if (opsys == ZIP_OPSYS_UNIX) {
                const std::uint32_t type = (attributes >> 16) & kTypeMask;
                info.isSymlink = type == kTypeLink;
                if (type == kTypeDir) info.isDirectory = true;
            } else if (opsys == ZIP_OPSYS_DOS && (attributes & kDosDirectory)) {
                info.isDirectory = true;
            }
        }
        entries.push_back(std::move(info));
    }
    archive_ = za;
    entries_ = std::move(entries);
    // emplace keeps the first of several entries with the same name, so Find returns that one; the
    // later ones can be reached only by index.
    for (const ZipEntryInfo& e : entries_) byName_.emplace(e.name, e.index);
    return true;
}

// The result points into entries_ and stays valid only until the archive is closed or another is
// opened.
const ZipEntryInfo* ZipArchive::Find(std::string_view name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

// Holds the lock across both the lookup and the read, so another thread cannot close the archive
// and invalidate info in between.
bool ZipArchive::ReadEntry(std::string_view name, std::vector<std::uint8_t>& out,
                           std::string& error, std::uint64_t maxBytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const ZipEntryInfo* info = Find(name);
    if (!info) {
        out.clear();
        error = "no entry '" + std::string(name) + "' in the zip archive";
        return false;
    }
    return ReadEntry(info->index, out, error, maxBytes);
}

bool ZipArchive::ReadEntry(std::size_t index, std::vector<std::uint8_t>& out, std::string& error,
                           std::uint64_t maxBytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    out.clear();
    if (!archive_ || index >= entries_.size()) {
        error = archive_ ? "no entry " + std::to_string(index) + " in the zip archive"
                         : "no zip archive is open";
        return false;
    }
    const ZipEntryInfo& info = entries_[index];
    // The claimed size is checked before any entry data is read or memory is reserved for it. A
    // size equal to maxBytes is still accepted.
    if (info.size > maxBytes) {
        error = "zip entry '" + info.name + "' is " + std::to_string(info.size) +
                " bytes, above the limit of " + std::to_string(maxBytes);
        return false;
    }
    // Stored and deflated entries take the quick path; whatever it declines goes through libzip.
    if (!rawReader_) rawReader_ = std::make_unique<ZipRawEntryReader>();
    if (rawReader_->Read(archive_, info, out)) return true;
    ZipFilePtr file(zip_fopen_index(archive_, index, 0));
    if (!file) {
        error = "cannot read zip entry '" + info.name + "': " + zip_strerror(archive_);
        return false;
    }
    // The header's size is a claim: the buffer grows as data arrives (doubling, up to that
    // size), so a few hundred bytes that claim gigabytes cost no more than they hold.
    constexpr std::size_t kFirstPiece = 64 * 1024;
    const auto claimed = static_cast<std::size_t>(info.size);
    std::size_t filled = 0;
    out.resize(std::min(claimed, kFirstPiece));
    for (;;) {
        // A claim of 200000 bytes grows the buffer from 65536 to 131072 and then to 200000, where
        // the loop ends. A claim of 0 ends it at once, leaving the reads to the tail check.
        if (filled == out.size()) {
            if (out.size() == claimed) break;
            out.resize(std::min(claimed, out.size() * 2));
        }
        // The space offered is at least one byte here, so a result of 0 can only mean the end of
        // the data.
        const zip_int64_t n = zip_fread(file.get(), out.data() + filled, out.size() - filled);
        if (n < 0) {
            error = "cannot read zip entry '" + info.name + "': " + zip_file_strerror(file.get());
            out.clear();
            return false;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // Read on to the end: libzip checks the CRC only when it sees the end of the data, and
    // an entry that holds more than its header says must not pass as complete.
    std::uint8_t extra = 0;
    const zip_int64_t tail = zip_fread(file.get(), &extra, 1);
    if (tail < 0) {
        error = "cannot read zip entry '" + info.name + "': " + zip_file_strerror(file.get());
        out.clear();
        return false;
    }
    // With a header size of 100, a stream that ends after 90 bytes leaves filled at 90, and one
    // that delivers more gives a tail of 1. Either way out is emptied, so the caller never sees
    // partial data.
    if (filled != claimed || tail > 0) {
        error = "zip entry '" + info.name + "' does not match the size in its header";
        out.clear();
        return false;
    }
    return true;
}

bool ZipArchive::StreamEntry(std::size_t index, std::size_t bufferSize, const ChunkSink& sink,
                             std::string& error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!archive_ || index >= entries_.size()) {
        error = archive_ ? "no entry " + std::to_string(index) + " in the zip archive"
                         : "no zip archive is open";
        return false;
    }
    // A read into no space would return 0 and look like the end of the entry, reporting success
    // with nothing copied.
    if (bufferSize == 0) {
        error = "zip entry copy needs a buffer of at least one byte";
        return false;
    }
    const ZipEntryInfo& info = entries_[index];
    ZipFilePtr file(zip_fopen_index(archive_, index, 0));
    if (!file) {
        error = "cannot read zip entry '" + info.name + "': " + zip_strerror(archive_);
        return false;
    }
    std::vector<std::uint8_t> buffer(bufferSize);
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            error = "cannot read zip entry '" + info.name + "': " + zip_file_strerror(file.get());
            return false;
        }
        if (n == 0) return true;
        // The span views the buffer that the next pass overwrites, so the sink must use or copy
        // the bytes before it returns. It runs with the archive lock held.
        if (!sink(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)))) {
            error = "copy of zip entry '" + info.name + "' was stopped";
            return false;
        }
    }
}

std::optional<std::string> ZipArchive::EntryNameProblem(std::string_view name) {
    // Only what would put a file outside the folder, or cannot name a file at all, is refused:
    // on this platform ':' and '\\' are ordinary characters of a file name.
    if (name.empty()) return "its name is empty";
    if (name.find('\0') != std::string_view::npos) return "its name contains a NUL character";
    if (name.front() == '/') return "its path is absolute";
    std::size_t start = 0;
    // Components are compared whole, so "a..b" passes. For "a/..", the first pass sees "a" and
    // sets start to 2, and the second sees ".." and refuses. A trailing '/' gives one last empty
    // component, which is accepted.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..")
            return "its path has a '..' component, which leaves the target folder";
        start = end + 1;
    }
    return std::nullopt;
}

bool ZipArchive::IsSafeEntryName(std::string_view name) {
    return !EntryNameProblem(name);
}

// The path is computed from the text alone, without looking at the disk: root "/out" with "a/./b"
// gives "/out/a/b".
std::optional<std::filesystem::path> ZipArchive::ResolveEntryPath(const std::filesystem::path& root,
                                                                  std::string_view name) {
    if (!IsSafeEntryName(name)) return std::nullopt;
    return (root / std::filesystem::path(std::string(name))).lexically_normal();
}

}  // namespace corvanta::platform::net
