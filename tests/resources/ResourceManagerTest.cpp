/*
 * Drives the resource manager through real bundle files and checks what callers get back and what
 * stays loaded. A test describes bundles with Bundle, writes them with Ship, may damage or delete
 * some, then issues requests and steps the engine until the answers recorded by the callbacks
 * arrive. Reference counts, the in-flight state, the dependency table and the log are then
 * compared with what the sequence of calls should leave. Order matters throughout, since the same
 * bundle ends with different counts when it is loaded for a dependent, found already loaded, or
 * awaited. The web tests add an HTTP server in the same process, and the last fixture passes Lua
 * functions as callbacks.
 */
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "boot/HostLuaClasses.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/Scene.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/web/WebBundleDownload.h"
#include "platform/engine/web/WebCache.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "platform/lua/Lua.h"
#include "platform/net/ZipWriter.h"
#include "resources/BundleFixture.h"
#include "resources/ResourceManager.h"
#include "support/TestSupport.h"

using namespace corvanta;
using namespace corvanta::platform::engine;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;
using corvanta::test::Answer;
using corvanta::test::Bytes;
using corvanta::test::Png;
using corvanta::test::ResourceManagerTest;

// Two requests for one bundle, one by full path and one by short name, share a single load and are
// answered in the order they were made.
TEST_F(ResourceManagerTest, SameFrameRequestsAreServedOnceInCallOrder) {
    Bundle("ui/login").AddText("title", "Welcome");
    Ship();
    std::vector<Answer> answers;
    ASSERT_TRUE(manager->LoadAsset(TextAsset::kTypeName, "ui/login", {"title"}, "first",
                                   Record(answers), {}, false));
    ASSERT_TRUE(manager->LoadAsset(TextAsset::kTypeName, "login", {"title", "missing"}, "second",
                                   Record(answers), {}, false));
    EXPECT_TRUE(answers.empty());  // never inside the call
    EXPECT_TRUE(manager->IsLoading("ui/login"));
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0].url, "first");
    EXPECT_EQ(answers[1].url, "second");
    EXPECT_EQ(answers[0].bundle, answers[1].bundle);
    ASSERT_EQ(answers[1].objects.size(), 2u);
    EXPECT_EQ(TextOf(answers[1].objects[0]), "Welcome");
    EXPECT_EQ(answers[1].objects[1], nullptr);  // a missing name holds its place
    // Counted per request served, not per name: the second request asked for two names and still
    // adds 1.
    EXPECT_EQ(manager->ReferenceCount("ui/login"), 2);
    EXPECT_FALSE(manager->IsLoading("ui/login"));
    EXPECT_FALSE(log->Contains("already loaded"));

    // A loaded bundle still answers on a later frame, and counts the request.
    LoadText("ui/login", {"title"}, answers);
    EXPECT_EQ(answers.size(), 2u);
    // One frame is stepped before waiting for the third answer; the check above has already shown
    // that the call itself answered nothing.
    Step();
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(manager->ReferenceCount("ui/login"), 3);

    // Even a request without names answers later, not inside the call.
    LoadText("ui/login", {}, answers);
    EXPECT_EQ(answers.size(), 3u);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 4; }));
    EXPECT_TRUE(answers[3].objects.empty());
}

// With the sub-asset flag set, the names do not filter. Neither x nor y exists, yet each of them
// adds both text assets, giving A, B, A, B, and the texture is left out because its type differs.
TEST_F(ResourceManagerTest, SubAssetLoadsCollectEveryAssetOfTheTypeOncePerName) {
    auto& w = Bundle("data/texts");
    w.AddText("a", "A");
    w.AddText("b", "B");
    w.Add("pic", "Texture2D", Png(0xFF0000FF));
    Ship();
    std::vector<Answer> answers;
    LoadText("data/texts", {"x", "y"}, answers, true);
    ASSERT_TRUE(StepUntil([&] { return !answers.empty(); }));
    std::vector<std::string> texts;
    for (auto& o : answers[0].objects) texts.push_back(TextOf(o));
    EXPECT_EQ(texts, (std::vector<std::string>{"A", "B", "A", "B"}));
}

