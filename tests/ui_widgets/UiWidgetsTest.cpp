/*
 * Exercises the UI widgets against small packages written to temporary directories: the sweeping
 * row, the stacking list, emoji parsing, package reference counts, texture loading and tweens
 * driven from Lua. The fixture registers the widget classes, adds three packages and clears the
 * reference counts before each test, so tests build objects by package and item name. Package
 * counts, the bundle mode flag and the emoji parser are shared by the whole process, so a test
 * that changes them affects what runs after it. Expected positions are worked out by hand from a
 * row 800 wide and cards of 100 x 50.
 */
#include <gtest/gtest.h>

#include "boot/HostLuaClasses.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/UiFixture.h"
#include "platform/ui/UiTween.h"
#include "ui_widgets/EmojiParser.h"
#include "ui_widgets/ExUIPackage.h"
#include "ui_widgets/SweepList.h"
#include "ui_widgets/TweenUtils.h"
#include "ui_widgets/UiWidgetsLua.h"

namespace corvanta {
namespace {

using platform::engine::LogLevel;
using platform::ui::UiObjectPtr;
using platform::ui::UiPackage;
using test::TempDir;

// Items of 100 x 50 for the lists, an "emoji" package with two pictures, one outside the
// scanned range, and "CommonResources" with one picture.
class WidgetsTest : public test::UiTest {
  protected:
    WidgetsTest() {
        // Registration comes before any object is created, because the casts to SweepList and
        // ExList below succeed only if the "extension" names in the package produce those classes.
        RegisterUiWidgetsComponents();
        // The sizes feed the expected numbers: the Row width of 800 sets the marks p1 to p4, and
        // the Stack background is 120 wide, more than its list's 100, so a test can tell which of
        // the two is used.
        WritePackage(items, R"({"name":"Items","items":[
            {"name":"atlas0","type":"atlas","file":"atlas0.png"},
            {"name":"px","type":"image","atlas":"atlas0","rect":[0,0,2,2]},
            {"name":"Card","width":100,"height":50},
            {"name":"Row","extension":"SweepList","width":800,"height":60},
            {"name":"Stack","extension":"ExList","width":100,"height":10,
             "children":[{"type":"loader","name":"background","width":120,"height":10}]}]})");
        WritePackage(emoji, R"({"name":"emoji","items":[
            {"name":"atlas0","type":"atlas","file":"atlas0.png"},
            {"name":"1f600","type":"image","atlas":"atlas0","rect":[0,0,2,2]},
            {"name":"1f004","type":"image","atlas":"atlas0","rect":[2,0,2,2]}]})");
        WritePackage(common, R"({"name":"CommonResources","items":[
            {"name":"atlas0","type":"atlas","file":"atlas0.png"},
            {"name":"coin","type":"image","atlas":"atlas0","rect":[0,2,2,2]}]})");
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        for (auto* d : {&items, &emoji, &common}) EXPECT_TRUE(UiPackage::AddPackage(d->str()));
        // The counts are static and outlive a fixture, so leftovers from an earlier test would
        // shift the results of RemovePackage.
        ExUIPackage::_packageRefs.clear();
    }
    // Builds a row of n cards, each tagged with its index. Refresh comes last because it lays out
    // the children that were added. The null check is an EXPECT since ASSERT cannot be used in a
    // function that returns a value.
    std::shared_ptr<SweepList> Row(int n) {
        auto row = std::dynamic_pointer_cast<SweepList>(UiPackage::CreateObject("Items", "Row"));
        EXPECT_TRUE(row);
        for (int i = 0; i < n; ++i) row->AddItemFromPool("ui://Items/Card")->tag = i;
        row->Refresh();
        return row;
    }
    TempDir items, emoji, common;
};

TEST_F(WidgetsTest, SweepListMarksAndScaleRamps) {
    auto row = Row(0);
    // W = 800: p1 = 400 - 185 - 166.5 - 115.
    EXPECT_FLOAT_EQ(row->p1, -66.5f);
    // The marks hang together: p2 = 400 - 185 - 115 = 100, p3 lies two steps of 185 further at
    // 470, and p4 = 470 + 166.5, where 166.5 is a step at scale 0.9.
    EXPECT_FLOAT_EQ(row->p2, 100.0f);
    EXPECT_FLOAT_EQ(row->p3, 470.0f);
    EXPECT_FLOAT_EQ(row->p4, 636.5f);
    struct Case {
        float pos, scale;
    } cases[] = {{-100, 0.9f}, {-66.5f, 0.9f},   {16.75f, 0.95f}, {100, 1},
                 {300, 1},     {553.25f, 0.95f}, {636.5f, 0.9f},  {700, 0.9f}};
    // Scale is 1 from p2 to p3, falls linearly to 0.9 at p1 and p4, and stays there beyond them.
    // Halfway from p1 to p2, at 16.75, it is 0.95.
    for (const auto& c : cases) EXPECT_NEAR(row->CaculateScale(c.pos).x, c.scale, 1e-4) << c.pos;
    // Far positions are squeezed, and not continuous with the plain ones.
    row->MoveOffset = 0;
    // Item 4 would be at 4 * 185 = 740, past p4, so it lands at 148 + 470 = 618, which is left of
    // p4.
    EXPECT_FLOAT_EQ(row->CalculateOffset(4), 740 * 0.2f + 470);
    row->MoveOffset = -200;
    // Item 0 would be at -200, left of p1, and is squeezed to -66.5 - 40 = -106.5.
    EXPECT_FLOAT_EQ(row->CalculateOffset(0), -66.5f + -200 * 0.2f);
}

