// The process-wide event bus between the connection's threads and the main thread. Producers
// fire a named event with an argument array from any thread; the bus queues one delivery per
// listener; the main thread later delivers the queue in order. Two independent directions,
// each with its own listeners, queues and lock: "out" (connection -> game, delivered at every
// fixed step) and "in" (towards the connection and host, delivered when the boot asks for it).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvanta {

// One argument of an event: what the connection and the boot hand over.
using EventValue = std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                std::vector<std::uint8_t>>;
using EventArgs = std::vector<EventValue>;
// One fire's arguments, shared by all of its deliveries.
using SharedEventArgs = std::shared_ptr<const EventArgs>;
using EventHandler = std::function<void(const EventArgs&)>;

// What can listen on the bus: an object that finds its handlers by name. Destroying a listener
// takes it off the bus (tables and queued deliveries of both directions), so the bus never
// calls an object that has gone.
class EventListener {
  public:
    EventListener() = default;
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;
    virtual ~EventListener();

    // The handler offered under `funcname`, or an empty function when there is none.
    virtual EventHandler FindEventHandler(std::string_view funcname) = 0;
    // The object's text in messages.
    virtual std::string EventListenerText() const = 0;
};

// A listener entry: compared by object identity and handler name.
struct Pair {
    EventListener* obj = nullptr;
    std::string funcname;
    EventHandler method;
    std::string name;  // the event it listens to, for messages about a failing handler
};

// One queued delivery. The entry is shared, not copied, so a fire costs one list append per
// listener.
struct EventObj {
    std::shared_ptr<const Pair> info;
    SharedEventArgs args;
};

class Event {
  public:
    Event() = delete;

    // Main thread. Registering the same (name, object, handler) again leaves one entry. False
    // (with an error line) when the object has no handler of that name.
    static bool registerOut(const std::string& name, EventListener* obj,
                            const std::string& funcname);
    static bool registerIn(const std::string& name, EventListener* obj,
                           const std::string& funcname);
    // Main thread. Removes every entry of the object; emptied lists stay in the table.
    static bool deregisterIn(EventListener* obj);

    // Any thread. Queues one delivery per listener of the name; a name never registered is
    // reported as a warning and queues nothing.
    static void fireOut(const std::string& name, EventArgs args = {});
    static void fireIn(const std::string& name, EventArgs args = {});

    // Main thread. Delivers everything fired so far, in firing order; events fired meanwhile
    // (also by a handler) wait for the next call. A handler that throws is reported and the
    // delivery goes on with the next entry.
    static void processOutEvents();
    static void processInEvents();

    // Any thread. Drops everything queued and not yet delivered, in both directions.
    static void clearFiredEvents();

    // Deliveries waiting in a direction (fired and not yet handled); for diagnostics and tests.
    static std::size_t pendingOut();
    static std::size_t pendingIn();

    // Takes the object off both directions: listener entries and queued deliveries.
    static void removeListener(EventListener* obj);

  private:
    struct Direction {
        const char* fireName;  // "fireOut" / "fireIn"
        std::mutex lock;       // guards everything below
        std::map<std::string, std::list<std::shared_ptr<const Pair>>, std::less<>> events;
        std::list<EventObj> firedEvents;
        std::list<EventObj> doingEvents;
    };
    static Direction& Out();
    static Direction& In();

    static bool Register(Direction& d, const std::string& name, EventListener* obj,
                         const std::string& funcname);
    static void Deregister(Direction& d, EventListener* obj);
    static void Fire(Direction& d, const std::string& name, EventArgs args);
    static void Process(Direction& d);
    static void Clear(Direction& d);
    static std::size_t Pending(Direction& d);
};

// Small readers for handlers: the argument at `index` as the wanted type, or a neutral value.
bool EventArgBool(const EventArgs& args, std::size_t index);
std::int64_t EventArgInt(const EventArgs& args, std::size_t index);
const std::vector<std::uint8_t>& EventArgBytes(const EventArgs& args, std::size_t index);
std::string EventArgString(const EventArgs& args, std::size_t index);

}  // namespace corvanta