// Follows the counts through a chain, login -> common -> fonts, with shop sharing common. After
// login loads, common is 0 and fonts 1; shop finds both loaded and makes them 1 and 2; the first
// unload of login takes them back to 0 and 1.
TEST_F(ResourceManagerTest, ReferenceCountsOfBundlesAndTheirDependencies) {
    Bundle("shared/fonts").AddText("font", "F");
    Bundle("ui/common", {"shared/fonts"}).AddText("frame", "C");
    Bundle("ui/login", {"ui/common"}).AddText("title", "L");
    Bundle("ui/shop", {"ui/common"}).AddText("title", "S");
    Ship();
    std::vector<Answer> answers;
    LoadText("ui/login", {"title"}, answers);
    LoadText("ui/login", {"title"}, answers);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 2; }));
    // Dependencies loaded on the way stay at 0; a later bundle that finds one loaded adds 1.
    EXPECT_EQ(manager->ReferenceCount("ui/login"), 2);
    EXPECT_EQ(manager->ReferenceCount("ui/common"), 0);
    EXPECT_EQ(manager->ReferenceCount("shared/fonts"), 1);  // also one of login's own
    // The entry lists indirect dependencies too: login names just common, and fonts comes in
    // through it.
    EXPECT_EQ(manager->Dependencies().at("ui/login"),
              (std::vector<std::string>{"ui/common", "shared/fonts"}));
    LoadText("ui/shop", {"title"}, answers);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(manager->ReferenceCount("ui/common"), 1);
    EXPECT_EQ(manager->ReferenceCount("shared/fonts"), 2);

    // The first unload keeps login but gives back its dependencies' references at once.
    manager->UnloadAssetBundle("ui/login", false);
    EXPECT_EQ(manager->ReferenceCount("ui/login"), 1);
    EXPECT_EQ(manager->Dependencies().count("ui/login"), 0u);
    // Down by exactly one, 2 -> 1, even though common, which also depends on fonts, is unloaded in
    // the same call.
    EXPECT_EQ(manager->ReferenceCount("shared/fonts"), 1);
    // common fell to 0 and went, although shop still lists it: shop counts as not loaded.
    EXPECT_FALSE(manager->ReferenceCount("ui/common"));
    EXPECT_TRUE(log->Contains("ui/common has been unloaded successfully"));
    // A bundle is reported as loaded only while its dependencies are, so losing common hides shop
    // without closing it.
    EXPECT_FALSE(manager->GetLoadedAssetBundle("ui/shop"));
    EXPECT_FALSE(log->Contains("ui/login has been unloaded successfully"));
    // The short name in another case reaches the same bundle. This second unload takes the count
    // from 1 to 0 and closes it.
    manager->UnloadAssetBundle("Login", true);
    EXPECT_FALSE(manager->ReferenceCount("ui/login"));
    EXPECT_TRUE(log->Contains(LogLevel::Info, "ui/login has been unloaded successfully"));
    EXPECT_FALSE(AssetBundle::FindLoaded("ui/login"));
}

// A dependency brought in by its dependent sits at 0, so giving it back makes -1. Unloading
// therefore has to trigger at zero or below; a test for exactly zero would leave art/d open.
TEST_F(ResourceManagerTest, AnUnheldDependencyGoesToMinusOneAndIsUnloaded) {
    Bundle("art/d").AddText("x", "D");
    Bundle("art/b", {"art/d"}).AddText("y", "B");
    Ship();
    std::vector<Answer> answers;
    LoadText("art/b", {"y"}, answers);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(manager->ReferenceCount("art/d"), 0);
    manager->UnloadAssetBundle("art/b", false);
    EXPECT_TRUE(log->Contains("art/b has been unloaded successfully"));
    EXPECT_TRUE(log->Contains("art/d has been unloaded successfully"));
    EXPECT_FALSE(AssetBundle::FindLoaded("art/d"));
    // Unloading what is not loaded does nothing.
    manager->UnloadAssetBundle("art/b", false);
    EXPECT_FALSE(manager->ReferenceCount("art/b"));
}

// Requests d first, so that b finds its dependency still loading and has to wait for it instead of
// starting the load itself.
TEST_F(ResourceManagerTest, ADependencyInFlightIsAwaitedByPolling) {
    Bundle("art/d").AddText("x", "D");
    Bundle("art/b", {"art/d"}).AddText("y", "B");
    Ship();
    std::vector<Answer> forD, forB;
    LoadText("art/d", {"x"}, forD);
    // Taken from the engine's clock, not the wall clock, because the wait is measured in game time
    // that advances as the test steps.
    double start = engine->GetClock().time;
    LoadText("art/b", {"y"}, forB);
    ASSERT_TRUE(StepUntil([&] { return !forB.empty(); }));
    ASSERT_EQ(forD.size(), 1u);
    // At least one poll interval must pass before b can notice that d is ready. The small
    // tolerance absorbs rounding in the summed frame times.
    EXPECT_GE(engine->GetClock().time - start, ResourceManager::kDependencyPollSeconds - 1e-3);
    EXPECT_EQ(TextOf(forB[0].objects.at(0)), "B");
    // The count is 2 here because b found d already loaded by a request. Had b brought d in
    // itself, it would have added nothing.
    EXPECT_EQ(manager->ReferenceCount("art/d"), 2);  // its own request and b's
    EXPECT_EQ(manager->ReferenceCount("art/b"), 1);
}

