#include "runner/InputTimeline.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/input/Input.h"

namespace corvanta::runner {
namespace eng = platform::engine;

namespace {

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
    if (!timeline) error = path + ":" + error;
    return timeline;
}

std::optional<InputTimeline> InputTimeline::Parse(const std::string& text, std::string& error) {
    InputTimeline timeline;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        TimelineEvent e;
        e.line = number;
        if (!(words >> e.time)) {
            std::string rest;
            if (std::istringstream(line) >> rest) {
                error = std::to_string(number) + ": a line starts with the time in seconds";
                return std::nullopt;
            }
            continue;  // blank or comment
        }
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
        } else if (e.kind == "cancel") {
            if (!(words >> e.finger)) return bad("cancel takes a finger id");
        } else if (e.kind == "tap") {
            if (!(words >> e.x >> e.y)) return bad("tap takes x y in pixels");
        } else if (e.kind == "key" || e.kind == "keydown" || e.kind == "keyup") {
            std::string name;
            if (!(words >> name)) return bad(e.kind + " takes a key name");
            auto key = eng::ParseKeyCode(name);
            if (!key) return bad("unknown key \"" + name + "\"");
            e.key = static_cast<int>(*key);
        } else {
            return bad("unknown event \"" + e.kind + "\"");
        }
        std::string extra;
        if (words >> extra) return bad("unexpected \"" + extra + "\"");
        timeline.events_.push_back(e);
    }
    std::stable_sort(
        timeline.events_.begin(), timeline.events_.end(),
        [](const TimelineEvent& a, const TimelineEvent& b) { return a.time < b.time; });
    return timeline;
}

void InputTimeline::Apply(eng::Engine& engine, double now) {
    for (const TimelineEvent& e : std::exchange(pending_, {})) {
        if (e.kind == "tap") eng::Input::TouchUp(e.finger, {e.x, e.y});
        if (e.kind == "key") eng::Input::KeyUp(static_cast<eng::KeyCode>(e.key));
    }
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
