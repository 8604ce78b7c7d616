// The development server's HTTP side, as the download, image and patch code meet it.
#include "devserver/HttpService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Md5.h"
#include "platform/engine/web/WebRequest.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "resources/Zipper.h"
#include "support/TestSupport.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using platform::engine::Md5;
using platform::engine::WebForm;
using platform::engine::WebRequest;
using platform::engine::WebRequestSystem;

// The parent folders are made first because an ofstream does not create them. Binary mode keeps
// the bytes as given, which the sizes and MD5s compared later depend on, and the temporary stream
// closes at the end of the statement, so the text is on disk when the function returns.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// SetUp only fills in the options; each test calls Start itself, so it can still change them
// before the server is built, as PatchWithoutChangesIsAnEmptyArchive does.
class HttpServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        platform::engine::Log::SetConsole(false);
        // These 12 bytes, numbered 0 to 11, are what the range cases count on.
        WriteText(tmp.path() / "www/hello.txt", "hello, range");
        // The two trees differ on purpose: Main.lua has other text in the shipped one, Panel.lua
        // exists only in the current one, and same.txt is equal in both. A patch from shipped to
        // current must therefore hold exactly the two Lua files.
        WriteText(tmp.path() / "current/lua/Main.lua", "print('v2')");
        WriteText(tmp.path() / "current/lua/ui/Panel.lua", "-- panel v2");
        WriteText(tmp.path() / "current/same.txt", "unchanged");
        WriteText(tmp.path() / "shipped/same.txt", "unchanged");
        WriteText(tmp.path() / "shipped/lua/Main.lua", "print('v1')");
        options.root = tmp.path() / "www";
        options.uploadDir = tmp.path() / "uploads";
        options.updateDir = tmp.path() / "current";
        options.updateBase = tmp.path() / "shipped";
        options.updateVersion = "2";
    }
    void TearDown() override { engine.reset(); }  // aborts the transfers still in flight

    // A failed ASSERT leaves only this helper, not the test that called it.
    void Start() {
        server = std::make_unique<devserver::HttpService>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }

    // The wait is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The request comes back even after a timeout, and the caller judges its code or text.
    std::shared_ptr<WebRequest> Run(std::shared_ptr<WebRequest> request) {
        request->Send();
        EXPECT_TRUE(WebRequestSystem::RunUntilDone(request, 10.0));
        return request;
    }
    // An empty range sends no Range header at all, which is how the first range case gets a plain
    // 200.
    std::shared_ptr<WebRequest> Get(const std::string& path, const std::string& range = "") {
        auto request = WebRequest::Get(server->BaseUrl() + path);
        if (!range.empty()) request->SetRequestHeader("Range", range);
        return Run(request);
    }

    test::TempDir tmp;
    devserver::HttpOptions options;
    std::unique_ptr<devserver::HttpService> server;
    // Declared after the server, so it is also destroyed before it should TearDown not have run.
    std::unique_ptr<platform::engine::Engine> engine = std::make_unique<platform::engine::Engine>();
};

TEST_F(HttpServiceTest, FilesAnswerHeadAndRanges) {
    Start();
    auto head = Run(WebRequest::Head(server->BaseUrl() + "/files/hello.txt"));
    EXPECT_EQ(head->GetResponseHeader("Content-Length"), "12");
    EXPECT_EQ(head->GetResponseHeader("Accept-Ranges"), "bytes");

    // The file ends at byte 11, so "7-12" is cut to 7-11, the five bytes of "range". "-5" means
    // the last five bytes, and 12 - 5 = 7 gives the same answer. "12-20" starts just past the end,
    // so nothing can be served: 416, with only the length in Content-Range.
    const struct {
        std::string range;
        long status;
        std::string body;
        std::string contentRange;
    } cases[] = {
        {"", 200, "hello, range", ""},
        {"bytes=7-12", 206, "range", "bytes 7-11/12"},
        {"bytes=0-", 206, "hello, range", "bytes 0-11/12"},
        {"bytes=-5", 206, "range", "bytes 7-11/12"},
        {"bytes=12-20", 416, "", "bytes */12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto r = Get("/files/hello.txt", c.range);
        EXPECT_EQ(r->ResponseCode(), c.status);
        // The body of an error answer is not compared, so the empty text in the 416 row is not a
        // promise.
        if (c.status < 400) {
            EXPECT_EQ(r->Text(), c.body);
        }
        EXPECT_EQ(r->GetResponseHeader("Content-Range"), c.contentRange);
    }
    // Encoded dots reach the server undecoded by the client: the server must refuse them.
    EXPECT_EQ(Get("/files/%2e%2e/current/same.txt")->ResponseCode(), 404);
    // A name that does not exist gets the same 404. The path before it would lead from www to
    // current/same.txt, which SetUp did write, so there the 404 is a refusal and not a failed
    // lookup.
    EXPECT_EQ(Get("/files/nothing.txt")->ResponseCode(), 404);
}

TEST_F(HttpServiceTest, GeneratedPicturesFollowTheirAddress) {
    Start();
    // The first two addresses are equal and the third differs only in v, so the pixel comparisons
    // show that the picture depends on the address alone and that v is part of it.
    auto a = WebRequest::GetTexture(server->BaseUrl() + "/images/avatar/7.png?v=1&w=20&h=10");
    auto same = WebRequest::GetTexture(server->BaseUrl() + "/images/avatar/7.png?v=1&w=20&h=10");
    auto next = WebRequest::GetTexture(server->BaseUrl() + "/images/avatar/7.png?v=2&w=20&h=10");
    for (auto& r : {a, same, next}) Run(r);
    ASSERT_NE(a->GetImage(), nullptr);
    EXPECT_EQ(a->GetImage()->width, 20);
    EXPECT_EQ(a->GetImage()->height, 10);
    EXPECT_EQ(a->GetImage()->pixels, same->GetImage()->pixels);
    EXPECT_NE(a->GetImage()->pixels, next->GetImage()->pixels);
}

TEST_F(HttpServiceTest, UploadsAreKeptAndStored) {
    Start();
    WebForm form;
    // The binary data arrives as a part with a name and content, the plain field in the fields
    // map; the two are checked separately below.
    form.AddBinaryData("imageData", {1, 2, 3, 4}, "head.png", "image/png");
    form.AddField("uid", "42");
    auto r = Run(WebRequest::Post(server->BaseUrl() + "/backstage/sdk/file/add/e08", form));
    ASSERT_TRUE(r->Succeeded()) << r->Error();
    EXPECT_NE(r->Text().find("\"md5\""), std::string::npos);
    const auto uploads = server->Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].path, "/backstage/sdk/file/add/e08");
    EXPECT_EQ(uploads[0].fields.at("uid"), "42");
    ASSERT_EQ(uploads[0].parts.size(), 1u);
    EXPECT_EQ(uploads[0].parts[0].name, "imageData");
    EXPECT_EQ(uploads[0].parts[0].content, std::string("\x01\x02\x03\x04", 4));
    // The copy on disk is read back whole and compared with the content kept in memory, so both
    // records of the upload must agree.
    std::ifstream stored(uploads[0].parts[0].storedAt, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), uploads[0].parts[0].content);
}

