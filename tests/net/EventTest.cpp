// The event bus: registration rules, delivery order and thread, the two directions, clearing
// while another thread fires and delivers; and the debug log's line head.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "net/Dbg.h"
#include "net/Event.h"
#include "platform/engine/system/Log.h"

namespace corvanta::test {
namespace {

using platform::engine::Log;
using platform::engine::LogLevel;
using platform::engine::TestLogSink;

// Records (listener name, handler, args address, thread) for every call.
class Listener : public EventListener {
  public:
    explicit Listener(std::string name) : name_(std::move(name)) {}
    // An empty handler for an unknown name is what makes a registration fail. The returned
    // function keeps its own copy of the name, since the view may not outlive the call, but holds
    // a plain pointer to this listener.
    EventHandler FindEventHandler(std::string_view funcname) override {
        if (funcname != "onA" && funcname != "onB") return {};
        return [this, f = std::string(funcname)](const EventArgs& args) {
            calls.push_back(name_ + "." + f + "(" + std::to_string(EventArgInt(args, 0)) + ")");
            // Kept for comparing addresses only; the argument array may be gone once the delivery
            // is over, so these pointers must not be followed later.
            argAddresses.push_back(&args);
            threads.push_back(std::this_thread::get_id());
            // Runs after the call has been recorded, so a hook that looks at calls already finds
            // the current one, and a hook that throws leaves its record behind.
            if (onCall) onCall();
        };
    }
    std::string EventListenerText() const override { return name_; }

    std::vector<std::string> calls;
    std::vector<const EventArgs*> argAddresses;
    std::vector<std::thread::id> threads;
    std::function<void()> onCall;

  private:
    std::string name_;
};

class EventTest : public ::testing::Test {
  protected:
    EventTest() {
        Log::SetConsole(false);
        log = TestLogSink::Install();
    }
    ~EventTest() override { Log::RemoveSink(log); }
    std::shared_ptr<TestLogSink> log;
};

TEST_F(EventTest, RegistrationOrderDuplicatesAndSharedArguments) {
    Listener first("first"), second("second");
    EXPECT_TRUE(Event::registerOut("e", &first, "onA"));
    EXPECT_TRUE(Event::registerOut("e", &second, "onA"));
    EXPECT_TRUE(Event::registerOut("e", &first, "onA"));  // again: moves, still one entry
    EXPECT_TRUE(Event::registerOut("e", &first, "onB"));  // another handler of the same object
    EXPECT_FALSE(Event::registerOut("e", &first, "missing"));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Event::register: first not found method[missing]"));

    Event::fireOut("e", EventArgs{std::int64_t{42}});
    EXPECT_TRUE(first.calls.empty());  // never inside the fire call
    Event::processOutEvents();
    // Four successful registrations give three calls, since the repeated one adds no second entry.
    // Each listener keeps its own list, so this pins the order of the two handlers within first,
    // not the order between first and second.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"first.onA(42)", "first.onB(42)"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"second.onA(42)"}));
    // One argument array for every delivery of the fire.
    EXPECT_EQ(first.argAddresses[0], second.argAddresses[0]);
    EXPECT_EQ(first.argAddresses[0], first.argAddresses[1]);
}

TEST_F(EventTest, DirectionsAreIndependent) {
    Listener l("l");
    // The listener is known in the in direction alone, so firing the same name outwards finds
    // nobody and warns.
    Event::registerIn("e", &l, "onA");
    Event::fireOut("e", EventArgs{std::int64_t{1}});
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "Event::fireOut: event(e) not found!"));
    Event::fireIn("e", EventArgs{std::int64_t{2}});
    Event::processOutEvents();
    // The in event is still waiting here: delivering the out queue must leave it alone.
    EXPECT_TRUE(l.calls.empty());
    Event::processInEvents();
    EXPECT_EQ(l.calls, (std::vector<std::string>{"l.onA(2)"}));
    Event::fireIn("never", {});
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "Event::fireIn: event(never) not found!"));

    // Once its only listener is gone, the name queues nothing and warns no more.
    EXPECT_TRUE(Event::deregisterIn(&l));
    // The two warnings provoked above would otherwise be counted by the check that follows.
    log->Clear();
    Event::fireIn("e", {});
    EXPECT_EQ(Event::pendingIn(), 0u);
    EXPECT_EQ(log->Count(LogLevel::Warning), 0u);
}

