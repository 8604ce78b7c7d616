// Network pictures of the resource manager against the development server's HTTP service.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "devserver/HttpService.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "platform/lua/Lua.h"
#include "resources/ResourceManager.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using platform::engine::Application;
using platform::engine::Image;
using platform::engine::LogLevel;
using platform::engine::SceneObject;
using platform::engine::Texture2D;
using platform::engine::WebRequestSystem;
using TexturePtr = std::shared_ptr<Texture2D>;

// Gives paths relative to the folder, with forward slashes on every platform, and includes
// subfolders as entries of their own. A folder that does not exist gives an empty set, where the
// iterator would throw.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).generic_string());
    return names;
}

// What one callback received. The shared pointer keeps the texture object reachable after the
// manager has destroyed its content, so tests can still ask IsDestroyed.
struct Got {
    TexturePtr texture;
    std::string url;
};

class NetImagesTest : public test::EngineTest {
  protected:
    // The persistent path is set before the manager is added, so the manager has this test's own
    // folder from the start. The served www folder begins empty.
    NetImagesTest() {
        Application::SetPersistentDataPath((tmp.path() / "persistent").string());
        manager = SceneObject::Create("GameManager")->AddComponent<ResourceManager>();
        fs::create_directories(tmp.path() / "www");
        devserver::HttpOptions options;
        options.root = tmp.path() / "www";
        server = std::make_unique<devserver::HttpService>(options);
        std::string error;
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(server->Start(error)) << error;
    }
    ~NetImagesTest() override {
        // The engine goes first, while the server is still there for its open transfers; only then
        // is the server stopped.
        engine.reset();  // aborts the transfers still in flight
        server->Stop();
        Application::Reset();
    }

    std::string Url(const std::string& path) const { return server->BaseUrl() + path; }
    // The callback holds a reference to the vector, so the vector must live as long as a load that
    // may still answer.
    NetImageCallback Record(std::vector<Got>& into) {
        return [&into](const TexturePtr& t, const std::string& url) { into.push_back({t, url}); };
    }
    // Steps frames, with short real pauses for the sockets, until the condition holds.
    bool Wait(const std::function<bool()>& condition) {
        // The limit is real time, not frames, because the sockets do not follow the engine's
        // clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asked once more, so a condition met by the very last step still counts as success.
        return condition();
    }

    test::TempDir tmp;
    ResourceManager* manager = nullptr;
    std::unique_ptr<devserver::HttpService> server;
    // Initialised from tmp, so it must stay declared after it. Nothing creates this folder here;
    // it appears when the manager first caches a picture.
    const fs::path head = tmp.path() / "persistent/head";
};

TEST_F(NetImagesTest, KeysAndCacheNames) {
    // The key joins the last folder and the file name with an underscore and drops the query. With
    // both an extension and a query, the cache file is named by the query plus the extension, in a
    // folder named after the key: avatar/7.png?v=3 becomes avatar_7/v=3.png. A second question
    // mark ends the query. Without a query or an extension the key itself is the file name and
    // there is no folder. An address without a slash has a key but is not cached on disk.
    const struct {
        std::string url, key, folder, file;
        bool cached;
    } cases[] = {
        {"http://h/img/avatar/7.png?v=3", "avatar_7.png", "avatar_7", "v=3.png", true},
        {"http://h/img/avatar/7.png?v=3?x=1", "avatar_7.png", "avatar_7", "v=3.png", true},
        {"http://h/a/b/c.jpg", "b_c.jpg", "", "b_c.jpg", true},
        {"http://h/a/p/abc?v=1", "p_abc", "", "p_abc", true},
        {"nopath", "nopath", "", "", false},
        {"nopath?v=1", "nopath", "", "", false},
        // A query must not lead the cache file out of its folder.
        {"http://h/a/7.png?v=/../../../x", "a_7.png", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ResourceManager::UrlToABName(c.url), c.key);
        // Filled beforehand to show that both outputs are overwritten, and left empty when the
        // answer is false.
        std::string folder = "stale", file = "stale";
        EXPECT_EQ(ResourceManager::UrlToFileName(c.url, folder, file), c.cached);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
    }
    EXPECT_EQ(ResourceManager::headFilePath(), (tmp.path() / "persistent/head").string());
}

