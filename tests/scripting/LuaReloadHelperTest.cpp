// Which script files the reload helper runs again, in a booted game whose script folder is the
// packed source tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/LuaHelper.h"
#include "platform/lua/Lua.h"
#include "scripting/LuaManager.h"
#include "scripting/LuaReloadHelper.h"
#include "support/host/GameFixture.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using platform::engine::LogLevel;

class LuaReloadHelperTest : public test::GameTest {
  protected:
    LuaReloadHelperTest() {
        Source("lua/Update/Patcher.lua",
               "function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end");
        Source("lua/Main.lua", "function Main() end");
        Source("lua/Reload/Counter.lua", "counter = (counter or 0) + 1");
        Source("lua/Reload/Another.lua", "another = (another or 0) + 1");
        Source("lua/Reload/Broken.lua", "broken = (broken or 0) + 1 error('broken on purpose')");
        Source("lua/Reload/notes.txt", "not a script");
    }
    void SetUp() override {
        Boot();
        LuaReloadHelper::luaPath = (source / "lua").string();
        LuaReloadHelper::Init();
    }
    void TearDown() override { LuaReloadHelper::luaPath.clear(); }

    // Moves a file's write time on, as an editor's save does.
    void Touch(const std::string& relative) {
        const fs::path p = source / "lua" / relative;
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
    }
    double Global(const std::string& name) {
        auto v = LuaHelper::GetLuaManager()->State()->GetGlobal<platform::lua::LuaValue>(name);
        return v.IsNumber() ? v.AsNumber() : 0;
    }
};

TEST_F(LuaReloadHelperTest, RunsExactlyTheChangedFilesOnce) {
    EXPECT_EQ(LuaReloadHelper::LuaPath(), (source / "lua").string() + "/");
    EXPECT_EQ(LuaReloadHelper::timeDic.size(), 5u);  // *.lua only, all subfolders
    Touch("Reload/Counter.lua");
    Touch("Reload/notes.txt");
    LuaReloadHelper::ReloadLuaFile();
    EXPECT_EQ(LuaReloadHelper::reloadList, (std::vector<std::string>{"Reload/Counter.lua"}));
    EXPECT_EQ(Global("counter"), 1);
    EXPECT_EQ(Global("another"), 0);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "更新文件：Reload/Counter.lua"));

    // Nothing changed since: nothing runs.
    LuaReloadHelper::ReloadLuaFile();
    EXPECT_TRUE(LuaReloadHelper::reloadList.empty());
    EXPECT_EQ(Global("counter"), 1);
}

TEST_F(LuaReloadHelperTest, NewAndDeletedFilesAreNotRun) {
    Source("lua/Reload/Fresh.lua", "fresh = 1");
    fs::remove(source / "lua/Reload/Another.lua");
    LuaReloadHelper::ReloadLuaFile();
    EXPECT_TRUE(LuaReloadHelper::reloadList.empty());
    // The new file joined the baseline: a later edit of it is listed.
    Touch("Reload/Fresh.lua");
    EXPECT_EQ(LuaReloadHelper::GetReloadList(), (std::vector<std::string>{"Reload/Fresh.lua"}));
}

TEST_F(LuaReloadHelperTest, AScriptErrorStopsTheRestAndIsNotRetried) {
    Touch("Reload/Broken.lua");
    Touch("Reload/Counter.lua");
    EXPECT_THROW(LuaReloadHelper::ReloadLuaFile(), platform::lua::LuaException);
    EXPECT_EQ(Global("broken"), 1);
    EXPECT_EQ(Global("counter"), 0);  // after Broken.lua in the list: not run
    LuaReloadHelper::ReloadLuaFile();
    EXPECT_EQ(Global("broken"), 1);
    EXPECT_EQ(Global("counter"), 0);
}

TEST_F(LuaReloadHelperTest, AMissingFolderFailsTheScan) {
    LuaReloadHelper::luaPath = (source / "nope").string();
    EXPECT_THROW(LuaReloadHelper::Init(), fs::filesystem_error);
}

}  // namespace
}  // namespace corvanta