// Four ways to fail, each expected to end alike: damaged in two ways, deleted, and intact but with
// a dependency that cannot be opened. Every one must call back once with no bundle and no objects,
// log the error and leave no state behind.
TEST_F(ResourceManagerTest, UnreadableBundlesAnswerHostCallbacksWithNothing) {
    Bundle("bad/truncated").AddText("x", std::string(4000, 'x'));
    Bundle("bad/notzip").AddText("x", "x");
    Bundle("bad/user", {"bad/truncated"}).AddText("y", "y");
    Bundle("bad/absent").AddText("x", "x");
    Ship();
    Corrupt("bad/truncated", true);
    Corrupt("bad/notzip", false);
    // Deleted after Ship, so the manifest still lists the bundle and the request is accepted; the
    // failure comes when the file is opened.
    fs::remove(dir.path() / "shipped" / "bad" / "absent");
    for (const char* name : {"bad/truncated", "bad/notzip", "bad/absent", "bad/user"}) {
        std::vector<Answer> answers;
        // The request itself returns true, since the name is valid. The failure arrives through
        // the callback, as it does for a bundle that loads.
        ASSERT_TRUE(LoadText(name, {"x"}, answers, false, "u")) << name;
        ASSERT_TRUE(StepUntil([&] { return !answers.empty(); })) << name;
        ASSERT_EQ(answers.size(), 1u) << name;
        EXPECT_FALSE(answers[0].bundle) << name;
        // Tells a callback that got no list at all from one that got an empty list.
        EXPECT_FALSE(answers[0].hadObjects) << name;
        // The url "u" was sent with the request, but a failed answer comes back with an empty one.
        EXPECT_EQ(answers[0].url, "") << name;
        EXPECT_TRUE(log->Contains(LogLevel::Error, std::string("OnLoadAsset--->>>") + name))
            << name;
        EXPECT_FALSE(manager->IsLoading(name)) << name;
        EXPECT_FALSE(manager->ReferenceCount(name)) << name;
    }
    // bad/user has a sound file of its own, so the message must name the dependency that stopped
    // it as well as the bundle that needed it.
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Dependency bad/truncated of bad/user"));
    EXPECT_EQ(manager->Dependencies().count("bad/user"), 0u);
}

// Covers archives that open but whose content is refused. Each case must log its own reason, so
// that a bad index, a newer format and a name clash can be told apart.
TEST_F(ResourceManagerTest, WhyALocalBundleDidNotOpenIsLogged) {
    Bundle("bad/index").AddText("x", "x");
    Bundle("bad/newer").AddText("x", "x");
    Bundle("bad/twin").AddText("x", "x");
    Ship();
    // Replaces a shipped file with a valid zip that holds just an index, which takes the load past
    // the archive check to the index check. The ASSERT macros return from this lambda alone; the
    // test goes on and fails later if a rewrite went wrong.
    auto rewrite = [&](const std::string& name, const std::string& index) {
        platform::net::ZipWriter zip;
        std::string error;
        ASSERT_TRUE(zip.Create(dir.path() / "shipped" / name, error)) << error;
        ASSERT_TRUE(
            zip.AddFile("bundle.json", index, platform::net::ZipWriter::Compression::Store, error))
            << error;
        ASSERT_TRUE(zip.Close(error)) << error;
    };
    rewrite("bad/index", "{\"assets\": 5");
    rewrite("bad/newer", R"({"name":"bad/newer","version":99,"assets":[]})");
    // The clash comes from the name inside the index, not from the file name. The manifest's own
    // bundle is already open under StreamingAssets, so a second one is refused.
    rewrite("bad/twin", R"({"name":"StreamingAssets","assets":[]})");  // the manifest's name
    struct Case {
        const char* name;
        const char* why;
    };
    for (const Case& c : {Case{"bad/index", "has a malformed index"},
                          Case{"bad/newer", "is of a newer format (99)"},
                          Case{"bad/twin", "another asset bundle with the same name"}}) {
        std::vector<Answer> answers;
        ASSERT_TRUE(LoadText(c.name, {"x"}, answers)) << c.name;
        ASSERT_TRUE(StepUntil([&] { return !answers.empty(); })) << c.name;
        EXPECT_TRUE(log->Contains(LogLevel::Error, c.why)) << c.name;
    }
}

