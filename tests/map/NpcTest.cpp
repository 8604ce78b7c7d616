// Street NPCs: routes read from the scripts' JSON, legs, direction models, fades at both ends,
// rest and restart, and bad input that must leave the NPC still.
#include <cmath>
#include <limits>
#include <memory>

#include "effects/DecorAnimation.h"
#include "map/NpcManager.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "support/EngineFixture.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
using V3 = eng::Vector3;
using Route = std::vector<V3>;

namespace {

class NpcTest : public test::EngineTest {
  protected:
    // An NPC root with its four direction models, each a sprite with a material and a fade.
    NpcTest() {
        npc = eng::SceneObject::Create("car");
        controller = npc->AddComponent<NpcController>();
        for (const char* d : {"LU", "LD", "RU", "RD"}) {
            eng::SceneObject* m = eng::SceneObject::Create(d);
            m->GetTransform()->SetParent(npc->GetTransform(), false);
            m->AddComponent<eng::SpriteRenderer>()->SetMaterial(std::make_shared<eng::Material>());
            m->AddComponent<effects::FadeInAndFadeOut>();
            m->SetActive(false);
        }
        Step();
    }
    eng::SceneObject* Model(const char* name) const {
        return npc->GetTransform()->Find(name)->Owner();
    }
    effects::FadeInAndFadeOut* Fade(const char* name) const {
        return Model(name)->GetComponent<effects::FadeInAndFadeOut>();
    }
    std::string Shown() const {
        std::string out;
        for (eng::Transform* c : npc->GetTransform()->Children())
            if (c->Owner()->ActiveSelf()) out += (out.empty() ? "" : ",") + c->Owner()->Name();
        return out;
    }
    V3 At() const { return npc->GetTransform()->Position(); }
    // Steps until the controller drives a leg of some length towards `target`.
    bool UntilLeg(const V3& target, int maxFrames = 2000) {
        return StepUntil(
            [&] {
                return !controller->MoveEnd && controller->NextPoint == target &&
                       controller->CurrPoint != controller->NextPoint;
            },
            maxFrames);
    }

    eng::SceneObject* npc = nullptr;
    NpcController* controller = nullptr;
};

}  // namespace