TEST_F(WidgetsTest, SweepListDragsAreBlockedAtTheEndsAndTheSkippedDistanceCarriesOver) {
    auto row = Row(5);
    // Refresh puts the first item at p2: dragging right is refused.
    EXPECT_FLOAT_EQ(row->GetChildAt(0)->X(), 100.0f + 0 * 185);
    // Puts the first item just right of p2, the state in which a drag to the right has to be
    // refused.
    row->GetChildAt(0)->SetX(101);
    row->OnSwipeBegin(10);
    // The refused move must not advance beforeMoveX from 10; the next step depends on that.
    row->OnSwipeMove(30);
    EXPECT_EQ(row->MoveOffset, 0);
    // A move to the left is accepted and moves by the whole distance from x = 10.
    row->OnSwipeMove(-40);
    // The distance is -40 - 10 = -50, not -40 - 30 = -70, since the refused position 30 was never
    // stored.
    EXPECT_FLOAT_EQ(row->MoveOffset, -50);
    EXPECT_FLOAT_EQ(row->beforeMoveX, -40);
    // A moved item sits at index * 185 + MoveOffset, here 185 - 50 = 135. That is between p2 and
    // p3, so its scale stays 1.
    EXPECT_FLOAT_EQ(row->GetChildAt(1)->X(), 135);
    EXPECT_FLOAT_EQ(row->GetChildAt(1)->ScaleX(), 1);
}

TEST_F(WidgetsTest, SweepListSnapsOnlyRowsOfMoreThanThree) {
    auto three = Row(3);
    three->MoveOffset = -30;
    three->MoveItem();
    const float before = three->GetChildAt(0)->X();
    three->OnSwipeEnd();
    // With three items the end of a swipe leaves every position as MoveItem set it.
    EXPECT_EQ(three->GetChildAt(0)->X(), before);

    auto row = Row(6);
    row->MoveOffset = -200;  // item 1 at -15: the first at or right of p2 - 92.5 = 7.5 is item 2
    row->MoveItem();
    row->OnSwipeEnd();
    // Item 2 was at 370 - 200 = 170 and becomes the anchor at p2; the next two take the full-size
    // slots at steps of 185.
    EXPECT_FLOAT_EQ(row->GetChildAt(2)->X(), 100);
    EXPECT_FLOAT_EQ(row->GetChildAt(3)->X(), 285);
    EXPECT_FLOAT_EQ(row->GetChildAt(4)->X(), 470);
    EXPECT_FLOAT_EQ(row->GetChildAt(4)->ScaleX(), 1);
    // Items outside the three slots are squeezed and then shifted by 20: item 1 ends at -66.5 -
    // 33.3 + 20 = -79.8, and item 5 at 656.5.
    EXPECT_FLOAT_EQ(row->GetChildAt(1)->X(), -66.5f - 185 * 0.9f * 0.2f + 20);
    EXPECT_FLOAT_EQ(row->GetChildAt(0)->ScaleX(), 0.9f);
    EXPECT_FLOAT_EQ(row->GetChildAt(5)->X(), 636.5f + 20);
    EXPECT_FLOAT_EQ(row->MoveOffset, -200);  // the snap leaves the offset alone
}

TEST_F(WidgetsTest, SweepListPoolRecyclesAndRemovesByRange) {
    auto row = Row(4);
    // The end index may lie past the last child. Children 1 to 3 go to the pool and child 0 stays.
    row->RemoveChildrenToPool(1, 99);  // through the last child
    EXPECT_EQ(row->NumChildren(), 1);
    EXPECT_EQ(row->itemPool().Count("ui://Items/Card"), 3u);
    // An unchanged count of live objects shows that the next card is reused, not created.
    const std::size_t live = platform::ui::UiObject::LiveCount();
    row->AddItemFromPool("ui://Items/Card");
    EXPECT_EQ(platform::ui::UiObject::LiveCount(), live);  // from the pool
    EXPECT_FLOAT_EQ(row->GetChildAt(1)->PivotX(), 0.5f);
    row->RemoveChildrenToPool();
    EXPECT_EQ(row->NumChildren(), 0);
    row->RemoveChildrenToPool();  // empty: nothing happens
    EXPECT_EQ(row->GetFromPool("ui://Items/None"), nullptr);
    // Two cards were still in the pool and two came back from the row. The failed lookup of an
    // unknown item adds nothing.
    EXPECT_EQ(row->itemPool().Count(), 4u);
    row->Dispose();
    EXPECT_EQ(row->itemPool().Count(), 0u);
}

