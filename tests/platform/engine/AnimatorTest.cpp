/*
 * Drives an Animator on a scene object through a small state machine built from JSON, and checks
 * its states, its clock, the events it sends and the properties its clips pose. The fixture builds
 * a clip, hands it to a controller and gives that to the animator; clip events travel as messages
 * to a recording component on the same object. Some tests call Update with exact times, one lets
 * the frame loop do it, and the pose test samples a clip with no animator involved. The last test
 * feeds broken JSON to the asset checker and looks for the place named in its message.
 */
#include <gtest/gtest.h>

#include <any>
#include <map>

#include "platform/engine/animation/Animator.h"
#include "platform/engine/assets/JsonAssetKinds.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "support/EngineFixture.h"

using namespace corvanta::platform::engine;
using nlohmann::json;

namespace {

// Records the animation events that reach its object.
class EventLog final : public Component {
  public:
    // The answer tells the sender whether anyone took the message. Names other than these two get
    // false, which the test of the unreceived event relies on.
    bool OnMessage(std::string_view method, const std::any& argument) override {
        if (method != "OnHit" && method != "OnFireOver") return false;
        std::string text(method);
        // The pointer form of any_cast gives null on another type instead of throwing, so one
        // message may carry an int, a string or neither. An OnHit with the int 7 is recorded as
        // "OnHit:7", one without a parameter as plain "OnHit".
        if (auto* i = std::any_cast<int>(&argument)) text += ":" + std::to_string(*i);
        if (auto* s = std::any_cast<std::string>(&argument)) text += ":" + *s;
        calls.push_back(text);
        return true;
    }
    std::vector<std::string> calls;
};

// Sprite references in the JSON are looked up by asset name in the given map. The map is taken by
// value because operator[] needs a mutable one, and an unknown name yields a null sprite.
std::shared_ptr<AnimationClip> Clip(const json& j,
                                    std::map<std::string, std::shared_ptr<Sprite>> sprites = {}) {
    std::string error;
    auto clip = AnimationClip::FromJson(
        "clip", j, [&](const json& ref) { return sprites[ref["asset"].get<std::string>()]; },
        error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

// Idle --state==1--> Show --exit 1--> Idle; Idle --jump--> Jump (trigger); any --dead--> Dead.
std::shared_ptr<AnimatorController> Controller(std::shared_ptr<AnimationClip> show) {
    // In these nested braces a list of pairs that each start with a string becomes a JSON object,
    // and any other list an array, so a dropped or added brace changes the kind of value. Show is
    // listed before Idle, so starting in Idle proves that defaultState counts and not the order.
    // Idle also leads to Run once speed is above 2, which its default of 0.5 is not.
    json j = {
        {"parameters",
         {{{"name", "state"}, {"type", "int"}},
          {{"name", "jump"}, {"type", "trigger"}},
          {{"name", "dead"}, {"type", "bool"}},
          {{"name", "speed"}, {"type", "float"}, {"default", 0.5}}}},
        {"defaultState", "Idle"},
        {"states",
         {{{"name", "Show"},
           {"clip", {{"asset", "show"}}},
           {"transitions", {{{"to", "Idle"}, {"hasExitTime", true}, {"exitTime", 1}}}}},
          {{"name", "Idle"},
           {"transitions",
            {{{"to", "Show"},
              {"conditions", {{{"parameter", "state"}, {"mode", "equals"}, {"threshold", 1}}}}},
             {{"to", "Jump"}, {"conditions", {{{"parameter", "jump"}, {"mode", "if"}}}}},
             {{"to", "Run"},
              {"conditions", {{{"parameter", "speed"}, {"mode", "greater"}, {"threshold", 2}}}}}}}},
          {{"name", "Jump"}},
          {{"name", "Run"}},
          {{"name", "Dead"}}}},
        {"anyState",
         {{{"to", "Dead"}, {"conditions", {{{"parameter", "dead"}, {"mode", "if"}}}}}}}};
    std::string error;
    // The resolver ignores the reference and gives the same clip for whatever is asked. Only Show
    // names a clip; the other states run without one.
    auto c = AnimatorController::FromJson(
        "ctrl", j, [&](const json&) { return show; }, error);
    EXPECT_TRUE(c) << error;
    return c;
}

// The clip in show is the same object the controller plays, so a test can add events to it after
// the animator has been set up.
class AnimatorTest : public corvanta::test::EngineTest {
  protected:
    AnimatorTest() {
        object = SceneObject::Create("hero");
        events = object->AddComponent<EventLog>();
        animator = object->AddComponent<Animator>();
        // Position goes in a straight line from the origin to (2, 4, 0) in 0.5 s. The event sits
        // on the very end of the clip, the moment at which Show also reaches its exit time.
        show = Clip(
            {{"length", 0.5},
             {"curves",
              {{{"property", "position"},
                {"keys",
                 {{{"time", 0}, {"value", {0, 0, 0}}}, {{"time", 0.5}, {"value", {2, 4, 0}}}}}}}},
             {"events", {{{"time", 0.5}, {"function", "OnHit"}, {"int", 7}}}}});
        animator->SetController(Controller(show));
    }
    // Tries the known names one after another. A state added to Controller has to be added here
    // too, or it reads as "?".
    std::string State() const {
        const auto info = animator->GetCurrentAnimatorStateInfo(0);
        for (const char* n : {"Idle", "Show", "Jump", "Run", "Dead"})
            if (info.IsName(n)) return n;
        return "?";
    }
    SceneObject* object;
    EventLog* events;
    Animator* animator;
    std::shared_ptr<AnimationClip> show;
};

}  // namespace

TEST_F(AnimatorTest, TransitionsFollowTheirConditions) {
    EXPECT_EQ(State(), "Idle");
    EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 0.5f);  // the declared default

    animator->SetInteger("state", 1);
    animator->Update(0.1f);
    EXPECT_EQ(State(), "Show");
    // Show leaves at its exit time, even with the condition that led there still holding.
    animator->SetInteger("state", 0);
    // Exit time 1 means one full length of the clip, 0.5 s. After 0.3 s Show stands at 0.6 and has
    // to stay.
    animator->Update(0.3f);
    EXPECT_EQ(State(), "Show");
    // Now 0.55 s have passed, so the exit is open. With state back at 0, Idle does not lead
    // straight to Show again.
    animator->Update(0.25f);
    EXPECT_EQ(State(), "Idle");

    // A trigger is used up by the transition that tests it.
    animator->SetTrigger("jump");
    animator->Update(0.1f);
    EXPECT_EQ(State(), "Jump");
    EXPECT_FALSE(animator->GetBool("jump"));  // wrong type: logged, answers false

    animator->Play("Idle");
    // Set by hash and reset by name: both must reach the same parameter. If the trigger stayed
    // set, the way to Jump would be open beside the one to Run.
    animator->SetTrigger(Animator::StringToHash("jump"));
    animator->ResetTrigger("jump");
    animator->SetFloat("speed", 3);
    animator->Update(0.1f);
    EXPECT_EQ(State(), "Run");

    // Any-state transitions come first and do not re-enter their own state.
    animator->SetBool("dead", true);
    // Run has no transitions of its own, so only the any-state one can lead out of it.
    animator->Update(0.1f);
    EXPECT_EQ(State(), "Dead");
    // The flag still holds, and entering Dead again would put its time back to 0. A state without
    // a clip counts as 1 s long, so 0.4 s reads as 0.4; the update that entered it added nothing.
    animator->Update(0.4f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f, 1e-5);
}

TEST_F(AnimatorTest, PlayNormalisedTimeSpeedAndRestart) {
    // Starts half way, at 0.25 s of the 0.5 s clip.
    animator->Play("Show", 0, 0.5f);
    auto info = animator->GetCurrentAnimatorStateInfo(0);
    // The name with the layer in front matches as well as the short one that State() uses.
    EXPECT_TRUE(info.IsName("Base Layer.Show"));
    EXPECT_EQ(info.shortNameHash, Animator::StringToHash("Show"));
    EXPECT_FLOAT_EQ(info.length, 0.5f);
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.5f);

