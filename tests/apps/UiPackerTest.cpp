/*
 * Packs a small picture package from a temporary source folder, then reads the written bundle back
 * through the engine and the UI package layer to compare names, sizes and pixels. The two writers
 * below put the inputs on disk. The same folders are then packed again with a package that names
 * an absent picture, which must fail with a message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "packer/Packer.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/render/Image.h"
#include "platform/ui/UiPackage.h"
#include "support/TestSupport.h"

namespace {

using namespace corvanta;
using namespace corvanta::platform;
namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
    // An ofstream does not create missing folders, so the parents are made first. WritePng does
    // not do this and relies on an earlier WriteText into the same folder.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WritePng(const fs::path& path, int w, int h, std::uint32_t rgba) {
    auto png = engine::Image(w, h, rgba).EncodePng();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// A package source with two pictures becomes one bundle whose pictures are regions of one
// atlas page, and loads back with the same pixels.
TEST(UiPackerTest, PacksPicturesIntoAtlasesThatLoadBack) {
    test::TempDir dir;
    const fs::path src = dir.path() / "src", game = dir.path() / "game";
    WriteText(src / "ui-src/Shop/package.json", R"({"name": "Shop", "items": [
        {"name": "red", "type": "image", "file": "red.png"},
        {"name": "blue", "type": "image", "file": "blue.png"},
        {"name": "Main", "children": [{"type": "image", "src": "red"}]}]})");
    WritePng(src / "ui-src/Shop/red.png", 3, 5, 0xFF0000FF);
    WritePng(src / "ui-src/Shop/blue.png", 4, 2, 0x0000FFFF);
    WriteText(src / "bundles.json", R"({"ui": "ui-src"})");
    pack::PackResult r = pack::Pack({src.string(), game.string(), "", {}});
    ASSERT_TRUE(r.ok) << r.error;
    auto bundle = engine::AssetBundle::LoadFromFile((game / "StreamingAssets/ui/shop").string());
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->Contains("shop_atlas0"));
    // A picture is reached by its item name through the package, not as an asset of its own in the
    // bundle.
    EXPECT_FALSE(bundle->Contains("red"));
    ui::UiPackage* pkg = ui::UiPackage::AddPackage(bundle, nullptr);
    ASSERT_TRUE(pkg);
    auto red = pkg->GetItemTexture("red"), blue = pkg->GetItemTexture("blue");
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(red->Native(), blue->Native());  // one page
    EXPECT_EQ(red->Width(), 3);
    EXPECT_EQ(blue->Height(), 2);
    // The region's pixels are the picture's.
    const auto& page = *red->Native()->Pixels();
    // UvRect is a fraction of the page with v growing upwards, while GetPixel counts rows from the
    // top, so y is flipped. On a page 16 high, a region 5 high with y = 11/16 starts at row 0, and
    // the added 1 lands inside the picture.
    const int px = static_cast<int>(red->UvRect().x * page.width + 1);
    const int py = static_cast<int>((1 - red->UvRect().y - red->UvRect().height) * page.height + 1);
    EXPECT_EQ(page.GetPixel(px, py), 0xFF0000FFu);
    ASSERT_TRUE(ui::UiPackage::CreateObject("Shop", "Main"));
    ui::UiPackage::RemoveAllPackages();

    WriteText(src / "ui-src/Shop/package.json", R"({"name": "Shop", "items": [
        {"name": "gone", "type": "image", "file": "gone.png"}]})");
    r = pack::Pack({src.string(), game.string(), "", {}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot read gone.png"), std::string::npos) << r.error;
}

}  // namespace
