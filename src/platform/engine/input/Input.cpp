/*
 * Turns injected touch, pointer and key events into input state that holds still for a frame. The
 * injecting methods check their arguments and append events to a queue under its mutex. Once a
 * frame, InputSystem::RunPhase takes the whole queue, applies the events in order, puts back those
 * that must wait for the next frame, and builds the list of touches. The query methods read the
 * resulting frame state without a lock, so they belong on the thread that runs RunPhase. Without a
 * current engine, injected events are dropped and queries answer as if there were no input.
 */
#include "platform/engine/input/Input.h"

#include "platform/engine/Engine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {

namespace {

// Two taps count as one multi-tap when the second begins this soon after the first ended, this
// close to it.
constexpr float kMultiTapSeconds = 0.5f;
constexpr float kMultiTapPixels = 40.0f;
// Touches made from pointer button 0 use this finger id, so while simulation is on, a real finger
// 0 shares one record with them.
constexpr int kSimulatedFinger = 0;

constexpr int kKeyCount = static_cast<int>(KeyCode::Count);

// Indexed by KeyCode value, so the order must follow the enum. A missing entry at the end would
// leave a null pointer, which ParseKeyCode would then read as a string.
constexpr std::array<const char*, kKeyCount> kKeyNames = {
    "None",        "Backspace",
    "Tab",         "Return",
    "Escape",      "Space",
    "Delete",      "Insert",
    "Home",        "End",
    "PageUp",      "PageDown",
    "UpArrow",     "DownArrow",
    "LeftArrow",   "RightArrow",
    "Alpha0",      "Alpha1",
    "Alpha2",      "Alpha3",
    "Alpha4",      "Alpha5",
    "Alpha6",      "Alpha7",
    "Alpha8",      "Alpha9",
    "A",           "B",
    "C",           "D",
    "E",           "F",
    "G",           "H",
    "I",           "J",
    "K",           "L",
    "M",           "N",
    "O",           "P",
    "Q",           "R",
    "S",           "T",
    "U",           "V",
    "W",           "X",
    "Y",           "Z",
    "F1",          "F2",
    "F3",          "F4",
    "F5",          "F6",
    "F7",          "F8",
    "F9",          "F10",
    "F11",         "F12",
    "LeftShift",   "RightShift",
    "LeftControl", "RightControl",
    "LeftAlt",     "RightAlt",
    "Menu",        "Comma",
    "Period",      "Minus",
    "Equals",      "Slash",
    "Backslash",   "Semicolon",
    "Quote",       "BackQuote",
    "LeftBracket", "RightBracket",
};

struct Alias {
    const char* name;
    KeyCode key;
};

// Extra spellings accepted by ParseKeyCode. Words must be in lower case without separators,
// because they are compared with a squashed name. The entries for "-" and space can be found only
// by the single-character path, since squashing removes both.
constexpr Alias kAliases[] = {
    {"esc", KeyCode::Escape},
    {"back", KeyCode::Escape},
    {"enter", KeyCode::Return},
    {"ret", KeyCode::Return},
    {"del", KeyCode::Delete},
    {"ins", KeyCode::Insert},
    {"pgup", KeyCode::PageUp},
    {"pgdn", KeyCode::PageDown},
    {"pagedn", KeyCode::PageDown},
    {"up", KeyCode::UpArrow},
    {"down", KeyCode::DownArrow},
    {"left", KeyCode::LeftArrow},
    {"right", KeyCode::RightArrow},
    {"arrowup", KeyCode::UpArrow},
    {"arrowdown", KeyCode::DownArrow},
    {"arrowleft", KeyCode::LeftArrow},
    {"arrowright", KeyCode::RightArrow},
    {"shift", KeyCode::LeftShift},
    {"lshift", KeyCode::LeftShift},
    {"rshift", KeyCode::RightShift},
    {"ctrl", KeyCode::LeftControl},
    {"control", KeyCode::LeftControl},
    {"lctrl", KeyCode::LeftControl},
    {"rctrl", KeyCode::RightControl},
    {"alt", KeyCode::LeftAlt},
    {"lalt", KeyCode::LeftAlt},
    {"ralt", KeyCode::RightAlt},
    {"backspace", KeyCode::Backspace},
    {"bksp", KeyCode::Backspace},
    {",", KeyCode::Comma},
    {".", KeyCode::Period},
    {"-", KeyCode::Minus},
    {"=", KeyCode::Equals},
    {"/", KeyCode::Slash},
    {"\\", KeyCode::Backslash},
    {";", KeyCode::Semicolon},
    {"'", KeyCode::Quote},
    {"`", KeyCode::BackQuote},
    {"[", KeyCode::LeftBracket},
    {"]", KeyCode::RightBracket},
    {" ", KeyCode::Space},
};

enum class EventKind {
    TouchDown,
    TouchMove,
    TouchUp,
    TouchCancel,
    PointerPosition,
    PointerDown,
    PointerUp,
    KeyDown,
    KeyUp
};

// One injected change, waiting in the queue. The position has meaning for touches and pointer
// moves; button and key events leave it at its default.
struct Event {
    EventKind kind;
    int id = 0;  // finger, button or key
    Vector2 position;
    bool keepPosition = false;  // a lift whose reported position was unusable
};

bool Finite(const Vector2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Non-finite positions never enter the input state: downs and moves are refused, a lift keeps
// the finger's last position so that the finger does not stay down for ever.
bool RefusedPosition(const char* what, int id, const Vector2& p) {
    if (Finite(p)) return false;
    Log::Warning(std::string("Input: ") + what + " of finger " + std::to_string(id) +
                 " refused: position (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                 ") is not finite");
    return true;
}

// What an event belongs to; once one event of a source waits for the next frame, every later
// event of that source waits too, so each source keeps its order.
enum class Source { Finger, Pointer, Key };

// The pointer's moves and all its buttons share one source. If a button change has to wait, later
// moves wait too, so the click is not seen at a place the pointer reached after it. Fingers and
// keys are told apart by id and do not hold each other back.
std::pair<Source, int> SourceOf(const Event& e) {
    switch (e.kind) {
        case EventKind::TouchDown:
        case EventKind::TouchMove:
        case EventKind::TouchUp:
        case EventKind::TouchCancel:
            return {Source::Finger, e.id};
        case EventKind::PointerPosition:
        case EventKind::PointerDown:
        case EventKind::PointerUp:
            return {Source::Pointer, 0};
        case EventKind::KeyDown:
        case EventKind::KeyUp:
            return {Source::Key, e.id};
    }
    return {Source::Key, 0};
}

// A finger on the screen, or one that left it this frame. The record of a lifted finger stays for
// one frame so that its end can be reported, and `changed` limits it to one beginning or end per
// frame.
struct Finger {
    int id = 0;
    Vector2 position;
    Vector2 previous;  // position at the end of the previous frame
    TouchPhase phase = TouchPhase::Began;
    bool changed = false;  // began, ended or was cancelled this frame
    int tapCount = 1;
};

// `held` lasts from press to release, while the other flags are cleared at the start of each
// frame. As `changed` admits one transition per frame, `down` and `up` are not both set in the
// same frame.
struct Button {
    bool held = false;
    bool down = false;     // pressed this frame
    bool up = false;       // released this frame
    bool changed = false;  // down or up applied this frame
};

// Injection side, under the lock. The queued pointer position and button 0 let simulated
// touches be generated at injection time, in order with everything else.
struct Queue {
    std::mutex mutex;
    std::deque<Event> events;
    Vector2 pointerPosition;
    bool button0Held = false;
    bool multiTouch = true;
    bool simulate = false;
};

// Frame side, main thread only.
struct FrameState {
    // Sum of the unscaled frame times, used to measure the gap between taps.
    double time = 0.0;
    std::vector<Finger> fingers;
    std::vector<Touch> touches;
    Vector2 pointerPosition;
    std::array<Button, Input::kPointerButtons> buttons{};
    std::array<Button, kKeyCount> keys{};
    // The last finished tap, for counting multi-taps.
    bool hasLastTap = false;
    double lastTapTime = 0.0;
    Vector2 lastTapPosition;
    int lastTapCount = 0;
};

}  // namespace

struct InputSystem::State {
    Queue queue;
    FrameState frame;
};

namespace {

// Declared ahead because Q and F need it; it is defined at the end, in the same unnamed namespace.
InputSystem::State* CurrentState();

// The current engine's injection queue; null without an engine.
Queue* Q() {
    InputSystem::State* state = CurrentState();
    return state ? &state->queue : nullptr;
}

// The current engine's frame state; without an engine, a frame with no input.
const FrameState& F() {
    // A static object, so that references handed out by queries such as Touches stay valid without
    // an engine.
    static const FrameState none;
    InputSystem::State* state = CurrentState();
    return state ? state->frame : none;
}

void Push(const Event& e) {
    Queue* q = Q();
    if (!q) return;
    std::lock_guard lock(q->mutex);
    q->events.push_back(e);
}

bool ValidKey(KeyCode key) {
    const int k = static_cast<int>(key);
    // Apply indexes the key array without a check and relies on this test having been made before
    // the event was queued.
    return k > static_cast<int>(KeyCode::None) && k < kKeyCount;
}

// Also finds fingers that ended this frame. The pointer goes into the vector, so it must not be
// kept across an insertion or removal.
Finger* FindFinger(FrameState& f, int id) {
    for (Finger& finger : f.fingers)
        if (finger.id == id) return &finger;
    return nullptr;
}

bool IsEnded(const Finger& finger) {
    return finger.phase == TouchPhase::Ended || finger.phase == TouchPhase::Canceled;
}

// Tap number for a touch beginning now. If a first tap ended at 2.0 s, a touch at 2.3 s 10 units
// away is tap 2; at 2.6 s it would be tap 1 again. Time moves once per frame, so gaps are measured
// in whole frames.
int TapCountFor(const FrameState& f, const Vector2& position) {
    if (f.hasLastTap && f.time - f.lastTapTime <= kMultiTapSeconds &&
        Vector2::Distance(position, f.lastTapPosition) <= kMultiTapPixels)
        return f.lastTapCount + 1;
    return 1;
}

// Presses and releases of a button or key; false when the change must wait for the next frame.
bool PressButton(Button& b) {
    if (b.held) return true;  // a repeated down changes nothing
    // Already released this frame: pressing again now would hide the release from code that reads
    // the state once per frame.
    if (b.changed) return false;
    b.held = b.down = b.changed = true;
    return true;
}

bool ReleaseButton(Button& b) {
    if (!b.held) return true;  // an up without a down changes nothing
    // A press and release injected together are spread over two frames, so even the quickest click
    // is seen as held for one frame.
    if (b.changed) return false;
    b.held = false;
    b.up = b.changed = true;
    return true;
}

// Applies one event; false when it must wait for the next frame.
bool Apply(FrameState& f, const Event& e, bool multiTouch) {
    // Events that change nothing still answer true: they are used up, where false would queue them
    // again frame after frame.
    switch (e.kind) {
        case EventKind::TouchDown: {
            if (Finger* finger = FindFinger(f, e.id)) {
                if (IsEnded(*finger)) return false;  // a new touch on a finger lifted this frame
                // A repeated down on a finger that is still down acts as a move.
                finger->position = e.position;
                return true;
            }
            // With multi-touch off, a finger already down blocks new ones, but one lifted this
            // frame does not. The moves and lift of an ignored finger find no record and are
            // dropped as well.
            if (!multiTouch) {
                for (const Finger& other : f.fingers)
                    if (!IsEnded(other)) return true;  // ignored
            }
            Finger finger;
            finger.id = e.id;
            // Starting with both positions equal means there is no movement before the finger's
            // first real move.
            finger.position = finger.previous = e.position;
            finger.phase = TouchPhase::Began;
            finger.changed = true;
            finger.tapCount = TapCountFor(f, e.position);
            f.fingers.push_back(finger);
            return true;
        }
        case EventKind::TouchMove: {
            Finger* finger = FindFinger(f, e.id);
            if (finger && !IsEnded(*finger)) finger->position = e.position;
            return true;
        }
        case EventKind::TouchUp:
        case EventKind::TouchCancel: {
            Finger* finger = FindFinger(f, e.id);
            if (!finger || IsEnded(*finger)) return true;
            if (finger->changed) return false;  // went down this frame: lift it in the next
            if (e.kind == EventKind::TouchUp) {
                if (!e.keepPosition) finger->position = e.position;
                finger->phase = TouchPhase::Ended;
            } else {
                finger->phase = TouchPhase::Canceled;
            }
            finger->changed = true;
            return true;
        }
        case EventKind::PointerPosition:
            f.pointerPosition = e.position;
            return true;
        case EventKind::PointerDown:
            // Button ids were range-checked when injected, so they index the array directly.
            return PressButton(f.buttons[e.id]);
        case EventKind::PointerUp:
            return ReleaseButton(f.buttons[e.id]);
        case EventKind::KeyDown:
            return PressButton(f.keys[e.id]);
        case EventKind::KeyUp:
            return ReleaseButton(f.keys[e.id]);
    }
    return true;
}

// Makes names comparable: "Page_Up", "page-up" and "PAGE UP" all become "pageup". The cast to
// unsigned char is needed because std::tower is undefined for negative values.
std::string Squash(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '_' || c == '-' || c == ' ') continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

}  // namespace

const char* TouchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began:
            return "Began";
        case TouchPhase::Moved:
            return "Moved";
        case TouchPhase::Stationary:
            return "Stationary";
        case TouchPhase::Ended:
            return "Ended";
        case TouchPhase::Canceled:
            return "Canceled";
    }
    return "Unknown";
}

