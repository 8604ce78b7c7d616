// A headless engine with a stage of a known size, and a small package written to a temp folder:
// a 4x4 atlas of four coloured 2x2 cells, a click sound and a few components.
#pragma once

#include <fstream>
#include <string>

#include "platform/engine/render/Image.h"
#include "platform/engine/system/Screen.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiStage.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::test {

// Test base that sizes the process-wide stage before each test body and clears the package
// registry after it. A test calls WritePackage with its own TempDir, hands the returned folder to
// UiPackage::AddPackage, and puts the objects it creates on a stage layer.
class UiTest : public EngineTest {
  protected:
    // The screen is sized first because SyncSize brings the stage in line with it. Tests rely on
    // the height of 48 when they flip y, as in 48 - 5.
    UiTest() {
        platform::engine::Screen::SetSize(64, 48);
        stage().SyncSize();
    }
    // Packages are registered statically, so without this a "Test" package would still be found by
    // name in the next test of the same process.
    ~UiTest() override { platform::ui::UiPackage::RemoveAllPackages(); }
    platform::ui::UiStage& stage() { return platform::ui::UiStage::Instance(); }

    // Writes the sample package ("Test") into dir and answers the folder.
    static std::string WritePackage(const TempDir& dir, const std::string& json = DefaultJson()) {
        platform::engine::Image atlas(4, 4, 0);
        const std::uint32_t colors[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
        // Halving x and y picks the cell: (3, 0) gives 0 * 2 + 1 = 1, green, and (0, 2) gives 1 *
        // 2 + 0 = 2, blue.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) atlas.SetPixel(x, y, colors[(y / 2) * 2 + x / 2]);
        auto png = atlas.EncodePng();
        // Binary mode keeps newline translation out of the PNG bytes. The stream is a temporary,
        // so the file is flushed and closed when the statement ends.
        std::ofstream(dir.path() / "atlas0.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        // The text is written unchecked, so a test can pass malformed JSON.
        std::ofstream(dir.path() / "package.json") << json;
        return dir.str();
    }

    // The list's three rows need 3 * 10 + 2 * 2 = 34 pixels in a height of 24, so the third starts
    // right at the bottom edge.
    static std::string DefaultJson() {
        return R"({
  "name": "Test",
  "items": [
    {"name": "atlas0", "type": "atlas", "file": "atlas0.png"},
    {"name": "red", "type": "image", "atlas": "atlas0", "rect": [0, 0, 2, 2]},
    {"name": "green", "type": "image", "atlas": "atlas0", "rect": [2, 0, 2, 2]},
    {"name": "blue", "type": "image", "atlas": "atlas0", "rect": [0, 2, 2, 2]},
    {"name": "Item", "type": "component", "width": 20, "height": 10, "opaque": true,
     "children": [{"type": "image", "name": "bg", "src": "green", "width": 20, "height": 10}]},
    {"name": "Button", "type": "component", "width": 24, "height": 12,
     "children": [
       {"type": "button", "name": "btn", "width": 24, "height": 12, "children": [
         {"type": "image", "name": "up", "src": "blue", "width": 24, "height": 12},
         {"type": "image", "name": "down", "src": "red", "width": 24, "height": 12}]}]},
    {"name": "Panel", "type": "component", "width": 64, "height": 48,
     "children": [
       {"type": "graph", "name": "frame", "shape": "rect", "x": 2, "y": 2, "width": 60,
        "height": 44, "fillColor": "#203040", "lineColor": "#FFFFFF", "lineSize": 1,
        "touchable": false},
       {"type": "image", "name": "pic", "src": "red", "x": 4, "y": 4, "width": 8, "height": 8},
       {"type": "text", "name": "title", "text": "OK", "fontSize": 10, "x": 16, "y": 4,
        "color": "#FFFF00"},
       {"type": "component", "name": "go", "src": "Button", "x": 36, "y": 30},
       {"type": "list", "name": "list", "x": 4, "y": 16, "width": 20, "height": 24,
        "defaultItem": "Item", "lineGap": 2, "items": 3}
     ]}
  ]
})";
    }
};

}  // namespace corvanta::test