TEST_F(WidgetsTest, ExListStacksItemsInsideItsMargins) {
    auto list = std::dynamic_pointer_cast<ExList>(UiPackage::CreateObject("Items", "Stack"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->background);
    // The item width comes from the background, 120, and not from the list's own width of 100.
    EXPECT_EQ(list->ItemWidth, 120);
    // The arguments are top, bottom, left and right margins, as the results show: an empty list is
    // 5 + 7 = 12 high and the first item goes to (3, 5).
    list->SetBound(5, 7, 3, 4);
    EXPECT_EQ(list->background->Height(), 12);
    auto a = UiPackage::CreateObject("Items", "Card");
    auto b = UiPackage::CreateObject("Items", "Card");
    list->Insert(a);
    EXPECT_EQ(a->X(), 3);
    EXPECT_EQ(a->Y(), 5);
    list->Insert(b);
    EXPECT_EQ(b->Y(), 55);
    // Width is 3 + 120 + 4 = 127, and height is 5 + 50 + 50 + 7 = 112.
    EXPECT_EQ(list->background->Width(), 127);
    EXPECT_EQ(list->background->Height(), 112);
    list->Clear();
    // Clear disposes the items even though this test still holds pointers to them.
    EXPECT_TRUE(a->Disposed());
    EXPECT_EQ(list->ItemCount, 0);
    EXPECT_EQ(list->background->Height(), 12);
}

TEST_F(WidgetsTest, EmojiCodesBecomeImagesOfTheEmojiPackage) {
    auto& p = EmojiParser::inst();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"hi [:1f600]!", "hi <img src='ui://emoji/1f600'/>!"},
        {"[:1F600]", "<img src='ui://emoji/1f600'/>"},
        {"[:1f601]", "[:1f601]"},  // no picture
        {"[:1f004]", "[:1f004]"},  // a picture, outside the scanned range
    };
    for (const auto& c : cases) EXPECT_EQ(p.Parse(c.in), c.out) << c.in;
    auto& table = p.AddEmojiStr(EmojiParser::kFirstCode, EmojiParser::kLastCode);
    EXPECT_EQ(table.size(), 1u);
    // A second scan of the same range returns the same table and adds no duplicates, so fields can
    // keep a pointer to it.
    EXPECT_EQ(&p.AddEmojiStr(EmojiParser::kFirstCode, EmojiParser::kLastCode), &table);
    EXPECT_EQ(table.size(), 1u);

    // Rich text fields take the table and pass their texts through the parser.
    auto rt = std::make_shared<platform::ui::UiRichTextField>();
    EXPECT_EQ(rt->emojies, &table);
    rt->SetSize(100, 0);
    rt->SetText("a[:1f600]b");
    EXPECT_NE(rt->Markup().find("ui://emoji/1f600"), std::string::npos);
    ASSERT_EQ(std::count_if(rt->Runs().begin(), rt->Runs().end(), [](auto& r) { return r.image; }),
              1);

    const std::string grin = EmojiParser::EmojiStrToUtf32("1f600");
    EXPECT_EQ(grin, "\xF0\x9F\x98\x80");
    // Text that is not a hexadecimal code yields an empty string.
    EXPECT_EQ(EmojiParser::EmojiStrToUtf32("zz"), "");
    EXPECT_EQ(EmojiParser::EncodeToEmojUbb(grin + "x", &table), "[:1f600]x");
    // A UTF-8 sequence cut off at the end of the text is passed through byte for byte, without
    // reading past the end.
    EXPECT_EQ(EmojiParser::EncodeToEmojUbb("cut \xF0\x9F\x98", &table), "cut \xF0\x9F\x98");
    EXPECT_EQ(EmojiParser::EncodeToEmojUbb(grin, nullptr), grin);
    rt->SetText(grin + "!");
    EXPECT_EQ(EmojiParser::EncodeToEmojUbb(rt.get()), "[:1f600]!");
}