TEST_F(NetImagesTest, OneDownloadPerKeySharedByEveryRequest) {
    std::vector<Got> got;
    // Both addresses end in avatar/7.png and so share the key avatar_7.png, although host and
    // query differ. The second request joins the first one's download, and its own host, a
    // reserved name that cannot resolve, is not contacted.
    const std::string first = Url("/images/avatar/7.png?v=1&w=8&h=4");
    const std::string second = "http://elsewhere.invalid/avatar/7.png?v=1";  // the same key
    manager->LoadAssetFromNet(first, Record(got));
    manager->LoadAssetFromNet(second, Record(got));
    // A picture that has to be downloaded is not answered within the call, so both requests are
    // still waiting here.
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(manager->IsNetImageLoading("avatar_7.png"));
    ASSERT_TRUE(Wait([&] { return got.size() == 2; }));
    EXPECT_EQ(server->CountRequests("GET", "/images/avatar/7.png"), 1u);
    // Each callback gets the address it asked with, not the one that was downloaded, and they are
    // answered in the order of the requests.
    EXPECT_EQ(got[0].url, first);
    EXPECT_EQ(got[1].url, second);
    ASSERT_TRUE(got[0].texture);
    EXPECT_EQ(got[0].texture, got[1].texture);
    EXPECT_EQ(got[0].texture->Width(), 8);
    EXPECT_FALSE(manager->IsNetImageLoading("avatar_7.png"));
    EXPECT_EQ(Listing(head), (std::set<std::string>{"avatar_7", "avatar_7/v=1&w=8&h=4.png"}));

    // In memory: answered within the call.
    manager->LoadAssetFromNet(first, Record(got));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].texture, got[0].texture);

    // From the disk cache after memory is cleared: no second GET, the same pixels.
    const auto pixels = got[0].texture->GetImage().pixels;
    // The pixels were copied first because this call destroys the textures it drops.
    manager->ClearNetHeadData();
    EXPECT_TRUE(got[0].texture->IsDestroyed());
    // The address must be the same as before, query included, since the query names the file on
    // disk. Unlike a hit in memory, this answer is waited for.
    manager->LoadAssetFromNet(first, Record(got));
    ASSERT_TRUE(Wait([&] { return got.size() == 4; }));
    EXPECT_EQ(server->CountRequests("GET", "/images/avatar/7.png"), 1u);
    EXPECT_EQ(got[3].texture->GetImage().pixels, pixels);
}

TEST_F(NetImagesTest, NewVersionReplacesTheFolderAndPlainNamesStayBeside) {
    std::vector<Got> got;
    manager->LoadAssetFromNet(Url("/images/avatar/7.png?v=1"), Record(got));
    manager->LoadAssetFromNet(Url("/images/plain.png"), Record(got));
    ASSERT_TRUE(Wait([&] { return got.size() == 2; }));
    EXPECT_EQ(Listing(head),
              (std::set<std::string>{"avatar_7", "avatar_7/v=1.png", "images_plain.png"}));

    // The key leaves out the query, so with v=1 still in memory a request for v=2 would be
    // answered with the old picture. Dropping this one key forces a new load and leaves the other
    // picture alone.
    manager->ClearNetHeadDataByUrl(Url("/images/avatar/7.png?v=1"));
    EXPECT_EQ(manager->NetImages().count("avatar_7.png"), 0u);
    EXPECT_EQ(manager->NetImages().count("images_plain.png"), 1u);
    manager->LoadAssetFromNet(Url("/images/avatar/7.png?v=2"), Record(got));
    ASSERT_TRUE(Wait([&] { return got.size() == 3; }));
    EXPECT_NE(got[2].texture->GetImage().pixels, got[0].texture->GetImage().pixels);
    // v=1.png is gone: the folder of a key holds one version at a time. The picture without a
    // query lies directly in the head folder and is not touched.
    EXPECT_EQ(Listing(head),
              (std::set<std::string>{"avatar_7", "avatar_7/v=2.png", "images_plain.png"}));
}

