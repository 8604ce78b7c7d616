/*
 * Plays a text file of timed input into the engine. Parse turns each line into events, laying
 * drags, long presses and pinches out as plain finger events, and sorts the result by time; Load
 * does the same for a file. Apply is then called with the current game time and delivers the
 * events that have come due, moving next_ forward through the sorted list. Taps and single key
 * presses are split over two calls: pressed in one and released at the start of the next, with
 * pending_ holding them in between.
 */
#include "runner/InputTimeline.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/input/Input.h"

namespace corvanta::runner {
namespace eng = platform::engine;

namespace {

// Compound gestures are laid out as finger events this far apart (one 50 Hz frame).
constexpr double kGestureStep = 0.02;
// A gesture longer than this is surely a typing mistake; it would fill memory with moves.
constexpr double kLongestGesture = 600.0;

bool Finite(float v) {
    return std::isfinite(v);
}

// Copies `from` so that the line number and the remaining fields survive, and replaces only what
// differs between the events of one gesture.
TimelineEvent Finger(const TimelineEvent& from, double time, const char* kind, int finger,
                     eng::Vector2 at) {
    TimelineEvent e = from;
    e.time = time;
    e.kind = kind;
    e.finger = finger;
    e.x = at.x;
    e.y = at.y;
    return e;
}

// The point at `t` (0..1) along the path, by length.
eng::Vector2 Along(const std::vector<eng::Vector2>& path, double t) {
    // On the path (0,0), (100,0), (100,300) the length is 400. For t = 0.5, 200 is wanted: the
    // first piece uses up 100, and the other 100 is a third of the second piece, giving (100,100).
    double total = 0;
    for (std::size_t i = 1; i < path.size(); ++i) total += (path[i] - path[i - 1]).Magnitude();
    // All points coincide, so there is no length to divide by. The path must not be empty.
    if (total <= 0) return path.back();
    double want = t * total;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double len = (path[i] - path[i - 1]).Magnitude();
        // The test on len skips repeated points, which would otherwise divide by zero. Rounding
        // can leave a tiny rest after the last piece; the end point is then the answer.
        if (want <= len && len > 0)
            return path[i - 1] + (path[i] - path[i - 1]) * static_cast<float>(want / len);
        want -= len;
    }
    return path.back();
}

std::optional<bool> ParseFlag(const std::string& s) {
    if (s == "true" || s == "1" || s == "on") return true;
    if (s == "false" || s == "0" || s == "off") return false;
    return std::nullopt;
}

}  // namespace

std::optional<InputTimeline> InputTimeline::Load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the input timeline " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto timeline = Parse(text.str(), error);
    // The message from Parse begins with the line number, so this yields "path:3: unknown event
    // ...".
    if (!timeline) error = path + ":" + error;
    return timeline;
}

