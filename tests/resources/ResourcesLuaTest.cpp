// The download and extraction classes as scripts use them.
#include <gtest/gtest.h>

#include <fstream>

#include "boot/HostLuaClasses.h"
#include "devserver/HttpService.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "platform/lua/Lua.h"
#include "platform/net/ZipWriter.h"
#include "resources/ResourceManager.h"
#include "resources/WebRequestDownLoad.h"
#include "resources/Zipper.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using platform::lua::LuaState;

// Gives each test an engine, a temporary folder and a Lua state that already knows the host
// classes, so a script can use Corvanta.Zipper without setup of its own.
class ResourcesLuaTest : public test::EngineTest {
  protected:
    ResourcesLuaTest() { RegisterHostLuaClasses(lua); }
    // Keeps just the first value a chunk returns, or a default LuaValue when it returns none, so
    // scripts with several results join them into one string.
    platform::lua::LuaValue Eval(const std::string& code) {
        auto r = lua.DoString(code, "test");
        return r.empty() ? platform::lua::LuaValue() : r.front();
    }

    test::TempDir tmp;
    LuaState lua;
};

TEST_F(ResourcesLuaTest, ScriptsExtractAnArchive) {
    const fs::path zip = tmp.path() / "u.zip";
    {
        // The inner block ends the writer's life before the script opens the archive.
        platform::net::ZipWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Create(zip, error));
        ASSERT_TRUE(
            writer.AddFile("a.txt", "A", platform::net::ZipWriter::Compression::Store, error));
        ASSERT_TRUE(writer.Close(error));
    }
    lua.SetGlobal("zipPath", zip.string());
    lua.SetGlobal("outDir", (tmp.path() / "out").string());
    // The state is read before the start and again after EndInvode has waited for the extraction.
    // The expected text is isDone, isError, progress and, between the brackets, an empty error.
    EXPECT_EQ(Eval(R"(
        local z = Corvanta.Zipper.New(zipPath, outDir)
        assert(z.progress == 0 and not z.isDone)
        local op = z:UnZipFile()
        -- The handle's class is nested in the extractor's table.
        assert(Corvanta.ZipperAsyncOperation == nil)
        assert(Corvanta.Zipper.ZipperAsyncOperation.IsCompleted ~= nil)
        assert(require("native.runtime").isa(op, "Corvanta.Zipper.ZipperAsyncOperation"))
        op:EndInvode()
        assert(op:IsCompleted())
        return tostring(z.isDone) .. " " .. tostring(z.isError) .. " " .. z.progress .. " [" ..
            z.error .. "]"
    )")
                  .AsString(),
              "true false 1 []");
    EXPECT_TRUE(fs::exists(tmp.path() / "out/a.txt"));
}

TEST_F(ResourcesLuaTest, ScriptsDownloadAndPollTheComponent) {
    fs::create_directories(tmp.path() / "www");
    std::ofstream(tmp.path() / "www/f.bin", std::ios::binary) << std::string(5000, 'z');
    devserver::HttpOptions options;
    // The server answers /files/ from this root, so www/f.bin is fetched as /files/f.bin.
    options.root = tmp.path() / "www";
    devserver::HttpService server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    auto* dl = platform::engine::SceneObject::Create("D")->AddComponent<WebRequestDownLoad>();
    lua.SetGlobal("dl", dl);
    lua.SetGlobal("url", server.BaseUrl() + "/files/f.bin");
    lua.SetGlobal("path", (tmp.path() / "f.bin").string());
    // codes has to be a global: the callback fills it during later frames and a separate chunk
    // reads it afterwards.
    Eval(R"(
        codes = {}
        dl.isStop = false
        dl:DownLoad(url, path, function(code) codes[#codes + 1] = code end)
    )");
    ASSERT_TRUE(StepUntil([&] { return dl->isDone(); }, 100000));
    // The joined codes are "1", so the callback ran once. The last number is the 5000 bytes
    // written above.
    EXPECT_EQ(Eval("return table.concat(codes, ',') .. ' ' .. tostring(dl.isDone) .. ' ' .. "
                   "dl.progress .. ' ' .. dl:GetfileLength()")
                  .AsString(),
              "1 true 1 5000");
    // pcall returns a success flag and then the message. select(2, ...) drops the flag, because
    // Eval would otherwise return that instead of the text.
    EXPECT_NE(Eval("return select(2, pcall(function() dl.progress = 0 end))")
                  .AsString()
                  .find("read-only"),
              std::string::npos);
}

TEST_F(ResourcesLuaTest, ScriptsReachTheNetPictureMembers) {
    platform::engine::Application::SetPersistentDataPath(tmp.str());
    auto* manager =
        platform::engine::SceneObject::Create("GameManager")->AddComponent<ResourceManager>();
    lua.SetGlobal("resMgr", manager);
    // No frame is stepped, so the nil image must be answered inside the call itself: empty text
    // and code 2 give "[]2". UpLoadLocalImage returns an empty string, which leaves the last space
    // and the dot side by side.
    EXPECT_EQ(Eval(R"(
        local got = {}
        resMgr:UpLoadImageToServer(nil, "http://127.0.0.1:9/upload", nil,
            function(text, code) got[#got + 1] = "[" .. text .. "]" .. code end)
        resMgr:SetMaxNetImage(12)
        resMgr:ClearNetHeadDataByNum()
        resMgr:ClearNetHeadData()
        return table.concat(got, ",") .. " " .. resMgr.headFilePath .. " " ..
            resMgr:UpLoadLocalImage() .. "."
    )")
                  .AsString(),
              "[]2 " + tmp.str() + "/head .");
    EXPECT_EQ(manager->MaxNetImage(), 12);
    // The data path is static state, so it is reset here rather than left pointing at this test's
    // temporary folder.
    platform::engine::Application::Reset();
}

}  // namespace
}  // namespace corvanta
