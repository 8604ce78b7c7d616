/*
 * Exercises archive extraction with small archives built on the spot. Most tests run the
 * extraction on the calling thread, where the result can be read as soon as the call returns;
 * others start it on a worker and wait through the returned handle. A run from a file ends with
 * isDone set, progress at 1 and the archive deleted, whether it succeeded or not, so isError and
 * error tell the outcomes apart. Entries are handled in archive order, which is why folders are
 * listed before the files inside them.
 */
#include "resources/Zipper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "platform/net/ZipWriter.h"
#include "support/TestSupport.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using platform::net::ZipWriter;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mixing in i >> 7 makes the bytes vary from one stretch of 128 to the next, so a copy that
// repeats or drops a block does not compare equal.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31) ^ (i >> 7));
    return s;
}

// An entry of a fixture archive: a file (with text), a folder, or a link (text = target).
struct Entry {
    enum Kind { File, Folder, Link } kind;
    std::string name;
    std::string text;
};

// Writes the entries in the order given, which the tests rely on. A failed ASSERT leaves this
// helper but not the calling test.
void WriteArchive(const fs::path& path, const std::vector<Entry>& entries) {
    ZipWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Create(path, error)) << error;
    for (const Entry& e : entries) {
        bool ok = false;
        if (e.kind == Entry::File)
            ok = writer.AddFile(e.name, e.text, ZipWriter::Compression::Deflate, error);
        else if (e.kind == Entry::Folder)
            ok = writer.AddDirectory(e.name, error);
        else
            ok = writer.AddSymlink(e.name, e.text, error);
        // Stops at the first entry the writer rejects, with the writer's own message, so a bad
        // fixture is not mistaken for an extraction failure.
        ASSERT_TRUE(ok) << error;
    }
    ASSERT_TRUE(writer.Close(error)) << error;
}

// Every file and folder below `dir`, as paths relative to it.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    // The directory iterator throws on a missing path. Answering an empty set lets a test treat a
    // folder that was never made like an empty one.
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).generic_string());
    return names;
}

// The base is the plain gtest class, since extraction needs no engine. zip and out are built from
// tmp and so must be declared after it.
class ZipperTest : public testing::Test {
  protected:
    test::TempDir tmp;
    const fs::path zip = tmp.path() / "update.zip";
    const fs::path out = tmp.path() / "out";

    // Runs to the end before returning and checks nothing itself, so it serves the failing cases
    // as well. The archive is normally gone afterwards and must be written again for another run.
    std::unique_ptr<Zipper> Unzip() {
        auto zipper = std::make_unique<Zipper>(zip.string(), out.string());
        zipper->ExecuteUnZip(zip.string(), out.string());
        return zipper;
    }
};

TEST_F(ZipperTest, ExtractsFoldersAndFilesAndDeletesTheArchive) {
    // Three full copy buffers and a tail of 123 bytes make the copy loop go round several times
    // and end on a short read.
    const std::string big = Pattern(3 * Zipper::kCopyBufferSize + 123);
    // One folder name ends in a slash and the other does not; both must give a folder. Each comes
    // before the entries inside it.
    WriteArchive(zip, {{Entry::File, "top.txt", "top"},
                       {Entry::Folder, "lua", ""},
                       {Entry::Folder, "lua/ui/", ""},
                       {Entry::File, "lua/ui/big.bin", big},
                       {Entry::File, "lua/empty.txt", ""}});
    Zipper zipper(zip.string(), out.string());
    zipper.ExecuteUnZip(zip.string(), out.string());

    EXPECT_TRUE(zipper.isDone());
    EXPECT_FALSE(zipper.isError()) << zipper.error();
    EXPECT_EQ(zipper.error(), "");
    EXPECT_EQ(zipper.progress(), 1.0f);
    EXPECT_EQ(ReadText(out / "top.txt"), "top");
    EXPECT_EQ(ReadText(out / "lua/ui/big.bin"), big);
    // An entry without content has no bytes to copy, yet its file must still be created.
    EXPECT_TRUE(fs::is_regular_file(out / "lua/empty.txt"));
    EXPECT_EQ(fs::file_size(out / "lua/empty.txt"), 0u);
    EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ZipperTest, OverwritesFilesAlreadyThere) {
    fs::create_directories(out);
    // The old content is longer than the new one, so a file that was not cut to zero length would
    // keep a tail after "new".
    std::ofstream(out / "a.txt") << "an older and longer content";
    WriteArchive(zip, {{Entry::File, "a.txt", "new"}});
    auto zipper = Unzip();
    EXPECT_FALSE(zipper->isError()) << zipper->error();
    EXPECT_EQ(ReadText(out / "a.txt"), "new");
}

