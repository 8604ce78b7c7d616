/*
 * Small archives are written with ZipWriter and read back through ZipArchive, comparing names,
 * sizes, checksums and contents. The fixture builds one five-entry archive in a temporary folder
 * before each of its tests, and the tests refer to its entries both by name and by the index that
 * the writing order gives them. The tests on damage load that archive's bytes, patch or cut them,
 * and expect a failed open or read with an error text and no data. The remaining tests build their
 * own archives or check entry names without any archive.
 */
#include "platform/net/ZipArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "platform/net/ZipWriter.h"
#include "support/TestSupport.h"

namespace corvanta::platform::net {
namespace {

namespace fs = std::filesystem;
using Compression = ZipWriter::Compression;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector rather than an error.
std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating lets one path be reused for several contents, as the bad.zip cases do. The stream
// closes on return, so the bytes are in the file before the caller opens it.
void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The low byte of i * 7 repeats every 256 bytes, and i >> 9 changes the XOR value every 512, so
// the data compresses without being one repeated block. Byte 0 is 0 and byte 512 is 1. The content
// is the same on every run.
std::vector<std::uint8_t> Big(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    return v;
}

std::string Text(const std::vector<std::uint8_t>& v) {
    return {v.begin(), v.end()};
}

// A small archive with every kind of entry, the way the bundle packer and the update
// archives use them.
class ZipArchiveTest : public testing::Test {
  protected:
    // The order of the calls fixes the indices the tests use: readme.txt 0, assets/ 1, big.bin 2,
    // empty 3, link 4. A failed ASSERT in SetUp keeps the test body from running against a
    // half-made archive.
    void SetUp() override {
        path_ = dir_.path() / "sample.zip";
        ZipWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Create(path_, error)) << error;
        ASSERT_TRUE(writer.AddFile("readme.txt", "hello zip", Compression::Store, error)) << error;
        ASSERT_TRUE(writer.AddDirectory("assets", error)) << error;
        ASSERT_TRUE(writer.AddFile("assets/big.bin", big_, Compression::Deflate, error)) << error;
        ASSERT_TRUE(writer.AddFile("assets/empty", "", Compression::Deflate, error)) << error;
        // The second argument is the link's target, which a reader gets back as the content of the
        // entry.
        ASSERT_TRUE(writer.AddSymlink("assets/link", "big.bin", error)) << error;
        // The archive must be closed before a test opens it; a writer dropped without Close leaves
        // no file.
        ASSERT_TRUE(writer.Close(error)) << error;
    }

    test::TempDir dir_;
    fs::path path_;
    // Kept beside the archive as the expected content, size and CRC source for entry 2.
    const std::vector<std::uint8_t> big_ = Big(100000);
};

TEST_F(ZipArchiveTest, WrittenArchiveReadsBackFromFileAndMemory) {
    // Both ways of opening must give the same entries, so one set of checks runs twice and the
    // trace says which way failed.
    for (const bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "memory" : "file");
        ZipArchive zip;
        std::string error;
        ASSERT_TRUE(fromMemory ? zip.OpenMemory(ReadFile(path_), error)
                               : zip.OpenFile(path_, error))
            << error;
        // Fatal on purpose: the lines below index up to e[4].
        ASSERT_EQ(zip.EntryCount(), 5u);
        const auto& e = zip.Entries();
        EXPECT_EQ(e[0].name, "readme.txt");
        EXPECT_EQ(e[0].size, 9u);
        EXPECT_EQ(e[0].compressionMethod, 0);
        // The directory was added as "assets"; its entry name carries a trailing slash.
        EXPECT_EQ(e[1].name, "assets/");
        EXPECT_TRUE(e[1].isDirectory);
        EXPECT_EQ(e[2].name, "assets/big.bin");
        EXPECT_EQ(e[2].size, big_.size());
        EXPECT_LT(e[2].compressedSize, e[2].size);
        // In the zip format, method 8 is deflate and method 0, expected above for readme.txt, is
        // stored.
        EXPECT_EQ(e[2].compressionMethod, 8);
        // The CRC covers the uncompressed bytes, so it can be computed from big_ with zlib.
        EXPECT_EQ(e[2].crc, crc32(0, big_.data(), static_cast<uInt>(big_.size())));
        EXPECT_FALSE(e[2].isDirectory);
        EXPECT_FALSE(e[2].isSymlink);
        EXPECT_TRUE(e[4].isSymlink);

        // One buffer serves all the reads, which shows that a read replaces the old content: big_
        // must match exactly although out still held "hello zip".
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(zip.ReadEntry("readme.txt", out, error)) << error;
        EXPECT_EQ(Text(out), "hello zip");
        ASSERT_TRUE(zip.ReadEntry(2, out, error)) << error;
        EXPECT_EQ(out, big_);
        ASSERT_TRUE(zip.ReadEntry("assets/empty", out, error)) << error;
        EXPECT_TRUE(out.empty());
        // Reading a link gives its target text, not the bytes of the file it points to.
        ASSERT_TRUE(zip.ReadEntry("assets/link", out, error)) << error;
        EXPECT_EQ(Text(out), "big.bin");

        ASSERT_NE(zip.Find("assets/big.bin"), nullptr);
        EXPECT_EQ(zip.Find("assets/big.bin")->index, 2u);
        // Lookup is case-sensitive, and a name that is not there gives null.
        EXPECT_EQ(zip.Find("ASSETS/BIG.BIN"), nullptr);
        EXPECT_FALSE(zip.ReadEntry("missing.txt", out, error));
        EXPECT_NE(error.find("missing.txt"), std::string::npos);
    }
}