TEST_F(NetImagesTest, FailedDownloadTellsNobodyAndLetsTheNextRequestTryAgain) {
    std::vector<Got> got;
    const std::string url = Url("/files/missing/pic.png");
    manager->LoadAssetFromNet(url, Record(got));
    manager->LoadAssetFromNet(url, Record(got));
    // No callback reports a failure, so the end of loading is the only sign to wait for.
    ASSERT_TRUE(Wait([&] { return !manager->IsNetImageLoading("missing_pic.png"); }));
    // A few more frames give a late callback the chance to show up before the list is checked for
    // being empty.
    Step(3);
    EXPECT_TRUE(got.empty());
    // Two requests shared the one download, so there is one warning and one GET, not two.
    EXPECT_EQ(log->Count(LogLevel::Warning), 1u);
    EXPECT_EQ(server->CountRequests("GET", "/files/missing/pic.png"), 1u);

    fs::create_directories(tmp.path() / "www/missing");
    const auto png = Image(3, 3, 0x00FF00FFu).EncodePng();
    std::ofstream(tmp.path() / "www/missing/pic.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The same address is asked for again now that the file exists. The second GET shows that the
    // failure was not remembered under the key.
    manager->LoadAssetFromNet(url, Record(got));
    ASSERT_TRUE(Wait([&] { return got.size() == 1; }));
    EXPECT_EQ(server->CountRequests("GET", "/files/missing/pic.png"), 2u);
}

TEST_F(NetImagesTest, TrimmingDropsTheLeastRecentlyUsedHalf) {
    std::vector<Got> got;
    auto url = [&](int i) { return Url("/images/e/" + std::to_string(i) + ".png?w=2&h=2"); };
    // A few at a time: the server's listen backlog is small, and a burst of connections beyond
    // it waits for the kernel's connect retries, which can outlast the test's patience.
    constexpr int kAtOnce = 4;
    // With 61 pictures the last round starts at 60 and loads just one. Each round waits for the
    // total so far, so at most four downloads are open together.
    for (int first = 0; first < 61; first += kAtOnce) {
        const int last = std::min(61, first + kAtOnce);
        for (int i = first; i < last; ++i) manager->LoadAssetFromNet(url(i), Record(got));
        ASSERT_TRUE(Wait([&] { return got.size() == static_cast<std::size_t>(last); }));
    }
    // Use them once more in a known order: 0 is now the least recently used.
    for (int i = 0; i < 61; ++i) manager->LoadAssetFromNet(url(i), Record(got));
    // No frame ran since the loop, so all 61 hits were answered within their calls. They fill
    // got[61] to got[121] in the order of i, while the first 61 entries may be out of order within
    // a round.
    ASSERT_EQ(got.size(), 122u);

    // A limit of 9 is refused and the old 60 stays; further down 10 is accepted, so 10 is the
    // smallest limit that takes effect.
    manager->SetMaxNetImage(9);
    EXPECT_EQ(manager->MaxNetImage(), 60);
    manager->ClearNetHeadDataByNum();
    // 61 is above the limit of 60, so half of them, rounded down to 30, are dropped and 31 remain.
    ASSERT_EQ(manager->NetImages().size(), 31u);
    for (int i = 0; i < 61; ++i) {
        SCOPED_TRACE(i);
        const bool kept = manager->NetImages().count("e_" + std::to_string(i) + ".png") > 0;
        // The second round of requests used the pictures from 0 to 60, so the 30 least recently
        // used are 0 to 29.
        EXPECT_EQ(kept, i >= 30);
        // Dropping also destroys the texture, even though the test still holds a pointer to it;
        // the kept ones stay usable. Index 61 + i is the hit for picture i.
        EXPECT_EQ(got[61 + i].texture->IsDestroyed(), i < 30);
    }
    manager->SetMaxNetImage(31);
    manager->ClearNetHeadDataByNum();
    EXPECT_EQ(manager->NetImages().size(), 31u);  // not above the limit: nothing goes
    manager->SetMaxNetImage(10);
    EXPECT_EQ(manager->MaxNetImage(), 10);
    manager->ClearNetHeadDataByNum();
    // 31 is above 10, so 15 go and 16 stay. One call halves the number once and does not go on
    // down to the limit.
    EXPECT_EQ(manager->NetImages().size(), 16u);
}

// The codes seen here are 1 for a finished upload, 0 for one that failed on the way, 2 for no
// picture and 3 for a picture with a side over 512.
TEST_F(NetImagesTest, UploadCodes) {
    std::vector<std::pair<std::string, int>> calls;
    auto record = [&](const std::string& text, int code) { calls.emplace_back(text, code); };
    manager->UpLoadImageToServer(nullptr, Url("/upload"), std::nullopt, record);
    manager->UpLoadImageToServer(std::make_shared<Texture2D>(513, 100), Url("/upload"),
                                 std::nullopt, record);
    manager->UpLoadImageToServer(std::make_shared<Texture2D>(100, 513), Url("/upload"),
                                 std::nullopt, record);
    // Checked without stepping a frame: refused pictures are answered within the call, with an
    // empty text.
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{"", 2}, {"", 3}, {"", 3}}));

    // A width of exactly 512 is still accepted.
    auto picture = std::make_shared<Texture2D>(Image(512, 4, 0x336699FFu));
    manager->UpLoadImageToServer(picture, Url("/backstage/sdk/file/add/e08"),
                                 std::map<std::string, std::string>{{"uid", "7"}, {"sign", "s"}},
                                 record);
    manager->UpLoadImageToServer(picture, Url("/status/500"), std::nullopt, record);
    ASSERT_TRUE(Wait([&] { return calls.size() == 5; }));
    EXPECT_EQ(server->Requests().size(), 2u);  // the refused ones sent nothing

    // The two uploads run at the same time and may finish in either order, so the answers are
    // looked up by code and not by position.
    const auto ok = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.second == 1; });
    ASSERT_NE(ok, calls.end());
    EXPECT_NE(ok->first.find("\"ok\":true"), std::string::npos);
    // A failed upload passes an empty text with code 0; the status appears only in the error log.
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::make_pair(std::string(), 0)), calls.end());
    EXPECT_TRUE(log->Contains(LogLevel::Error, "500"));

    const auto uploads = server->Uploads();
    // The server counted two requests but kept one upload, the one sent to the file address.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fields, (std::map<std::string, std::string>{{"sign", "s"}, {"uid", "7"}}));
    ASSERT_EQ(uploads[0].parts.size(), 1u);
    EXPECT_EQ(uploads[0].parts[0].name, "imageData");
    const std::string& png = uploads[0].parts[0].content;
    // The part is decoded before comparing, so the test depends on the pixels and not on how the
    // PNG was packed.
    auto decoded =
        Image::DecodePng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, picture->GetImage().pixels);
    EXPECT_EQ(manager->UpLoadLocalImage(), "");
}

