// Scene object pools, the game manager's pool operations and the plain object pool.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boot/GameManager.h"
#include "boot/HostLuaClasses.h"
#include "core/ObjectPool.h"
#include "core/ObjectPoolManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineLua.h"
#include "resources/BundleFixture.h"

namespace corvanta {
namespace {

using platform::engine::LogLevel;
using platform::engine::SceneObject;
using platform::engine::Transform;
using platform::engine::Vector3;

// The "GameManager" object with the resource, pool and game managers, as after the boot.
class PoolTest : public test::ResourceManagerTest {
  protected:
    // The game manager reaches the pools through the static pointer, so the constructor sets it by
    // hand in place of the boot. Without it the pool operations on the game manager are refused.
    PoolTest() {
        pools = object->AddComponent<ObjectPoolManager>();
        game = object->AddComponent<GameManager>();
        GameManager::objectPoolManager = pools;
        prefab = SceneObject::Create("Marker");
    }
    // The static outlives the fixture, so it is cleared here to keep it from referring to this
    // test's component later on.
    ~PoolTest() override { GameManager::objectPoolManager.Reset(); }

    Transform* Root() { return pools->PoolRoot(); }

    ObjectPoolManager* pools = nullptr;
    GameManager* game = nullptr;
    SceneObject* prefab = nullptr;
};

TEST_F(PoolTest, TheRootHangsBelowTheManagersObjectAndHoldsIdleCopies) {
    pools->CreatePool("m", 2, 3, prefab);
    Transform* root = Root();
    EXPECT_EQ(root->Owner()->Name(), "ObjectPool");
    EXPECT_EQ(root->Parent(), object->GetTransform());
    EXPECT_EQ(root->LocalScale(), Vector3(1, 1, 1));
    // Stops the test on a wrong count, because the loop below asks for children 0 and 1.
    ASSERT_EQ(root->ChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SceneObject* copy = root->GetChild(i)->Owner();
        // The template itself isn't put in stock; both idle objects are copies of it.
        EXPECT_NE(copy, prefab);
        EXPECT_FALSE(copy->ActiveSelf());
    }
    EXPECT_EQ(Root(), root);  // made once
}

TEST_F(PoolTest, OnlyTheGameManagerPathGrowsThePool) {
    pools->CreatePool("grow", 2, 3, prefab);
    std::vector<SceneObject*> got;
    // The pool starts with 2 copies and may reach 3. The first two calls empty the stock and the
    // third makes a new copy, which raises poolSize to 3. A fourth call finds the limit reached,
    // so it gets null and leaves the size alone.
    for (int i = 0; i < 3; ++i) got.push_back(game->GetPoolObject("grow"));
    for (SceneObject* go : got) {
        ASSERT_TRUE(go);
        EXPECT_TRUE(go->ActiveSelf());
    }
    // Idle copies keep the root as parent until the caller moves them; the grown one never
    // hung there.
    EXPECT_EQ(got[0]->GetTransform()->Parent(), Root());
    EXPECT_EQ(got[2]->GetTransform()->Parent(), nullptr);
    EXPECT_NE(got[0], got[1]);
    EXPECT_NE(got[2], got[0]);
    EXPECT_EQ(pools->GetPool("grow")->poolSize, 3);
    EXPECT_EQ(game->GetPoolObject("grow"), nullptr);
    EXPECT_EQ(pools->GetPool("grow")->poolSize, 3);

    // Same sizes as above, but taken through the pool manager. Its third Get returns null although
    // the limit of 3 would leave room for one more copy.
    pools->CreatePool("fixed", 2, 3, prefab);
    EXPECT_TRUE(pools->Get("fixed"));
    EXPECT_TRUE(pools->Get("fixed"));
    // Cleared so that the exact list compared below holds only the warnings of the next call.
    log->Clear();
    EXPECT_EQ(pools->Get("fixed"), nullptr);
    EXPECT_EQ(log->Messages(LogLevel::Warning),
              (std::vector<std::string>{
                  "No object available & cannot grow pool: fixed",
                  "No object available in pool. Consider setting fixedSize to false.: fixed"}));
    EXPECT_EQ(pools->GetPool("fixed")->poolSize, 2);
}

TEST_F(PoolTest, ReturnedObjectsComeBackLastInFirstOut) {
    auto pool = pools->CreatePool("p", 2, 2, prefab);
    SceneObject* a = pool->GetNextAvailableObject();
    SceneObject* b = pool->GetNextAvailableObject();
    SceneObject* elsewhere = SceneObject::Create("Elsewhere");
    // Moved away and shifted so that the return has something to undo: the object must end up
    // inactive and below the root again. Passing false keeps the local values instead of the world
    // position.
    a->GetTransform()->SetParent(elsewhere->GetTransform(), false);
    a->GetTransform()->SetLocalPosition(Vector3(5, 0, 0));

    // One object goes back through the pool manager and the other through the game manager. Both
    // land in the same stock, so b, returned last, comes out first.
    pools->Release("p", a);
    game->ReturnObjectToPool("p", b);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_EQ(a->GetTransform()->Parent(), Root());
    EXPECT_EQ(a->GetTransform()->LocalPosition(), Vector3(5, 0, 0));  // local values kept
    EXPECT_EQ(pool->GetNextAvailableObject(), b);
    EXPECT_EQ(pool->GetNextAvailableObject(), a);
}

TEST_F(PoolTest, AnObjectReturnedUnderAnotherNameStaysAsItIs) {
    auto pool = pools->CreatePool("B", 1, 1, prefab);
    SceneObject* go = pool->GetNextAvailableObject();
    SceneObject* holder = SceneObject::Create("Holder");
    go->GetTransform()->SetParent(holder->GetTransform());

    // The pool compares the name it is given with its own. On a mismatch it logs an error and
    // neither deactivates, moves nor stocks the object, so the idle count stays 0.
    pool->ReturnObjectToPool("A", go);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Trying to add object to incorrect pool B "));
    EXPECT_TRUE(go->ActiveSelf());
    EXPECT_EQ(go->GetTransform()->Parent(), holder->GetTransform());
    EXPECT_EQ(pool->IdleCount(), 0);
}

TEST_F(PoolTest, ASecondPoolOfTheSameNameReplacesTheFirstWhoseCopiesStay) {
    auto first = pools->CreatePool("same", 2, 2, prefab);
    auto second = pools->CreatePool("same", 2, 2, prefab);
    EXPECT_EQ(pools->GetPool("same"), second);
    EXPECT_NE(first, second);
    // Two copies from each pool: replacing the entry under the name doesn't destroy what the first
    // pool had made.
    EXPECT_EQ(Root()->ChildCount(), 4);
}

TEST_F(PoolTest, UnknownNamesAreReportedAndAnswerNothing) {
    SceneObject* stray = SceneObject::Create("Stray");
    // The two directions report at different levels: asking an unknown pool for an object is an
    // error, while giving one back is a warning.
    EXPECT_EQ(pools->Get("nope"), nullptr);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Invalid pool name specified: nope"));
    pools->Release("nope", stray);
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "No pool available with name: nope"));
    EXPECT_EQ(pools->GetPool("nope"), nullptr);
    EXPECT_EQ(game->GetPoolObject("nope"), nullptr);
    EXPECT_FALSE(game->HasPool("nope"));
    game->ReturnObjectToPool("nope", stray);
    // The object stays active and without a parent, so a return to an unknown pool doesn't hide it
    // from its caller.
    EXPECT_TRUE(stray->ActiveSelf());
    EXPECT_EQ(stray->GetTransform()->Parent(), nullptr);
}

