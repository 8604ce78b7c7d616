// The quick way to read a whole zip entry: its raw bytes through libzip, inflated in one call by
// libdeflate into a buffer of the final size and checked against the CRC. For the many small
// entries of an asset bundle this costs a fraction of libzip's own read, which sets up a zlib
// stream with its window for every entry.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/net/ZipArchive.h"

struct libdeflate_decompressor;

namespace corvanta::platform::net {

class ZipRawEntryReader {
  public:
    ZipRawEntryReader() = default;
    ~ZipRawEntryReader();
    ZipRawEntryReader(const ZipRawEntryReader&) = delete;
    ZipRawEntryReader& operator=(const ZipRawEntryReader&) = delete;

    // True with the whole entry in `out`. False (and `out` empty) when the entry needs the
    // general path: neither stored nor deflated, encrypted, a size that its compressed size
    // cannot hold, raw bytes that cannot be read, or data that does not inflate to exactly its
    // size and CRC. The general path then reads it or gives the precise verdict.
    bool Read(zip* archive, const ZipEntryInfo& info, std::vector<std::uint8_t>& out);

  private:
    libdeflate_decompressor* decompressor_ = nullptr;
    std::vector<std::uint8_t> raw_;  // the compressed bytes of the entry being read
};

}  // namespace corvanta::platform::net