TEST_F(ZipperTest, EmptyArchiveFinishesWithoutError) {
    // The end-of-central-directory record alone is a valid archive with no entries.
    std::string eocd(22, '\0');
    // Only the signature is filled in. The other 18 of the 22 bytes stay zero, which gives an
    // entry count of 0 and no trailing comment.
    eocd.replace(0, 4, "PK\x05\x06");
    std::ofstream(zip, std::ios::binary) << eocd;
    Zipper zipper(zip.string(), out.string());
    // Read before the run, so that the 1 below is known to come from the run. With no entries
    // there is no count to divide by, yet progress must still reach 1.
    EXPECT_EQ(zipper.progress(), 0.0f);
    zipper.ExecuteUnZip(zip.string(), out.string());
    EXPECT_TRUE(zipper.isDone());
    EXPECT_FALSE(zipper.isError()) << zipper.error();
    EXPECT_EQ(zipper.progress(), 1.0f);
    // The target folder is made even when nothing goes into it.
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ZipperTest, FileWithoutItsFolderFailsUnlessTheFolderExists) {
    // The archive has no entry for sub, and extraction does not create missing parent folders on
    // its own.
    const std::vector<Entry> entries = {{Entry::File, "first.txt", "1"},
                                        {Entry::File, "sub/second.txt", "2"},
                                        {Entry::File, "third.txt", "3"}};
    WriteArchive(zip, entries);
    auto failed = Unzip();
    EXPECT_TRUE(failed->isDone());
    EXPECT_TRUE(failed->isError());
    EXPECT_NE(failed->error().find("sub/second.txt"), std::string::npos) << failed->error();
    EXPECT_NE(failed->error().find("No such file or directory"), std::string::npos)
        << failed->error();
    // Progress says that the run is over, not that it went well, so it reaches 1 on failure too.
    EXPECT_EQ(failed->progress(), 1.0f);
    // Files before the failure stay; processing stops at it; the archive is gone.
    EXPECT_EQ(ReadText(out / "first.txt"), "1");
    EXPECT_FALSE(fs::exists(out / "third.txt"));
    EXPECT_FALSE(fs::exists(zip));

    fs::create_directories(out / "sub");
    // The failed run deleted the archive, so it is written again. With sub already in the target,
    // the same entries now extract.
    WriteArchive(zip, entries);
    auto ok = Unzip();
    EXPECT_FALSE(ok->isError()) << ok->error();
    EXPECT_EQ(ReadText(out / "sub/second.txt"), "2");
    EXPECT_EQ(ReadText(out / "third.txt"), "3");
}