// The patcher's view: the version, the list of every file, and a patch of the changed ones
// that the extractor unpacks and whose MD5s match.
TEST_F(HttpServiceTest, UpdatePatchHoldsTheChangedFilesWithTheirHashes) {
    Start();
    EXPECT_EQ(Get("/global/update/version.txt")->Text(), "2\n");
    const std::string files = Get("/global/update/files.txt")->Text();
    // Each line is path|MD5|size, with paths relative to the update folder. The full list also
    // names the unchanged file, 9 bytes long, which the patch leaves out.
    EXPECT_NE(files.find("same.txt|" + Md5::Hex("unchanged") + "|9\n"), std::string::npos);
    EXPECT_NE(files.find("lua/Main.lua|" + Md5::Hex("print('v2')") + "|11\n"), std::string::npos);

    // The first line of patch.txt describes the archive and the rest describe the files in it, so
    // the first is taken off before the others are collected.
    std::istringstream patch(Get("/global/update/patch.txt")->Text());
    std::string zipLine;
    std::getline(patch, zipLine);
    std::vector<std::string> changed;
    for (std::string line; std::getline(patch, line);) changed.push_back(line);
    // Comparing vectors fixes the order of the lines as well as their content, and shows that
    // same.txt is absent.
    EXPECT_EQ(changed,
              (std::vector<std::string>{"lua/Main.lua|" + Md5::Hex("print('v2')") + "|11",
                                        "lua/ui/Panel.lua|" + Md5::Hex("-- panel v2") + "|11"}));

    // The archive is fetched in a separate request after patch.txt, yet must match the hash and
    // size given there, so both answers have to describe the same bytes.
    auto zip = Get("/global/update/patch.zip");
    ASSERT_TRUE(zip->Succeeded()) << zip->Error();
    const fs::path zipFile = tmp.path() / "dl/patch.zip";
    WriteText(zipFile, zip->Text());
    EXPECT_EQ(zipLine,
              "patch.zip|" + Md5::Hex(zip->Text()) + "|" + std::to_string(zip->Text().size()));

    const fs::path out = tmp.path() / "persistent";
    Zipper zipper(zipFile.string(), out.string());
    zipper.ExecuteUnZip(zipFile.string(), out.string());
    ASSERT_FALSE(zipper.isError()) << zipper.error();
    for (const std::string& line : changed) {
        // Everything before the first bar is the path, which is also where the file must lie below
        // the output folder.
        const std::string name = line.substr(0, line.find('|'));
        std::string hex, error;
        ASSERT_TRUE(Md5::HexOfFile((out / name).string(), hex, error)) << error;
        // The bars on both sides make the hash match the whole middle field and not a piece of
        // another one.
        EXPECT_NE(line.find("|" + hex + "|"), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(out / "same.txt"));
}

TEST_F(HttpServiceTest, PatchWithoutChangesIsAnEmptyArchive) {
    // Comparing the current folder with itself leaves no differences. This has to be set before
    // Start, which hands the options to the server.
    options.updateBase = options.updateDir;
    Start();
    // The update files are also reached without the leading /global.
    auto zip = Get("/update/patch.zip");
    ASSERT_TRUE(zip->Succeeded());
    const fs::path zipFile = tmp.path() / "patch.zip";
    WriteText(zipFile, zip->Text());
    Zipper zipper(zipFile.string(), (tmp.path() / "out").string());
    zipper.ExecuteUnZip(zipFile.string(), (tmp.path() / "out").string());
    // Even with no entries the download must be an archive the extractor accepts, so a client that
    // is up to date gets no error.
    EXPECT_FALSE(zipper.isError()) << zipper.error();
}

}  // namespace
}  // namespace corvanta
