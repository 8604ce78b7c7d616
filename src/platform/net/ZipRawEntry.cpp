/*
 * Reads a whole zip entry by fetching its raw bytes through libzip and, if they are deflated,
 * inflating them in a single libdeflate call. Read first rejects entries whose recorded fields
 * rule this path out, then demands that the raw length, the inflated length and the CRC all match.
 * Most failures come back as false with an empty output, so the caller can try another way. The
 * decompressor and the scratch buffer are shared between calls, so calls on one reader must not
 * overlap.
 */
#include "platform/net/ZipRawEntry.h"

#include <libdeflate.h>
#include <zip.h>

#include <new>

#include "platform/net/Gzip.h"

namespace corvanta::platform::net {
namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// The scratch buffer for compressed bytes is kept between reads, up to this size.
constexpr std::size_t kKeptScratch = 1u << 20;

// zip_fread may deliver less than was asked, hence the loop. An error or an early end gives false;
// a size of 0 succeeds without reading.
bool ReadExactly(zip_file_t* file, std::uint8_t* data, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const zip_int64_t n = zip_fread(file, data + filled, size - filled);
        if (n <= 0) return false;
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ZipRawEntryReader::~ZipRawEntryReader() {
    if (decompressor_) libdeflate_free_decompressor(decompressor_);
}

bool ZipRawEntryReader::Read(zip* archive, const ZipEntryInfo& info,
                             std::vector<std::uint8_t>& out) {
    out.clear();
    if (info.isEncrypted || info.isDirectory) return false;
    if (info.compressionMethod == kStored) {
        // Stored data is its own output, so differing sizes contradict each other.
        if (info.compressedSize != info.size) return false;
    } else if (info.compressionMethod == kDeflated) {
        // Refuses an implausible size before out is resized to it. Dividing, rather than
        // multiplying compressedSize, cannot overflow.
        if (info.size / kMaxDeflateRatio > info.compressedSize) return false;
    } else {
        return false;
    }
    // With ZIP_FL_COMPRESSED libzip returns the bytes as they are stored, so the CRC has to be
    // checked below.
    zip_file_t* file = zip_fopen_index(archive, info.index, ZIP_FL_COMPRESSED);
    if (!file) return false;
    const bool stored = info.compressionMethod == kStored;
    // A stored entry is read directly into out, with no second copy.
    std::vector<std::uint8_t>& raw = stored ? out : raw_;
    raw.resize(static_cast<std::size_t>(info.compressedSize));
    bool complete = ReadExactly(file, raw.data(), raw.size());
    // Nothing may follow the bytes the directory promises.
    std::uint8_t extra = 0;
    // Any result but 0 fails: 1 means extra data, a negative value a read error.
    if (complete && zip_fread(file, &extra, 1) != 0) complete = false;
    zip_fclose(file);
    if (!complete) {
        out.clear();
        return false;
    }

    bool good = true;
    if (!stored) {
        if (!decompressor_) {
            decompressor_ = libdeflate_alloc_decompressor();
            // Running out of memory here is thrown, not returned as false; the zip file is already
            // closed by then.
            if (!decompressor_) throw std::bad_alloc();
        }
        out.resize(static_cast<std::size_t>(info.size));
        // Gives libdeflate a valid address when the entry inflates to nothing.
        std::uint8_t dummy = 0;
        std::size_t used = 0;
        // Without an "actual size" to report, libdeflate insists on filling the buffer exactly.
        good = libdeflate_deflate_decompress_ex(decompressor_, raw.data(), raw.size(),
                                                out.empty() ? &dummy : out.data(), out.size(),
                                                &used, nullptr) == LIBDEFLATE_SUCCESS &&
               used == raw.size();
        // One large entry should not pin its buffer for the reader's lifetime.
        if (raw_.capacity() > kKeptScratch) {
            raw_.clear();
            raw_.shrink_to_fit();
        }
    }
    if (good) good = libdeflate_crc32(0, out.data(), out.size()) == info.crc;
    if (!good) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace corvanta::platform::net
