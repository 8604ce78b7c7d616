/*
 * Queues named events in two separate directions, out and in, and delivers them when the matching
 * process call runs. Firing only stores one entry per registered handler; the handlers run later,
 * on the thread that calls processOutEvents or processInEvents. Each direction has its own lock
 * guarding its registrations and both of its queues: firedEvents collects new entries and
 * doingEvents holds the batch being delivered. Handlers are called without the lock, so they may
 * fire, register or clear events themselves.
 */
#include "net/Event.h"

#include <exception>

#include "net/Dbg.h"

namespace corvanta {

// Drops the registrations and queued entries that refer to this listener, in both directions.
EventListener::~EventListener() {
    Event::removeListener(this);
}

// The two directions live for the whole process, past the destruction of static objects that
// may still be listeners at exit; they are never freed.
Event::Direction& Event::Out() {
    static Direction* d = new Direction{"fireOut", {}, {}, {}, {}};
    return *d;
}

Event::Direction& Event::In() {
    static Direction* d = new Direction{"fireIn", {}, {}, {}, {}};
    return *d;
}

// Registering the same object and function again for an event replaces the earlier entry, so the
// handler runs once per fire and moves to the end of the order.
bool Event::Register(Direction& d, const std::string& name, EventListener* obj,
                     const std::string& funcname) {
    if (!obj) return false;
    {
        std::lock_guard lock(d.lock);
        auto it = d.events.find(name);
        if (it != d.events.end()) {
            auto& list = it->second;
            for (auto p = list.begin(); p != list.end(); ++p) {
                if ((*p)->obj == obj && (*p)->funcname == funcname) {
                    list.erase(p);
                    break;
                }
            }
        }
    }
    // Looked up outside the lock, since this calls into the listener's own code.
    EventHandler method = obj->FindEventHandler(funcname);
    if (!method) {
        Dbg::ERROR_MSG("Event::register: " + obj->EventListenerText() + " not found method[" +
                       funcname + "]");
        return false;
    }
    std::lock_guard lock(d.lock);
    // Queue entries share this Pair, so it outlives a deregistration while an event still refers
    // to it.
    d.events[name].push_back(
        std::make_shared<const Pair>(Pair{obj, funcname, std::move(method), name}));
    return true;
}

// Removes registrations only; entries already queued are still delivered. Emptied lists keep their
// event name.
void Event::Deregister(Direction& d, EventListener* obj) {
    std::lock_guard lock(d.lock);
    for (auto& [name, list] : d.events) {
        for (auto p = list.end(); p != list.begin();) {
            --p;
            // erase returns the element after the removed one, and the next --p steps back past
            // the gap, so no element is skipped.
            if ((*p)->obj == obj) p = list.erase(p);
        }
    }
}

void Event::Fire(Direction& d, const std::string& name, EventArgs args) {
    bool found = false;
    {
        std::lock_guard lock(d.lock);
        auto it = d.events.find(name);
        if (it != d.events.end()) {
            // A known name whose list is empty counts as found, so firing it after its listeners
            // have left gives no warning.
            found = true;
            if (!it->second.empty()) {
                // All handlers of one fire share a single const argument array, so none can change
                // what the next one receives.
                auto shared = std::make_shared<const EventArgs>(std::move(args));
                for (const auto& p : it->second) d.firedEvents.push_back(EventObj{p, shared});
            }
        }
    }
    if (!found)
        Dbg::WARNING_MSG(std::string("Event::") + d.fireName + ": event(" + name + ") not found!");
}

void Event::Process(Direction& d) {
    {
        std::lock_guard lock(d.lock);
        // New entries go behind any left from an earlier pass: with A left over and B, C fired,
        // the order is A, B, C. Events fired by a handler during this pass land in firedEvents and
        // wait for the next call, so handlers that fire each other cannot keep the loop running.
        d.doingEvents.splice(d.doingEvents.end(), d.firedEvents);
    }
    for (;;) {
        EventObj e;
        {
            // Taken one at a time under the lock: another thread may clear the queue meanwhile.
            std::lock_guard lock(d.lock);
            if (d.doingEvents.empty()) return;
            e = std::move(d.doingEvents.front());
            d.doingEvents.pop_front();
        }
        // A handler that throws a std::exception is logged and the remaining events are still
        // delivered.
        try {
            e.info->method(*e.args);
        } catch (const std::exception& ex) {
            Dbg::ERROR_MSG("Event: handler " + e.info->funcname + " of event(" + e.info->name +
                           ") failed: " + ex.what());
        }
    }
}

// Registrations stay. Called from inside a handler, this also ends the running Process loop after
// that handler returns.
void Event::Clear(Direction& d) {
    std::list<EventObj> dropped;
    {
        std::lock_guard lock(d.lock);
        dropped.splice(dropped.end(), d.firedEvents);
        dropped.splice(dropped.end(), d.doingEvents);
    }
    // The argument arrays are freed here, outside the lock.
}

// Counts handler calls, not fires: one event with three handlers adds 3. The entry being handled
// is already off the queue and is not counted.
std::size_t Event::Pending(Direction& d) {
    std::lock_guard lock(d.lock);
    return d.firedEvents.size() + d.doingEvents.size();
}

bool Event::registerOut(const std::string& name, EventListener* obj, const std::string& funcname) {
    return Register(Out(), name, obj, funcname);
}

bool Event::registerIn(const std::string& name, EventListener* obj, const std::string& funcname) {
    return Register(In(), name, obj, funcname);
}

// Returns true even when the object had no registration.
bool Event::deregisterIn(EventListener* obj) {
    Deregister(In(), obj);
    return true;
}

void Event::fireOut(const std::string& name, EventArgs args) {
    Fire(Out(), name, std::move(args));
}

void Event::fireIn(const std::string& name, EventArgs args) {
    Fire(In(), name, std::move(args));
}

void Event::processOutEvents() {
    Process(Out());
}

void Event::processInEvents() {
    Process(In());
}

void Event::clearFiredEvents() {
    Clear(Out());
    Clear(In());
}

std::size_t Event::pendingOut() {
    return Pending(Out());
}

std::size_t Event::pendingIn() {
    return Pending(In());
}

void Event::removeListener(EventListener* obj) {
    for (Direction* d : {&Out(), &In()}) {
        // Registrations go first, so a Fire on another thread between the two steps cannot queue
        // new entries for them. Deregister takes and releases the lock itself, which is why it is
        // called before the lock below.
        Deregister(*d, obj);
        std::lock_guard lock(d->lock);
        d->firedEvents.remove_if([obj](const EventObj& e) { return e.info->obj == obj; });
        d->doingEvents.remove_if([obj](const EventObj& e) { return e.info->obj == obj; });
    }
}

namespace {
// Gives null past the end, which lets the readers below return a default for a missing argument.
const EventValue* At(const EventArgs& args, std::size_t index) {
    return index < args.size() ? &args[index] : nullptr;
}
}  // namespace

// Only a bool or an integer can give true; a double or a string reads as false.
bool EventArgBool(const EventArgs& args, std::size_t index) {
    const EventValue* v = At(args, index);
    if (!v) return false;
    if (auto b = std::get_if<bool>(v)) return *b;
    if (auto i = std::get_if<std::int64_t>(v)) return *i != 0;
    return false;
}

std::int64_t EventArgInt(const EventArgs& args, std::size_t index) {
    const EventValue* v = At(args, index);
    if (!v) return 0;
    if (auto i = std::get_if<std::int64_t>(v)) return *i;
    // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    if (auto d = std::get_if<double>(v)) return static_cast<std::int64_t>(*d);
    if (auto b = std::get_if<bool>(v)) return *b ? 1 : 0;
    return 0;
}

// The result refers into args, so it must not be used after args is gone. The static empty vector
// gives a missing or differently typed argument something lasting to refer to.
const std::vector<std::uint8_t>& EventArgBytes(const EventArgs& args, std::size_t index) {
    static const std::vector<std::uint8_t> empty;
    const EventValue* v = At(args, index);
    if (auto b = v ? std::get_if<std::vector<std::uint8_t>>(v) : nullptr) return *b;
    return empty;
}

std::string EventArgString(const EventArgs& args, std::size_t index) {
    const EventValue* v = At(args, index);
    if (!v) return {};
    if (auto s = std::get_if<std::string>(v)) return *s;
    // Bytes are copied one for one, zero bytes included, with no change of encoding.
    if (auto b = std::get_if<std::vector<std::uint8_t>>(v))
        return std::string(b->begin(), b->end());
    return {};
}

}  // namespace corvanta