TEST_F(ZipArchiveTest, StreamsAnEntryThroughAFixedBuffer) {
    ZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.OpenFile(path_, error)) << error;
    std::vector<std::uint8_t> copy;
    std::size_t largest = 0;
    ASSERT_TRUE(zip.StreamEntry(
        2, 4096,
        [&](std::span<const std::uint8_t> piece) {
            largest = std::max(largest, piece.size());
            copy.insert(copy.end(), piece.begin(), piece.end());
            return true;
        },
        error))
        << error;
    EXPECT_EQ(copy, big_);
    // 100000 bytes make 24 full pieces of 4096 and a rest of 1696, so the largest piece is exactly
    // the buffer size.
    EXPECT_EQ(largest, 4096u);

    int pieces = 0;
    // The callback returns true twice and false on the third piece. The entry needs at least 25
    // pieces, so a count of 3 shows that the read ended there, and the stop is reported as a
    // failure.
    EXPECT_FALSE(zip.StreamEntry(
        2, 4096, [&](std::span<const std::uint8_t>) { return ++pieces < 3; }, error));
    EXPECT_EQ(pieces, 3);
    EXPECT_NE(error.find("stopped"), std::string::npos) << error;
}

TEST_F(ZipArchiveTest, EntrySizeCapIsEnforced) {
    ZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.OpenFile(path_, error)) << error;
    std::vector<std::uint8_t> out;
    // The cap is inclusive: 99999 refuses the entry of 100000 bytes, while 100000 lets it through.
    EXPECT_FALSE(zip.ReadEntry(2, out, error, big_.size() - 1));
    EXPECT_NE(error.find("limit"), std::string::npos) << error;
    EXPECT_TRUE(zip.ReadEntry(2, out, error, big_.size())) << error;
}