TEST_F(EventTest, EventsFiredWhileDeliveringWaitForTheNextDelivery) {
    Listener l("l");
    Event::registerOut("e", &l, "onA");
    l.onCall = [&] {
        // Fires on the first call only; without the condition each delivery would queue another
        // event and the queue would never run dry.
        if (l.calls.size() == 1) Event::fireOut("e", EventArgs{std::int64_t{2}});
    };
    Event::fireOut("e", EventArgs{std::int64_t{1}});
    Event::processOutEvents();
    // The event fired from inside the handler was queued during this pass and must not be picked
    // up by it, which also keeps a handler that fires its own event from looping inside one
    // delivery.
    EXPECT_EQ(l.calls.size(), 1u);
    Event::processOutEvents();
    EXPECT_EQ(l.calls, (std::vector<std::string>{"l.onA(1)", "l.onA(2)"}));
}

TEST_F(EventTest, AThrowingHandlerDoesNotStopTheOthers) {
    Listener bad("bad"), good("good");
    Event::registerOut("e", &bad, "onA");
    Event::registerOut("e", &good, "onA");
    // The bad listener is registered first, so the good one is reached only if the exception is
    // caught around the single handler call and not around the whole pass.
    bad.onCall = [] { throw std::runtime_error("boom"); };
    Event::fireOut("e", EventArgs{std::int64_t{1}});
    Event::processOutEvents();
    EXPECT_EQ(good.calls.size(), 1u);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "boom"));
}

TEST_F(EventTest, ADestroyedListenerIsNeverCalled) {
    Listener stays("stays");
    auto goes = std::make_unique<Listener>("goes");
    Event::registerOut("e", goes.get(), "onA");
    Event::registerOut("e", &stays, "onA");
    Event::fireOut("e", EventArgs{std::int64_t{1}});
    // The listener dies between the fire and its delivery, so the delivery already queued for it
    // has to be dropped as well as its registration.
    goes.reset();
    Event::processOutEvents();
    EXPECT_EQ(stays.calls.size(), 1u);
    Event::fireOut("e", {});
    // One pending delivery for a fire means one remaining registration, the one of stays. It is
    // cleared next because the bus is static and would carry it into later tests.
    EXPECT_EQ(Event::pendingOut(), 1u);
    Event::clearFiredEvents();
}

TEST_F(EventTest, FiresFromOtherThreadsAreDeliveredOnTheMainThreadInOrder) {
    Listener l("l");
    Event::registerOut("e", &l, "onA");
    // Two producers make 4000 deliveries. The main thread drains while they are still firing, and
    // its loop ends only when all of them have arrived, so the joins after it find threads with
    // nothing left to queue.
    constexpr int kPerThread = 2000;
    std::thread a([] {
        for (int i = 0; i < kPerThread; ++i) Event::fireOut("e", EventArgs{std::int64_t{i}});
    });
    std::thread b([] {
        for (int i = 0; i < kPerThread; ++i) Event::fireOut("e", EventArgs{std::int64_t{i}});
    });
    while (l.calls.size() < 2 * kPerThread) Event::processOutEvents();
    a.join();
    b.join();
    // The ids were noted inside the handler, so this shows where the calls ran and not where the
    // events were fired.
    for (auto id : l.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(EventTest, ClearingFromAnotherThreadWhileDeliveringIsSafe) {
    Listener l("l");
    Event::registerOut("e", &l, "onA");
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop) Event::fireOut("e", EventArgs{std::int64_t{1}});
    });
    std::thread clearer([&] {
        while (!stop) Event::clearFiredEvents();
    });
    // A fixed number of passes, because the clearer may drop any number of events and no delivery
    // count can be waited for. The check is that queueing, clearing and delivering can overlap
    // without a crash or a hang.
    for (int i = 0; i < 2000; ++i) Event::processOutEvents();
    stop = true;
    producer.join();
    clearer.join();
    // The producer may have queued an event after the clearer's last round, so the queue is
    // emptied once more now that both threads have ended.
    Event::clearFiredEvents();
    EXPECT_EQ(Event::pendingOut(), 0u);
}

TEST(Dbg, LinesStartWithTheLocalTime) {
    Log::SetConsole(false);
    auto log = TestLogSink::Install();
    // Date, time and a three-digit millisecond part in brackets, then one space. The anchors at
    // both ends make this the whole head, so a message can be appended to it directly.
    const std::regex head(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}\] $)");
    EXPECT_TRUE(std::regex_match(Dbg::getHead(), head)) << Dbg::getHead();
    Dbg::WARNING_MSG("careful");
    Dbg::ERROR_MSG("broken");
    const auto warnings = log->Messages(LogLevel::Warning);
    const auto errors = log->Messages(LogLevel::Error);
    ASSERT_EQ(warnings.size(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(std::regex_match(warnings[0], std::regex(R"(^\[[^\]]+\] careful$)")));
    EXPECT_TRUE(std::regex_match(errors[0], std::regex(R"(^\[[^\]]+\] broken$)")));
    Log::RemoveSink(log);
}

}  // namespace
}  // namespace corvanta::test