// A load that fails halfway must undo exactly what it did to its dependencies: those that others
// had loaded stay, those it brought in itself go.
TEST_F(ResourceManagerTest, AFailedLoadLeavesSharedDependenciesToTheirUsers) {
    Bundle("ui/common").AddText("frame", "C");
    Bundle("ui/login", {"ui/common"}).AddText("title", "L");
    Bundle("ui/broken", {"ui/common", "ui/gone"}).AddText("title", "B");
    Bundle("ui/gone").AddText("x", "x");
    Ship();
    // Has to follow Ship, which writes the file.
    fs::remove(dir.path() / "shipped" / "ui" / "gone");
    std::vector<Answer> answers;
    LoadText("ui/login", {"title"}, answers);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    // Common is loaded for login but stands at 0. Giving back a reference in the ordinary way
    // would end at 0 or below and close it, which is why the failed load must put the count back
    // without unloading.
    ASSERT_EQ(manager->ReferenceCount("ui/common"), 0);
    LoadText("ui/broken", {"title"}, answers);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers[1].bundle);
    // common keeps the count it had, and login stays whole.
    EXPECT_FALSE(log->Contains("ui/common has been unloaded successfully"));
    EXPECT_EQ(manager->ReferenceCount("ui/common"), 0);
    EXPECT_TRUE(manager->GetLoadedAssetBundle("ui/login"));
    EXPECT_FALSE(manager->ReferenceCount("ui/gone"));

    // A dependency only the failed load brought in is given back.
    Bundle("art/only").AddText("x", "O");
    Bundle("art/broken", {"art/only", "art/gone"}).AddText("x", "B");
    Bundle("art/gone").AddText("x", "x");
    Ship();
    fs::remove(dir.path() / "shipped" / "art" / "gone");
    LoadText("art/broken", {"x"}, answers);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 3; }));
    // Contrast with common above: nothing had loaded art/only before this request, so the failure
    // closes it and leaves no count.
    EXPECT_FALSE(manager->ReferenceCount("art/only"));
    EXPECT_FALSE(AssetBundle::FindLoaded("art/only"));
}

// Here b is waiting on a load started by someone else's request. When that load fails, b must stop
// polling and fail too, or its callback would never come.
TEST_F(ResourceManagerTest, AWaitingLoadEndsWhenItsDependencyFails) {
    Bundle("art/d").AddText("x", std::string(4000, 'd'));
    Bundle("art/b", {"art/d"}).AddText("y", "B");
    Bundle("art/c", {"art/d"}).AddText("z", "C");
    Ship();
    Corrupt("art/d", true);
    std::vector<Answer> forD, forB;
    LoadText("art/d", {"x"}, forD);
    LoadText("art/b", {"y"}, forB);
    ASSERT_TRUE(StepUntil([&] { return !forB.empty(); }));
    // Reading with at(0) also checks the order: d must have been answered by the time b is,
    // otherwise at throws.
    EXPECT_FALSE(forD.at(0).bundle);
    EXPECT_FALSE(forB.at(0).bundle);
    EXPECT_TRUE(log->Contains("OnLoadAsset--->>>art/b"));
    // Nothing is left behind: a later request tries again from the start.
    EXPECT_FALSE(manager->IsLoading("art/d"));
    EXPECT_FALSE(manager->ReferenceCount("art/b"));
    // The entry for b is removed along with the failed load, so a later unload cannot give back
    // references that were not taken.
    EXPECT_TRUE(manager->Dependencies().empty());
}

// Both bundles are requested before any step, so each can find the other in flight and wait for
// it. If nothing broke the cycle, StepUntil would give up and the assertion fail. Which of the two
// is served is left open.
TEST_F(ResourceManagerTest, DependencyCyclesFailInsteadOfWaitingForever) {
    Bundle("loop/a", {"loop/b"}).AddText("x", "A");
    Bundle("loop/b", {"loop/a"}).AddText("x", "B");
    Ship();
    std::vector<Answer> forA, forB;
    LoadText("loop/a", {"x"}, forA);
    LoadText("loop/b", {"x"}, forB);
    ASSERT_TRUE(StepUntil([&] { return !forA.empty() && !forB.empty(); }));
    // Each bundle ends up failed or served, never waiting; nothing stays in flight.
    EXPECT_FALSE(manager->IsLoading("loop/a"));
    EXPECT_FALSE(manager->IsLoading("loop/b"));
}

// Unloading a dependency directly leaves its dependent open but no longer reported as loaded. The
// next request must load the dependency again and reuse the open dependent, since opening the same
// bundle a second time would clash by name.
TEST_F(ResourceManagerTest, ABundleWhoseDependencyWasUnloadedIsServedAgain) {
    Bundle("art/d").AddText("x", "D");
    Bundle("art/b", {"art/d"}).AddText("y", "B");
    Ship();
    std::vector<Answer> answers;
    LoadText("art/b", {"y"}, answers);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    auto firstBundle = answers[0].bundle;
    manager->UnloadAssetBundle("art/d", false);  // 0 -> -1: unloaded under b's feet
    EXPECT_FALSE(manager->GetLoadedAssetBundle("art/b"));
    LoadText("art/b", {"y"}, answers);
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1].bundle, firstBundle);  // the bundle still open is used
    EXPECT_EQ(TextOf(answers[1].objects.at(0)), "B");
    EXPECT_TRUE(manager->GetLoadedAssetBundle("art/b"));
    // The count survived the gap: 1 from the first request plus 1 for this one. Reloading d for b
    // starts it at 0 again.
    EXPECT_EQ(manager->ReferenceCount("art/b"), 2);
    EXPECT_EQ(manager->ReferenceCount("art/d"), 0);
}