    animator->SetSpeed(0.5f);
    // The clip moves from 0.25 s to 0.35 s, which is 0.7 of its length, and x follows to 0.7 * 2 =
    // 1.4.
    animator->Update(0.2f);  // 0.1 s of clip time
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.7f, 1e-5);
    EXPECT_NEAR(object->GetTransform()->LocalPosition().x, 1.4f, 1e-4);

    animator->Play(0);  // hash 0: the current state from its start
    EXPECT_EQ(State(), "Show");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);

    animator->Play("Nowhere");  // logged once, nothing changes
    animator->Play("Nowhere");
    EXPECT_EQ(State(), "Show");
    // Counted before the unknown parameter below adds a warning of its own.
    EXPECT_EQ(log->Count(LogLevel::Warning), 1u);
    animator->SetInteger("missing", 3);
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "no parameter \"missing\""));
}

TEST_F(AnimatorTest, RunsOnTheFrameLoopAndFiresEventsOnce) {
    animator->Play("Show");
    // An event added at run time at the clip's end, as effects do for every clip.
    AnimationEvent over;
    over.time = show->Length();
    over.functionName = "OnFireOver";
    over.parameter = AnimationEvent::Parameter::Int;
    over.intParameter = 42;
    show->AddEvent(over);
    // The sum stays just short of the events at 0.5 s. The two steps after it reach 0.52 s, so
    // rounding in the sum cannot leave them unfired.
    Step(24, 0.02f);  // 0.48 s
    EXPECT_TRUE(events->calls.empty());
    Step(2, 0.02f);
    // Events at the same time arrive in the order they were added. They must also get out although
    // Show leaves for Idle at that same moment.
    EXPECT_EQ(events->calls, (std::vector<std::string>{"OnHit:7", "OnFireOver:42"}));
    // Another 0.6 s is more than a whole clip, so a second round would show up as more calls.
    Step(30, 0.02f);  // back in Idle: nothing more
    EXPECT_EQ(events->calls.size(), 2u);
    EXPECT_EQ(State(), "Idle");

    // An event nobody receives is an error only when it asks for a receiver.
    AnimationEvent lost;
    lost.time = 0.1f;
    lost.functionName = "Nobody";
    // The two events differ only in requireReceiver. EventLog turns both down, and exactly one
    // error may result.
    show->AddEvent(lost);
    lost.requireReceiver = true;
    show->AddEvent(lost);
    animator->Play("Show");
    // Stops at 0.2 s, past the lost events and well before the end of the clip.
    Step(10, 0.02f);
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Nobody"));
}

