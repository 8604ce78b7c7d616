/*
 * Collects entries in a libzip archive handle and writes them out when the archive is closed. File
 * and link contents pass through AddBytes, which copies them and returns the entry's index;
 * directories are added directly, and all three kinds end in Finish, which applies the chosen time
 * stamp. Create must succeed before anything is added, and Close or Discard ends the session by
 * clearing the handle. Errors are returned as false with a message.
 */
#include "platform/net/ZipWriter.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace corvanta::platform::net {
namespace {

// zip_open reports failure as a bare number, since there is no handle yet to ask. The text is
// copied out before zip_error_fini releases it.
std::string LibzipError(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return text;
}

// Unix mode of a symbolic link (rwx for all, as links carry no permissions of their own).
constexpr zip_uint32_t kSymlinkMode = 0120777;

}  // namespace

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter() {
    Discard();
}

// Drops the pending entries without writing them. Clearing the handle makes a second call, such as
// the destructor's, do nothing.
void ZipWriter::Discard() {
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
}

bool ZipWriter::Create(const std::filesystem::path& path, std::string& error) {
    Discard();
    int code = 0;
    // ZIP_TRUNCATE ignores the contents of an existing archive, so the new one starts without
    // entries.
    archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive_) {
        error = "cannot create zip archive '" + path.string() + "': " + LibzipError(code);
        return false;
    }
    // Kept only for the error message in Close.
    path_ = path;
    return true;
}

// On success, index identifies the entry for later calls that set its attributes or time. The
// caller's bytes may be released as soon as this returns.
bool ZipWriter::AddBytes(std::string_view name, std::span<const std::uint8_t> bytes,
                         Compression compression, std::int64_t& index, std::string& error) {
    const std::string entry(name);
    if (!archive_) {
        error = "cannot add '" + entry + "': no zip archive is being written";
        return false;
    }
    // libzip reads the data only when the archive is closed, so it gets its own copy and
    // frees it itself.
    void* copy = nullptr;
    // Empty contents need no allocation: copy stays null and the source has length 0.
    if (!bytes.empty()) {
        copy = std::malloc(bytes.size());
        if (!copy) {
            error = "cannot add '" + entry + "': out of memory";
            return false;
        }
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    // A last argument of 1 makes libzip release the copy with free, so it has to come from malloc.
    zip_source_t* source = zip_source_buffer(archive_, copy, bytes.size(), copy ? 1 : 0);
    if (!source) {
        // No source exists to own the copy, so it is freed here; free accepts null for an empty
        // entry.
        std::free(copy);
        error = "cannot add '" + entry + "': " + zip_strerror(archive_);
        return false;
    }
    // The archive takes over the source only if this succeeds. After a failure, zip_source_free
    // releases the source together with the copy, so the copy must not be freed separately.
    index = zip_file_add(archive_, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        error = "cannot add '" + entry + "': " + zip_strerror(archive_);
        return false;
    }
    const zip_int32_t method = compression == Compression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    // The final 0 selects the default compression level.
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method, 0) != 0) {
        error = "cannot add '" + entry + "': " + zip_strerror(archive_);
        return false;
    }
    return true;
}

// Runs last for each entry. Without a chosen time it changes nothing and succeeds.
bool ZipWriter::Finish(std::int64_t index, std::string& error) {
    if (entryTime_ &&
        zip_file_set_mtime(archive_, static_cast<zip_uint64_t>(index), *entryTime_, 0) != 0) {
        error = std::string("cannot set the entry time: ") + zip_strerror(archive_);
        return false;
    }
    return true;
}

bool ZipWriter::AddFile(std::string_view name, std::span<const std::uint8_t> bytes,
                        Compression compression, std::string& error) {
    std::int64_t index = -1;
    // The && keeps the initial index of -1 from reaching Finish when adding fails.
    return AddBytes(name, bytes, compression, index, error) && Finish(index, error);
}

bool ZipWriter::AddFile(std::string_view name, std::string_view text, Compression compression,
                        std::string& error) {
    return AddFile(name,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                 text.size()),
                   compression, error);
}

bool ZipWriter::AddDirectory(std::string_view name, std::string& error) {
    std::string entry(name);
    if (!archive_) {
        error = "cannot add '" + entry + "': no zip archive is being written";
        return false;
    }
    // The trailing '/' is what marks a directory by name, and ZipArchive tests for it. "a" becomes
    // "a/", "a/" stays as it is, and an empty name is passed on unchanged.
    if (!entry.empty() && entry.back() != '/') entry += '/';
    const zip_int64_t index = zip_dir_add(archive_, entry.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        error = "cannot add '" + entry + "': " + zip_strerror(archive_);
        return false;
    }
    return Finish(index, error);
}

// The link's target is stored as the entry's contents, uncompressed; the attributes set afterwards
// are what tell it from an ordinary file.
bool ZipWriter::AddSymlink(std::string_view name, std::string_view target, std::string& error) {
    std::int64_t index = -1;
    if (!AddBytes(name,
                  std::span<const std::uint8_t>(
                      reinterpret_cast<const std::uint8_t*>(target.data()), target.size()),
                  Compression::Store, index, error)) {
        return false;
    }
    // Mode 0120777 is 0xA1FF, so the attributes become 0xA1FF0000; ZipArchive shifts them back by
    // 16 to recognise the link.
    if (zip_file_set_external_attributes(archive_, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, kSymlinkMode << 16) != 0) {
        error = "cannot mark '" + std::string(name) + "' as a link: " + zip_strerror(archive_);
        return false;
    }
    return Finish(index, error);
}

bool ZipWriter::Close(std::string& error) {
    if (!archive_) {
        error = "no zip archive is being written";
        return false;
    }
    // A failed zip_close leaves the handle open, so it must be discarded here, after its error
    // text has been copied. Either way the writer ends up closed and needs a new Create.
    if (zip_close(archive_) != 0) {
        error = "cannot write zip archive '" + path_.string() + "': " + zip_strerror(archive_);
        zip_discard(archive_);
        archive_ = nullptr;
        return false;
    }
    archive_ = nullptr;
    return true;
}

}  // namespace corvanta::platform::net
