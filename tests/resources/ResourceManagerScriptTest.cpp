// The resource manager's bundle members as scripts use them, against real bundle files.
#include <gtest/gtest.h>

#include <fstream>

#include "boot/HostLuaClasses.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "resources/BundleFixture.h"

namespace corvanta::test {
namespace {

// Gives each test a Lua state that talks to the fixture's manager the way shipped scripts do: the
// manager is the global res, C is the table of host classes and typename names the type of a
// native object. Being a member of the derived fixture, lua is destroyed before the base members,
// manager among them.
class ResourceManagerScriptTest : public ResourceManagerTest {
  protected:
    ResourceManagerScriptTest() {
        RegisterHostLuaClasses(lua);
        lua.SetGlobal("res", manager);
        lua.DoString("C, typename = Corvanta, require('native.runtime').typename", "setup");
    }
    // Takes the chunk's first result as a string. A chunk that returns nothing gives the empty
    // string as well, so test code should return something it can recognise.
    std::string Text(const std::string& code) {
        auto r = lua.DoString(code, "test");
        return r.empty() ? std::string() : r.front().AsString();
    }
    // A chunk without results counts as false, which lets StepUntil poll a condition until a
    // callback has set its globals.
    bool Truth(const std::string& code) {
        auto r = lua.DoString(code, "test");
        return !r.empty() && r.front().AsBool();
    }