// The reverse order of the polling test: b is requested first and starts d itself, and d's own
// request comes while that load is running.
TEST_F(ResourceManagerTest, RequestsForABundleLoadingAsADependencyAreServed) {
    Bundle("art/d").AddText("x", "D");
    Bundle("art/b", {"art/d"}).AddText("y", "B");
    Ship();
    std::vector<Answer> forB, forD;
    LoadText("art/b", {"y"}, forB);
    ASSERT_TRUE(manager->IsLoading("art/d"));  // entered with an empty list
    LoadText("art/d", {"x"}, forD);            // joins that list
    ASSERT_TRUE(StepUntil([&] { return !forB.empty() && !forD.empty(); }));
    EXPECT_EQ(TextOf(forD[0].objects.at(0)), "D");
    // d starts at 0 as a dependency and gains 1 for its own request. When d is requested first and
    // b finds it loaded, the total is 2.
    EXPECT_EQ(manager->ReferenceCount("art/d"), 1);
}

// Requests that can be refused at once return false, and their callback is not called later
// either.
TEST_F(ResourceManagerTest, UnknownNamesAndBadVersionsQueueNothing) {
    Bundle("ui/login").AddText("x", "x");
    Ship();
    std::vector<Answer> answers;
    EXPECT_FALSE(LoadText("nosuch", {"x"}, answers));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "GetRealAssetPath Error:>>nosuch"));
    // The whole text after ver= must be a number, so a trailing letter is refused instead of being
    // read as 12.
    EXPECT_FALSE(LoadText("http://h/streamingassets/ui/login?ver=12x", {"x"}, answers));
    // One more than the largest 32-bit unsigned value; refusing it keeps it from wrapping round to
    // version 0.
    EXPECT_FALSE(LoadText("http://h/streamingassets/ui/login?ver=4294967296", {"x"}, answers));
    // Steps a few frames so that an answer queued by mistake would have time to arrive.
    Step(5);
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(manager->IsLoading("nosuch"));
    EXPECT_FALSE(manager->IsLoading("ui/login"));
}

// Two tables of names. The first resolves bundle names against the manifest, the second splits web
// addresses into bundle name, download address and version.
TEST_F(ResourceManagerTest, RealAssetPathsAndWebBundleNames) {
    Bundle("ui/login").AddText("x", "x");
    Bundle("model/login").AddText("x", "x");
    Bundle("ui/shop").AddText("x", "x");
    Ship();
    struct PathCase {
        const char* in;
        std::optional<std::string> out;
    };
    // A bare name is matched without regard to case against the last part of the manifest's names;
    // login fits two bundles and gives ui/login, the one added first. A name with a slash is put
    // in lower case and passed on even if no such bundle exists. The manifest's own name has to
    // match in case, so streamingassets is looked up as a bare name and not found.
    for (const PathCase& c : std::vector<PathCase>{{"login", "ui/login"},
                                                   {"LOGIN", "ui/login"},
                                                   {"UI/Login", "ui/login"},
                                                   {"no/such/bundle", "no/such/bundle"},
                                                   {"StreamingAssets", "StreamingAssets"},
                                                   {"streamingassets", std::nullopt},
                                                   {"shop", "ui/shop"},
                                                   {"nothing", std::nullopt}})
        EXPECT_EQ(manager->GetRealAssetPath(c.in), c.out) << c.in;

    struct WebCase {
        bool web;
        std::string in, name, url;
        std::uint32_t ver;
        bool ok;
    };
    // The bundle name is what follows streamingassets in the address, in either case; without that
    // part the whole address is the name. The version is cut off for the download, and 4294967295
    // is the largest accepted. A local name keeps its ?ver= as part of the name, while an empty or
    // negative version is an error.
    for (const WebCase& c : std::vector<WebCase>{
             {true, "http://h/streamingassets/ui/login?ver=12", "ui/login",
              "http://h/streamingassets/ui/login", 12, true},
             {true, "http://h/StreamingAssets/ui/login", "ui/login", "<url>", 0, true},
             {true, "http://h/x/ui/login?VER=4294967295", "http://h/x/ui/login",
              "http://h/x/ui/login", 4294967295u, true},
             {false, "ui/login?ver=3", "ui/login?ver=3", "<url>", 0, true},
             {true, "http://h/streamingassets/a?ver=", "", "", 0, false},
             {true, "http://h/streamingassets/a?ver=-1", "", "", 0, false}}) {
        // The marker shows whether ParseBundleName wrote the address: without a version it is left
        // as it was, so a caller has to set it beforehand.
        std::string name = c.in, url = "<url>";
        std::uint32_t ver = 0;
        EXPECT_EQ(manager->ParseBundleName(c.web, name, ver, url), c.ok) << c.in;
        // On failure the outputs are not compared, so callers should not rely on them.
        if (!c.ok) continue;
        EXPECT_EQ(name, c.name) << c.in;
        EXPECT_EQ(url, c.url) << c.in;
        EXPECT_EQ(ver, c.ver) << c.in;
    }
}

