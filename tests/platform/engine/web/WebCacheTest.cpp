/*
 * Checks a cache that keeps downloaded bodies as files, from storing and loading to replacing and
 * removing them. Keys come from a URL with a version or a name with a hash, and the file name on
 * disk is a hash that shows nothing of either. The tests work in temporary folders and look both
 * at the cache's answers and at the files it leaves.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/system/Log.h"
#include "platform/engine/web/WebCache.h"
#include "support/TestSupport.h"

using namespace corvanta::platform::engine;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::string> FileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // The order of a directory listing is unspecified, so the names are sorted to give a stable
    // result.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WebCache, StoresAndFindsBodiesUnderHashedNames) {
    Log::SetConsole(false);
    corvanta::test::TempDir dir;
    WebCache cache(dir.path() / "bundles");  // created on first store
    // The slashes, query and dots would make a path of their own if used directly. The checks on
    // the file names below show that none of them reaches the disk.
    const std::string url = "http://example.com/StreamingAssets/ui/login?ver=12&x=../../etc";
    const std::string v12 = WebCache::KeyForVersion(url, 12);
    const std::string v13 = WebCache::KeyForVersion(url, 13);
    const std::string byHash = WebCache::KeyForHash("ui/login", "12");

    // The folder does not exist yet, and a lookup or removal then simply reports a miss.
    EXPECT_FALSE(cache.Contains(v12));
    EXPECT_FALSE(cache.Load(v12).has_value());
    EXPECT_FALSE(cache.Remove(v12));

    ASSERT_TRUE(cache.Store(v12, Bytes("version twelve")));
    ASSERT_TRUE(cache.Store(v13, Bytes("version thirteen")));
    ASSERT_TRUE(cache.Store(byHash, Bytes("")));
    EXPECT_EQ(cache.Load(v12), Bytes("version twelve"));
    EXPECT_EQ(cache.Load(v13), Bytes("version thirteen"));
    // An empty body is still a stored entry: Load returns a value that holds no bytes, unlike the
    // empty optional of a miss.
    ASSERT_TRUE(cache.Load(byHash).has_value());
    EXPECT_TRUE(cache.Load(byHash)->empty());

    // Three distinct files, each a hash name inside the folder, no temporary left behind.
    const auto names = FileNames(cache.Folder());
    ASSERT_EQ(names.size(), 3u);
    for (const auto& name : names) {
        // A name is 64 hex digits plus the six characters of ".cache". The first character that is
        // not a hex digit must be the dot, at index 64.
        EXPECT_EQ(name.size(), 64u + 6u) << name;
        EXPECT_TRUE(name.ends_with(".cache")) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u) << name;
    }
    EXPECT_EQ(cache.PathFor(v12).parent_path(), cache.Folder());

    // Storing again replaces the entry whole; removal forgets it.
    ASSERT_TRUE(cache.Store(v12, Bytes("new")));
    EXPECT_EQ(cache.Load(v12), Bytes("new"));
    EXPECT_EQ(FileNames(cache.Folder()).size(), 3u);
    EXPECT_TRUE(cache.Remove(v12));
    EXPECT_FALSE(cache.Contains(v12));
    EXPECT_TRUE(cache.Contains(v13));

    // A second cache on the same folder finds what the first stored.
    EXPECT_EQ(WebCache(cache.Folder()).Load(v13), Bytes("version thirteen"));
}

TEST(WebCache, KeysOfDifferentKindsAndPartsNeverCollide) {
    // The parts are chosen so that simple joining would mix them up: "a:b" with "c" and "a" with
    // "b:c" both read "a:b:c" when joined by a colon. Likewise, version 1 and hash "1" of "a"
    // differ only in kind.
    const std::string keys[] = {
        WebCache::KeyForVersion("a", 1),  WebCache::KeyForVersion("a", 2),
        WebCache::KeyForVersion("b", 1),  WebCache::KeyForHash("a", "1"),
        WebCache::KeyForHash("a:1", ""),  WebCache::KeyForHash("a", ":1"),
        WebCache::KeyForHash("a:b", "c"), WebCache::KeyForHash("a", "b:c"),
    };
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        // Starting at i + 1 compares each pair once and no key with itself.
        for (std::size_t j = i + 1; j < std::size(keys); ++j) {
            EXPECT_NE(keys[i], keys[j]) << i << " " << j;
        }
    }
}

TEST(WebCache, StoreFailsCleanlyWhenTheFolderCannotBeMade) {
    Log::SetConsole(false);
    corvanta::test::TempDir dir;
    const auto blocker = dir.path() / "file";
    {
        // Creates an empty ordinary file where the cache's parent folder would have to be, so
        // making the folder underneath it fails.
        std::FILE* f = std::fopen(blocker.c_str(), "wb");
        std::fclose(f);
    }
    WebCache cache(blocker / "cache");
    const std::vector<std::uint8_t> body = {1, 2, 3};
    // The failure comes back as false, and the key must not count as stored afterwards.
    EXPECT_FALSE(cache.Store("k", body));
    EXPECT_FALSE(cache.Contains("k"));
}
