/*
 * Tests the UI toolkit from single calls up to rendered pictures. Most tests build widgets by hand
 * or from the sample package, put them on layer 0 of the shared stage, and then either call the
 * stage directly or let Step run engine frames that deliver input, tweens, timers and drawing.
 * Stage coordinates start at the top left with y down, while input and screen points start at the
 * bottom left, hence the 48 - y conversions. Rendering is checked against golden pictures or
 * single pixels. The stage, packages, tweens and timers are reached through static calls, so state
 * left in them can reach a later test.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/render/Golden.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/ui/UbbParser.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiSceneObjectWrapper.h"
#include "platform/ui/UiTween.h"
#include "platform/ui/UiWidgets.h"

namespace corvanta::platform::ui {
namespace {

using test::TempDir;
using test::UiTest;

// The box draws nothing, so opaque is what lets its bare area be hit. The cases that expect a box
// at an empty spot depend on it.
std::shared_ptr<UiComponent> Box(float x, float y, float w, float h) {
    auto c = std::make_shared<UiComponent>();
    c->SetPosition(x, y);
    c->SetSize(w, h);
    c->opaque = true;
    return c;
}

TEST_F(UiTest, HitTestFindsTheTopmostTouchableWidgetAndNeverTheStage) {
    auto& layer = stage().Layer(0);
    auto back = Box(0, 0, 40, 40);
    back->name = "back";
    auto front = Box(10, 10, 10, 10);
    front->name = "front";
    auto hidden = Box(30, 30, 5, 5);
    hidden->SetVisible(false);
    auto ghost = Box(0, 30, 10, 10);
    ghost->SetTouchable(false);
    back->AddChild(front);
    back->AddChild(hidden);
    back->AddChild(ghost);
    layer.AddChild(back);
    // A turned and scaled child: from its corner at (64, 30) it grows 10 left and 20 down.
    auto turned = Box(64, 30, 10, 5);
    // With y pointing down, a quarter turn sends local x downwards and local y to the left. The
    // box therefore covers x 54 to 64 and y 30 to 50, and the case (60, 35) lies inside.
    turned->SetRotation(90);
    turned->SetScale(2, 2);
    layer.AddChild(turned);

    // (32, 32) lies in the hidden box and (5, 35) in the untouchable one, and both fall through to
    // the parent behind. A null want means that only the bare stage is there: (45, 45) is past the
    // 40-pixel box and left of the turned one.
    struct Case {
        Vector2 p;
        const UiObject* want;
    } cases[] = {
        {{15, 15}, front.get()}, {{5, 5}, back.get()}, {{32, 32}, back.get()},
        {{5, 35}, back.get()},   {{45, 45}, nullptr},  {{60, 35}, turned.get()},
        {{55, 5}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stage().HitTestStage(c.p), c.want) << c.p.x << "," << c.p.y;
    // Screen points have their origin bottom-left.
    EXPECT_TRUE(stage().IsTouchOnUI({15, 48 - 15}));
    EXPECT_FALSE(stage().IsTouchOnUI({45, 48 - 45}));
    // A clipping parent hides the parts of its children outside it.
    back->clipChildren = true;
    // This child spans x 38 to 48 but its parent ends at 40, so x = 39 still hits it and x = 42
    // does not, although both are within the child.
    auto outside = Box(38, 0, 10, 10);
    back->AddChild(outside);
    EXPECT_EQ(stage().HitTestStage({39, 5}), outside.get());
    EXPECT_EQ(stage().HitTestStage({42, 5}), nullptr);
}

TEST_F(UiTest, TouchesRouteToTheWidgetTheyBeganOnAndClickOnlyWhenEndingThere) {
    auto& layer = stage().Layer(0);
    auto button = std::make_shared<UiButton>();
    button->SetSize(20, 20);
    button->mode = UiButtonMode::Check;
    auto parent = Box(0, 0, 64, 48);
    parent->AddChild(button);
    layer.AddChild(parent);
    std::vector<std::string> seen;
    // The listeners sit on the parent, so each entry also proves that the event bubbled up from
    // the button. A target other than the button adds "?" to the name and fails the comparison.
    for (auto type : {UiEventType::TouchBegin, UiEventType::TouchMove, UiEventType::TouchEnd,
                      UiEventType::Click})
        parent->On(type, [&](UiEvent& e) {
            seen.push_back(std::string(UiEventName(e.type)) +
                           (e.target == button.get() ? "" : "?"));
        });

    // Through the engine's input: a touch that begins and ends on the button clicks it.
    engine::Input::TouchDown(0, {5, 48 - 5});
    Step();
    EXPECT_TRUE(button->Pressed());
    // x = 40 is off the 20-pixel button, yet the move must still be sent to it. Coming back before
    // the release keeps the click, because only the end point decides.
    engine::Input::TouchMove(0, {40, 48 - 5});
    Step();
    engine::Input::TouchMove(0, {6, 48 - 6});
    Step();
    engine::Input::TouchUp(0, {6, 48 - 6});
    Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"onTouchBegin", "onTouchMove", "onTouchMove",
                                              "onTouchEnd", "onClick"}));
    // In Check mode a click toggles the selection, so one click from the unselected start leaves
    // it on.
    EXPECT_TRUE(button->Selected());
    EXPECT_FALSE(button->Pressed());

    // Ending away from it is a drag, not a click.
    seen.clear();
    // Direct stage calls take top-left coordinates and act at once, without a Step. The button
    // staying selected below shows that no second click toggled it off.
    stage().TouchBegin(3, {5, 5});
    stage().TouchEnd(3, {40, 40});
    EXPECT_EQ(seen, (std::vector<std::string>{"onTouchBegin", "onTouchEnd"}));
    EXPECT_TRUE(button->Selected());
    // Radio buttons of one parent: selecting one clears the other.
    auto r1 = std::make_shared<UiButton>(), r2 = std::make_shared<UiButton>();
    r1->mode = r2->mode = UiButtonMode::Radio;
    parent->AddChild(r1);
    parent->AddChild(r2);
    r1->FireClick();
    r2->FireClick();
    EXPECT_FALSE(r1->Selected());
    EXPECT_TRUE(r2->Selected());
    EXPECT_TRUE(button->Selected());  // a check button is in no group
    // The radio buttons leave the parent here, so that the child count can reach 0 once the check
    // button disposes of itself.
    r1->Dispose();
    r2->Dispose();
    seen.clear();
    // A listener that disposes of its widget mid-event stops the event safely.
    button->OnClick([&](UiEvent&) { button->Dispose(); });
    stage().Tap({5, 5});
    EXPECT_TRUE(button->Disposed());
    EXPECT_EQ(parent->NumChildren(), 0);
}

TEST_F(UiTest, ChildOrderAndRemovalKeepTheTreeConsistent) {
    auto c = Box(0, 0, 10, 10);
    std::vector<std::shared_ptr<UiObject>> kids;
    for (int i = 0; i < 4; ++i) {
        kids.push_back(std::make_shared<UiObject>());
        kids.back()->name = std::to_string(i);
        c->AddChild(kids.back());
    }
    // The order goes from 0 1 2 3 to 3 0 1 2, and the AddChildAt below brings it back to 0 1 2 3.
    // Its index of 99 is past the end and is clamped, not rejected.
    c->SetChildIndex(kids[3].get(), 0);
    EXPECT_EQ(c->GetChildAt(0)->name, "3");
    c->AddChildAt(kids[3], 99);  // already a child: moves to the end
    EXPECT_EQ(c->GetChildAt(3)->name, "3");
    // Accepting this would make a cycle in the tree, so AddChild refuses with null.
    EXPECT_EQ(c->AddChild(c), nullptr);  // never its own child
    // The range is clamped too and leaves only child 0. The kids vector still owns the removed
    // ones, so their cleared parent can be checked.
    c->RemoveChildren(1, 99);
    EXPECT_EQ(c->NumChildren(), 1);
    EXPECT_EQ(kids[2]->Parent(), nullptr);
    // Moving a child to another parent takes it from the first.
    auto other = Box(0, 0, 1, 1);
    other->AddChild(kids[0]);
    EXPECT_EQ(c->NumChildren(), 0);
    EXPECT_EQ(kids[0]->Parent(), other.get());
}

TEST_F(UiTest, PackagesBuildScreensAndReportBadInput) {
    TempDir dir;
    UiPackage* pkg = UiPackage::AddPackage(WritePackage(dir));
    ASSERT_TRUE(pkg);
    EXPECT_EQ(UiPackage::GetByName("Test"), pkg);
    EXPECT_EQ(UiPackage::AddPackage(dir.str()), pkg);  // loaded once
    EXPECT_EQ(UiPackage::GetItemByURL("ui://Test/red"), pkg->GetItem("red"));
    EXPECT_EQ(pkg->GetItem("red")->URL(), "ui://Test/red");

    // CreateObject returns the base type, so the cast checks the kind of the built object too. It
    // gives null for a failed build as well as for another type.
    auto panel = std::dynamic_pointer_cast<UiComponent>(UiPackage::CreateObject("Test", "Panel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->resourceURL, "ui://Test/Panel");
    auto* list = dynamic_cast<UiList*>(panel->GetChild("list"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->NumChildren(), 3);
    EXPECT_EQ(list->GetChildAt(2)->Y(), 24.0f);  // 2 * (10 + 2)
    EXPECT_EQ(list->GetChildAt(0)->resourceURL, "ui://Test/Item");
    // The "go" child is an instance of the Button component, and the real button is the "btn"
    // inside it, so the lookup takes two levels.
    auto* go = dynamic_cast<UiComponent*>(panel->GetChild("go"));
    ASSERT_TRUE(go);
    EXPECT_TRUE(dynamic_cast<UiButton*>(go->GetChild("btn")));
    auto* text = dynamic_cast<UiTextField*>(panel->GetChild("title"));
    ASSERT_TRUE(text);
    EXPECT_GT(text->Width(), 5);  // auto-sized to "OK"
    // The region of an atlas maps to its UVs.
    auto red = pkg->GetItemTexture("red");
    ASSERT_TRUE(red);
    // The red cell is the top half of a 4-pixel-high atlas and V runs upwards, so its rectangle
    // starts at 1 - 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(red->UvRect().y, 0.5f);
    EXPECT_FLOAT_EQ(red->Width(), 2);

    EXPECT_EQ(UiPackage::CreateObject("Test", "Nope"), nullptr);
    EXPECT_EQ(UiPackage::CreateObjectFromURL("ui://Nope/x"), nullptr);
    EXPECT_TRUE(log->Contains("no item at ui://Nope/x"));

    TempDir bad;
    EXPECT_EQ(UiPackage::AddPackage(WritePackage(bad, "{ not json")), nullptr);
    EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "does not parse"));
    TempDir noAtlas;
    // A missing atlas does not reject the package: it still loads and C is still built, with the
    // fault reported in the log. C has no "type" and must come out as a component.
    WritePackage(noAtlas, R"({"name":"NoAtlas","items":[
        {"name":"a","type":"image","atlas":"missing","rect":[0,0,1,1]},
        {"name":"C","children":[{"type":"image","src":"a"},{"type":"loader","url":"ui://NoAtlas/zz"}]}]})");
    ASSERT_TRUE(UiPackage::AddPackage(noAtlas.str()));
    auto c = std::dynamic_pointer_cast<UiComponent>(UiPackage::CreateObject("NoAtlas", "C"));
    ASSERT_TRUE(c);  // built, with an empty image and a failed loader
    EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "atlas missing.png is missing"));
    EXPECT_TRUE(dynamic_cast<UiLoader*>(c->GetChildAt(1))->Failed());

    UiPackage::RemovePackage("Test");
    EXPECT_EQ(UiPackage::GetByName("Test"), nullptr);
    // Only NoAtlas is left, because the package that did not parse was never registered.
    EXPECT_EQ(UiPackage::GetPackages().size(), 1u);
}

// Rows are 10 high without a gap, so 200 items make 2000 pixels, and a 30-pixel view touches at
// most four rows at a time. The limit of five children leaves one spare.
TEST_F(UiTest, VirtualListKeepsOnlyTheVisibleItemsAndRecyclesThem) {
    TempDir dir;
    ASSERT_TRUE(UiPackage::AddPackage(WritePackage(dir)));
    auto list = std::make_shared<UiList>();
    list->SetSize(20, 30);
    list->defaultItem = "ui://Test/Item";
    list->SetVirtual();
    std::vector<int> rendered;
    // The tag records which index a recycled object now shows, which the checks below read back.
    // The renderer is set before SetNumItems so that it is in place for the first rows.
    list->itemRenderer = [&](int index, UiObject& item) {
        item.tag = index;
        rendered.push_back(index);
    };
    list->SetNumItems(200);
    EXPECT_LE(list->NumChildren(), 5);
    EXPECT_EQ(list->NumItems(), 200);
    EXPECT_EQ(list->ContentSize(), 2000.0f);
    // 105 / 10 gives first row 10, whose top is at 10 * 10 - 105 = -5, partly scrolled out. The
    // rows are updated inside the call, with no Step needed.
    list->SetScrollPos(105);
    EXPECT_EQ(list->FirstIndex(), 10);
    EXPECT_EQ(list->GetChildAt(0)->tag, 10);
    EXPECT_FLOAT_EQ(list->GetChildAt(0)->Y(), -5.0f);
    list->SetScrollPos(1e9f);  // clamped to the end
    EXPECT_EQ(list->ScrollPos(), 2000.0f - 30.0f);
    const std::size_t live = UiObject::LiveCount();
    // The positions run from 0 to 49 * 37 = 1813. Each jump is longer than the 30-pixel view, so
    // no visible row carries over, and a list that kept making new items would push the live count
    // past the limit.
    for (int i = 0; i < 50; ++i) list->SetScrollPos(static_cast<float>(i * 37 % 1900));
    EXPECT_LE(UiObject::LiveCount(), live + 4);  // items come from the pool
}

TEST(UbbParserTest, ReplacesKnownTagsAndLeavesTheRestAsWritten) {
    UbbParser p;
    // The handler is registered in lower case and the input has "[:1F600]", so tag names must
    // match regardless of case, as with [COLOR].
    p.SetHandler(":1f600", [](UbbParser::TagContext&) { return std::string("<img src='e'/>"); });
    // An unclosed [img] loses its tag but keeps its text, whereas an unknown tag or a lone bracket
    // stays as typed. Quotes and angle brackets in a value are escaped, so that it cannot end the
    // attribute it is placed in.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"[b]x[/b]", "<b>x</b>"},
        {"[COLOR=#ff0000]r[/color]", "<font color='#ff0000'>r</font>"},
        {"[img]ui://a/b[/img]!", "<img src='ui://a/b'/>!"},
        {"[img]never closed", "never closed"},
        {"[:1F600]", "<img src='e'/>"},
        {"[unknown]x[/unknown]", "[unknown]x[/unknown]"},
        {"[b", "[b"},
        {"a [[b]] c", "a [<b>] c"},
        {"[color='><']q[/color]", "<font color='&apos;&gt;&lt;&apos;'>q</font>"},
    };
    for (const auto& c : cases) EXPECT_EQ(p.Parse(c.in), c.out) << c.in;
}

TEST_F(UiTest, RichTextLaysOutImagesAndBoundsHugeTexts) {
    TempDir dir;
    ASSERT_TRUE(UiPackage::AddPackage(WritePackage(dir)));
    auto rt = std::make_shared<UiRichTextField>();
    // The width is fixed and the height starts at 0, so the heights checked below come from the
    // layout. The 10-pixel image alone makes the first text higher than 9.
    rt->SetSize(60, 0);
    rt->SetText("[color=#ff0000]Hi[/color] <img src='ui://Test/red' width='10' height='10'/> end");
    ASSERT_GE(rt->Runs().size(), 3u);
    const auto& runs = rt->Runs();
    auto img = std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.image; });
    ASSERT_NE(img, runs.end());
    EXPECT_EQ(img->width, 10);
    EXPECT_FLOAT_EQ(runs[0].color.g, 0);
    EXPECT_GT(rt->Height(), 9);
    // A megabyte of text (with unclosed tags) lays out in bounded time and stays inside the width.
    std::string big;
    while (big.size() < (1 << 20)) big += "word [img]x [b]bold[/b] ";
    rt->SetText(big);
    // The half pixel above 60 allows for rounding in the summed widths.
    for (const auto& r : rt->Runs()) EXPECT_LE(r.x + r.width, 60.5f);
    EXPECT_GT(rt->Height(), 1000);
}

TEST_F(UiTest, TweenersEaseDelayCompleteAndDieWithTheirTarget) {
    // Back and elastic curves leave the 0 to 1 range on the way, but every listed curve must still
    // start at 0 and end at 1, or a tween would jump at its ends.
    for (UiEase e : {UiEase::Linear, UiEase::QuadOut, UiEase::BackOut, UiEase::BounceOut,
                     UiEase::ElasticOut, UiEase::SineInOut}) {
        EXPECT_NEAR(Ease(e, 0), 0, 1e-4);
        EXPECT_NEAR(Ease(e, 1), 1, 1e-4);
    }
    std::vector<float> values;
    int done = 0;
    auto t = UiTween::To(0.0f, 10.0f, 0.1f);
    t->SetEase(UiEase::Linear).SetDelay(0.05f);
    t->OnUpdate([&](UiTweener& tw) { values.push_back(tw.Value().x); });
    t->OnComplete([&](UiTweener&) { ++done; });
    // Two steps must fit within the 0.05 s delay, and the ten after them must cover the rest of
    // the 0.15 s in total. OnUpdate stays silent during the delay.
    Step(2);  // the delay
    EXPECT_TRUE(values.empty());
    Step(10);
    EXPECT_EQ(done, 1);
    ASSERT_FALSE(values.empty());
    // The last update must deliver the exact end value, not the value of the last frame before the
    // end.
    EXPECT_FLOAT_EQ(values.back(), 10.0f);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

    int target = 0, killedDone = 0;
    auto v = UiTween::To(engine::Vector2{0, 0}, engine::Vector2{1, 2}, 1.0f);
    // Only the address of target matters: it is the key that IsTweening and Kill look up, and both
    // tweens share it.
    v->SetTarget(&target).OnComplete([&](UiTweener&) { ++killedDone; });
    auto w = UiTween::To(engine::Vector3{0, 0, 0}, engine::Vector3{1, 2, 3}, 1.0f);
    w->SetTarget(&target);
    Step();
    EXPECT_TRUE(UiTween::IsTweening(&target));
    UiTween::Kill(&target, true);  // completing: callbacks run once, values at the end
    EXPECT_EQ(killedDone, 1);
    EXPECT_FLOAT_EQ(w->Value().z, 3.0f);
    // The steps run past the 1 s duration to show that a killed tween does not complete a second
    // time.
    Step(60);
    EXPECT_EQ(killedDone, 1);
    EXPECT_FALSE(UiTween::IsTweening(&target));

    int ticks = 0, every = 0;
    auto& timers = UiTimers::Get();
    const int perFrame = timers.AddUpdate([&] { ++ticks; });
    // This timer fires twice and then drops itself, so removing the per-frame one is enough to
    // bring Count to 0.
    timers.Add(0.05f, 2, [&] { ++every; });
    Step(10);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(every, 2);
    // The callbacks capture locals by reference and the timer list is shared, so a timer left
    // running would write to dead variables after the test.
    timers.Remove(perFrame);
    Step(2);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(timers.Count(), 0u);
}

TEST_F(UiTest, TextureRotationTurnsUVsInsideTheirRectangle) {
    std::array<Vector2, 4> uv{Vector2{0, 1}, Vector2{1, 1}, Vector2{1, 0}, Vector2{0, 0}};
    // The corners run clockwise from the top left, and each takes the UV of the next: corner 0
    // gets (1, 1) from corner 1, and corner 3 gets (0, 1) from corner 0.
    UiTexture::RotateUV(uv, {0, 0, 1, 1});
    EXPECT_EQ(uv[0].x, 1.0f);
    EXPECT_EQ(uv[0].y, 1.0f);
    EXPECT_EQ(uv[3].x, 0.0f);
    EXPECT_EQ(uv[3].y, 1.0f);
    // A rotated region swaps its sides, so 4 x 2 reports as 2 x 4.
    UiTexture t(nullptr, {0, 0, 4, 2}, true);
    EXPECT_EQ(t.Width(), 2);
    EXPECT_EQ(t.Height(), 4);
    t.AddRef();
    EXPECT_EQ(t.Release(), 0);
    // The count stops at 0 instead of going negative on an extra release.
    EXPECT_EQ(t.Release(), 0);
}

// A 5 x 5 nine-slice picture: a centre of four colours, a one-pixel white border on the left
// and top and a two-pixel grey one on the right and bottom. Sliced it keeps those borders at any
// size; with a malformed grid it stretches whole. An image drawn unblended replaces what is
// below it, alpha included.
TEST_F(UiTest, NineSliceAndUnblendedImages) {
    TempDir dir;
    engine::Image frame(5, 5, 0);
    const std::uint32_t centre[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            frame.SetPixel(x, y,
                           x == 0 || y == 0   ? 0xFFFFFFFF
                           : x >= 3 || y >= 3 ? 0x808080FF
                                              : centre[(y - 1) * 2 + (x - 1)]);
    auto png = frame.EncodePng();
    std::ofstream(dir.path() / "frame.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The grid is x, y, width, height, so [1,1,2,2] leaves 5 - 1 - 2 = 2 pixels on the right and
    // bottom. The one in "bad" has three numbers and is dropped with a warning. "tiny" is 2 wide,
    // less than its borders of 1 + 2, so the golden picture covers that case too.
    ASSERT_TRUE(UiPackage::AddPackage(WritePackage(dir, R"({"name":"Slices","items":[
        {"name":"sliced","type":"image","file":"frame.png","scale9grid":[1,1,2,2]},
        {"name":"bad","type":"image","file":"frame.png","scale9grid":[1,1,-2]},
        {"name":"Card","width":32,"height":24,"children":[
          {"type":"image","name":"slices","src":"sliced","x":2,"y":2,"width":12,"height":10},
          {"type":"image","name":"whole","src":"bad","x":18,"y":2,"width":12,"height":10},
          {"type":"image","name":"tiny","src":"sliced","x":2,"y":16,"width":2,"height":4}]}]})")));
    auto card = std::dynamic_pointer_cast<UiComponent>(UiPackage::CreateObject("Slices", "Card"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(log->Contains(engine::LogLevel::Warning, "scale9grid is not"));
    auto* slices = dynamic_cast<UiImage*>(card->GetChild("slices"));
    ASSERT_TRUE(slices && slices->scale9Grid);
    EXPECT_EQ(slices->scale9Grid->width, 2);
    auto* whole = dynamic_cast<UiImage*>(card->GetChild("whole"));
    EXPECT_FALSE(whole->scale9Grid);
    // Point filtering gives the stretched parts hard edges, without mixed colours in the golden
    // picture.
    for (UiImage* i : {slices, whole})
        i->texture->Native()->SetFilterMode(engine::FilterMode::Point);
    auto target = engine::RenderTexture::Create(64, 48, 0);  // one pixel per stage pixel
    target->ColorBuffer() = engine::Image(64, 48, 0x000000FF);
    stage().Layer(0).AddChild(card);
    stage().Render(*target);
    EXPECT_TRUE(test::MatchesGolden(*target, "ui_nine_slice"));
    // The stage keeps its children between renders, so the card would be drawn again below.
    card->RemoveFromParent();

    // Half-transparent white over red: blended, then written as it is.
    auto under = std::make_shared<UiImage>();
    under->SetTexture(std::make_shared<UiTexture>(
        std::make_shared<engine::Texture2D>(2, 2, engine::Color(1, 0, 0, 1))));
    auto over = std::make_shared<UiImage>();
    over->SetTexture(std::make_shared<UiTexture>(
        std::make_shared<engine::Texture2D>(2, 2, engine::Color(1, 1, 1, 0.5f))));
    stage().Layer(0).AddChild(under);
    stage().Layer(0).AddChild(over);
    auto small = engine::RenderTexture::Create(64, 48, 0);
    stage().Render(*small);
    // Here y counts from the bottom, so (0, 47) is the top-left stage pixel, where both images
    // lie. Half white over red gives green 0.5 * 255, about 128, and alpha stays at 255.
    const engine::Color32 blended = small->GetPixel32(0, 47);
    EXPECT_EQ(blended.r, 255);
    EXPECT_NEAR(blended.g, 128, 2);
    EXPECT_EQ(blended.a, 255);
    // Without blending the image's own pixel is stored, so green becomes 255 and alpha drops to
    // about 128.
    over->blendMode = UiBlendMode::Off;
    stage().Render(*small);
    const engine::Color32 replaced = small->GetPixel32(0, 47);
    EXPECT_EQ(replaced.g, 255);
    EXPECT_NEAR(replaced.a, 128, 2);
}

// One small screen of the package: a framed panel, a picture, a title, a list of three items
// and a button, drawn through the render phase onto the screen.
TEST_F(UiTest, PanelGolden) {
    TempDir dir;
    ASSERT_TRUE(UiPackage::AddPackage(WritePackage(dir)));
    auto screen = engine::RenderTexture::Create(64, 48, 0);
    screen->ColorBuffer() = engine::Image(64, 48, 0x000000FF);
    // Unlike the tests that call stage().Render themselves, this one lets Step draw, so it needs a
    // screen target and rendering switched on first.
    engine::Graphics::SetScreen(screen);
    engine->SetRenderingEnabled(true);
    stage().Layer(0).AddChild(UiPackage::CreateObject("Test", "Panel"));
    Step();
    EXPECT_TRUE(test::MatchesGolden(*screen, "ui_panel"));
    EXPECT_GT(stage().LastDrawCount(), 5u);
    // The screen is static state, so it is reset to keep later drawing off this test's texture.
    engine::Graphics::SetScreen(nullptr);
}

}  // namespace
}  // namespace corvanta::platform::ui

namespace corvanta::platform::ui {
namespace {

// A 40x40 red sprite (one unit at 40 pixels a unit) shown by a 20x20 wrapper at (10, 10): whole
// without clipping, cut to the wrapper's rectangle through the stencil with it.
TEST_F(UiTest, SceneObjectWrapperDrawsAndClipsItsObject) {
    auto tex = std::make_shared<engine::Texture2D>(4, 4, engine::Color(1, 0, 0, 1));
    auto* obj = engine::SceneObject::Create("model");
    auto* sr = obj->AddComponent<engine::SpriteRenderer>();
    // Four pixels at 4 per unit make one unit, which unitScale turns into 40 pixels. The pivot is
    // central, so the sprite covers 0 to 40 around the wrapper's centre at (20, 20), and the
    // wrapper itself 10 to 30.
    sr->SetSprite(engine::Sprite::Create(tex, engine::Rect(0, 0, 4, 4), {0.5f, 0.5f}, 4.0f));
    auto wrapper = std::make_shared<UiSceneObjectWrapper>();
    wrapper->SetSize(20, 20);
    wrapper->SetPosition(10, 10);
    wrapper->unitScale = 40;
    // The renderer is added to the object before this call, and the count is checked straight
    // after it.
    wrapper->SetTarget(obj);
    EXPECT_EQ(wrapper->CachedRenderers(), 1u);
    stage().Layer(0).AddChild(wrapper);
    // Red is the top byte of the pixel. The buffer's rows count from the top, unlike GetPixel32,
    // so stage points can be used as they are.
    auto red = [](const engine::RenderTexture& t, int x, int y) {
        return (t.ColorBuffer().GetPixel(x, y) >> 24) > 200;
    };
    for (bool clip : {false, true}) {
        wrapper->stencilClip = clip;
        // A new target for each pass keeps the unclipped red from showing up in the clipped check.
        // The depth of 24, where other tests pass 0, is there for the stencil.
        auto target = engine::RenderTexture::Create(64, 48, 24);
        target->ColorBuffer() = engine::Image(64, 48, 0x000000FF);
        stage().Render(*target);
        EXPECT_TRUE(red(*target, 20, 20)) << clip;     // the centre
        EXPECT_EQ(red(*target, 2, 2), !clip) << clip;  // outside the wrapper, inside the sprite
        EXPECT_FALSE(red(*target, 45, 45)) << clip;
    }
}

}  // namespace
}  // namespace corvanta::platform::ui