const char* KeyCodeName(KeyCode key) {
    const int k = static_cast<int>(key);
    // Values outside the table answer "None", so the result can be used as a string without a
    // check.
    return k >= 0 && k < kKeyCount ? kKeyNames[k] : "None";
}

std::optional<KeyCode> ParseKeyCode(std::string_view name) {
    // Punctuation and the space bar, before separators are squashed away.
    if (name.size() == 1) {
        // A single digit or letter is turned into a key by its offset: "7" gives Alpha0 + 7. This
        // needs the digits and the letters to be consecutive in KeyCode.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        if (c >= '0' && c <= '9')
            return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
        if (c >= 'a' && c <= 'z')
            return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'a'));
        for (const Alias& a : kAliases)
            if (std::string_view(a.name) == std::string_view(&c, 1)) return a.key;
        return std::nullopt;
    }
    const std::string n = Squash(name);
    // Names made only of separators, such as "--", have nothing left to compare.
    if (n.empty()) return std::nullopt;
    // Starts at 1, so "None" is not accepted as a key. Full key names are tried before the
    // aliases.
    for (int k = 1; k < kKeyCount; ++k)
        if (n == Squash(kKeyNames[k])) return static_cast<KeyCode>(k);
    for (const Alias& a : kAliases)
        if (n == a.name) return a.key;
    return std::nullopt;
}