TEST_F(ZipperTest, MissingOrCorruptArchiveReportsTheOpenFailure) {
    // No archive has been written yet, so the open itself fails, and this still counts as a
    // finished run.
    auto missing = Unzip();
    EXPECT_TRUE(missing->isDone());
    EXPECT_TRUE(missing->isError());
    EXPECT_NE(missing->error().find("cannot open zip archive"), std::string::npos)
        << missing->error();

    std::ofstream(zip, std::ios::binary) << "this is not a zip archive at all";
    auto corrupt = Unzip();
    EXPECT_TRUE(corrupt->isDone());
    EXPECT_TRUE(corrupt->isError());
    EXPECT_FALSE(corrupt->error().empty());
    // A file that cannot be read as an archive is deleted as well, so it does not lie there for
    // the next run.
    EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ZipperTest, HostileEntriesAreRefusedAndNothingIsWritten) {
    const fs::path outside = tmp.path() / "outside.txt";
    // The cases aim at the same outside file by different routes. From the out folder,
    // "../outside.txt" climbs one level, and "a/../../outside.txt" enters a and then climbs two,
    // to the same place. Some begin with a harmless entry, so that a check made entry by entry
    // while writing would leave something behind.
    const struct {
        const char* label;
        std::vector<Entry> entries;
        const char* reason;
    } cases[] = {
        {"parent",
         {{Entry::File, "ok->txt", "ok"}, {Entry::File, "../outside.txt", "evil"}},
         "'..' component"},
        {"nested parent",
         {{Entry::Folder, "a/", ""}, {Entry::File, "a/../../outside.txt", "x"}},
         "'..' component"},
        {"absolute",
         {{Entry::File, "ok->txt", "ok"}, {Entry::File, outside.string(), "evil"}},
         "its path is absolute"},
        {"link",
         {{Entry::Link, "link", tmp.path().string()}, {Entry::File, "link/outside.txt", "x"}},
         "symbolic links"},
    };
    for (const auto& c : cases) {
        // Adds the case's label to a failure message, as the cases share the same checks.
        SCOPED_TRACE(c.label);
        // Starts each case from an empty target, so that the listing shows this case alone.
        fs::remove_all(out);
        WriteArchive(zip, c.entries);
        auto zipper = Unzip();
        EXPECT_TRUE(zipper->isDone());
        EXPECT_TRUE(zipper->isError());
        EXPECT_NE(zipper->error().find("refused archive entry"), std::string::npos)
            << zipper->error();
        // The message names the rule, not a guess at it.
        EXPECT_NE(zipper->error().find(c.reason), std::string::npos) << zipper->error();
        EXPECT_FALSE(fs::exists(outside));
        // The harmless entries must be absent too: the refusal comes before the first write and
        // not at the bad entry.
        EXPECT_EQ(Listing(out), std::set<std::string>{});
        EXPECT_FALSE(fs::exists(zip));
    }
}

// Just the slash separates folders here. The name "..\stays.txt" is a single component that merely
// begins with two dots, so the rule against '..' components does not apply and the file lands
// inside the target.
TEST_F(ZipperTest, ColonsAndBackslashesAreOrdinaryCharactersOfNames) {
    WriteArchive(zip, {{Entry::Folder, "logs 12:30/", ""},
                       {Entry::File, "logs 12:30/notes 12:30.txt", "at noon"},
                       {Entry::File, "C:x", "c"},
                       {Entry::File, "..\\stays.txt", "here"}});
    auto zipper = Unzip();
    EXPECT_FALSE(zipper->isError()) << zipper->error();
    EXPECT_EQ(ReadText(out / "logs 12:30" / "notes 12:30.txt"), "at noon");
    EXPECT_EQ(ReadText(out / "C:x"), "c");
    EXPECT_EQ(ReadText(out / "..\\stays.txt"), "here");
}