TEST_F(NetImagesTest, LocalPicturesAreNotCached) {
    const auto png = Image(5, 6, 0xFF0000FFu).EncodePng();
    const fs::path file = tmp.path() / "local.png";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::vector<Got> got;
    manager->LoadAssetFromLocal("file://" + file.string(), Record(got));
    // A file that does not exist calls nobody back, so only the first load can end the wait; the
    // extra frames after it would reveal a second answer.
    manager->LoadAssetFromLocal("file://" + (tmp.path() / "none.png").string(), Record(got));
    ASSERT_TRUE(Wait([&] { return got.size() == 1; }));
    Step(3);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].texture->Width(), 5);
    EXPECT_EQ(got[0].url, "file://" + file.string());
    // Neither the memory cache nor the head folder may show a trace of a local load.
    EXPECT_TRUE(manager->NetImages().empty());
    EXPECT_FALSE(fs::exists(head));
}

// Scripts' functions: a fresh download passes the texture alone, a picture in memory passes the
// texture and the address.
TEST_F(NetImagesTest, LuaFunctionsGetTheTextureAndOnAHitTheAddress) {
    platform::lua::LuaState lua;
    lua.Globals().Class<Texture2D>("Texture2D");
    // The script notes the number of arguments and the second one. The extra brackets around
    // select turn "no value" into nil, because tostring raises an error when it gets no argument
    // at all.
    lua.DoString(
        "calls = {} function onPic(...) calls[#calls + 1] = select('#', ...) .. ':' .. "
        "tostring((select(2, ...))) end");
    // The function object is made while the Lua function is on top of the stack, and only then is
    // the stack popped back to its old height. Each call makes a new object for the same script
    // function.
    auto onPic = [&] {
        lua_getglobal(lua.L(), "onPic");
        platform::lua::LuaFunction f(lua.L(), -1);
        lua_pop(lua.L(), 1);
        return f;
    };
    const std::string url = Url("/images/lua/1.png");
    manager->LoadAssetFromNet(url, nullptr, onPic());
    // There is no C++ callback to count, so the test waits for the key to appear in memory, which
    // also makes the next request a hit.
    ASSERT_TRUE(Wait([&] { return manager->NetImages().count("lua_1.png") > 0; }));
    manager->LoadAssetFromNet(url, nullptr, onPic());
    // Logged errors become failures with their text, so a broken callback is explained before the
    // comparison of results fails.
    for (const auto& m : log->Messages(LogLevel::Error)) ADD_FAILURE() << m;
    auto result = lua.DoString("return table.concat(calls, ' ')");
    ASSERT_EQ(result.size(), 1u);
    // The fresh download gave one argument and hence nil as the second; the hit gave two, the
    // second being the address.
    EXPECT_EQ(result[0].AsString(), "1:nil 2:" + url);
}

}  // namespace
}  // namespace corvanta