TEST_F(PoolTest, NoObjectIsHandedOutTwice) {
    auto pool = pools->CreatePool("p", 1, 1, prefab);
    SceneObject* go = pool->GetNextAvailableObject();
    pool->ReturnObjectToPool("p", go);
    // If the repeated return were stacked, two callers could be given the same object. With a
    // limit of 1 the pool can't grow either, so the null from the second take below shows that
    // just one entry was stored.
    pool->ReturnObjectToPool("p", go);  // already idle
    EXPECT_EQ(pool->IdleCount(), 1);
    EXPECT_EQ(pool->GetNextAvailableObject(), go);
    EXPECT_EQ(pool->GetNextAvailableObject(), nullptr);
}

TEST_F(PoolTest, DestroyedCopiesAndTemplatesAreSkipped) {
    auto pool = pools->CreatePool("p", 2, 3, prefab);
    // The copy made last lies on top of the stack and would be handed out next, so destroying it
    // forces the pool to step over a dead entry and give out the copy below.
    SceneObject* top = Root()->GetChild(1)->Owner();
    SceneObject::DestroyImmediate(top);
    SceneObject* go = pool->GetNextAvailableObject();
    ASSERT_TRUE(go);
    EXPECT_NE(go, top);

    SceneObject::DestroyImmediate(prefab);
    EXPECT_EQ(pool->GetNextAvailableObject(), nullptr);  // would grow, but nothing to copy
    // The size is 2 with a limit of 3, so there is room to grow, but a failed attempt must not
    // count as a new copy.
    EXPECT_EQ(pool->poolSize, 2);
}

