// Streaming gzip inflate on zlib: feed compressed bytes as they come, collect the inflated
// bytes, with a hard cap on the total output. Concatenated gzip members are read as one body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net/Gzip.h"

namespace corvanta::platform::net {

class GzipInflater {
  public:
    explicit GzipInflater(std::size_t maxOutput = kDefaultMaxInflatedBytes);
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Inflates `in` and appends the result to `out`. Answers false once anything is wrong
    // (see error()); after a failure every further call fails too.
    bool Feed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

    // Call when the input has ended: true when the body ended exactly at a member boundary,
    // false (with error()) when it stopped inside a member.
    bool Finish();

    // True while the data fed so far ends exactly after a complete member.
    bool AtMemberEnd() const { return atMemberEnd_; }
    std::size_t TotalOut() const { return totalOut_; }
    const std::string& error() const { return error_; }

  private:
    bool Fail(std::string message);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::size_t maxOutput_;
    std::size_t totalOut_ = 0;
    bool started_ = false;  // at least one byte of the current member has been fed
    bool atMemberEnd_ = false;
    bool failed_ = false;
    std::string error_;
};

}  // namespace corvanta::platform::net