    platform::lua::LuaState lua;
};

// Runs the three forms of LoadPrefab (one name, a list of names, a URI) in one chunk and collects
// what each callback saw in seen. The failing bundle is asked for both ways: the single-name
// callback is told with nils and an empty url, the list callback is dropped, so "never" must not
// turn up.
TEST_F(ResourceManagerScriptTest, ScriptsLoadTemplatesAndInstantiateThem) {
    auto& harbor = Bundle("ui/harbor");
    harbor.Add("dock", "GameObject", Bytes(R"({"name":"Dock","children":[{"name":"Crane"}]})"));
    harbor.Add("buoy", "GameObject", Bytes(R"({"name":"Buoy"})"));
    Bundle("ui/broken").Add("dock", "GameObject", Bytes(R"({"name":"Dock"})"));
    Ship();
    Corrupt("ui/broken", true);

    lua.DoString(R"(
        seen = {}
        res:LoadPrefab("ui/harbor", "dock", function(bundle, objects, url)
            local dock = objects[1]:Instantiate()
            seen[#seen + 1] = table.concat({"one", bundle.bundleName, #objects,
                typename(objects[1]), "[" .. url .. "]", dock.name,
                dock.transform:Find("Crane").name}, " ")
        end)
        -- a short name, found through the manifest; an absent asset answers nil in its place
        res:LoadPrefab("harbor", {"buoy", "nothing", "dock"}, function(bundle, objects)
            seen[#seen + 1] = table.concat({"many", objects[1].name, tostring(objects[2]),
                objects[3].name}, " ")
        end)
        res:LoadPrefab("UI/Harbor@Models/Buoy", function(template)
            local b = C.Object.Instantiate(template, {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0, w = 1})
            seen[#seen + 1] = "uri " .. b.name
        end)
        res:LoadPrefab("ui/broken", "dock", function(bundle, objects, url)
            seen[#seen + 1] = "failed " .. tostring(bundle) .. " " .. tostring(objects) .. " [" ..
                url .. "]"
        end)
        res:LoadPrefab("ui/broken", {"dock"}, function() seen[#seen + 1] = "never" end)
        early = #seen
    )",
                 "test");
    EXPECT_EQ(lua.GetGlobal<int>("early"), 0);
    // Waits on IsLoading instead of counting callbacks, because the list request on the broken
    // bundle ends without calling anything.
    ASSERT_TRUE(StepUntil(
        [&] { return !manager->IsLoading("ui/harbor") && !manager->IsLoading("ui/broken"); }));
    // Sorting makes the result independent of the order in which the bundles finish. Templates
    // carry the asset name (buoy), while instances carry the name from the JSON plus (Clone).
    EXPECT_EQ(Text("table.sort(seen) return table.concat(seen, '|')"),
              "failed nil nil []|many buoy nil dock|"
              "one ui/harbor 1 ObjectTemplate [] Dock(Clone) Crane|uri Buoy(Clone)");
    EXPECT_TRUE(SceneObject::Find("Dock(Clone)"));
    EXPECT_TRUE(SceneObject::Find("Buoy(Clone)"));

    // Each served request holds a reference; scripts read and release them.
    EXPECT_EQ(Text(R"(
        local info = res:GetLoadedAssetBundle("ui/harbor")
        local before = info.m_ReferencedCount .. " " .. info.m_AssetBundle.bundleName
        for _ = 1, 3 do res:UnloadAssetBundle("harbor", false) end
        return table.concat({before, tostring(res:GetLoadedAssetBundle("ui/harbor")),
            res:GetRealAssetPath("harbor"), tostring(res:GetRealAssetPath("nowhere")),
            table.concat(res.assetBundleManifest:GetAllAssetBundles(), ","),
            typename(res.assetBundleManifest)}, " ")
    )"),
              "3 ui/harbor nil ui/harbor nil ui/harbor,ui/broken AssetBundleManifest");
    EXPECT_TRUE(log->Contains(LogLevel::Info, "ui/harbor has been unloaded successfully"));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "GetRealAssetPath Error:>>nowhere"));
}

// A built material is a copy of the template: setting _Alpha to 0.75 on it leaves the template at
// 0.5. The failed load also answers with a copy, holding the template's 0.5 but no texture.
TEST_F(ResourceManagerScriptTest, ScriptsGetMaterialsBuiltFromBundleTextures) {
    auto& ships = Bundle("fx/ships");
    ships.Add("hull", "Texture2D", Png(0xFF0000FF));
    ships.Add("sail", "Texture2D", Png(0x00FF00FF));
    Bundle("fx/broken").Add("sail", "Texture2D", Png(0x00FF00FF));
    Ship();
    Corrupt("fx/broken", false);

    lua.DoString(R"(
        template = C.Material.New(C.Shader.Find("Sprites/Default"))
        template:SetFloat("_Alpha", 0.5)
        res:LoadMaterial("fx/ships@Tex/Sail", template, function(m) mat = m end)
        res:LoadMaterial("fx/broken@tex/sail", template, function(m) lost = m end)
    )",
                 "test");
    ASSERT_TRUE(StepUntil([&] { return Truth("return mat ~= nil and lost ~= nil"); }));
    // Collecting and stepping before the texture is read shows that it outlives the load although
    // the script holds just the material.
    lua.Collect();
    Step(2);
    EXPECT_EQ(Text(R"(
        local t = mat.mainTexture
        local p = t:GetPixel(1, 1)
        mat:SetFloat("_Alpha", 0.75)
        return table.concat({typename(t), t.name, t.width, p.r, p.g, p.b, mat.shader.name,
            tostring(rawequal(mat, template)), template:GetFloat("_Alpha"),
            lost:GetFloat("_Alpha"), tostring(lost.mainTexture)}, " ")
    )"),
              "Texture2D sail 2 0 1 0 Sprites/Default false 0.5 0.5 nil");
    // A built material is answered again within the call.
    EXPECT_TRUE(Truth(R"(
        local again
        res:LoadMaterial("fx/ships@Tex/Sail", nil, function(m) again = m end)
        return rawequal(again, mat) and again:GetFloat("_Alpha") == 0.75
    )"));
}

// Loads a picture straight from disk, without a bundle, and checks that the address comes back to
// the callback unchanged.
TEST_F(ResourceManagerScriptTest, ScriptsKeepTexturesReadFromLocalFiles) {
    const fs::path picture = dir.path() / "avatar.png";
    {
        // Three pixels in one row of opaque blue, so a width of 3 and blue at x = 2 identify this
        // picture.
        Image image(3, 1, 0x0000FFFF);
        const auto png = image.EncodePng();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the load reads it.
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    }
    // Passed as a global so that the path needs no escaping inside Lua source.
    lua.SetGlobal("address", "file://" + picture.string());
    lua.DoString("res:LoadAssetFromLocal(address, function(t, url) avatar, from = t, url end)",
                 "test");
    ASSERT_TRUE(StepUntil([&] { return Truth("return avatar ~= nil"); }));
    lua.Collect();
    Step(2);
    // The texture handed to the script is the script's to keep.
    EXPECT_EQ(Text("local p = avatar:GetPixel(2, 0) return avatar.width .. ' ' .. p.b .. ' ' .. "
                   "tostring(from == address)"),
              "3 1 true");
}

}  // namespace
}  // namespace corvanta::test
