// Touch, pointer and key input. Nothing is read from a device: tests and the runner inject
// events, which queue up and take effect together in the next frame's input phase, so every query
// answers the same thing for the whole of a frame.
// Each finger, key and the pointer changes at most once per frame (down, or up); a second
// change in the same frame waits for the next one, so a press and release between two frames
// still shows as "down" in one frame and "up" in the next, and no event is lost.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/EngineSystem.h"
#include "platform/engine/math/Vector2.h"

namespace corvanta::platform::engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

const char* TouchPhaseName(TouchPhase phase);

struct Touch {
    int fingerId = -1;
    Vector2 position;        // pixels, origin bottom-left
    Vector2 deltaPosition;   // change since the previous frame (zero in the Began frame)
    float deltaTime = 0.0f;  // time since the previous frame's report of this finger
    int tapCount = 0;        // 1, or more for quick taps at nearly the same place
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode {
    None,
    Backspace,
    Tab,
    Return,
    Escape,  // also the Android back button
    Space,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    Menu,
    Comma,
    Period,
    Minus,
    Equals,
    Slash,
    Backslash,
    Semicolon,
    Quote,
    BackQuote,
    LeftBracket,
    RightBracket,
    Count  // not a key: the number of key codes
};

// The enumerator's name, e.g. "UpArrow", "Alpha1".
const char* KeyCodeName(KeyCode key);
// For input timeline files: enumerator names in any case, with or without '_', '-' or ' '
// ("escape", "up_arrow", "a", "F5"), single characters ("1", ",", "/"), and common aliases
// ("esc", "enter", "back", "up", "ctrl", "shift", "alt"). Nothing for unknown names.
std::optional<KeyCode> ParseKeyCode(std::string_view name);

// The input state of one engine: events injected from any thread queue up under a lock and are
// applied together in the frame's input phase. Input's static functions reach the current
// engine's one; a new engine starts with no input at all.
class InputSystem final : public EngineSystem {
  public:
    InputSystem();
    ~InputSystem() override;
    void RunPhase(FramePhase phase) override;

    struct State;  // opaque outside Input.cpp
    State& GetState() { return *state_; }

  private:
    std::unique_ptr<State> state_;
};

// Injection is safe from any thread while the engine exists; the queries belong to the main
// thread. Without an engine, injections are dropped and the queries answer "no input".
class Input {
  public:
    static constexpr int kPointerButtons = 3;  // 0 primary, 1 secondary, 2 middle

    // Fingers. A down for a finger that is already down moves it; moves, ups and cancels of a
    // finger that is not down are ignored.
    static void TouchDown(int fingerId, const Vector2& position);
    static void TouchMove(int fingerId, const Vector2& position);
    static void TouchUp(int fingerId, const Vector2& position);
    static void TouchCancel(int fingerId);

    static void SetPointerPosition(const Vector2& position);
    static void PointerButtonDown(int button);
    static void PointerButtonUp(int button);

    static void KeyDown(KeyCode key);
    static void KeyUp(KeyCode key);

    static int TouchCount();
    // Throws std::out_of_range for an index outside 0..TouchCount()-1.
    static Touch GetTouch(int index);
    // In the order the fingers went down.
    static const std::vector<Touch>& Touches();

    static Vector2 PointerPosition();
    static bool GetPointerButton(int button);
    static bool GetPointerButtonDown(int button);
    static bool GetPointerButtonUp(int button);

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Any key or pointer button held / pressed this frame.
    static bool AnyKey();
    static bool AnyKeyDown();

    // With multi-touch off, a finger that goes down while another is down is ignored.
    static bool MultiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);
    // When on, pointer button 0 also acts as finger 0 at the pointer position (a desktop
    // stand-in for a phone screen). Off by default.
    static bool SimulateTouchesFromPointer();
    static void SetSimulateTouchesFromPointer(bool enabled);
};

}  // namespace corvanta::platform::engine