void Input::TouchDown(int fingerId, const Vector2& position) {
    if (RefusedPosition("touch down", fingerId, position)) return;
    Push({EventKind::TouchDown, fingerId, position});
}

void Input::TouchMove(int fingerId, const Vector2& position) {
    if (RefusedPosition("touch move", fingerId, position)) return;
    Push({EventKind::TouchMove, fingerId, position});
}

void Input::TouchUp(int fingerId, const Vector2& position) {
    if (RefusedPosition("position of the touch up", fingerId, position)) {
        // The lift is queued even so, marked to keep the finger's last good position.
        Push({EventKind::TouchUp, fingerId, {}, true});
        return;
    }
    Push({EventKind::TouchUp, fingerId, position});
}

void Input::TouchCancel(int fingerId) {
    Push({EventKind::TouchCancel, fingerId, {}});
}

void Input::SetPointerPosition(const Vector2& position) {
    if (!Finite(position)) {
        Log::Warning("Input: pointer position (" + std::to_string(position.x) + ", " +
                     std::to_string(position.y) + ") refused: not finite");
        return;
    }
    Queue* qp = Q();
    if (!qp) return;
    Queue& q = *qp;
    std::lock_guard lock(q.mutex);
    // Remembered on the queue side because the frame's own position may lag behind; a simulated
    // touch begins and ends at the position injected last.
    q.pointerPosition = position;
    q.events.push_back({EventKind::PointerPosition, 0, position});
    // Touches have no hovering, so moves are passed on only while button 0 is down. Both events go
    // in under one lock, so nothing can come between them.
    if (q.simulate && q.button0Held)
        q.events.push_back({EventKind::TouchMove, kSimulatedFinger, position});
}

