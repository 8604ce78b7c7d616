// Scripts drive a fog team, a unit and the integer vectors by their published names.
#include <gtest/gtest.h>

#include "boot/HostLuaClasses.h"
#include "fog/FogLua.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/LuaState.h"
#include "support/EngineFixture.h"

namespace corvanta::fog {
namespace {

namespace eng = platform::engine;

class FogLuaTest : public test::EngineTest {};

TEST_F(FogLuaTest, ScriptsSetUpATeamAndReadItsFog) {
    eng::SceneObject* cam = eng::SceneObject::Create("FogCamera");
    auto* fow = cam->AddComponent<FogOfWar>();
    eng::SceneObject* ship = eng::SceneObject::Create("Ship");
    auto* unit = ship->AddComponent<FogOfWarUnit>();
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    // Both globals must exist before the first script runs, since it writes its settings straight
    // onto them.
    lua.SetGlobal("fow", fow);
    lua.SetGlobal("unit", unit);
    lua.DoString(R"(
        fow.mapResolution = Vector2i.New(32, 32)
        fow.mapSize = 32
        fow.plane = FogOfWarPlane.XY
        fow.physics = FogOfWarPhysics.None
        fow:Reinitialize()
        unit.circleRadius = 3
        compiled = 0
        fow.onRenderFogTexture = { function() compiled = compiled + 1 end }
    )");
    // Three frames leave room for the two or more compiled passes that the callback has to count,
    // and for the fog at the unit's position to fade to 0.
    Step(3, 0.1f);
    const auto r = lua.DoString(R"(
        local p = fow:WorldPositionToFogPosition({x = 0, y = 0, z = 0})
        local v = Vector2i.FromVector2({x = 2.5, y = -1.5})
        return fow:GetFogValue({x = 0, y = 0, z = 0}) .. " " .. fow:GetFogValue({x = 9, y = 9, z = 0})
            .. " " .. p:ToString() .. " " .. v:ToString() .. " " .. v.manhattanMagnitude
            .. " " .. #fow:GetTotalFogValues() .. " " .. tostring(compiled >= 2)
            .. " " .. tostring(FogOfWar.GetFogOfWarTeam(0) == fow)
            .. " " .. Vector3i.New(1, 2, 3):Add(Vector3i.one):ToString()
    )");
    // The origin is inside the radius of 3 and reads 0; (9, 9) is outside and reads 255. Halves
    // round to the even neighbour, 2.5 to 2 and -1.5 to -2, which gives the magnitude 2 + 2 = 4.
    // The fog array holds 32 x 32 = 1024 values.
    EXPECT_EQ(r.front().AsString(), "0 255 (16, 16) (2, -2) 4 1024 true true (2, 3, 4)");
}

}  // namespace
}  // namespace corvanta::fog
