// A headless game for host tests: a source tree packed by the real packer into a game folder,
// the application's folders pointed at it, and a start scene with "GameManager" and Main.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::test {

class GameTest : public EngineTest {
  protected:
    GameTest();
    ~GameTest() override;

    // Writes a file below the source tree.
    void Source(const std::string& relativePath, const std::string& text);
    // Packs the source tree (bundles.json written when absent) into the game folder; fails the
    // test on a packing error.
    void Pack();
    // Builds the start scene: "GameManager" with Main, and optionally a "Splash"-tagged object.
    void StartScene(bool withSplash = false);
    // Packs, builds the start scene and steps until the main script has run.
    void Boot();

    TempDir dir;
    std::filesystem::path source = dir.path() / "source";
    std::filesystem::path game = dir.path() / "game";
    std::filesystem::path data = dir.path() / "data";
};

}  // namespace corvanta::test