void Input::PointerButtonDown(int button) {
    if (button < 0 || button >= kPointerButtons) return;
    Queue* qp = Q();
    if (!qp) return;
    Queue& q = *qp;
    std::lock_guard lock(q.mutex);
    q.events.push_back({EventKind::PointerDown, button, {}});
    // A repeated down of button 0 is queued, where Apply ignores it, but does not begin a second
    // simulated touch.
    if (button != 0 || q.button0Held) return;
    // Tracked even when simulation is off. If simulation is turned on during a press, the moves
    // that follow find no finger and do nothing until the next press.
    q.button0Held = true;
    if (q.simulate) q.events.push_back({EventKind::TouchDown, kSimulatedFinger, q.pointerPosition});
}

void Input::PointerButtonUp(int button) {
    if (button < 0 || button >= kPointerButtons) return;
    Queue* qp = Q();
    if (!qp) return;
    Queue& q = *qp;
    std::lock_guard lock(q.mutex);
    q.events.push_back({EventKind::PointerUp, button, {}});
    // An up without a down must not end a simulated touch that was not begun.
    if (button != 0 || !q.button0Held) return;
    q.button0Held = false;
    if (q.simulate) q.events.push_back({EventKind::TouchUp, kSimulatedFinger, q.pointerPosition});
}