TEST_F(NpcTest, EachDiagonalLegShowsItsModelAndAnAxisLegKeepsThePreviousOne) {
    struct Case {
        V3 from, to;
        const char* shown;
    };
    const Case cases[] = {
        {{0, 0, 0}, {-1, 1, 0}, "LU"}, {{0, 0, 0}, {1, 1, 0}, "RU"}, {{0, 0, 0}, {-1, -1, 0}, "LD"},
        {{0, 0, 0}, {1, -1, 0}, "RD"}, {{0, 0, 0}, {3, 0, 0}, "RD"},  // horizontal: stays
        {{0, 0, 0}, {0, -2, 0}, "RD"},                                // vertical: stays
        {{1, 1, 0}, {1, 1, 0}, "RD"},                                 // zero length: stays
    };
    for (const Case& c : cases) {
        controller->ChangeDirection(c.from, c.to);
        EXPECT_EQ(controller->CurrDirection, c.shown);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(NpcTest, ThreePointRouteFadesInTwiceThenFadesOutOnTheLastLegAndHidesAtTheEnd) {
    const Route route{{0, 0, 0}, {1, 1, 0}, {0, 2, 0}};
    controller->NpcMoveStart(route, 5, 3);
    // First leg: the model starts transparent and is asked to fade in.
    EXPECT_EQ(Shown(), "RU");
    EXPECT_TRUE(Fade("RU")->IsFadeIn);
    EXPECT_FALSE(Fade("RU")->IsFadeOut);

    // Arrived at point 1: the leg is chosen while Index is still 0, so the zero-length leg to
    // point 1 fades in again.
    ASSERT_TRUE(StepUntil([&] { return controller->MoveEnd; }, 200));
    EXPECT_EQ(At(), route[1]);
    Fade("RU")->IsFadeIn = false;
    Step();
    EXPECT_EQ(controller->Index, 1);
    EXPECT_EQ(controller->CurrPoint, route[1]);
    EXPECT_EQ(controller->NextPoint, route[1]);
    EXPECT_TRUE(Fade("RU")->IsFadeIn);
    // Made transparent, then one fade step of the same frame.
    EXPECT_NEAR(Model("RU")->GetComponent<eng::SpriteRenderer>()->GetColor().a, 0, 0.011f);

    // The leg from point 1 to point 2 is the last: fully opaque, asked to fade out.
    ASSERT_TRUE(UntilLeg(route[2], 50));
    EXPECT_EQ(controller->Index, 2);
    EXPECT_EQ(Shown(), "LU");
    EXPECT_TRUE(Fade("LU")->IsFadeOut);
    EXPECT_FALSE(Fade("LU")->IsFadeIn);
    EXPECT_NEAR(Model("LU")->GetComponent<eng::SpriteRenderer>()->GetColor().a, 1, 0.01f);

    // At the end every model is hidden and the NPC rests where it stopped.
    ASSERT_TRUE(StepUntil([&] { return Shown().empty(); }, 200));
    EXPECT_EQ(At(), route[2]);
    Step(100);
    EXPECT_EQ(At(), route[2]);
}

TEST_F(NpcTest, RestCountsWholeMinutesThenTheRouteStartsAgainFromItsFirstPoint) {
    const Route route{{0, 0, 0}, {1, 1, 0}};
    // With no rest the route restarts on the frame after the end is reached.
    controller->NpcMoveStart(route, 100, 0);
    ASSERT_TRUE(StepUntil([&] { return controller->MoveEnd && controller->Index == 1; }, 50));
    Step();
    EXPECT_EQ(At(), route[0]);
    EXPECT_FALSE(controller->MoveEnd);
    EXPECT_EQ(controller->Index, 0);
    EXPECT_EQ(Shown(), "RU");

    // One minute of rest: nothing before 60 s at the end, the restart right after.
    controller->NpcMoveStart(route, 100, 1);
    ASSERT_TRUE(StepUntil([&] { return controller->MoveEnd && controller->Index == 1; }, 50));
    Step();  // the first resting frame
    const float restStart = controller->CountTime;
    Step(static_cast<int>((60 - restStart) / 0.5f) - 1, 0.5f);
    EXPECT_EQ(At(), route[1]);
    EXPECT_EQ(controller->CountMinute, 0);
    Step(2, 0.5f);
    EXPECT_EQ(At(), route[0]);
    EXPECT_EQ(controller->CountMinute, 0);
    EXPECT_LT(controller->CountTime, 1.0f);  // the remainder is kept
}

TEST_F(NpcTest, BadRoutesLeaveTheNpcStillWithALogLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Route route;
        float speed;
        int cd;
        bool logged;
    };
    const Case cases[] = {
        {"no point", {}, 1, 1, true},
        {"one point", {{2, 2, 0}}, 1, 1, true},
        {"one point repeated", {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, 1, 1, true},
        {"zero speed", {{0, 0, 0}, {1, 1, 0}}, 0, 1, true},
        {"negative speed", {{0, 0, 0}, {1, 1, 0}}, -2, 1, true},
        {"speed not a number", {{0, 0, 0}, {1, 1, 0}}, nan, 1, true},
        {"negative rest", {{0, 0, 0}, {1, 1, 0}}, 1, -1, true},
        {"point not a number", {{0, 0, 0}, {nan, 1, 0}}, 1, 1, true},
    };
    for (const Case& c : cases) {
        log->Clear();
        npc->GetTransform()->SetPosition(V3{5, 5, 0});
        controller->NpcMoveStart(c.route, c.speed, c.cd);
        Step(20);
        EXPECT_EQ(At(), (V3{5, 5, 0})) << c.what;
        EXPECT_TRUE(controller->MovePointList.empty()) << c.what;
        EXPECT_EQ(log->Contains(eng::LogLevel::Error, "keeps still"), c.logged) << c.what;
        EXPECT_EQ(Shown(), "") << c.what;
    }
    // Repeated points are dropped: the route drives its distinct points, and every leg has a
    // length, so nothing divides by zero on its way to the transform.
    log->Clear();
    controller->NpcMoveStart({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}}, 1, 1);
    EXPECT_EQ(controller->MovePointList, (Route{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    EXPECT_FALSE(log->Contains(eng::LogLevel::Error, "keeps still"));
    ASSERT_TRUE(UntilLeg(V3{2, 0, 0}));
    EXPECT_EQ(controller->CurrDirection, "RD");
    EXPECT_TRUE(std::isfinite(At().x) && std::isfinite(At().y));

    // A bad route given while one drives stops it where it is.
    controller->NpcMoveStart({{4, 4, 0}}, 1, 1);
    const V3 stopped = At();
    Step(20);
    EXPECT_EQ(At(), stopped);
    EXPECT_EQ(Shown(), "");
}

TEST(NpcRoute, RoutesReadAsJsonArraysOfPointsAndAnythingElseReadsAsNone) {
    struct Case {
        const char* json;
        bool reads;
        std::size_t points;
    };
    const Case cases[] = {
        {R"([{"x":1,"y":2,"z":0},{"x":-3.5,"y":4,"z":0}])", true, 2},
        {R"([{"x":1,"y":2}])", true, 1},  // a missing member reads as 0
        {"[]", true, 0},
        {"null", false, 0},
        {"[{\"x\":1,", false, 0},
        {"{\"x\":1}", false, 0},
        {"[1,2]", false, 0},
        {R"([{"x":"1","y":2,"z":0}])", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        const auto r = NpcManager::ParseRoute(c.json);
        ASSERT_EQ(r.has_value(), c.reads) << c.json;
        if (r) {
            EXPECT_EQ(r->size(), c.points) << c.json;
        }
    }
    const auto r = NpcManager::ParseRoute(R"([{"x":1,"y":2,"z":0},{"x":-3.5,"y":4,"z":0}])");
    EXPECT_EQ((*r)[1], (V3{-3.5f, 4, 0}));
}