TEST_F(WidgetsTest, PackageReferencesDecideWhenAPackageGoes) {
    EXPECT_TRUE(ExUIPackage::CreateObject("Items", "Card"));
    EXPECT_TRUE(ExUIPackage::CreateObject("Items", "Card"));
    // Two creations made two references. The first removal only lowers the count; the second
    // reaches zero and unloads the package.
    EXPECT_FALSE(ExUIPackage::RemovePackage("Items", false));
    EXPECT_TRUE(ExUIPackage::IsLoaded("Items"));
    EXPECT_TRUE(ExUIPackage::RemovePackage("Items", false));
    EXPECT_FALSE(ExUIPackage::IsLoaded("Items"));
    // Added but never used: kept without clear, gone with it.
    EXPECT_FALSE(ExUIPackage::RemovePackage("emoji", false));
    EXPECT_TRUE(ExUIPackage::IsLoaded("emoji"));
    EXPECT_TRUE(ExUIPackage::RemovePackage("emoji", true));
    EXPECT_FALSE(ExUIPackage::IsLoaded("emoji"));
    // A failed creation leaves the count where it was.
    EXPECT_FALSE(ExUIPackage::CreateObject("CommonResources", "Nothing"));
    EXPECT_EQ(ExUIPackage::RefCount("CommonResources"), 0);

    TempDir keep, res;
    WritePackage(keep, R"({"name":"Keep","items":[]})");
    WritePackage(res, R"({"name":"Atlas&res","items":[]})");
    UiPackage::AddPackage(keep.str());
    UiPackage::AddPackage(res.str());
    ExUIPackage::RemovePackageAll({"Keep"}, true);
    EXPECT_TRUE(ExUIPackage::IsLoaded("Keep"));
    // This package survives although the keep list does not name it, while CommonResources, with
    // no references, is removed.
    EXPECT_TRUE(ExUIPackage::IsLoaded("Atlas&res"));
    EXPECT_FALSE(ExUIPackage::IsLoaded("CommonResources"));
}

TEST_F(WidgetsTest, PackagesFromBundlesAndTheLoadersOfThisBuild) {
    // In bundle mode a missing description bundle is an error line and nothing is added.
    ExUIPackage::bundleMode = true;
    ExUIPackage::AddPackage("Missing", true);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "ab包：Missing不存在，请检查！"));
    auto loader = platform::ui::CreateLoader();
    EXPECT_TRUE(std::dynamic_pointer_cast<ExLoader>(loader));
    loader->SetUrl("coin");
    EXPECT_TRUE(loader->Failed());

    ExUIPackage::bundleMode = false;
    ExUIPackage::AddPackage("Nowhere", false);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "包：Nowhere报错"));
    loader->SetUrl("coin");  // an item of CommonResources
    EXPECT_FALSE(loader->Failed());
    ASSERT_TRUE(loader->Texture());
    EXPECT_EQ(loader->Texture()->RefCount(), 1);
    // Keeps the texture at hand after the loader lets go of it. This variable does not add to
    // RefCount, which therefore drops to 0.
    auto coin = loader->Texture();
    loader->SetUrl("");  // frees the external texture
    EXPECT_EQ(coin->RefCount(), 0);
    loader->SetUrl("gold");
    EXPECT_TRUE(loader->Failed());
    EXPECT_TRUE(log->Contains(LogLevel::Info, "load gold failed: no find texture"));
    ExUIPackage::bundleMode = true;
}

TEST_F(WidgetsTest, TweenUtilsCallLuaAndSurviveLuaErrors) {
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    // The second tween raises an error in every update, to show that a failing callback neither
    // stops its own tween nor disturbs the other one.
    lua.DoString(R"(
        seen, done, failures, owner = {}, 0, 0, { name = "owner" }
        local t = TweenUtils.TweenFloat(0, 1, 0.1, function(v) seen[#seen + 1] = v; last = v end)
        TweenUtils.SetEase(t, Corvanta.UiEase.Linear)
        TweenUtils.OnComplete(t, function(self) done = done + 1; who = self.name end, owner)
        local bad = TweenUtils.TweenVector2({x = 0, y = 0}, {x = 1, y = 1}, 0.06,
            function(v) failures = failures + 1; error("boom") end)
    )");
    Step(10);
    EXPECT_EQ(lua.GetGlobal<int>("done"), 1);
    // The owner table passed to OnComplete arrives as the callback's first argument.
    EXPECT_EQ(lua.GetGlobal<std::string>("who"), "owner");
    EXPECT_DOUBLE_EQ(lua.GetGlobal<double>("last"), 1.0);
    EXPECT_GE(lua.GetGlobal<int>("failures"), 3);  // every update, the tween went on
    EXPECT_TRUE(log->Contains(LogLevel::Error, "boom"));
    // Both tweens have ended, the failing one included, so none is left to call into the Lua state
    // when it is destroyed.
    EXPECT_EQ(platform::ui::UiTween::Running(), 0u);
}

}  // namespace
}  // namespace corvanta