TEST_F(ResourceManagerTest, TemplatesByUriInstantiate) {
    // The asset has the @ in its own name. In Model/Npc/npc@CarLight the bundle is the part before
    // the @, while the asset matches the last path segment, npc@CarLight.
    Bundle("model/npc/npc")
        .Add("npc@CarLight", "GameObject",
             Bytes(R"({"name":"Light","children":[{"name":"Bulb"}]})"));
    Ship();
    std::shared_ptr<ObjectTemplate> got;
    // Kept apart from got, because a null template is a valid answer and could not be told from no
    // answer yet.
    bool called = false;
    manager->LoadPrefab("Model/Npc/npc@CarLight", [&](std::shared_ptr<ObjectTemplate> t) {
        got = std::move(t);
        called = true;
    });
    ASSERT_TRUE(StepUntil([&] { return called; }));
    ASSERT_TRUE(got);
    SceneObject* light = got->Instantiate();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->Name(), "Light(Clone)");
    EXPECT_TRUE(light->GetTransform()->Find("Bulb"));

    // A name that is not there: called with nothing.
    called = false;
    manager->LoadPrefab("model/npc/npc@nothing", [&](std::shared_ptr<ObjectTemplate> t) {
        got = std::move(t);
        called = true;
    });
    ASSERT_TRUE(StepUntil([&] { return called; }));
    // got still held the first template, so finding it empty proves that the callback ran with
    // null.
    EXPECT_FALSE(got);
    // The request for the missing asset counts as well: the bundle was loaded and served for it,
    // so it needs its own unload.
    EXPECT_EQ(manager->ReferenceCount("model/npc/npc"), 2);
}

// Unloading with false closes the bundle but must not destroy what it handed out, because scripts
// may go on instantiating a template long after.
TEST_F(ResourceManagerTest, AnUnloadWithoutThoroughKeepsHandedOutTemplatesUsable) {
    Bundle("ui/common").AddText("frame", "C");
    Bundle("ui/login", {"ui/common"})
        .Add("panel", "GameObject", Bytes(R"({"name":"Panel","children":[{"name":"Ok"}]})"));
    Ship();
    std::vector<Answer> answers;
    manager->LoadPrefab("ui/login", "panel", Record(answers));
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    // Held the way a script holds it: by handle only.
    Handle<ObjectTemplate> held(
        std::dynamic_pointer_cast<ObjectTemplate>(answers[0].objects.at(0)));
    // Drops the test's own shared pointer. From here on the template lives only if something else
    // keeps it, which is what the Alive check finds out.
    answers.clear();
    manager->UnloadAssetBundle("ui/login", false);
    ASSERT_TRUE(log->Contains("ui/login has been unloaded successfully"));
    ASSERT_TRUE(held.Alive());
    // Being alive is not enough: the template must still build its full tree, child included, with
    // the bundle gone.
    SceneObject* panel = held->Instantiate();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->GetTransform()->Find("Ok"));
}

// The first request for a URI copies the template and sets the texture; later ones get that same
// material. The bundle's reference is returned as soon as the texture has been taken from it.
TEST_F(ResourceManagerTest, MaterialsAreBuiltOncePerUriAndTheBundleReleased) {
    auto& w = Bundle("fx/ships");
    w.Add("hull", "Texture2D", Png(0xFF0000FF));
    w.Add("sail", "Texture2D", Png(0x00FF00FF));
    Bundle("fx/broken").Add("hull", "Texture2D", Png(0xFF0000FF));
    Ship();
    Corrupt("fx/broken", false);
    auto templ = std::make_shared<Material>(Shader::Find("Sprites/Default"));
    templ->SetFloat("_Speed", 3);
    std::vector<std::shared_ptr<Material>> got;
    auto keep = [&](std::shared_ptr<Material> m) { got.push_back(std::move(m)); };
    manager->LoadMaterial("fx/ships@Tex/Sail", templ, keep);
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(StepUntil([&] { return got.size() == 1; }));
    ASSERT_TRUE(got[0]);
    // A copy, so that changes to one material do not reach the template or other materials built
    // from it. Its shader and _Speed come from the template.
    EXPECT_NE(got[0], templ);
    EXPECT_EQ(got[0]->GetShader()->Name(), "Sprites/Default");
    EXPECT_FLOAT_EQ(got[0]->GetFloat("_Speed"), 3);
    auto texture = std::dynamic_pointer_cast<Texture2D>(got[0]->MainTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Name(), "sail");
    // Its reference is given back inside the answer, while the request is still being served:
    // the count is balanced and the bundle stays open.
    EXPECT_EQ(manager->ReferenceCount("fx/ships"), 0);

    // The template may be null here because the cached material is returned as it is and nothing
    // is copied.
    manager->LoadMaterial("fx/ships@Tex/Sail", nullptr, keep);
    ASSERT_EQ(got.size(), 2u);  // answered within the call
    EXPECT_EQ(got[1], got[0]);
    EXPECT_FALSE(manager->IsLoading("fx/ships"));

    // A failed load answers a material without texture and is not cached.
    manager->LoadMaterial("fx/broken@tex/hull", templ, keep);
    ASSERT_TRUE(StepUntil([&] { return got.size() == 3; }));
    ASSERT_TRUE(got[2]);
    EXPECT_FALSE(got[2]->MainTexture());
    // Still just the Sail material. Caching the textureless one would hand it to later requests
    // even after the bundle became readable.
    EXPECT_EQ(manager->CachedMaterialCount(), 1u);
}

