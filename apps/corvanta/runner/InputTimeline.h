// An input timeline for the runner (--input FILE): application focus, pause and quit, touches
// and keys at given game times; drags along a path, pinches and long presses are laid out as
// finger events when the file is read. The format is described in docs/getting-started.md.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvanta::platform::engine {
class Engine;
}

namespace corvanta::runner {

struct TimelineEvent {
    double time = 0;
    std::string kind;  // focus, pause, quit, down, move, up, cancel, tap, key, keydown, keyup
                       // (drag, pinch and longpress become down/move/up when read)
    bool flag = false;
    int finger = 0;
    float x = 0, y = 0;
    int key = 0;  // a KeyCode
    int line = 0;
};

class InputTimeline {
  public:
    // Parses the file; nothing (and `error` with the line) when it cannot be read or a line is bad.
    static std::optional<InputTimeline> Load(const std::string& path, std::string& error);
    static std::optional<InputTimeline> Parse(const std::string& text, std::string& error);

    // Delivers every event due at game time `now` (application events at once, touches and keys
    // for the next frame). Taps and key presses release on the following call.
    void Apply(platform::engine::Engine& engine, double now);
    bool Finished() const { return next_ >= events_.size() && pending_.empty(); }
    const std::vector<TimelineEvent>& Events() const { return events_; }

  private:
    std::vector<TimelineEvent> events_;
    std::size_t next_ = 0;
    std::vector<TimelineEvent> pending_;  // releases of taps and key presses
};

}  // namespace corvanta::runner