TEST_F(PoolTest, PoolOperationsBeforeTheBootEndsAreRefused) {
    pools->CreatePool("p", 1, 1, prefab);
    // The pool still exists in the pool manager. Only the game manager's way to it is cut, so it
    // answers null and false and logs the reason.
    GameManager::objectPoolManager.Reset();
    EXPECT_EQ(game->GetPoolObject("p"), nullptr);
    EXPECT_FALSE(game->HasPool("p"));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "not ready until the main script has run"));
}

// ---- pools from bundles ----

class BundlePoolTest : public PoolTest {
  protected:
    // Ships one bundle with a template that has a child, and one whose asset is plain text, for
    // the case where the load succeeds but gives nothing that can be copied. Ship() comes after
    // both bundles are filled.
    void ShipMarker() {
        // The asset of "fx/flag@flag" is the text after the last '/': "flag@flag".
        Bundle("fx/flag").Add("flag@flag", "GameObject",
                              test::Bytes(R"({"name":"Flag","children":[{"name":"Pole"}]})"));
        Bundle("fx/note").AddText("note@note", "not a template");
        Ship();
    }
};

TEST_F(BundlePoolTest, TheTaskEndsAFrameLaterAndThePoolFollowsTheLoad) {
    ShipMarker();
    // The task only starts the load and doesn't wait for it. One step ends the task, while the
    // pool may appear some steps later, which is why the test polls for it.
    auto id = engine->StartTask(game->CreateObjPool("flags", "fx/flag@flag", 2, 4), game);
    EXPECT_TRUE(engine->IsTaskRunning(id));
    Step();
    EXPECT_FALSE(engine->IsTaskRunning(id));
    ASSERT_TRUE(StepUntil([&] { return game->HasPool("flags"); }));
    auto pool = pools->GetPool("flags");
    EXPECT_EQ(pool->poolSize, 2);
    EXPECT_EQ(pool->maxSize, 4);
    SceneObject* flag = game->GetPoolObject("flags");
    ASSERT_TRUE(flag);
    // The suffix marks the object as a copy of the loaded template, and finding "Pole" shows that
    // the children were copied with it.
    EXPECT_EQ(flag->Name(), "Flag(Clone)");
    EXPECT_TRUE(flag->GetTransform()->Find("Pole"));
}

TEST_F(BundlePoolTest, CallbacksFollowTheCreationOrTheWarning) {
    ShipMarker();
    platform::lua::LuaState lua;
    // The script collects the names it is called with. The list isn't emptied between cases, so
    // its length grows by one per case, which is where the numbers 1 to 4 in the expected texts
    // come from.
    lua.DoString("calls = {} function onPool(name) calls[#calls + 1] = name end");
    std::vector<std::string> seen;
    // Reads the script's list at the moment the native callback runs, so the recorded count proves
    // that the script was called first. The captured locals have to stay alive until the callback
    // has come, which the wait in each round ensures.
    auto active = [&](const std::string& name) {
        // The script's callback has run, and the pool exists when the template was found.
        seen.push_back(name + ":" + lua.DoString("return tostring(#calls)").front().AsString() +
                       ":" + (game->HasPool(name) ? "pool" : "none"));
    };
    const struct {
        const char* pool;
        const char* path;
        const char* expected;
    } cases[] = {
        {"flags", "fx/flag@flag", "flags:1:pool"},
        {"missing", "fx/flag@nothing", "missing:2:none"},  // no such asset
        {"text", "fx/note@note", "text:3:none"},           // not a template
        {"unknown", "no/bundle@flag", "unknown:4:none"},   // not in the manifest
    };
    for (const auto& c : cases) {
        seen.clear();
        log->Clear();
        game->CreateObjPool(c.pool, c.path, 1, 1, lua.GetFunction("onPool"), active);
        EXPECT_TRUE(seen.empty()) << c.path;  // never inside the call
        ASSERT_TRUE(StepUntil([&] { return !seen.empty(); })) << c.path;
        EXPECT_EQ(seen, std::vector<std::string>{c.expected});
        const bool warned =
            log->Contains(LogLevel::Warning, std::string(c.path) + " is not found.");
        // The warning has to appear exactly in those cases that end without a pool. The log is
        // cleared in each round, so an earlier warning can't count here.
        EXPECT_EQ(warned, std::string(c.expected).ends_with("none")) << c.path;
    }
}