// Nothing is shipped, so there is no manifest file to load. Startup code waits for this callback,
// so it must come even then, with the manifest left null and the list of names empty.
TEST_F(ResourceManagerTest, InitializeWithoutAManifestStillCompletes) {
    bool ready = false;
    manager->Initialize("StreamingAssets", [&] { ready = true; });
    ASSERT_TRUE(StepUntil([&] { return ready; }));
    EXPECT_FALSE(manager->assetBundleManifest());
    EXPECT_TRUE(manager->AllManifest().empty());
}

// Web bundles through an in-process HTTP server.
class WebBundleTest : public ResourceManagerTest {
  protected:
    // Reads the shipped file into memory and answers with that copy, so Ship has to come first and
    // later changes to the file do not show. The handler runs on a server thread, which is why it
    // counts in an atomic and takes the lock for the query.
    void Serve(const std::string& name) {
        fs::path file = dir.path() / "shipped" / name;
        std::ifstream in(file, std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        server.Get("/streamingassets/" + name,
                   [this, body](const httplib::Request& req, httplib::Response& res) {
                       ++hits;
                       std::lock_guard lock(queryMutex);
                       // Records just whether there were any parameters, not what they were.
                       lastQuery = req.params.empty() ? "" : "?";
                       res.set_content(body, "application/octet-stream");
                   });
    }
    // Call it after Serve and before Url. The port is bound before the thread starts, so it is
    // known as soon as this returns.
    void Listen() {
        server.Get("/streamingassets/missing",
                   [this](const httplib::Request&, httplib::Response& res) {
                       ++hits;
                       res.status = 404;
                   });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // listen_after_bind blocks until the server is stopped, hence a thread of its own.
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits up to about five seconds for the server to accept connections, so the first
        // request cannot be refused merely for coming too early.
        for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(server.is_running());
    }
    // The order counts: transfers end first, then the server stops, which lets its thread return
    // and be joined. A std::thread destroyed while still joinable would terminate the program; the
    // check covers a test that ended before Listen started it.
    void TearDown() override {
        engine.reset();  // aborts the transfers still in flight
        server.stop();
        if (thread.joinable()) thread.join();
    }
    std::string Url(const std::string& rest) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/streamingassets/" + rest;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> hits{0};
    // Written by the server's threads, read by the test.
    std::string LastQuery() {
        std::lock_guard lock(queryMutex);
        return lastQuery;
    }
    std::mutex queryMutex;
    // Differs from both values a handler can write, so a test can tell that no request arrived
    // from a request without parameters.
    std::string lastQuery = "unset";
};

// A web bundle is known by its manifest name, so counts and lookups use ui/login and not the
// address. Only ui/login is put on the server, so art/d has to come from the shipped files.
TEST_F(WebBundleTest, VersionedWebBundlesLoadUnderTheirNameAndAreCached) {
    Bundle("art/d").AddText("x", "D");
    Bundle("ui/login", {"art/d"}).AddText("title", "Web");
    Ship();
    Serve("ui/login");
    Listen();
    std::vector<Answer> answers;
    ASSERT_TRUE(LoadText(Url("ui/login?ver=12"), {"title"}, answers));
    EXPECT_TRUE(manager->IsLoading("ui/login"));
    // Given a longer limit than the local tests, because the answer depends on a real transfer on
    // other threads.
    ASSERT_TRUE(StepUntil([&] { return !answers.empty(); }, 3000));
    ASSERT_TRUE(answers[0].bundle);
    EXPECT_EQ(TextOf(answers[0].objects.at(0)), "Web");
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(LastQuery(), "");  // downloaded without the version suffix
    EXPECT_EQ(manager->ReferenceCount("ui/login"), 1);
    EXPECT_EQ(manager->ReferenceCount("art/d"), 0);  // dependencies come from local files
    WebCache cache(WebBundleDownload::CacheFolder());
    // The key joins the address without its suffix and the number 12, so another version would be
    // a separate entry and be downloaded anew.
    EXPECT_TRUE(cache.Contains(WebCache::KeyForVersion(Url("ui/login"), 12)));

    // Unloaded by its address, then loaded again: the cached copy is used.
    manager->UnloadAssetBundle(Url("ui/login?ver=12"), false);
    EXPECT_FALSE(manager->ReferenceCount("ui/login"));
    answers.clear();
    ASSERT_TRUE(LoadText(Url("ui/login?ver=12"), {"title"}, answers));
    ASSERT_TRUE(StepUntil([&] { return !answers.empty(); }, 3000));
    ASSERT_TRUE(answers[0].bundle);
    // Still one hit: the second load was served from the cache without asking the server.
    EXPECT_EQ(hits, 1);
}

// Without a version in the address, the key is the bundle name and its hash from the manifest. A
// new hash therefore leads to a new download even though the address stays the same.
TEST_F(WebBundleTest, UnversionedWebBundlesAreCachedByManifestHash) {
    Bundle("ui/shop").AddText("title", "Shop");
    Ship();
    Serve("ui/shop");
    Listen();
    std::vector<Answer> answers;
    ASSERT_TRUE(LoadText(Url("ui/shop"), {"title"}, answers));
    ASSERT_TRUE(StepUntil([&] { return !answers.empty(); }, 3000));
    ASSERT_TRUE(answers[0].bundle);
    WebCache cache(WebBundleDownload::CacheFolder());
    EXPECT_TRUE(cache.Contains(WebCache::KeyForHash("ui/shop", "hash-of-ui/shop")));
}

// Covers a server that answers with an error and one that cannot be reached. In both, the cause is
// logged as information, and the caller gets the same empty answer as for a broken local file.
TEST_F(WebBundleTest, HttpAndNetworkErrorsAreLoggedAndAnsweredWithNothing) {
    Bundle("ui/login").AddText("title", "x");
    Ship();
    Listen();
    std::vector<Answer> answers;
    // Not in the manifest, yet accepted: a web address is not refused for an unknown name as a
    // bare local name is, so the failure shows up with the response.
    ASSERT_TRUE(LoadText(Url("missing?ver=1"), {"title"}, answers));
    ASSERT_TRUE(StepUntil([&] { return !answers.empty(); }, 3000));
    EXPECT_FALSE(answers[0].bundle);
    EXPECT_FALSE(answers[0].hadObjects);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "404 Not Found"));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "OnLoadAsset--->>>missing"));

    answers.clear();
    // Port 1 is expected to have no listener, so the connection is refused and no HTTP status
    // exists to report.
    std::string refused = "http://127.0.0.1:1/streamingassets/ui/login";
    ASSERT_TRUE(LoadText(refused, {"title"}, answers));
    ASSERT_TRUE(StepUntil([&] { return !answers.empty(); }, 3000));
    EXPECT_FALSE(answers[0].bundle);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Cannot connect to destination host"));
}

