/*
 * Checks how messages turn into text and how the controller routes them by name, either to a
 * registered command or, when the name has none, to the views that listen for it. Views and
 * commands write what they receive into a journal, and the tests compare its lines to learn who
 * was called and in what order. The controller is one instance for the whole process, so
 * registrations can outlast the test that made them, and the tests mostly use different message
 * names. The command journal pointer and the creation counter are shared in the same way.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/AppFacade.h"
#include "core/Controller.h"
#include "core/Message.h"
#include "core/NotiConst.h"
#include "core/NotiData.h"

namespace corvanta {
namespace {

// Records every message it receives, with the receiving view's tag, into a shared journal.
struct Journal {
    // Guards the lines, because deliveries can arrive on a worker thread as well as on the main
    // one.
    std::mutex lock;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard guard(lock);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock);
        // The copy is made while the lock is still held, so the caller can walk through the result
        // without locking.
        return lines;
    }
};

// The view keeps a reference to the journal, so the journal has to outlive it. The tests declare
// the journal before their views, which makes it the last to be destroyed.
class RecordingView : public IView {
  public:
    RecordingView(std::string tag, Journal& journal) : tag_(std::move(tag)), journal_(journal) {}
    void OnMessage(const MessagePtr& message) override {
        journal_.Add(tag_ + ":" + message->Name());
    }

  private:
    std::string tag_;
    Journal& journal_;
};

// Commands are built by the controller from a registered type, which leaves no chance to hand them
// a journal, so they find it here. A test points this at its local journal and must set it back to
// null before that journal goes out of scope; with null a command records nothing.
Journal* g_commandJournal = nullptr;

class RecordingCommand : public ICommand {
  public:
    void Execute(const MessagePtr& message) override {
        if (g_commandJournal) g_commandJournal->Add("command:" + message->Name());
    }
};

// Counts constructions over the life of the process. The exact values the tests compare with
// presume a count of zero when the test starts.
std::atomic<int> g_plainCreated{0};
struct NotACommand {
    NotACommand() { ++g_plainCreated; }
};

Controller& TheController() {
    // The cast isn't checked at run time, so it relies on Instance() handing out a Controller.
    return static_cast<Controller&>(*Controller::Instance());
}

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    // These braces pick the vector's iterator-range constructor, since pointers to C strings don't
    // convert to std::string and can't be taken as a list of two elements.
    return {names.begin(), names.end()};
}

TEST(MessageTest, TextFormNamesTheBodyOrNull) {
    EXPECT_EQ(Message("Hello").ToString(), "Notification Name: Hello\nBody:null");
    EXPECT_EQ(Message("Hello", std::string("world")).ToString(),
              "Notification Name: Hello\nBody:world");
    EXPECT_EQ(Message("N", 42).ToString(), "Notification Name: N\nBody:42");
    Message typed("N", 1.5, std::string("kind"));
    EXPECT_EQ(typed.Type(), "kind");
    EXPECT_FALSE(Message("N").Type().has_value());
    // Setting an empty value brings the text back to "null", just as if the message had been made
    // without a body.
    typed.SetBody({});
    EXPECT_EQ(typed.ToString(), "Notification Name: N\nBody:null");
}

TEST(MessageTest, ToTextCoversCommonValues) {
    EXPECT_EQ(ToText(std::any(true)), "true");
    EXPECT_EQ(ToText(std::any(0.1)), "0.1");
    EXPECT_EQ(ToText(std::any(std::int64_t{-7})), "-7");
    EXPECT_EQ(ToText(std::any("text")), "text");
    EXPECT_EQ(ToText(std::any(std::vector<std::any>{1, std::string("a"), std::any()})),
              "[1, a, null]");
    EXPECT_EQ(ToText(std::any(NotiData("UpdateDownload", std::string("f.zip")))),
              "NotiData(UpdateDownload, f.zip)");
    struct Opaque {};
    // For a type without a text form of its own, only the presence of the type's name is required,
    // which leaves the rest of the text open.
    EXPECT_NE(ToText(std::any(Opaque{})).find("Opaque"), std::string::npos);
}

TEST(ControllerTest, ViewRegistrationKeepsEachNameOnceAndRemovesOnlyHeldNames) {
    Journal journal;
    auto view = std::make_shared<RecordingView>("v", journal);
    Controller& controller = TheController();

    controller.RegisterViewCommand(view, Names({"A", "B"}));
    // "B" is already held, so this call adds only "C", behind the names from the first call.
    controller.RegisterViewCommand(view, Names({"B", "C"}));
    EXPECT_EQ(controller.ViewCommands(view.get()), Names({"A", "B", "C"}));

    // "Never" isn't held by the view; the call ignores it and still removes "A".
    controller.RemoveViewCommand(view, Names({"A", "Never"}));
    EXPECT_EQ(controller.ViewCommands(view.get()), Names({"B", "C"}));

    controller.RemoveViewCommand(view, Names({"B", "C"}));
    EXPECT_TRUE(controller.HasView(view.get()));  // stays known with an empty list
    EXPECT_TRUE(controller.ViewCommands(view.get()).empty());
}

TEST(ControllerTest, ViewsReceiveInRegistrationOrderOnlyTheirNames) {
    Journal journal;
    auto first = std::make_shared<RecordingView>("first", journal);
    auto second = std::make_shared<RecordingView>("second", journal);
    auto third = std::make_shared<RecordingView>("third", journal);
    Controller& controller = TheController();
    controller.RegisterViewCommand(second, Names({"Ping"}));
    controller.RegisterViewCommand(first, Names({"Ping", "Pong"}));
    controller.RegisterViewCommand(third, Names({"Pong"}));
    // Adding a name later keeps the view's place in the delivery order.
    controller.RegisterViewCommand(third, Names({"Ping"}));

    controller.ExecuteCommand(std::make_shared<Message>("Ping"));
    controller.ExecuteCommand(std::make_shared<Message>("Pong"));
    controller.ExecuteCommand(std::make_shared<Message>("Nobody"));  // silently dropped
    EXPECT_EQ(journal.Lines(),
              Names({"second:Ping", "first:Ping", "third:Ping", "first:Pong", "third:Pong"}));
}

// The view registers first and the command second, yet the command alone gets the message. Once
// the command is removed, the same name reaches the view, whose registration was kept all along.
TEST(ControllerTest, NameWithCommandNeverReachesViews) {
    Journal journal;
    g_commandJournal = &journal;
    auto view = std::make_shared<RecordingView>("view", journal);
    Controller& controller = TheController();
    controller.RegisterViewCommand(view, Names({"Shared"}));
    controller.RegisterCommand("Shared", CommandType::Of<RecordingCommand>());

    controller.ExecuteCommand(std::make_shared<Message>("Shared"));
    EXPECT_EQ(journal.Lines(), Names({"command:Shared"}));

    controller.RemoveCommand("Shared");
    EXPECT_FALSE(controller.HasCommand("Shared"));
    controller.ExecuteCommand(std::make_shared<Message>("Shared"));
    EXPECT_EQ(journal.Lines(), Names({"command:Shared", "view:Shared"}));
    g_commandJournal = nullptr;
}

TEST(ControllerTest, CommandTypeThatIsNoCommandIsCreatedAndIgnored) {
    Controller& controller = TheController();
    // NotACommand has no Execute and doesn't derive from ICommand. Registration accepts it all the
    // same, and each matching message constructs an instance that then does nothing.
    controller.RegisterCommand("Plain", CommandType::Of<NotACommand>());
    EXPECT_TRUE(controller.HasCommand("Plain"));
    controller.ExecuteCommand(std::make_shared<Message>("Plain"));
    controller.ExecuteCommand(std::make_shared<Message>("Plain"));
    EXPECT_EQ(g_plainCreated.load(), 2);  // a fresh instance per message
}

TEST(ControllerTest, SecondRegistrationReplacesTheCommandType) {
    Journal journal;
    g_commandJournal = &journal;
    Controller& controller = TheController();
    controller.RegisterCommand("Cmd", CommandType::Of<NotACommand>());
    controller.RegisterCommand("Cmd", CommandType::Of<RecordingCommand>());
    controller.ExecuteCommand(std::make_shared<Message>("Cmd"));
    EXPECT_EQ(journal.Lines(), Names({"command:Cmd"}));
    // Zero shows that the replaced type wasn't even constructed, neither at registration nor on
    // delivery.
    EXPECT_EQ(g_plainCreated.load(), 0);
    g_commandJournal = nullptr;
}

TEST(ControllerTest, GoneViewsAreSkippedAndForgotten) {
    Journal journal;
    auto keep = std::make_shared<RecordingView>("keep", journal);
    auto gone = std::make_shared<RecordingView>("gone", journal);
    // Taken before the reset because it is needed as a lookup key afterwards. It is only compared
    // and must not be dereferenced once the view is gone.
    const IView* goneKey = gone.get();
    Controller& controller = TheController();
    controller.RegisterViewCommand(gone, Names({"X"}));
    controller.RegisterViewCommand(keep, Names({"X"}));
    // This drops the last strong reference, since the controller doesn't keep registered views
    // alive.
    gone.reset();

    controller.ExecuteCommand(std::make_shared<Message>("X"));
    EXPECT_EQ(journal.Lines(), Names({"keep:X"}));
    EXPECT_FALSE(controller.HasView(goneKey));
}

// Background work sends its notices from a worker thread while the main thread keeps
// registering views; both must be safe, and each delivery stays in registration order.
TEST(ControllerTest, MessagesFromWorkerThreadsWhileViewsRegister) {
    Journal journal;
    Controller& controller = TheController();
    auto a = std::make_shared<RecordingView>("a", journal);
    auto b = std::make_shared<RecordingView>("b", journal);
    controller.RegisterViewCommand(a, Names({NotiConst::UPDATE_PROGRESS}));
    controller.RegisterViewCommand(b, Names({NotiConst::UPDATE_PROGRESS}));

    constexpr int kMessages = 200;
    // The thread uses locals by reference, so it has to be joined before the function ends.
    std::thread worker([&] {
        for (int i = 0; i < kMessages; ++i)
            AppFacade::Instance().SendMessageCommand(NotiConst::UPDATE_PROGRESS,
                                                     std::string("1.00 kb/s"));
    });
    std::vector<std::shared_ptr<RecordingView>> extra;
    for (int i = 0; i < 50; ++i) {
        extra.push_back(std::make_shared<RecordingView>("x", journal));
        controller.RegisterViewCommand(extra.back(), Names({"Other"}));
        // View "a" doesn't hold "Other", so this changes nothing it receives but still exercises
        // removal while messages are being delivered.
        controller.RemoveViewCommand(a, Names({"Other"}));
    }
    worker.join();

    auto lines = journal.Lines();
    // 200 messages to two views give 400 lines; the "x" views listen only for "Other" and add
    // none. The check stops the test on a mismatch, because the loop below reads lines in pairs
    // and an odd count would take it past the end.
    ASSERT_EQ(lines.size(), 2u * kMessages);
    // With a single sending thread, one message reaches both views before the next is sent, so the
    // lines alternate strictly between a and b.
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], "a:UpdateProgress");
        EXPECT_EQ(lines[i + 1], "b:UpdateProgress");
    }
}

TEST(ControllerTest, InstanceIsCreatedOnceAcrossThreads) {
    // Sized up front so that every thread writes to an element of its own and nothing is
    // reallocated while the threads hold references.
    std::vector<IController*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = Controller::Instance(); });
    for (auto& t : threads) t.join();
    for (IController* c : seen) EXPECT_EQ(c, seen.front());
}

TEST(FacadeTest, MultiCommandRegistersAndRemovesEachName) {
    AppFacade& facade = AppFacade::Instance();
    facade.RegisterMultiCommand(CommandType::Of<NotACommand>(), Names({"M1", "M2"}));
    EXPECT_TRUE(facade.HasCommand("M1"));
    EXPECT_TRUE(facade.HasCommand("M2"));
    facade.SendMessageCommand("M2", 5);
    // Only "M2" was sent, so one instance is made; registering a type under two names constructs
    // none.
    EXPECT_EQ(g_plainCreated.load(), 1);
    facade.RemoveMultiCommand(Names({"M1", "M2"}));
    EXPECT_FALSE(facade.HasCommand("M1"));
    EXPECT_FALSE(facade.HasCommand("M2"));
}

}  // namespace
}  // namespace corvanta