TEST(ZipArchiveClaims, AnEntryClaimingMoreThanItHoldsCostsOnlyWhatItHolds) {
    // A tiny archive whose headers claim 250,000,000 bytes for a deflated entry of a few bytes.
    corvanta::test::TempDir dir;
    const fs::path path = dir.path() / "claims.zip";
    ZipWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Create(path, error)) << error;
    ASSERT_TRUE(writer.AddFile("bundle.json", std::string(100, 'x'), Compression::Deflate, error));
    ASSERT_TRUE(writer.Close(error)) << error;
    std::vector<std::uint8_t> bytes = ReadFile(path);
    // Zip fields are little-endian, so the lowest byte goes first: 250000000 is 0x0EE6B280 and is
    // written as 80 B2 E6 0E.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    constexpr std::uint32_t kClaim = 250000000;
    const std::string local = "PK\x03\x04", central = "PK\x01\x02";
    // Each search takes the first match, which is enough because the archive holds a single entry.
    auto l = std::search(bytes.begin(), bytes.end(), local.begin(), local.end());
    auto c = std::search(bytes.begin(), bytes.end(), central.begin(), central.end());
    ASSERT_NE(l, bytes.end());
    ASSERT_NE(c, bytes.end());
    // The uncompressed size sits 22 bytes into a local header and 24 into a central one. Both are
    // changed so that the two copies agree and only the data contradicts them.
    put32(static_cast<std::size_t>(l - bytes.begin()) + 22, kClaim);
    put32(static_cast<std::size_t>(c - bytes.begin()) + 24, kClaim);

    ZipArchive zip;
    // Opening still succeeds and reports the claimed size; the mismatch shows when the entry is
    // read.
    ASSERT_TRUE(zip.OpenMemory(bytes, error)) << error;
    ASSERT_EQ(zip.Entries().at(0).size, kClaim);
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(zip.ReadEntry("bundle.json", out, error));
    EXPECT_NE(error.find("does not match the size"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
    // The buffer never grew towards the claim (clearing keeps what was allocated).
    EXPECT_LT(out.capacity(), std::size_t{1} << 20);
}

TEST_F(ZipArchiveTest, DamagedEntryDataFailsToRead) {
    std::vector<std::uint8_t> bytes = ReadFile(path_);
    // Flip a byte inside the compressed data of assets/big.bin (after its local header).
    const std::string name = "assets/big.bin";
    // Local headers come before the central directory in a zip, so the first match is the local
    // copy of the name. The central directory stays intact, which is why the open below succeeds.
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    *(at + static_cast<std::ptrdiff_t>(name.size()) + 500) ^= 0xff;
    ZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.OpenMemory(bytes, error)) << error;
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(zip.ReadEntry(2, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.empty());
    // The streamed read must notice the damage too, even though its callback accepts every piece.
    EXPECT_FALSE(zip.StreamEntry(
        2, 4096, [](std::span<const std::uint8_t>) { return true; }, error));
}

// Sets a 32-bit field of the named entry in both its local and its central header (offsets
// from the local header's start; the central header's are 2 bytes further on).
void PatchEntryField(std::vector<std::uint8_t>& bytes, const std::string& name, std::size_t local,
                     std::uint32_t value) {
    const auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // Reads a 16-bit little-endian length; it sits at offset 26 of a local header and 28 of a
    // central one.
    const auto nameLength = [&](std::size_t at) {
        return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
    };
    // The bound keeps the 46 fixed bytes of a central header inside the buffer. A signature may
    // also turn up by chance in compressed data, so the name's length and then its text must match
    // before anything is written.
    for (std::size_t i = 0; i + 46 < bytes.size(); ++i) {
        if (bytes[i] != 'P' || bytes[i + 1] != 'K') continue;
        if (bytes[i + 2] == 3 && bytes[i + 3] == 4 && nameLength(i + 26) == name.size() &&
            std::equal(name.begin(), name.end(), bytes.begin() + i + 30))
            put(i + local);
        // The name follows the fixed part, 46 bytes here and 30 in a local header. For the size
        // field, local offset 22 becomes 24.
        if (bytes[i + 2] == 1 && bytes[i + 3] == 2 && nameLength(i + 28) == name.size() &&
            std::equal(name.begin(), name.end(), bytes.begin() + i + 46))
            put(i + local + 2);
    }
}

// Headers whose size or CRC does not fit the data: the whole-entry read must not hand out a
// short, overlong or unchecked copy, whichever way the entry is stored.
TEST_F(ZipArchiveTest, EntriesThatContradictTheirHeadersFailToRead) {
    constexpr std::size_t kCrc = 14, kCompressed = 18, kSize = 22;
    const std::uint32_t bigCrc = crc32(0, big_.data(), static_cast<uInt>(big_.size()));
    const auto bigSize = static_cast<std::uint32_t>(big_.size());
    struct Case {
        const char* what;
        std::string entry;
        std::vector<std::pair<std::size_t, std::uint32_t>> fields;
    };
    // With only the size of readme.txt lowered, 8 disagrees with the 9 stored bytes. With both
    // sizes at 8 they agree again, and the CRC is left to tell "hello zi" from "hello zip". XOR
    // with 1 flips one bit, so that CRC is certain to be wrong.
    const std::vector<Case> cases = {
        {"deflated, size one short", "assets/big.bin", {{kSize, bigSize - 1}}},
        {"deflated, size one over", "assets/big.bin", {{kSize, bigSize + 1}}},
        {"deflated, wrong crc", "assets/big.bin", {{kCrc, bigCrc ^ 1u}}},
        {"stored, wrong crc", "readme.txt", {{kCrc, 0x12345678u}}},
        {"stored, size one short", "readme.txt", {{kSize, 8}}},
        {"stored, both sizes one short", "readme.txt", {{kSize, 8}, {kCompressed, 8}}},
    };
    const std::vector<std::uint8_t> good = ReadFile(path_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that the patches do not add up.
        std::vector<std::uint8_t> bytes = good;
        for (const auto& [field, value] : c.fields) PatchEntryField(bytes, c.entry, field, value);
        ZipArchive zip;
        std::string error;
        ASSERT_TRUE(zip.OpenMemory(bytes, error)) << error;
        // Filled beforehand, so the check for an empty buffer proves that a failed read clears it.
        std::vector<std::uint8_t> out = {1, 2, 3};
        EXPECT_FALSE(zip.ReadEntry(c.entry, out, error));
        EXPECT_NE(error.find(c.entry), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(ZipArchiveTest, NotAZipOrTruncatedFailsToOpen) {
    const std::vector<std::uint8_t> good = ReadFile(path_);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // A zip is found from its end record, at least 22 bytes long. "half" loses it and "end cut"
    // leaves it incomplete, while "head cut" keeps it but shifts the data by 200 bytes against the
    // recorded offsets.
    const std::vector<Case> cases = {
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'}},
        {"half", {good.begin(), good.begin() + good.size() / 2}},
        {"end cut", {good.begin(), good.end() - 10}},
        {"head cut", {good.begin() + 200, good.end()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir_.path() / "bad.zip";
        WriteFile(p, c.bytes);
        ZipArchive zip;
        std::string error;
        EXPECT_FALSE(zip.OpenFile(p, error));
        EXPECT_NE(error.find("bad.zip"), std::string::npos) << error;
        EXPECT_FALSE(zip.IsOpen());
        // The same object is tried again after the failed open. Bytes in memory have no file name,
        // so only a non-empty error is expected.
        EXPECT_FALSE(zip.OpenMemory(c.bytes, error));
        EXPECT_FALSE(error.empty());
    }
    ZipArchive zip;
    std::string error;
    EXPECT_FALSE(zip.OpenFile(dir_.path() / "none.zip", error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(zip.OpenMemory({}, error));
    EXPECT_NE(error.find("Not a zip archive"), std::string::npos) << error;
}

TEST(ZipWriterTest, FixedEntryTimeMakesIdenticalArchivesAndUnclosedWritesNothing) {
    test::TempDir dir;
    std::string error;
    for (const char* name : {"a.zip", "b.zip"}) {
        ZipWriter writer;
        // Entries carry a time stamp; giving both writers the same one makes a byte-for-byte
        // comparison possible.
        writer.SetEntryTime(1700000000);
        ASSERT_TRUE(writer.Create(dir.path() / name, error)) << error;
        ASSERT_TRUE(writer.AddFile("x.txt", "same content", Compression::Deflate, error)) << error;
        ASSERT_TRUE(writer.Close(error)) << error;
    }
    EXPECT_EQ(ReadFile(dir.path() / "a.zip"), ReadFile(dir.path() / "b.zip"));
    {
        // The inner block ends without Close, so the writer is destroyed before the check that
        // c.zip does not exist.
        ZipWriter abandoned;
        ASSERT_TRUE(abandoned.Create(dir.path() / "c.zip", error)) << error;
        ASSERT_TRUE(abandoned.AddFile("x.txt", "data", Compression::Store, error)) << error;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "c.zip"));

    ZipWriter nowhere;
    // A missing parent folder may be reported by Create or only by Close; either is accepted as
    // long as an error text is set.
    if (nowhere.Create(dir.path() / "no" / "such" / "dir.zip", error)) {
        ASSERT_TRUE(nowhere.AddFile("x.txt", "data", Compression::Store, error)) << error;
        EXPECT_FALSE(nowhere.Close(error));
    }
    EXPECT_FALSE(error.empty());
}

TEST(ZipEntryNameTest, OnlyNamesThatStayBelowTheFolderAreSafe) {
    // Only a whole ".." component counts, so "a/..b/c" and "..." pass. "a/../../b" goes one level
    // down and two up, which leaves the folder; "a/.." ends on the folder itself and is refused as
    // well.
    struct Case {
        const char* name;
        bool safe;
    };
    // ':' and '\\' are ordinary characters of a file name here.
    const Case cases[] = {
        {"ok/b.txt", true},
        {"dir/", true},
        {"a/..b/c", true},
        {"./a.txt", true},
        {"...", true},
        {"../x", false},
        {"/abs", false},
        {"a/../../b", false},
        {"a/..", false},
        {"..", false},
        {"a\\..\\b", true},
        {"\\abs", true},
        {"C:/x", true},
        {"C:x", true},
        {"", false},
        {"a/b/../../..", false},
        {"notes 12:30.txt", true},
        {"a:b/c:d", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZipArchive::IsSafeEntryName(c.name), c.safe) << c.name;
        // A path is returned exactly for the names that IsSafeEntryName accepts.
        EXPECT_EQ(ZipArchive::ResolveEntryPath("/out", c.name).has_value(), c.safe) << c.name;
    }
    // The explicit length keeps the NUL in the name; without it the view would end at "a".
    EXPECT_FALSE(ZipArchive::IsSafeEntryName(std::string_view("a\0b", 3)));
    // The refusal says which rule the name breaks.
    EXPECT_EQ(ZipArchive::EntryNameProblem("/abs"), "its path is absolute");
    EXPECT_NE(ZipArchive::EntryNameProblem("a/../../b")->find("'..'"), std::string::npos);
    EXPECT_EQ(ZipArchive::EntryNameProblem(""), "its name is empty");
    EXPECT_EQ(ZipArchive::ResolveEntryPath("/out", "ok/b.txt"), fs::path("/out/ok/b.txt"));
    // The leading "./" disappears while the trailing slash stays, and fs::path treats "/out/sub/"
    // and "/out/sub" as different.
    EXPECT_EQ(ZipArchive::ResolveEntryPath("/out", "./sub/"), fs::path("/out/sub/"));
}

}  // namespace
}  // namespace corvanta::platform::net
