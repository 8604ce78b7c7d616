/*
 * Checks Gzip::Compress, Gzip::Inflate and the streaming GzipInflater with members made by the
 * module, by zlib and by hand. Helpers build repeatable text and noise, and many failing cases
 * change one part of a good member so that the error text can be tied to that change. A failed
 * Inflate is expected to report an error, and several tests also require an empty output vector,
 * even if data had been decoded. DeflateBits writes the hand-made streams, which GzipMember wraps
 * in a header and trailer.
 */
#include "platform/net/Gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <libdeflate.h>

#include <random>

#include "platform/net/GzipInflater.h"

namespace corvanta::platform::net {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// The recurring keys compress well, and the changing numbers keep the text from being one long
// match. The result depends on n alone: the first record has id 0, the second id 7919.
std::vector<std::uint8_t> TextLike(std::size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) {
        s += "{\"id\":" + std::to_string(i * 7919 % 100000) + ",\"name\":\"house_" +
             std::to_string(i % 37) + "\",\"level\":" + std::to_string(i % 12) + "},";
    }
    // The loop adds whole records and may overshoot, so this cuts the text to exactly n bytes,
    // possibly inside a record.
    s.resize(n);
    return Bytes(s);
}

// The fixed seed gives the same bytes on each run. Such noise offers DEFLATE next to nothing to
// shorten, the opposite of TextLike.
std::vector<std::uint8_t> Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// A gzip member made by zlib, with a file name in its header as gzip(1) writes it.
std::vector<std::uint8_t> ZlibGzip(const std::vector<std::uint8_t>& data) {
    z_stream z{};
    // 31 is a window of 15 bits plus 16, which makes zlib write a gzip wrapper instead of its own.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    char name[] = "body.json";
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(name);
    // zlib keeps the pointer to header and through it name, so both must live until deflate has
    // written the header. The call has to come before the first deflate.
    deflateSetHeader(&z, &header);
    // With room for the worst case, one call with Z_FINISH can take the whole input, and
    // Z_STREAM_END confirms that it did.
    std::vector<std::uint8_t> out(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A member ends with its content length, least significant byte first: 1000 is 03E8 in hex, so E8
// 03 00 00 is written. gz must hold at least four bytes, and the CRC before them stays as it was.
void SetIsize(std::vector<std::uint8_t>& gz, std::uint32_t isize) {
    for (int i = 0; i < 4; ++i) gz[gz.size() - 4 + i] = static_cast<std::uint8_t>(isize >> (8 * i));
}

TEST(GzipTest, RoundTripsAcrossSizesAndLevels) {
    // The empty input must yield a complete member too, and the random one covers data that hardly
    // shrinks.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {}, Bytes("a"), TextLike(100000), Random(70000, 1)};
    for (const auto& input : inputs) {
        for (const int level : {0, 1, 6, 12}) {
            SCOPED_TRACE(testing::Message() << input.size() << " bytes, level " << level);
            const std::vector<std::uint8_t> gz = Gzip::Compress(input, level);
            ASSERT_TRUE(Gzip::HasGzipMagic(gz));
            std::vector<std::uint8_t> out;
            std::string error;
            ASSERT_TRUE(Gzip::Inflate(gz, out, error)) << error;
            EXPECT_EQ(out, input);
        }
    }
    EXPECT_LT(Gzip::Compress(TextLike(100000)).size(), 20000u);
    // Equal input has to give equal bytes, so nothing such as a random value may get into the
    // member.
    EXPECT_EQ(Gzip::Compress(TextLike(5000)), Gzip::Compress(TextLike(5000)));
}

// The name in zlib's header moves the body past byte 10, so the reader must parse the header
// instead of skipping a fixed length.
TEST(GzipTest, ReadsMembersFromOtherWritersAndConcatenatedMembers) {
    const std::vector<std::uint8_t> a = TextLike(30000);
    const std::vector<std::uint8_t> b = Random(5000, 2);
    std::vector<std::uint8_t> out;
    std::string error;
    ASSERT_TRUE(Gzip::Inflate(ZlibGzip(a), out, error)) << error;
    EXPECT_EQ(out, a);

    std::vector<std::uint8_t> both = ZlibGzip(a);
    const std::vector<std::uint8_t> second = Gzip::Compress(b);
    both.insert(both.end(), second.begin(), second.end());
    // out still holds a from the first call, and expected has it only once, so Inflate must
    // replace old content and not append to it.
    ASSERT_TRUE(Gzip::Inflate(both, out, error)) << error;
    std::vector<std::uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(out, expected);

    both.push_back(0);  // junk after the last member
    // Two good members come before the stray byte, yet the call fails as a whole and gives no
    // partial output.
    EXPECT_FALSE(Gzip::Inflate(both, out, error));
    EXPECT_TRUE(out.empty());
}

TEST(GzipTest, RejectsBadInput) {
    const std::vector<std::uint8_t> good = Gzip::Compress(TextLike(20000));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* errorPart;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "empty"});
    cases.push_back({"plain text", Bytes("{\"not\":\"gzip\"} and more text here"), "magic"});
    // This relies on Compress writing the bare 10-byte header, so the cut falls right before the
    // body.
    cases.push_back({"header only", {good.begin(), good.begin() + 10}, "truncated"});
    cases.push_back({"half", {good.begin(), good.begin() + good.size() / 2}, "truncated"});
    // An empty errorPart is found in any text, so this case and the next accept whichever error is
    // given.
    cases.push_back({"no trailer", {good.begin(), good.end() - 8}, ""});
    cases.push_back({"one byte short", {good.begin(), good.end() - 1}, ""});
    std::vector<std::uint8_t> flipped = good;
    flipped[flipped.size() / 2] ^= 0x5a;
    cases.push_back({"damaged data", flipped, "corrupt"});
    std::vector<std::uint8_t> badCrc = good;
    // The last eight bytes are the CRC and the length, four each. Size - 6 falls on the third CRC
    // byte, so body and length stay right.
    badCrc[badCrc.size() - 6] ^= 1;
    cases.push_back({"wrong CRC", badCrc, "corrupt"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old content shows whether a failed call clears the vector.
        std::vector<std::uint8_t> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(Gzip::Inflate(c.bytes, out, error));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// The size trailer only sizes the buffer; a false one must neither overflow nor over-allocate,
// nor let a damaged body through.
// Bits of a DEFLATE stream: header fields go least significant bit first, Huffman codes most
// significant bit first.
class DeflateBits {
  public:
    void Field(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) Bit((value >> i) & 1);
    }
    // Code(0x91, 8) appends 1, 0, 0, 1, 0, 0, 0, 1, while Field(1, 2) appends 1 and then 0.
    void Code(std::uint32_t code, int bits) {
        for (int i = bits - 1; i >= 0; --i) Bit((code >> i) & 1);
    }
    // used_ is not reset, so the object is finished after this call. Unfilled bits of the last
    // byte are zero.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  private:
    // Bytes fill from the lowest bit up. A zero byte is added whenever used_ is a multiple of 8,
    // the first bit included, so back() has an element to work on.
    void Bit(std::uint32_t b) {
        if (used_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<std::uint8_t>(b << (used_ % 8));
        ++used_;
    }
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// A gzip member around raw DEFLATE data, with the trailer of the given content.
std::vector<std::uint8_t> GzipMember(const std::vector<std::uint8_t>& deflate,
                                     const std::vector<std::uint8_t>& content) {
    // Magic, method 8 for deflate, no flags, a zero time, no extra flags and system 255 for
    // unknown: ten bytes without optional parts.
    std::vector<std::uint8_t> gz = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
    gz.insert(gz.end(), deflate.begin(), deflate.end());
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, content.data(), static_cast<uInt>(content.size())));
    const auto size = static_cast<std::uint32_t>(content.size());
    for (std::uint32_t v : {crc, size})
        for (int i = 0; i < 4; ++i) gz.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return gz;
}

TEST(GzipTest, ReservedLengthSymbolsAreRefusedWhateverTheSizeTrailerSays) {
    for (std::uint32_t symbol : {286u, 287u}) {
        SCOPED_TRACE(symbol);
        // One fixed-code block: "aaa", the reserved length symbol with distance 1, end.
        DeflateBits bits;
        bits.Field(1, 1);  // final block
        bits.Field(1, 2);  // fixed codes
        // Literals 0 to 143 have 8-bit fixed codes from 0x30, so 'a' (0x61) becomes 0x91.
        for (int i = 0; i < 3; ++i) bits.Code(0x30 + 'a', 8);
        // Symbols 280 to 287 have 8-bit codes from 0xC0, so 286 is 0xC6 and 287 is 0xC7.
        bits.Code(0xc0 + (symbol - 280), 8);
        bits.Code(0, 5);
        bits.Code(0, 7);  // end of block
        const std::vector<std::uint8_t> deflate = bits.Take();
        // Whatever a lenient decoder makes of it goes into the trailer, so only the symbol
        // itself can give the stream away.
        std::vector<std::uint8_t> lenient(1024);
        std::size_t made = 0;
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        const bool accepted =
            libdeflate_deflate_decompress(d, deflate.data(), deflate.size(), lenient.data(),
                                          lenient.size(), &made) == LIBDEFLATE_SUCCESS;
        libdeflate_free_decompressor(d);
        // If libdeflate refuses the stream, the trailer is made for three bytes, as many as the
        // literals.
        lenient.resize(accepted ? made : 3);
        const std::vector<std::uint8_t> gz = GzipMember(deflate, lenient);

        std::vector<std::uint8_t> out;
        std::string error;
        EXPECT_FALSE(Gzip::Inflate(gz, out, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.empty());
        GzipInflater streaming(kDefaultMaxInflatedBytes);
        std::vector<std::uint8_t> streamed;
        // The streaming reader may refuse at either step, so the test fails only if both succeed.
        EXPECT_FALSE(streaming.Feed(gz, streamed) && streaming.Finish());
    }
}

TEST(GzipTest, AWrongHeaderChecksumIsRefused) {
    // Flags: header checksum and an extra field; the checksum does not match the header.
    const std::vector<std::uint8_t> content = Bytes("abcabcabcabc");
    const std::vector<std::uint8_t> plain = Gzip::Compress(content);
    // Flags 6 is header checksum (2) plus extra field (4). After the ten fixed bytes come the
    // extra length 2, its two bytes 'x' and 'y', and the checksum.
    std::vector<std::uint8_t> gz = {0x1f, 0x8b, 8, 6, 0,   0,   0,    0,
                                    0,    0xff, 2, 0, 'x', 'y', 0x12, 0x34};
    // Body and trailer are copied from plain after its 10-byte header, so only the header checksum
    // can cause the error.
    gz.insert(gz.end(), plain.begin() + 10, plain.end());
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(Gzip::Inflate(gz, out, error));
    EXPECT_NE(error.find("header crc"), std::string::npos) << error;
}

TEST(GzipTest, LyingSizeTrailerIsCaught) {
    const std::vector<std::uint8_t> input = TextLike(50000);
    const std::vector<std::uint8_t> good = Gzip::Compress(input);
    for (const std::uint32_t isize : {0u, 100u, 49999u, 50001u, 4000000u, 0xffffffffu}) {
        SCOPED_TRACE(isize);
        std::vector<std::uint8_t> gz = good;
        SetIsize(gz, isize);
        std::vector<std::uint8_t> out;
        std::string error;
        EXPECT_FALSE(Gzip::Inflate(gz, out, error));
        // Data and CRC are intact, so the error has to come from comparing lengths.
        EXPECT_NE(error.find("length"), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }
}

TEST(GzipTest, OutputLimitIsEnforced) {
    const std::vector<std::uint8_t> zeros(1 << 20, 0);
    const std::vector<std::uint8_t> gz = Gzip::Compress(zeros, 9);
    ASSERT_LT(gz.size(), 2000u);
    std::vector<std::uint8_t> out;
    std::string error;
    // The limit is inclusive: 1048576 bytes pass under a limit of 1048576 and fail under one that
    // is lower by one.
    EXPECT_TRUE(Gzip::Inflate(gz, zeros.size(), out, error)) << error;
    EXPECT_EQ(out.size(), zeros.size());

    EXPECT_FALSE(Gzip::Inflate(gz, zeros.size() - 1, out, error));
    EXPECT_NE(error.find("limit"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());

    // The largest possible limit means no limit (and no overflow in the room arithmetic).
    GzipInflater unlimited(SIZE_MAX);
    // Feed appends, and out is empty after the failed call above, so the size below counts this
    // stream alone.
    ASSERT_TRUE(unlimited.Feed(gz, out) && unlimited.Finish()) << unlimited.error();
    EXPECT_EQ(out.size(), zeros.size());

    // A trailer claiming a small size does not get the body past the limit either.
    std::vector<std::uint8_t> lying = gz;
    // The error must name the limit and not the length, so output has to stop at 64 KiB before the
    // trailer is compared.
    SetIsize(lying, 1000);
    EXPECT_FALSE(Gzip::Inflate(lying, 64 * 1024, out, error));
    EXPECT_NE(error.find("limit"), std::string::npos) << error;
}

TEST(GzipTest, InflaterTakesInputInAnyPieces) {
    const std::vector<std::uint8_t> input = TextLike(40000);
    const std::vector<std::uint8_t> gz = Gzip::Compress(input);
    for (const std::size_t piece : {1u, 13u, 4096u}) {
        SCOPED_TRACE(piece);
        GzipInflater inflater;
        std::vector<std::uint8_t> out;
        for (std::size_t at = 0; at < gz.size(); at += piece) {
            const std::size_t n = std::min(piece, gz.size() - at);
            ASSERT_TRUE(inflater.Feed(std::span(gz).subspan(at, n), out)) << inflater.error();
            // True only once the last trailer byte has been fed, so a finished member can be told
            // from an open one.
            EXPECT_EQ(inflater.AtMemberEnd(), at + n == gz.size());
        }
        EXPECT_TRUE(inflater.Finish()) << inflater.error();
        EXPECT_EQ(out, input);
        EXPECT_EQ(inflater.TotalOut(), input.size());
    }
    GzipInflater cut;
    std::vector<std::uint8_t> out;
    // The missing bytes belong to the length, so Feed cannot know that no more input will come;
    // only Finish can report the cut.
    EXPECT_TRUE(cut.Feed(std::span(gz).first(gz.size() - 3), out));
    EXPECT_FALSE(cut.Finish());
    EXPECT_NE(cut.error().find("truncated"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::platform::net