// Stops at the first bad line; no partial timeline is returned.
std::optional<InputTimeline> InputTimeline::Parse(const std::string& text, std::string& error) {
    InputTimeline timeline;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // A # starts a comment anywhere on a line, also after an event.
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        TimelineEvent e;
        e.line = number;
        if (!(words >> e.time)) {
            std::string rest;
            // Reading a time fails both on an empty line and on text; only a line that still holds
            // a word is an error.
            if (std::istringstream(line) >> rest) {
                error = std::to_string(number) + ": a line starts with the time in seconds";
                return std::nullopt;
            }
            continue;  // blank or comment
        }
        // Sets the message with its line number and answers nullopt, so a check can fail in one
        // return statement.
        auto bad = [&](const std::string& why) {
            error = std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (e.time < 0) return bad("the time must not be negative");
        if (!(words >> e.kind)) return bad("an event name is missing");
        if (e.kind == "focus" || e.kind == "pause") {
            std::string v;
            auto flag = (words >> v) ? ParseFlag(v) : std::nullopt;
            if (!flag) return bad(e.kind + " takes true or false");
            e.flag = *flag;
        } else if (e.kind == "quit") {
        } else if (e.kind == "down" || e.kind == "move" || e.kind == "up") {
            if (!(words >> e.finger >> e.x >> e.y))
                return bad(e.kind + " takes a finger id and x y in pixels");
            if (e.finger < 0) return bad("a finger id must not be negative");
        } else if (e.kind == "cancel") {
            if (!(words >> e.finger)) return bad("cancel takes a finger id");
        } else if (e.kind == "tap") {
            if (!(words >> e.x >> e.y)) return bad("tap takes x y in pixels");
        } else if (e.kind == "drag" || e.kind == "longpress" || e.kind == "pinch") {
            double duration = 0;
            std::vector<eng::Vector2> path;
            float gapFrom = 0, gapTo = 0;
            if (e.kind == "drag") {
                if (!(words >> duration)) return bad("drag takes seconds, then x y points");
                std::vector<float> numbers;
                std::string word;
                while (words >> word) {
                    std::istringstream number(word);
                    float v;
                    // The number must fill the whole word: "12px" reads as 12 but does not reach
                    // the end, so it is refused.
                    if (!(number >> v) || !number.eof()) return bad("unexpected \"" + word + "\"");
                    numbers.push_back(v);
                }
                if (numbers.size() % 2 != 0) return bad("drag points come as x y pairs");
                for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
                    path.push_back({numbers[i], numbers[i + 1]});
                if (path.size() < 2) return bad("drag takes seconds, then two or more x y points");
            } else if (e.kind == "longpress") {
                if (!(words >> duration >> e.x >> e.y))
                    return bad("longpress takes seconds, then x y in pixels");
                path.push_back({e.x, e.y});
            } else {
                if (!(words >> duration >> e.x >> e.y >> gapFrom >> gapTo))
                    return bad(
                        "pinch takes seconds, the centre x y and the finger gap from and to");
                path.push_back({e.x, e.y});
                if (!Finite(gapFrom) || !Finite(gapTo) || gapFrom < 0 || gapTo < 0)
                    return bad("a pinch's gaps must be finite and not negative");
            }
            // Gestures leave the loop body before the shared position check further down, so their
            // points are checked here.
            for (const eng::Vector2& p : path)
                if (!Finite(p.x) || !Finite(p.y)) return bad("positions must be finite numbers");
            // Without the upper bound, the step count below and the number of stored moves would
            // grow with whatever was typed; 600 seconds make 30000 steps.
            if (!(duration > 0 && duration <= kLongestGesture))
                return bad(e.kind + " lasts more than 0 and at most 600 seconds");
            std::string extra;
            // Reading the points of a drag ends by failing, and a failed stream reads nothing more
            // until cleared. For the other two gestures this finds words left over on the line.
            if (words.clear(), words >> extra) return bad("unexpected \"" + extra + "\"");
            // Rounded up, so a gesture fills whole steps. "1 drag 0.05 ..." takes 3 steps: down at
            // 1, moves at 1.02, 1.04 and 1.06, up at 1.08.
            const int steps = std::max(1, static_cast<int>(std::ceil(duration / kGestureStep)));
            const double t0 = e.time;
            if (e.kind == "pinch") {
                const eng::Vector2 c{e.x, e.y};
                // Fingers 0 and 1 sit left and right of the centre, half the gap away. With the
                // centre at x = 400 and a gap going from 100 to 200, they start at 350 and 450 and
                // end at 300 and 500.
                auto at = [&](int i, int finger) {
                    const float gap = gapFrom + (gapTo - gapFrom) * (static_cast<float>(i) / steps);
                    return c + eng::Vector2{finger == 0 ? -gap / 2 : gap / 2, 0};
                };
                for (int f : {0, 1}) timeline.events_.push_back(Finger(e, t0, "down", f, at(0, f)));
                for (int i = 1; i <= steps; ++i)
                    for (int f : {0, 1})
                        timeline.events_.push_back(
                            Finger(e, t0 + i * kGestureStep, "move", f, at(i, f)));
                // Lifted one step after the last move, so the final position is held for a step
                // before the release.
                for (int f : {0, 1})
                    timeline.events_.push_back(
                        Finger(e, t0 + (steps + 1) * kGestureStep, "up", f, at(steps, f)));
            } else {
                timeline.events_.push_back(Finger(e, t0, "down", 0, path.front()));
                if (e.kind == "drag")
                    for (int i = 1; i <= steps; ++i)
                        timeline.events_.push_back(
                            Finger(e, t0 + i * kGestureStep, "move", 0,
                                   Along(path, static_cast<double>(i) / steps)));
                // A long press has no moves, so it ends exactly after its duration instead of on a
                // step.
                const double end =
                    e.kind == "drag" ? t0 + (steps + 1) * kGestureStep : t0 + duration;
                timeline.events_.push_back(Finger(e, end, "up", 0, path.back()));
            }
            // The gesture's own event is not stored, only its finger events, which is why Apply
            // has no case for these names.
            continue;
        } else if (e.kind == "key" || e.kind == "keydown" || e.kind == "keyup") {
            std::string name;
            if (!(words >> name)) return bad(e.kind + " takes a key name");
            auto key = eng::ParseKeyCode(name);
            if (!key) return bad("unknown key \"" + name + "\"");
            // Kept as an int in the event; Apply casts it back to a KeyCode.
            e.key = static_cast<int>(*key);
        } else {
            return bad("unknown event \"" + e.kind + "\"");
        }
        if (!Finite(e.x) || !Finite(e.y)) return bad("positions must be finite numbers");
        std::string extra;
        if (words >> extra) return bad("unexpected \"" + extra + "\"");
        timeline.events_.push_back(e);
    }
    // Apply needs time order, while a long gesture reaches past the lines after it and lines may
    // be written in any order. The sort is stable so that events with equal times keep their
    // order, such as a down before its up.
    std::stable_sort(
        timeline.events_.begin(), timeline.events_.end(),
        [](const TimelineEvent& a, const TimelineEvent& b) { return a.time < b.time; });
    return timeline;
}