TEST_F(AnimatorTest, LoopingClipsFireTheirEventsEveryLoop) {
    auto loop = Clip({{"length", 0.2},
                      {"loop", true},
                      {"events", {{{"time", 0}, {"function", "OnHit"}, {"string", "tick"}}}}});
    // Built in code with a single state and no default named, so that state is the one that plays.
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Spin", loop);
    animator->SetController(c);
    for (int i = 0; i < 10; ++i) animator->Update(0.05f);  // 0.5 s: loops start at 0, 0.2, 0.4
    // The event at time 0 fires at the first start too, not only when the clip wraps.
    EXPECT_EQ(events->calls.size(), 3u);
    EXPECT_EQ(events->calls.front(), "OnHit:tick");
    // Normalised time keeps counting over the loops: 0.5 s / 0.2 s = 2.5.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 2.5f, 1e-4);
}

TEST_F(AnimatorTest, ClipsPoseTransformsSpritesAndColours) {
    auto texture = std::make_shared<Texture2D>(4, 4);
    // Two separate sprites on one texture; the comparison below is by pointer, so equal contents
    // would not be enough.
    auto a = Sprite::Create(texture, Rect(0, 0, 2, 2), {0.5f, 0.5f}, 100);
    auto b = Sprite::Create(texture, Rect(2, 2, 2, 2), {0.5f, 0.5f}, 100);
    SceneObject* child = SceneObject::Create("sail");
    child->GetTransform()->SetParent(object->GetTransform());
    auto* sprite = child->AddComponent<SpriteRenderer>();
    // A path is followed from the sampled object down to its children, and a curve without one
    // poses the object itself. The curve for "missing/child" finds no target and must not disturb
    // the others.
    auto clip = Clip(
        {{"length", 1},
         {"curves",
          {{{"path", "sail"},
            {"property", "rotation"},
            {"keys", {{{"time", 0}, {"value", {0, 0, 0}}}, {{"time", 1}, {"value", {0, 0, 90}}}}}},
           {{"property", "scale"},
            {"keys", {{{"time", 0.5}, {"value", {2, 2, 2}}}, {{"time", 1}, {"value", {4, 2, 2}}}}}},
           {{"path", "sail"},
            {"property", "color"},
            {"keys",
             {{{"time", 0}, {"value", "#ffffff"}}, {{"time", 1}, {"value", {1, 0, 0, 0}}}}}},
           {{"path", "sail"},
            {"property", "sprite"},
            {"keys",
             {{{"time", 0}, {"value", {{"asset", "a"}}}},
              {{"time", 0.6}, {"value", {{"asset", "b"}}}}}}},
           {{"path", "missing/child"},
            {"property", "position"},
            {"keys", {{{"time", 0}, {"value", {9, 9, 9}}}}}}}}},
        {{"a", a}, {"b", b}});
    struct Case {
        float time;
        float angle, scaleX, alpha;
        std::shared_ptr<Sprite> sprite;
    };
    // At 0.75 s the angle is 0.75 * 90 = 67.5 and alpha 1 - 0.75 = 0.25. Scale is half way between
    // its keys at 0.5 and 1, so 3, and the sprite key at 0.6 has been passed.
    const Case cases[] = {
        {0.0f, 0, 2, 1, a},  // before the first scale key: held at it
        {0.25f, 22.5f, 2, 0.75f, a},
        {0.75f, 67.5f, 3, 0.25f, b},  // sprites step, the rest is linear
        {5.0f, 90, 4, 0, b},          // past the end of a clip that does not loop: held at the end
    };
    for (const Case& c : cases) {
        // Each sample depends on its time alone, so the cases do not build on each other.
        clip->SampleAnimation(*object, c.time);
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(child->GetTransform()->LocalEulerAngles().z, c.angle, 1e-3);
        EXPECT_NEAR(object->GetTransform()->LocalScale().x, c.scaleX, 1e-5);
        EXPECT_NEAR(sprite->GetColor().a, c.alpha, 1e-5);
        EXPECT_EQ(sprite->GetSprite(), c.sprite);
    }
}