void Input::KeyDown(KeyCode key) {
    if (ValidKey(key)) Push({EventKind::KeyDown, static_cast<int>(key), {}});
}

void Input::KeyUp(KeyCode key) {
    if (ValidKey(key)) Push({EventKind::KeyUp, static_cast<int>(key), {}});
}

InputSystem::InputSystem() : state_(std::make_unique<State>()) {}
// Defined here because destroying the unique_ptr needs the complete State type.
InputSystem::~InputSystem() = default;

// Builds one frame of input: take the queue, clear last frame's transitions, apply the events,
// return those that must wait, then report the touches. Transitions must be cleared before the
// events are applied, or every change would look like the second one of its frame and be put off.
void InputSystem::RunPhase(FramePhase) {
    const float deltaTime = Engine::Current().GetClock().unscaledDeltaTime;
    FrameState& f = state_->frame;
    f.time += deltaTime;

    // Swapping the queue out keeps the lock short, so injectors do not wait while events are
    // applied. The multi-touch setting is copied with it and holds for the whole batch.
    std::deque<Event> events;
    bool multiTouch;
    {
        Queue& q = state_->queue;
        std::lock_guard lock(q.mutex);
        events.swap(q.events);
        multiTouch = q.multiTouch;
    }

    // Last frame's Ended and Canceled fingers were reported once; now they are gone.
    std::erase_if(f.fingers, [](const Finger& finger) { return IsEnded(finger); });
    for (Finger& finger : f.fingers) {
        // Taken before any event is applied, so a touch's delta covers all of this frame's moves
        // together.
        finger.previous = finger.position;
        finger.changed = false;
    }
    for (Button& b : f.buttons) b.down = b.up = b.changed = false;
    for (Button& b : f.keys) b.down = b.up = b.changed = false;

    std::deque<Event> later;
    // Sources with an event held back. Down, up, down of one finger injected together take three
    // frames: the first down now, the lift in the next frame, and the second down in the third,
    // once the lifted finger's record has been removed.
    std::set<std::pair<Source, int>> waiting;
    for (const Event& e : events) {
        const auto source = SourceOf(e);
        if (waiting.count(source) || !Apply(f, e, multiTouch)) {
            waiting.insert(source);
            later.push_back(e);
        }
    }
    if (!later.empty()) {
        Queue& q = state_->queue;
        std::lock_guard lock(q.mutex);
        // Ahead of anything injected while this frame was being applied.
        q.events.insert(q.events.begin(), later.begin(), later.end());
    }

    f.touches.clear();
    for (Finger& finger : f.fingers) {
        Touch t;
        t.fingerId = finger.id;
        t.position = finger.position;
        t.tapCount = finger.tapCount;
        // The delta of a new touch stays at Touch's default. A move in the same frame shows in its
        // position, but the phase remains Began.
        if (finger.changed && finger.phase == TouchPhase::Began) {
            t.phase = TouchPhase::Began;
        } else {
            // An unchanged finger gets its phase from comparing positions; one that ended or was
            // cancelled keeps the phase Apply gave it.
            if (!finger.changed) {
                const bool moved = finger.position.x != finger.previous.x ||
                                   finger.position.y != finger.previous.y;
                finger.phase = moved ? TouchPhase::Moved : TouchPhase::Stationary;
            }
            t.phase = finger.phase;
            t.deltaPosition = finger.position - finger.previous;
            t.deltaTime = deltaTime;
        }
        // A cancelled touch does not count as a tap. A lifted one does, however long it was held,
        // and its count is what TapCountFor adds to.
        if (t.phase == TouchPhase::Ended) {
            f.hasLastTap = true;
            f.lastTapTime = f.time;
            f.lastTapPosition = finger.position;
            f.lastTapCount = finger.tapCount;
        }
        f.touches.push_back(t);
    }
}