void InputTimeline::Apply(eng::Engine& engine, double now) {
    // Releases what the previous call pressed. The exchange empties pending_ first, so a tap or
    // key started below waits for the next call and the game sees it held in between.
    for (const TimelineEvent& e : std::exchange(pending_, {})) {
        if (e.kind == "tap") eng::Input::TouchUp(e.finger, {e.x, e.y});
        if (e.kind == "key") eng::Input::KeyUp(static_cast<eng::KeyCode>(e.key));
    }
    // The small tolerance absorbs rounding in a summed clock: eight steps of 0.1 add up to just
    // under 0.8, and an event at 0.8 is still due. If several events are overdue, they are all
    // delivered now, in order.
    while (next_ < events_.size() && events_[next_].time <= now + 1e-9) {
        TimelineEvent e = events_[next_++];
        auto key = static_cast<eng::KeyCode>(e.key);
        eng::Vector2 at{e.x, e.y};
        if (e.kind == "focus")
            engine.SetApplicationFocus(e.flag);
        else if (e.kind == "pause")
            engine.SetApplicationPause(e.flag);
        else if (e.kind == "quit")
            engine.Quit();
        else if (e.kind == "down")
            eng::Input::TouchDown(e.finger, at);
        else if (e.kind == "move")
            eng::Input::TouchMove(e.finger, at);
        else if (e.kind == "up")
            eng::Input::TouchUp(e.finger, at);
        else if (e.kind == "cancel")
            eng::Input::TouchCancel(e.finger);
        else if (e.kind == "tap") {
            // A tap line names no finger, so it uses touch 0, the same one as drags and long
            // presses. The stored copy carries that id to the release.
            e.finger = 0;
            eng::Input::TouchDown(e.finger, at);
            pending_.push_back(e);
        } else if (e.kind == "keydown")
            eng::Input::KeyDown(key);
        else if (e.kind == "keyup")
            eng::Input::KeyUp(key);
        else if (e.kind == "key") {
            eng::Input::KeyDown(key);
            pending_.push_back(e);
        }
    }
}

}  // namespace corvanta::runner