// ---- the scripts' view ----

TEST_F(PoolTest, ScriptsUsePoolsThroughBothManagers) {
    platform::lua::LuaState lua;
    // The classes are registered before the globals are set, so that the script can call methods
    // on the objects it is given.
    RegisterHostLuaClasses(lua);
    lua.SetGlobal("pools", pools);
    lua.SetGlobal("game", game);
    lua.SetGlobal("prefab", prefab);
    // The pool starts at 1 of 2. The first Get takes the only copy and the second yields nil,
    // since this way doesn't grow the pool; the game manager then makes b, and poolSize becomes 2.
    // Returning b before a leaves a on top, so the final take gives a.
    const auto result = lua.DoString(R"(
        local pool = pools:CreatePool("s", 1, 2, prefab)
        local out = { pool.poolName, pool.poolSize, pool.maxSize, tostring(game:HasPool("s")) }
        local a = pools:Get("s")
        out[#out + 1] = tostring(pools:Get("s") == nil)
        local b = game:GetPoolObject("s")
        out[#out + 1] = tostring(a ~= b) .. "," .. pool.poolSize
        game:ReturnObjectToPool("s", b)
        pools:Release("s", a)
        out[#out + 1] = tostring(pool:GetNextAvailableObject() == a)
        return table.concat(out, " ")
    )");
    EXPECT_EQ(result.front().AsString(), "s 1 2 true true true,2 true");
}

// ---- plain object pool ----

TEST(ObjectPoolOfT, ReleasingTheTopElementAgainIsReportedAndStacksItTwice) {
    // This test has no fixture, so it installs its own log sink and must remove it at the end.
    auto log = platform::engine::TestLogSink::Install();
    platform::engine::Log::SetConsole(false);
    std::vector<std::string> journal;
    ObjectPool<std::shared_ptr<int>> pool(
        [&](std::shared_ptr<int>& e) { journal.push_back("get " + std::to_string(*e)); },
        [&](std::shared_ptr<int>& e) { journal.push_back("release " + std::to_string(*e)); });
    auto one = std::make_shared<int>(1);
    auto two = std::make_shared<int>(2);
    // Set by hand because this pool doesn't create elements and so can't count them itself. With
    // both elements released, 2 in total less 2 inactive leaves 0 active.
    pool.countAll = 2;
    pool.Release(one);
    pool.Release(two);
    EXPECT_EQ(pool.countInactive(), 2);
    EXPECT_EQ(pool.countActive(), 0);
    // The repeated release is logged as an error but still carried out: the stack becomes one,
    // two, two, and the release hook runs again. That explains three inactive entries for two
    // elements, and why the first two takes below both give two.
    pool.Release(two);
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log->Contains(
        LogLevel::Error,
        "Internal error. Trying to destroy object that is already released to pool."));
    EXPECT_EQ(pool.countInactive(), 3);

    EXPECT_EQ(pool.Get(), two);
    EXPECT_EQ(pool.Get(), two);
    EXPECT_EQ(pool.Get(), one);
    EXPECT_EQ(pool.countActive(), 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"release 1", "release 2", "release 2", "get 2",
                                                 "get 2", "get 1"}));
    EXPECT_THROW(pool.Get(), std::logic_error);  // it never makes elements
    platform::engine::Log::RemoveSink(log);
}

}  // namespace
}  // namespace corvanta
