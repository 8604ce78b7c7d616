// Corvanta.Screen: the size, density, orientation, sleep setting and safe area of the screen,
// with the Corvanta.ScreenOrientation enumeration.
#include <stdexcept>
#include <string>

#include "platform/engine/system/Screen.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Screen;
using engine::ScreenOrientation;

// Publishes the orientation enumeration and the screen's properties to Lua. Orientations cross the
// boundary as plain ints: the getter casts to int, and the setter checks the number before casting
// it back. Only orientation and sleepTimeout are registered with a setter; the other properties
// are for reading.
void RegisterLua_Screen(LuaModule& m) {
    m.Enum("ScreenOrientation",
           {{"Portrait", static_cast<int>(ScreenOrientation::Portrait)},
            {"PortraitUpsideDown", static_cast<int>(ScreenOrientation::PortraitUpsideDown)},
            {"LandscapeLeft", static_cast<int>(ScreenOrientation::LandscapeLeft)},
            {"LandscapeRight", static_cast<int>(ScreenOrientation::LandscapeRight)},
            {"AutoRotation", static_cast<int>(ScreenOrientation::AutoRotation)}});
    m.Class<Screen>("Screen")
        .Constant("NeverSleep", Screen::NeverSleep)
        .Constant("SystemSetting", Screen::SystemSetting)
        .StaticProperty("width", &Screen::Width)
        .StaticProperty("height", &Screen::Height)
        .StaticProperty("dpi", &Screen::Dpi)
        .StaticProperty(
            "orientation", [] { return static_cast<int>(Screen::Orientation()); },
            [](int orientation) {
                // Accepts 0 up to AutoRotation, so AutoRotation has to stay the highest
                // enumerator; one added after it would be refused here. For example, -1 throws
                // "bad screen orientation -1" before SetOrientation is reached, so the orientation
                // stays as it was.
                if (orientation < 0 ||
                    orientation > static_cast<int>(ScreenOrientation::AutoRotation))
                    throw std::runtime_error("bad screen orientation " +
                                             std::to_string(orientation));
                Screen::SetOrientation(static_cast<ScreenOrientation>(orientation));
            })
        .StaticProperty("sleepTimeout", &Screen::SleepTimeout, &Screen::SetSleepTimeout)
        .StaticProperty("safeArea", &Screen::SafeArea);
}

}  // namespace corvanta::platform::lua::engine_wrap
