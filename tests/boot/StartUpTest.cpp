/*
 * Runs the start of the application on a bare engine: a Main component on an object named
 * GameManager leads, on the first frame, to eleven managers being added to that object and
 * registered with the AppFacade singleton. The tests then follow the registry through repeated
 * starts, taken names, wrong types, removal and replacement. The last ones cover how messages
 * reach views and the Lua side. Registry, log and Lua call are shared state, so the order of
 * creating objects, stepping and sending matters in each test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "boot/GameManager.h"
#include "boot/Host.h"
#include "core/AppFacade.h"
#include "core/Main.h"
#include "core/ManagerName.h"
#include "core/Message.h"
#include "core/NotiConst.h"
#include "core/ObjectPoolManager.h"
#include "core/ThreadManager.h"
#include "core/TimerManager.h"
#include "core/View.h"
#include "media/SoundManager.h"
#include "net/NetworkManager.h"
#include "net/SocketCommand.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform_services/SDKManager.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaManager.h"
#include "scripting/PanelManager.h"
#include "support/EngineFixture.h"
#include "translation/GoogleTranslationManager.h"

namespace corvanta {
namespace {

using platform::engine::Component;
using platform::engine::LogLevel;
using platform::engine::SceneObject;

// Registry keys, not type names: the timer manager is registered as "TimeManager" and the
// translation manager as "GoogleTranslation". The order is that of registration and is compared as
// such.
const std::vector<std::string> kKeysInOrder = {
    "SDKManager",  "LuaManager",        "PanelManager",     "SoundManager",
    "TimeManager", "NetworkManager",    "ResourceManager",  "ThreadManager",
    "GameManager", "ObjectPoolManager", "GoogleTranslation"};

// What a manager's creation hook saw of the registry.
std::vector<std::vector<std::string>> g_seenAtCreation;

// Records the registered names at the moment its creation hook runs, which shows whether a manager
// is created before or after it enters the registry.
class ProbeManager : public Manager {
    CORVANTA_COMPONENT(ProbeManager, Manager)
  public:
    void OnCreate() override { g_seenAtCreation.push_back(AppFacade::Instance().ManagerNames()); }
};

class StartUpTest : public test::EngineTest {
  protected:
    // The host is installed before a test creates its first object, so that Main finds it in place
    // when it starts.
    void SetUp() override { InstallHost(); }
    // The name matters as much as the component: the facade looks for an object called
    // "GameManager" to carry the managers. They are not there yet on return; a Step has to follow.
    SceneObject* MakeGameManager() {
        SceneObject* object = SceneObject::Create("GameManager");
        object->AddComponent<Main>();
        return object;
    }
    // The components after the transform and Main, by type name.
    static std::vector<std::string> ManagerComponents(const SceneObject& object) {
        std::vector<std::string> names;
        // The cast to Manager is what leaves out the transform and Main, while the order of the
        // components is kept.
        for (const auto& c : object.Components())
            if (dynamic_cast<const Manager*>(c.get())) names.push_back(c->TypeName());
        return names;
    }
};

TEST_F(StartUpTest, MainStartsUpTheElevenManagersInOrderOnTheFirstFrame) {
    SceneObject* object = MakeGameManager();
    AppFacade& facade = AppFacade::Instance();
    EXPECT_TRUE(facade.HasCommand(NotiConst::START_UP));
    // Creating Main alone registers no manager; that happens in the first Step.
    EXPECT_TRUE(facade.ManagerNames().empty());

    Step();
    EXPECT_EQ(facade.ManagerNames(), kKeysInOrder);
    // The components stand in the same order as the keys, but under their type names, so the fifth
    // is "TimerManager" here and "TimeManager" in the registry.
    EXPECT_EQ(ManagerComponents(*object),
              (std::vector<std::string>{"SDKManager", "LuaManager", "PanelManager", "SoundManager",
                                        "TimerManager", "NetworkManager", "ResourceManager",
                                        "ThreadManager", "GameManager", "ObjectPoolManager",
                                        "GoogleTranslationManager"}));
    EXPECT_NE(facade.GetManager<SDKManager>(ManagerName::SDK), nullptr);
    EXPECT_NE(facade.GetManager<GameManager>(ManagerName::Game), nullptr);
    EXPECT_NE(facade.GetManager<GoogleTranslationManager>(ManagerName::GoogleTranslation), nullptr);
    // The start command is gone once it has run, which leaves a later START_UP message without a
    // handler. The command for socket messages has taken its place.
    EXPECT_FALSE(facade.HasCommand(NotiConst::START_UP));
    EXPECT_TRUE(facade.HasCommand(NotiConst::DISPATCH_MESSAGE));
    EXPECT_EQ(log->Count(LogLevel::Error), 0u);
}

TEST_F(StartUpTest, SecondStartUpDoesNothing) {
    SceneObject* object = MakeGameManager();
    Step();
    const std::size_t components = object->Components().size();

    // Both ways in are tried: the message, whose command is no longer registered, and the direct
    // call to StartUp. Neither may add a component or a name.
    AppFacade::Instance().SendMessageCommand(NotiConst::START_UP);
    AppFacade::Instance().StartUp();
    Step();
    EXPECT_EQ(object->Components().size(), components);
    EXPECT_EQ(AppFacade::Instance().ManagerNames(), kKeysInOrder);
}

TEST_F(StartUpTest, TimerManagerIsFoundUnderTimeManagerOnly) {
    MakeGameManager();
    Step();
    AppFacade& facade = AppFacade::Instance();
    // Lookup goes by the registered key alone; a type name that is not a key gives null and no
    // exception.
    EXPECT_EQ(facade.GetManager<TimerManager>("TimerManager"), nullptr);
    EXPECT_NE(facade.GetManager<TimerManager>("TimeManager"), nullptr);
    EXPECT_EQ(facade.GetManager<GoogleTranslationManager>("GoogleTranslationManager"), nullptr);
}

TEST_F(StartUpTest, TypedAddManagerWithTakenNameAddsNoSecondComponent) {
    SceneObject* object = MakeGameManager();
    Step();
    AppFacade& facade = AppFacade::Instance();
    auto* existing = facade.GetManager<SoundManager>(ManagerName::Sound);
    // A taken name hands back the manager already there, so callers get a usable pointer either
    // way and the object does not collect duplicates.
    EXPECT_EQ(facade.AddManager<SoundManager>(ManagerName::Sound), existing);
    EXPECT_EQ(object->GetComponents<SoundManager>().size(), 1u);
}

TEST_F(StartUpTest, CreationHookRunsInsideAddManagerBeforeRegistration) {
    // The object carries no Main, so no start takes place and the registry is empty when the first
    // probe is added.
    SceneObject::Create("GameManager");
    AppFacade& facade = AppFacade::Instance();
    facade.AddManager<ProbeManager>("First");
    facade.AddManager<ProbeManager>("Second");
    // The list is global and this is the one test that adds ProbeManager, so it holds just these
    // two snapshots.
    ASSERT_EQ(g_seenAtCreation.size(), 2u);
    EXPECT_TRUE(g_seenAtCreation[0].empty());
    // The second probe sees "First" but not itself: a manager's OnCreate cannot look itself up in
    // the facade, only those added earlier.
    EXPECT_EQ(g_seenAtCreation[1], std::vector<std::string>{"First"});
}

TEST_F(StartUpTest, WrongManagerTypeIsAnError) {
    MakeGameManager();
    Step();
    AppFacade& facade = AppFacade::Instance();
    // The name exists but holds another type. That throws, whereas an unknown name gives null, so
    // a mix-up of names does not pass for an absent manager.
    EXPECT_THROW(facade.GetManager<SoundManager>(ManagerName::Lua), std::logic_error);
    EXPECT_THROW(facade.AddManager<SoundManager>(ManagerName::Lua), std::logic_error);
}

TEST_F(StartUpTest, WithoutGameManagerObjectStartUpFailsWithOneError) {
    // Main runs here, but on an object with another name, so the facade finds nothing to put the
    // managers on.
    SceneObject::Create("Elsewhere")->AddComponent<Main>();
    Step();
    EXPECT_TRUE(AppFacade::Instance().ManagerNames().empty());
    // Exactly one error is expected for the whole start, not one for each of the eleven managers.
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "GameManager"));
}

TEST_F(StartUpTest, RemoveManagerDestroysTheComponentAndAccessorsFollow) {
    SceneObject* object = MakeGameManager();
    Step();
    View* view = SceneObject::Create("Panel")->AddComponent<View>();
    auto* resources = view->ResManager();
    ASSERT_NE(resources, nullptr);
    // Repeated calls give the same manager for as long as it stays registered.
    EXPECT_EQ(view->ResManager(), resources);
    EXPECT_NE(view->LuaManager(), nullptr);
    EXPECT_NE(view->NetManager(), nullptr);
    EXPECT_NE(view->SoundManager(), nullptr);
    EXPECT_NE(view->TimerManager(), nullptr);
    EXPECT_NE(view->ThreadManager(), nullptr);
    EXPECT_NE(view->ObjectPoolManager(), nullptr);

    AppFacade::Instance().RemoveManager(ManagerName::Resource);
    // The component is looked for only after a frame has passed, which leaves room for a
    // destruction that is carried out at the end of the frame.
    Step();
    EXPECT_TRUE(object->GetComponents<ResourceManager>().empty());
    EXPECT_EQ(AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource), nullptr);
    // The view asked for this manager before it was removed, so an accessor that merely kept its
    // first pointer would now return a destroyed component.
    EXPECT_EQ(view->ResManager(), nullptr);

    // A manager registered anew under the name is picked up by the accessor.
    auto* replacement = object->AddComponent<ResourceManager>();
    // This form of AddManager registers a component that already exists instead of creating one.
    AppFacade::Instance().AddManager(ManagerName::Resource, replacement);
    EXPECT_EQ(view->ResManager(), replacement);
}

TEST_F(StartUpTest, AppGameManagerFindsTheObjectAgainAfterItWasDestroyed) {
    SceneObject* first = SceneObject::Create("GameManager");
    AppFacade& facade = AppFacade::Instance();
    EXPECT_EQ(facade.AppGameManager(), first);
    SceneObject::DestroyImmediate(first);
    // The facade had already found the first object, so null here shows that it does not hand out
    // a pointer to a destroyed one.
    EXPECT_EQ(facade.AppGameManager(), nullptr);
    SceneObject* second = SceneObject::Create("GameManager");
    EXPECT_EQ(facade.AppGameManager(), second);
}

// Keeps the names of the messages delivered to it. The using declaration stops the override from
// hiding other OnMessage overloads of View.
class MessageCounter : public View {
    CORVANTA_COMPONENT(MessageCounter, View)
  public:
    using View::OnMessage;
    void OnMessage(const MessagePtr& message) override { received.push_back(message->Name()); }
    std::vector<std::string> received;
};

TEST_F(StartUpTest, ViewComponentsRegisterThroughBaseAndAreForgottenWhenDestroyed) {
    SceneObject* holder = SceneObject::Create("Views");
    auto* counter = holder->AddComponent<MessageCounter>();
    // The counter registers itself, and only for this one message name; the empty list after it
    // must neither add nor remove anything.
    counter->RegisterMessage(counter, {NotiConst::UPDATE_DOWNLOAD});
    counter->RegisterMessage(counter, {});  // nothing happens
    AppFacade::Instance().SendMessageCommand(NotiConst::UPDATE_DOWNLOAD, std::string("a.zip"));
    // The constant UPDATE_DOWNLOAD has the text "UpdateDownload", and one entry means one delivery
    // in spite of the two registrations.
    EXPECT_EQ(counter->received, std::vector<std::string>{"UpdateDownload"});

    // The raw pointer dangles after the next line, so a weak pointer is taken beforehand to
    // observe the end of the component.
    std::weak_ptr<platform::engine::Object> weak = counter->weak_from_this();
    SceneObject::DestroyImmediate(holder);
    // The controller holds views weakly: the component is gone and no delivery reaches it.
    EXPECT_TRUE(weak.expired());
    // There is nothing left to compare here; the test passes if sending to a destroyed view does
    // no harm.
    AppFacade::Instance().SendMessageCommand(NotiConst::UPDATE_DOWNLOAD);
}

TEST_F(StartUpTest, SceneFileNamesMainAndTheManagers) {
    // In nlohmann's lists, pairs that begin with a string form an object and one more pair of
    // braces forms an array. The result is an object whose "objects" array holds one entry, named
    // GameManager, whose "components" array holds one entry of type Main.
    nlohmann::json scene = {
        {"objects", {{{"name", "GameManager"}, {"components", {{{"type", "Main"}}}}}}}};
    std::string error;
    ASSERT_TRUE(platform::engine::SceneLoader::LoadScene(scene, "start", &error)) << error;
    Step();
    EXPECT_EQ(AppFacade::Instance().ManagerNames(), kKeysInOrder);
    // Scene files refer to components by type name, so it is "TimerManager" here and not the
    // registry key.
    for (const char* type : {"SDKManager", "LuaManager", "TimerManager", "GameManager",
                             "GoogleTranslationManager", "View"})
        EXPECT_NE(platform::engine::ComponentRegistry::Find(type), nullptr) << type;
}

TEST_F(StartUpTest, DispatchMessageGoesToTheInstalledLuaCall) {
    MakeGameManager();
    Step();
    AppFacade& facade = AppFacade::Instance();
    // Without an installed call the message goes to the Lua state, whose scripts here have no
    // "Network"."OnSocket": reported like any missing script function.
    facade.SendMessageCommand(NotiConst::DISPATCH_MESSAGE, SocketCommand::Body{7, nullptr});
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Lua function 'Network.OnSocket' does not exist"));
    log->Clear();

    std::vector<std::string> calls;
    // The lambda holds a reference to the local vector, so it has to be uninstalled before the
    // test returns, which the last line does with an empty call.
    SocketCommand::SetLuaCall([&](std::string_view module, std::string_view function,
                                  std::int32_t code, const std::shared_ptr<ByteBuffer>& buffer) {
        calls.push_back(std::string(module) + "." + std::string(function) + "(" +
                        std::to_string(code) + (buffer ? ", buffer)" : ", nil)"));
    });
    facade.SendMessageCommand(NotiConst::DISPATCH_MESSAGE, SocketCommand::Body{-3, nullptr});
    EXPECT_EQ(calls, std::vector<std::string>{"Network.OnSocket(-3, nil)"});

    facade.SendMessageCommand(NotiConst::DISPATCH_MESSAGE, std::string("not a pair"));
    // A body of the wrong type is dropped before the Lua call and reported. The log was cleared
    // above, so the single error also shows that the -3 message caused none.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    SocketCommand::SetLuaCall({});
}

}  // namespace
}  // namespace corvanta