int Input::TouchCount() {
    return static_cast<int>(F().touches.size());
}

Touch Input::GetTouch(int index) {
    const auto& touches = F().touches;
    if (index < 0 || index >= static_cast<int>(touches.size()))
        throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) + " outside 0.." +
                                std::to_string(touches.size()));
    return touches[static_cast<size_t>(index)];
}

const std::vector<Touch>& Input::Touches() {
    // RunPhase rebuilds this list, so references and iterators into it should not be kept from one
    // frame to the next.
    return F().touches;
}

Vector2 Input::PointerPosition() {
    return F().pointerPosition;
}

bool Input::GetPointerButton(int button) {
    // The range is tested first, so an unknown button reads as not held instead of indexing past
    // the array.
    return button >= 0 && button < kPointerButtons && F().buttons[button].held;
}

bool Input::GetPointerButtonDown(int button) {
    return button >= 0 && button < kPointerButtons && F().buttons[button].down;
}

bool Input::GetPointerButtonUp(int button) {
    return button >= 0 && button < kPointerButtons && F().buttons[button].up;
}

bool Input::GetKey(KeyCode key) {
    return ValidKey(key) && F().keys[static_cast<int>(key)].held;
}

bool Input::GetKeyDown(KeyCode key) {
    // True during the one frame in which the press was applied, which can be later than the frame
    // it was injected in.
    return ValidKey(key) && F().keys[static_cast<int>(key)].down;
}

bool Input::GetKeyUp(KeyCode key) {
    return ValidKey(key) && F().keys[static_cast<int>(key)].up;
}

bool Input::AnyKey() {
    const FrameState& f = F();
    // Pointer buttons count as keys here; touches do not.
    return std::any_of(f.keys.begin(), f.keys.end(), [](const Button& b) { return b.held; }) ||
           std::any_of(f.buttons.begin(), f.buttons.end(), [](const Button& b) { return b.held; });
}

bool Input::AnyKeyDown() {
    const FrameState& f = F();
    return std::any_of(f.keys.begin(), f.keys.end(), [](const Button& b) { return b.down; }) ||
           std::any_of(f.buttons.begin(), f.buttons.end(), [](const Button& b) { return b.down; });
}

bool Input::MultiTouchEnabled() {
    Queue* q = Q();
    // The same value a new queue starts with.
    if (!q) return true;
    std::lock_guard lock(q->mutex);
    return q->multiTouch;
}

void Input::SetMultiTouchEnabled(bool enabled) {
    Queue* qp = Q();
    if (!qp) return;
    Queue& q = *qp;
    std::lock_guard lock(q.mutex);
    // Takes effect from the next batch RunPhase takes, including events already queued. Fingers
    // that are already down stay down.
    q.multiTouch = enabled;
}

bool Input::SimulateTouchesFromPointer() {
    Queue* q = Q();
    if (!q) return false;
    std::lock_guard lock(q->mutex);
    return q->simulate;
}

void Input::SetSimulateTouchesFromPointer(bool enabled) {
    Queue* qp = Q();
    if (!qp) return;
    Queue& q = *qp;
    std::lock_guard lock(q.mutex);
    // Affects pointer events injected from now on; those already queued stay as they are.
    q.simulate = enabled;
}

namespace {
InputSystem::State* CurrentState() {
    Engine* engine = Engine::TryCurrent();
    return engine ? &engine->GetInput().GetState() : nullptr;
}
}  // namespace

}  // namespace corvanta::platform::engine