TEST_F(AnimatorTest, MalformedControllersAndClipsAreRefusedWithTheirPlace) {
    // Each pair holds a piece of the expected message and a document that breaks the rule behind
    // it. The rest of the document should stay valid, or another complaint may come first; the
    // transition to the unknown "B", for one, has an exit time so that only its target is wrong.
    const std::pair<std::string, json> controllers[] = {
        {"at least one state", json::object()},
        {"declared twice", {{"states", {{{"name", "A"}}, {{"name", "A"}}}}}},
        {"no state named \"B\"",
         {{"states", {{{"name", "A"}, {"transitions", {{{"to", "B"}, {"hasExitTime", true}}}}}}}}},
        {"conditions or an exit time",
         {{"states", {{{"name", "A"}, {"transitions", {{{"to", "A"}}}}}}}}},
        {"no parameter named \"p\"",
         {{"states",
           {{{"name", "A"},
             {"transitions", {{{"to", "A"}, {"conditions", {{{"parameter", "p"}}}}}}}}}}}},
        {"cannot test parameter",
         {{"parameters", {{{"name", "f"}, {"type", "float"}}}},
          {"states",
           {{{"name", "A"},
             {"transitions",
              {{{"to", "A"}, {"conditions", {{{"parameter", "f"}, {"mode", "equals"}}}}}}}}}}}},
        {"unknown parameter type", {{"parameters", {{{"name", "x"}, {"type", "vector"}}}}}},
        {"unknown key 'stats'", {{"stats", json::array()}}},
    };
    for (const auto& [want, j] : controllers)
        EXPECT_NE(CheckJsonAsset("AnimatorController", j).find(want), std::string::npos)
            << want << " / " << CheckJsonAsset("AnimatorController", j);

    // The message has to lead to the spot: a scale of two numbers where three are needed is
    // reported at curves[0].keys[0].value. A clip of 0.5 s with a key at 1 s is refused, not
    // stretched.
    const std::pair<std::string, json> clips[] = {
        {"curves[0].property",
         {{"curves", {{{"property", "wobble"}, {"keys", {{{"value", 1}}}}}}}}},
        {"at least one key", {{"curves", {{{"property", "position"}}}}}},
        {"curves[0].keys[0].value",
         {{"curves", {{{"property", "scale"}, {"keys", {{{"value", {1, 2}}}}}}}}}},
        {"shorter than the last key",
         {{"length", 0.5},
          {"curves", {{{"property", "scale"}, {"keys", {{{"time", 1}, {"value", {1, 1, 1}}}}}}}}}},
        {"at most one of", {{"events", {{{"function", "F"}, {"int", 1}, {"string", "s"}}}}}},
    };
    for (const auto& [want, j] : clips)
        EXPECT_NE(CheckJsonAsset("AnimationClip", j).find(want), std::string::npos)
            << want << " / " << CheckJsonAsset("AnimationClip", j);
}