TEST_F(ZipperTest, AnArchiveInMemoryExtractsByTheSameRules) {
    WriteArchive(zip, {{Entry::Folder, "a/", ""}, {Entry::File, "a/b.txt", "bee"}});
    std::ifstream in(zip, std::ios::binary);
    // The braces still pick the iterator range constructor, since stream iterators cannot be
    // converted to bytes for an initializer list.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    std::string error;
    ASSERT_TRUE(Zipper::ExtractMemory(bytes, out.string(), error)) << error;
    EXPECT_EQ(ReadText(out / "a/b.txt"), "bee");
    EXPECT_TRUE(fs::exists(zip));  // nothing to delete: the bytes were the caller's

    WriteArchive(zip, {{Entry::File, "../outside.txt", "evil"}});
    std::ifstream again(zip, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>());
    // The rules on names hold for bytes in memory as well, and the reason arrives through the
    // error argument, as there is no Zipper object to ask.
    EXPECT_FALSE(Zipper::ExtractMemory(bytes, out.string(), error));
    EXPECT_NE(error.find("'..' component"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(tmp.path() / "outside.txt"));
}

TEST_F(ZipperTest, FolderThatLinksOutsideIsNotFollowed) {
    const fs::path elsewhere = tmp.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(out);
    // The link is already in the target and does not come from the archive. The entry's name alone
    // looks harmless, so the refusal has to come from looking at the folder on disk.
    fs::create_directory_symlink(elsewhere, out / "cache");
    WriteArchive(zip, {{Entry::File, "cache/planted.txt", "x"}});
    auto zipper = Unzip();
    EXPECT_TRUE(zipper->isError());
    EXPECT_NE(zipper->error().find("refused archive entry"), std::string::npos) << zipper->error();
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Runs on the worker: the second of four entries is a named pipe already in the target, so
// the worker blocks opening it until the test reads it, and the test sees progress mid-way.
TEST_F(ZipperTest, ProgressIsPublishedWhileTheWorkerRuns) {
    fs::create_directories(out);
    ASSERT_EQ(::mkfifo((out / "b").c_str(), 0600), 0);
    WriteArchive(zip, {{Entry::File, "a", "A"},
                       {Entry::File, "b", "pipe contents"},
                       {Entry::File, "c", "C"},
                       {Entry::File, "d", "D"}});
    // Declared outside the block so that the handle outlives the Zipper it came from.
    ZipperAsyncOperation op;
    {
        Zipper zipper(zip.string(), out.string());
        op = zipper.UnZipFile();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The second of four entries is counted before its content is written, so progress reads
        // 2/4 = 0.5 while the worker waits at the pipe. The deadline keeps a stuck worker from
        // looping here forever.
        while (zipper.progress() < 0.5f && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(zipper.progress(), 0.5f);
        EXPECT_FALSE(zipper.isDone());
        EXPECT_FALSE(op.IsCompleted());

        // Opening a named pipe for writing blocks until a reader opens it too, so this call is
        // what lets the worker go on.
        const int fd = ::open((out / "b").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string got;
        char buf[64];
        // read returns 0 once the worker has closed its end, and a negative value on an error;
        // either ends the loop.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, n);
        ::close(fd);
        EXPECT_EQ(got, "pipe contents");

        // Must come after the pipe has been read: waiting any earlier would block on a worker that
        // is itself waiting for this thread.
        op.EndInvode();
        EXPECT_TRUE(op.IsCompleted());
        EXPECT_TRUE(zipper.isDone());
        EXPECT_FALSE(zipper.isError()) << zipper.error();
        EXPECT_EQ(zipper.progress(), 1.0f);
    }
    EXPECT_EQ(ReadText(out / "d"), "D");
    EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ZipperTest, ExtractionOutlivesItsZipper) {
    WriteArchive(zip, {{Entry::File, "x.txt", Pattern(100000)}});
    // The Zipper is a temporary and is destroyed at the end of this statement, possibly while the
    // worker still runs. The extraction therefore cannot depend on that object, and the handle
    // alone is enough to wait for it.
    ZipperAsyncOperation op = Zipper(zip.string(), out.string()).UnZipFile();
    op.EndInvode();
    EXPECT_TRUE(op.IsCompleted());
    EXPECT_EQ(ReadText(out / "x.txt"), Pattern(100000));
    // A handle with no extraction behind it counts as completed, so polling one does not wait
    // forever.
    EXPECT_TRUE(ZipperAsyncOperation().IsCompleted());
}

}  // namespace
}  // namespace corvanta
