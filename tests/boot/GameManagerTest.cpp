// The game manager's tables as the scripts reach them.
#include "boot/GameManager.h"
#include "platform/lua/Lua.h"
#include "boot/LuaHelper.h"
#include "scripting/LuaManager.h"
#include "support/host/GameFixture.h"

using namespace corvanta;
namespace lua = corvanta::platform::lua;

namespace {

class GameManagerTest : public corvanta::test::GameTest {
  protected:
    // The patch script's Main reports the resources as ready at once, so the tests need no game
    // scripts beyond these two.
    GameManagerTest() {
        Source("lua/Update/Patcher.lua",
               "function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end");
        Source("lua/Main.lua", "function Main() end");
    }
    // Each call runs a chunk of its own: G (the class, for its static tables) and gm (the
    // instance) are locals put in front of the code, and no local survives into the next call.
    std::vector<lua::LuaValue> Run(const std::string& code) {
        return LuaHelper::GetLuaManager()->DoString(
            "local G = Corvanta.GameManager\n"
            "local gm = Corvanta.LuaHelper.GetGameManager()\n" +
            code);
    }
};

}  // namespace

TEST_F(GameManagerTest, ScriptsReadAndReplaceTheMaskAndResourceTables) {
    Boot();
    // 65535 is the largest mask id, and -3 shows that resource ids may be negative. The resource
    // table is read once through the instance and once through the class.
    auto r = Run(R"(
        gm:AddMask(7, "面具", "mask", "ui/mask")
        gm:AddMask(65535, "", "top", "")
        gm:AddRes(-3, "Boat", "ui/boat")
        local masks, res = G.MaskConfigs, gm:GetResDic()
        return masks[7].cn_name .. "|" .. masks[7].name .. "|" .. masks[7].path .. "|" ..
            masks[65535].name .. "|" .. res[-3].Name .. "|" .. G.resDic[-3].Path)");
    EXPECT_EQ(r.at(0).AsString(), "面具|mask|ui/mask|top|Boat|ui/boat");

    Run(R"(
        G.MaskConfigs = {[1] = Corvanta.MaskInfo.New("a", "b", "c")}
        local item = Corvanta.ObjRes.New()
        item.Name, item.Path = "Ship", "sea/ship"
        G.resDic = {[40] = item, [41] = Corvanta.ObjRes.New("Car", "road/car")})");
    // The assignment replaced the whole table, so ids 7 and 65535 from above are gone.
    ASSERT_EQ(GameManager::MaskConfigs.size(), 1u);
    EXPECT_EQ(GameManager::MaskConfigs.at(1).path, "c");
    ASSERT_EQ(GameManager::resDic.size(), 2u);
    EXPECT_EQ(GameManager::resDic.at(40).Path, "sea/ship");
    EXPECT_EQ(GameManager::resDic.at(41).Name, "Car");
}

TEST_F(GameManagerTest, MaskIdsOutsideTheUnsigned16BitRangeAreErrors) {
    Boot();
    // The table is static, so it is emptied before the loop for the emptiness check after it to
    // hold.
    GameManager::MaskConfigs.clear();
    // Cut to 16 bits, 65536 would become 0, 65543 would become 7, -1 would become 65535 and 70000
    // would become 4464. 1.5 is no integer, and 2^31 is one more than a signed 32-bit id can hold.
    for (const char* code : {"gm:AddMask(65536, 'c', 'n', 'p')", "gm:AddMask(65543, 'c', 'n', 'p')",
                             "gm:AddMask(-1, 'c', 'n', 'p')",
                             "G.MaskConfigs = {[70000] = Corvanta.MaskInfo.New('c', 'n', 'p')}",
                             "G.MaskConfigs = {[1.5] = Corvanta.MaskInfo.New('c', 'n', 'p')}",
                             "G.resDic = {[2^31] = Corvanta.ObjRes.New()}"}) {
        EXPECT_THROW(Run(code), lua::LuaException) << code;
    }
    EXPECT_TRUE(GameManager::MaskConfigs.empty());  // nothing wrapped round to another id
    Run("gm:AddMask(5, 'c', 'n', 'p')");
    EXPECT_THROW(Run("gm:AddMask(5, 'c', 'n', 'p')"), lua::LuaException);  // already present
}