// Script callbacks get (bundle, array of objects); a failed load releases them uncalled.
class ScriptCallbackTest : public ResourceManagerTest {
  protected:
    ScriptCallbackTest() { RegisterHostLuaClasses(lua); }
    platform::lua::LuaState lua;
};

TEST_F(ScriptCallbackTest, ScriptCallbacksGetTheBundleAndTheObjects) {
    Bundle("ui/login").AddText("title", "Welcome");
    Bundle("ui/broken").AddText("title", "x");
    Ship();
    Corrupt("ui/broken", false);
    // Asks for title and missing, so the array is {title, nil}: its length is 1 and the second
    // slot reads as nil.
    auto fn = lua.DoString(R"(
        calls = 0
        return function(bundle, objects)
            calls = calls + 1
            seen = bundle.name .. ":" .. #objects .. ":" .. objects[1].name .. ":" ..
                tostring(objects[2])
        end)")
                  .front()
                  .AsFunction();
    // The empty braces fill the place of the C++ callback; the Lua function goes in the parameter
    // after it.
    manager->LoadAsset(TextAsset::kTypeName, "ui/login", {"title", "missing"}, "", {}, fn, false);
    manager->LoadPrefab("ui/broken", std::vector<std::string>{"title"}, fn);
    // Gives up the test's own reference, so the function has to be kept by the pending request
    // until it is called.
    fn = {};
    // Waits on the loading state, because the failed request releases its function without a call
    // that could be waited for.
    ASSERT_TRUE(StepUntil(
        [&] { return !manager->IsLoading("ui/login") && !manager->IsLoading("ui/broken"); }));
    // One call from two requests: the broken bundle's error is logged, but its function is not
    // run.
    EXPECT_EQ(lua.GetGlobal<int>("calls"), 1);
    EXPECT_EQ(lua.GetGlobal<std::string>("seen"), "ui/login:1:title:nil");
    EXPECT_TRUE(log->Contains("OnLoadAsset--->>>ui/broken"));
}
