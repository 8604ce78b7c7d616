// The cars against the real Box2D world: speed and road scroll, the sideways drag, collisions
// with traffic and the road edges, item cars, the finish, the fire, the rival's lane change,
// the script-hook switches, a repeated race and bad input. Events read "code car param1 param2".
#include <algorithm>
#include <cmath>

#include "platform/engine/system/Log.h"
#include "racing/RacingFixture.h"

using namespace corvanta;
using corvanta::test::RacingTest;
namespace eng = corvanta::platform::engine;
using Seq = std::vector<std::string>;

namespace {

// Cars are loaded through the fixture's Car(), which gives null if the car does not appear within
// 100 steps, so the tests assert the pointers before using them. Start() then lets the race begin
// with an empty event record.
class CarTest : public RacingTest {
  protected:
    // The player at (0, 3): `maxSpeed`, accelerating in one step unless told otherwise.
    CarMgr* Player(float maxSpeed = 300, float accelerationTime = 0.01f, float maxHp = 100) {
        // The zero after the top speed is the harm: the player itself does none in these tests.
        return Car("P", CarMgr::kPlayer, {0, 3, 0}, maxSpeed, 0, "racing@racing/Car",
                   accelerationTime, 100, maxHp);
    }
    // The step and the Events() call drop whatever loading the cars has recorded, so the first Run
    // sees only events of the race.
    void Start() {
        Step();
        Events();
        track->hasStart = true;
    }
    // Every event seen in `frames` steps.
    Seq Run(int frames, bool everyStep = false) {
        // Collects after each step, so the result keeps the order of events. The speed, distance
        // and road height reports, which come every step, are left out unless everyStep is set.
        Seq seen;
        for (int i = 0; i < frames; ++i) {
            Step();
            for (auto& e : Events(everyStep)) seen.push_back(e);
        }
        return seen;
    }
    static bool Has(const Seq& events, const std::string& e) {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
};

}  // namespace

TEST_F(CarTest, AStraightRunRampsTheSpeedScrollsTheRoadAndReportsEachStep) {
    BuildRace();
    CarMgr* p = Player(10.5f, 2);  // 100 / 2 s: 1 km/h per 0.02 s step
    ASSERT_TRUE(p);
    Start();
    // After one step the speed is 1 km/h and the distance 1 / 3.6 * 0.02 = 0.00555556, in the six
    // digits the event script prints. The last expected text is simply "6 P 0 0".
    EXPECT_EQ(Run(1, true),
              (Seq{"0 P 1 0", "3 P 0.00555556 0", "6 P " + std::to_string(0).substr(0, 1) + " 0"}));
    // Ten steps are done after these nine, at 1 km/h each. The limit is tested against the speed
    // before the step, so 10 still grows to 11, and only the next step sets it to 10.5.
    Step(9);
    EXPECT_FLOAT_EQ(p->currentSpeed, 10);
    Step();
    EXPECT_FLOAT_EQ(p->currentSpeed, 11);  // the crossing step overshoots
    Step();
    EXPECT_FLOAT_EQ(p->currentSpeed, 10.5f);
    // The road scrolls by the converted speed of the player: (10.5 - 100) / 10 + 20 = 11.05 km/h,
    // or about 3.07 units per second.
    EXPECT_NEAR(track->speed, ((10.5f - 100) / 10 + 20) * 1000 / 3600, 1e-5f);
    // 55 is the sum of the speeds 1 to 10 of the first ten steps; 11 and 10.5 are the two after
    // them. Together 76.5 * 0.02 / 3.6 = 0.425.
    EXPECT_NEAR(p->distance, 0.02f * (55 + 11 + 10.5f) / 3.6f, 1e-4f);
    // The road moves and the player does not: its height in the view stays where it was loaded.
    EXPECT_NEAR(At(p).y, 3, 0.1f);
    p->isExpedite = true;  // a boost keeps a speed above the top speed
    p->currentSpeed = 40;
    Step();
    EXPECT_FLOAT_EQ(p->currentSpeed, 40);
}

TEST_F(CarTest, TheSpeedConversionTakesOneFloatFromTheScriptOrFallsBack) {
    BuildRace();
    CarMgr* p = Player();
    ASSERT_TRUE(p);
    // At 100 the built-in formula, (speed - 100) / 10 + 20 km/h, gives exactly 20 km/h.
    const float builtIn100 = 20.0f * 1000 / 3600;  // 5.56 units per second
    struct Case {
        const char* script;
        float expected;
    } cases[] = {
        {"convert = nil", builtIn100},
        {"convert = function(s) return s / 10 end", 10},
        {"convert = function(s) return '12.5' end", 12.5f},
        {"convert = function(s) return 3, 4 end", builtIn100},
        {"convert = function(s) return 'fast' end", builtIn100},
        {"convert = function(s) return end", builtIn100},
        {"convert = function(s) return 0/0 end", builtIn100},
        {"convert = function(s) return {} end", builtIn100},
    };
    // Each script replaces the global function that the event script's ConvertRacingSpeed calls. A
    // number written as text counts as an answer. Two values, none, NaN, a table or other text all
    // fall back to the built-in formula.
    for (const Case& c : cases) {
        State().DoString(c.script);
        EXPECT_FLOAT_EQ(p->ConvertSpeed(100), c.expected) << c.script;
        // A standing car stays at 0 whatever the script answers. The formula alone would give it
        // 10 km/h.
        EXPECT_FLOAT_EQ(p->ConvertSpeed(0), 0) << c.script;
    }
    State().DoString("convert = nil");
    // (500 - 100) / 10 + 20 = 60 km/h, or 16.67 units per second.
    EXPECT_NEAR(p->ConvertSpeed(500), 16.67f, 0.01f);
    EXPECT_LT(p->ConvertSpeed(-100), 5.56f);  // a car against the traffic
    EXPECT_TRUE(log->Contains("ConvertRacingSpeed did not answer one finite number"));
}

TEST_F(CarTest, TheSidewaysDragMovesThePlayerButNeverThroughTheEdge) {
    BuildRace();
    CarMgr* p = Player();
    ASSERT_TRUE(p);
    Start();
    eng::Input::TouchDown(0, {540, 500});
    Step();
    eng::Input::TouchMove(0, {750, 500});
    Step();
    // The finger moved 210 of 1080 pixels. The screen is 10.24 units wide, so that is 210 * 10.24
    // / 1080 = 1.99111 units.
    EXPECT_TRUE(Has(Events(), "10 P 1.99111 0"));
    EXPECT_NEAR(At(p).x, 1.99111f, 0.01f);
    // On past the edge, the last move in a frame of a whole second.
    for (float x : {1150.0f, 1550.0f, 1950.0f}) {
        eng::Input::TouchMove(0, {x, 500});
        Step();
    }
    eng::Input::TouchMove(0, {2350, 500});
    Step(1, 1.0f);
    Seq seen = Events();
    EXPECT_TRUE(Has(seen, "1 P 2 -1")) << ::testing::PrintToString(seen);
    // The edge collider is centred at 5.62 and 1 wide, so its inner face lies at 5.12. The car is
    // 1 wide and should stop with its centre near 4.62; 0.45 instead of 0.5 leaves a little room
    // for overlap in the solver.
    EXPECT_LT(At(p).x, 5.12f - 0.45f);
    EXPECT_GT(At(p).x, 4);
    EXPECT_TRUE(std::isfinite(p->currentSpeed));
    eng::Input::TouchUp(0, {3000, 500});
    Step();
}

TEST_F(CarTest, RunningIntoSlowerTrafficSlowsHurtsAndWrecksIt) {
    BuildRace();
    CarMgr* p = Player(300);
    CarMgr* t = Car("T", CarMgr::kTraffic, {0, 9, 0}, 100, 30);
    ASSERT_TRUE(p && t);
    Start();
    // The cars are 2 long, so 4 units lie between them. At 300 and 100 they convert to 11.11 and
    // 5.56 units per second, and the gap closes in about 0.72 s, or 36 steps. 80 steps leave time
    // for the contact and what follows.
    Seq seen = Run(80);
    ASSERT_GE(seen.size(), 4u) << ::testing::PrintToString(seen);
    EXPECT_EQ(Seq(seen.begin(), seen.begin() + 4),
              (Seq{"2 P T 0", "8 P T 0", "4 P T 0", "7 T P 0"}));
    // The cars may touch more than once, and each hit costs the player T's harm of 30, so the hits
    // are counted rather than taken as one.
    EXPECT_FLOAT_EQ(p->currentHp,
                    100 - 30 * static_cast<float>(std::count(seen.begin(), seen.end(), "4 P T 0")));

    // Hit points run out: wrecked, then the end of the race.
    eng::Object::Destroy(t->Owner());
    // Less than U's harm of 30, so the first hit is fatal.
    p->currentHp = 20;
    CarMgr* u = Car("U", CarMgr::kTraffic, {0, 9, 0}, 100, 30);
    ASSERT_TRUE(u);
    seen = Run(80);
    auto crash = std::find(seen.begin(), seen.end(), "4 P U 0");
    ASSERT_NE(crash, seen.end()) << ::testing::PrintToString(seen);
    // The order matters to the scripts: first the hit, then the player's wreck, then the end of
    // the race. The end carries 0 for a wreck; the finish line gives 1.
    EXPECT_EQ(Seq(crash, crash + 3), (Seq{"4 P U 0", "7 P U 0", "5 P U 0"}));
}

TEST_F(CarTest, ABoostingPlayerTakesNothingButStillWrecksTraffic) {
    BuildRace();
    CarMgr* p = Player(300);
    CarMgr* t = Car("T", CarMgr::kTraffic, {0, 12, 0}, 100, 30);
    ASSERT_TRUE(p && t);
    Start();
    p->isExpedite = true;
    Seq seen = Distinct(Run(80));
    EXPECT_TRUE(Has(seen, "7 T P 0")) << ::testing::PrintToString(seen);
    for (const char* e : {"2 P T 0", "8 P T 0", "4 P T 0"}) EXPECT_FALSE(Has(seen, e)) << e;
    EXPECT_FLOAT_EQ(p->currentHp, 100);
    EXPECT_NEAR(At(p).y, track->expediteCarY, 0.2f);  // risen to the boost height
    eng::Object::Destroy(t->Owner());                 // it would go on pushing
    Step();
    const float risen = At(p).y;
    p->isExpedite = false;
    // Ten steps of 0.02 s at 2 units per second are the 0.4 checked below.
    Step(10);  // sinks back at 2 units per second at most
    EXPECT_NEAR(At(p).y, risen - 0.4f, 0.01f);
}

TEST_F(CarTest, TrafficWrecksByHarmAndKind) {
    struct Case {
        int aType;
        float aHarm, bHarm;
        Seq wrecks;  // B runs into A from behind
    } cases[] = {
        {CarMgr::kTraffic, 5, 5, {"7 A B 0", "7 B A 0"}},
        {CarMgr::kTraffic, 5, 3, {"7 B A 0"}},
        {CarMgr::kTraffic, 3, 5, {"7 A B 0"}},
        {CarMgr::kHeavyTraffic, 0, 9, {"7 B A 0"}},
    };
    BuildRace();
    track->hasStart = true;
    // "7 A B 0" means that A is wrecked by B. Ordinary traffic is wrecked when the other car's
    // harm is at least its own: 5 against 5 wrecks both, 5 against 3 only the weaker. Heavy
    // traffic survives even with harm 0 against 9.
    for (const Case& c : cases) {
        CarMgr* a = Car("A", c.aType, {0, 10, 0}, 100, c.aHarm);
        CarMgr* b = Car("B", CarMgr::kTraffic, {0, 5, 0}, 300, c.bHarm);
        ASSERT_TRUE(a && b);
        Seq seen = Distinct(Run(60));
        Seq wrecks;
        for (auto& e : seen)
            if (e.rfind("7 ", 0) == 0) wrecks.push_back(e);
        // Which of the two wrecks is reported first is not part of the rule, so the order is
        // removed before comparing.
        std::sort(wrecks.begin(), wrecks.end());
        EXPECT_EQ(wrecks, c.wrecks) << c.aType << " " << c.aHarm << " " << c.bHarm;
        EXPECT_TRUE(Has(seen, "8 B A 0"));  // B slowed down; A, hit from behind, was not
        EXPECT_FALSE(Has(seen, "8 A B 0"));
        // The step lets the old pair go before the next row loads its own cars at the same places.
        track->ClearAllCar();
        Step();
    }
}

TEST_F(CarTest, ItemCarsZigzagBetweenTheEdgesAndItemsAndTheFinishAreReported) {
    BuildRace();
    // A low vertical speed keeps the item in view for the whole zigzag check.
    track->outfitSpeedY = 0.5f;
    CarMgr* item = Car("I", CarMgr::kItem, {0, 12, 0}, 0, 0, "racing@racing/Item");
    ASSERT_TRUE(item);
    Start();
    EXPECT_FLOAT_EQ(item->currentSpeedX, 3);
    float maxX = 0, minX = 0;
    bool turnedLeft = false, turnedRight = false;
    // 250 steps are 5 s, or 15 units at a sideways speed of 3. The way to the right edge and
    // across to the left one is about 4.6 + 9.2 = 13.8 units, so both turns fit in.
    for (int i = 0; i < 250; ++i) {
        Step();
        maxX = std::max(maxX, At(item).x);
        minX = std::min(minX, At(item).x);
        if (item->currentSpeedX < 0) turnedLeft = true;
        // The item starts out to the right, so moving right counts as a turn only after it has
        // gone left.
        if (turnedLeft && item->currentSpeedX > 0) turnedRight = true;
    }
    EXPECT_TRUE(turnedLeft && turnedRight);
    EXPECT_LT(maxX, 5.12f);
    EXPECT_GT(minX, -5.12f);
    Events();

    eng::Object::Destroy(item->Owner());
    track->outfitSpeedX = 0;
    track->outfitSpeedY = 10;
    CarMgr* p = Player();
    CarMgr* straight = Car("J", CarMgr::kItem, {0, 9, 0}, 0, 0, "racing@racing/Item");
    ASSERT_TRUE(p && straight);
    // The item has to come down straight at x 0 to meet the player, who stands there.
    straight->currentSpeedX = 0;
    Seq seen = Run(100);
    EXPECT_TRUE(Has(seen, "9 P J 0")) << ::testing::PrintToString(seen);

    CarMgr* finish = Car("F", CarMgr::kFinish, {0, 12, 0}, 0, 0, "racing@racing/Item");
    ASSERT_TRUE(finish);
    seen = Run(100);
    // The last value is 1 for a finished race, where a wreck ends it with 0.
    EXPECT_TRUE(Has(seen, "5 P F 1")) << ::testing::PrintToString(seen);
    Step(200);  // everything but the player has fallen below the view and is gone
    EXPECT_EQ(track->CarHolder("Npc")->ChildCount(), 0);
    EXPECT_TRUE(p->IsActiveAndEnabled());
}

TEST_F(CarTest, TheFireBurnsTrafficAheadAndReportsTheRest) {
    BuildRace();
    CarMgr* p = Player(100);
    CarMgr* ahead = Car("A", CarMgr::kTraffic, {0, 8, 0}, 100);
    CarMgr* aside = Car("S", CarMgr::kTraffic, {3, 8, 0}, 100);
    ASSERT_TRUE(p && ahead && aside);
    Start();
    Step();
    Events();
    p->isFire = true;
    Seq seen = Run(9);
    // Each step takes 10 of A's 100 hit points, so nine steps leave 10 and the tenth wrecks it. S,
    // 3 units to the side, is reported with 0 and keeps all its points.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "11 A P 10"), 9);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "11 S P 0"), 9);
    EXPECT_FALSE(Has(seen, "7 A P 1"));
    seen = Run(1);
    // Within one step the wreck follows directly on the burn that caused it, before the next car
    // is reported.
    EXPECT_EQ(seen, (Seq{"11 A P 10", "7 A P 1", "11 S P 0"}));
    EXPECT_LE(ahead->currentHp, 0);
    EXPECT_FLOAT_EQ(aside->currentHp, 100);
}

TEST_F(CarTest, TheRivalChangesLanesAroundTheCarAheadOnlyWithBothEdges) {
    BuildRace();
    CarMgr* rival = Car("R", CarMgr::kRival, {0.2f, 2, 0}, 100);
    CarMgr* slow = Car("T", CarMgr::kTraffic, {0, 8, 0}, 0);
    ASSERT_TRUE(rival && slow);
    Start();
    Step(10);
    EXPECT_GT(At(rival).x, 0.2f + 0.3f);  // steered right: it stood right of the blocker
    track->ClearAllCar();
    Step();

    rival = Car("R", CarMgr::kRival, {-0.2f, 2, 0}, 100);
    slow = Car("T", CarMgr::kTraffic, {0, 8, 0}, 0);
    ASSERT_TRUE(rival && slow);
    Step(10);
    // The mirror case: a rival standing left of the blocker steers left.
    EXPECT_LT(At(rival).x, -0.2f - 0.3f);
    const float x = At(rival).x;
    // With one edge missing the rival cannot tell how much room it has, so it keeps its lane
    // although the blocker is still loaded.
    track->rightTrackBC = {};
    Step(10);
    EXPECT_NEAR(At(rival).x, x, 0.01f);
}

TEST_F(CarTest, TrafficClosesInOnThePlayerAndCarsAgainstTheTrafficDriveBackwards) {
    BuildRace();
    CarMgr* p = Player(100);
    ASSERT_TRUE(p);
    // LoadCar is called directly because the fixture's Car() passes 0 for the last three values,
    // which are what this test is about.
    track->LoadCar(70, "racing@racing/Car", CarMgr::kTraffic, {3, 6, 0}, 100, 1, 100, 100, 0, 0, 2,
                   6);  // 2 units per second towards the player within 6 units
    track->LoadCar(71, "racing@racing/Car", CarMgr::kTraffic, {-3, 14, 0}, 100, 1, 100, 100, 0, 1,
                   0, 0);  // against the traffic
    Step(5);
    CarMgr* near = nullptr;
    CarMgr* back = nullptr;
    // These two cars were not renamed, so they are told apart by the id they were loaded with.
    for (CarMgr* c : track->CommonParent()->Owner()->GetComponentsInChildren<CarMgr>()) {
        if (c->baseId == 70) near = c;
        if (c->baseId == 71) back = c;
    }
    ASSERT_TRUE(near && back);
    EXPECT_FLOAT_EQ(back->currentSpeed, 100);  // set on configuring; negative once driving
    track->hasStart = true;
    Step(25);
    // 25 steps at 2 * 0.02 = 0.04 units bring the car from x 3 to 2.
    EXPECT_NEAR(At(near).x, 3 - 25 * 0.04f, 0.02f);
    EXPECT_FLOAT_EQ(back->currentSpeed, -100);
    EXPECT_LT(At(back).y,
              14 - 0.4f * 5.5f);  // its own speed converts to nothing: it falls back at the road's
    // 60 more steps could carry it 2.4 units, from x 2 to -0.4, so ending at 0 shows that it stops
    // level with the player.
    Step(60);
    EXPECT_NEAR(At(near).x, 0, 0.02f);  // never past the player's x

    // An effect shown on a car: given to the script's function, placed on the car, removed
    // after its time.
    State().DoString(R"(
        TrackMgr.inst.player:PlayEffect("racing@racing/Spark", 0.1, function(effect)
            events[#events + 1] = "effect " .. effect.name
        end))");
    // The effect is loaded over several frames, so the test waits until it hangs on the player as
    // its only child.
    ASSERT_TRUE(StepUntil([&] { return p->GetTransform()->ChildCount() == 1; }, 50));
    EXPECT_TRUE(Has(Events(), "effect Spark(Clone)"));
    // 0.2 s, twice the time the effect was given.
    Step(10);
    EXPECT_EQ(p->GetTransform()->ChildCount(), 0);
}

TEST_F(CarTest, TheSwitchesHandStepsToTheScriptsOrLetThemWatch) {
    BuildRace();
    CarMgr* p = Player();
    ASSERT_TRUE(p);
    Start();
    track->fixedUpdateReturn = true;
    // With fixedUpdateReturn the script gets the step and the built-in code does nothing: no usual
    // report appears and the speed stays 0.
    EXPECT_EQ(Run(1, true), (Seq{"-1 P 0 0"}));
    EXPECT_FLOAT_EQ(p->currentSpeed, 0);
    track->fixedUpdateReturn = false;
    track->fixedUpdateExFunc = true;
    track->HandleAIReturn = true;
    Seq step = Run(1, true);
    // The watching event comes first and the AI hand-over last, leaving room for the three reports
    // a plain step gives.
    ASSERT_EQ(step.size(), 5u) << ::testing::PrintToString(step);
    EXPECT_EQ(step[0], "-4 P 0 0");
    EXPECT_EQ(step[4], "-7 P 0 0");
    track->fixedUpdateExFunc = false;
    track->HandleAIReturn = false;

    // A collision with the edge is handed over: no spark.
    track->collisionEnterReturn = true;
    eng::Input::TouchDown(0, {540, 500});
    Step();
    Seq seen;
    // Each move is 400 pixels, about 3.8 units, so the drag soon presses the player against the
    // edge.
    for (float x : {940.0f, 1340.0f, 1740.0f, 2140.0f}) {
        eng::Input::TouchMove(0, {x, 500});
        for (auto& e : Run(1)) seen.push_back(e);
    }
    // The event script writes a collision, which arrives as a table, as the word "collision".
    EXPECT_TRUE(Has(seen, "-2 P collision 0")) << ::testing::PrintToString(seen);
    EXPECT_FALSE(Has(seen, "1 P 2 -1"));
    eng::Input::TouchUp(0, {3000, 500});
    // And so is a trigger contact.
    track->outfitSpeedX = 0;
    // The drag has left the player away from the middle, so the item is put above its present x to
    // be sure they meet.
    CarMgr* item = Car("I", CarMgr::kItem, {At(p).x, 6, 0}, 0, 0, "racing@racing/Item");
    ASSERT_TRUE(item);
    seen = Run(30);
    EXPECT_TRUE(Has(seen, "-3 P I 0")) << ::testing::PrintToString(seen);
    EXPECT_FALSE(Has(seen, "9 P I 0"));
    track->collisionEnterReturn = false;
    // The ExFunc switches only let the script watch: its event comes right before the built-in
    // one, and the pickup still happens.
    track->triggerEnterExFunc = true;
    track->collisionEnterExFunc = true;
    CarMgr* j = Car("J", CarMgr::kItem, {At(p).x, 6, 0}, 0, 0, "racing@racing/Item");
    ASSERT_TRUE(j);
    seen = Run(30);
    auto watch = std::find(seen.begin(), seen.end(), "-6 P J 0");
    ASSERT_NE(watch, seen.end()) << ::testing::PrintToString(seen);
    EXPECT_EQ(*(watch + 1), "9 P J 0");
}

TEST_F(CarTest, TheSameRaceTwiceGivesTheSameEventsAndPositions) {
    BuildRace();
    auto race = [&] {
        // The track manager lives on between the two runs, so its position, speed and start flag
        // have to be put back by hand for both to begin alike.
        track->ResetPos();
        track->speed = 0;
        track->hasStart = false;
        // Cars may be wrecked or fall out of view during the race. A handle then gives null, where
        // a plain pointer would dangle.
        std::vector<eng::Handle<CarMgr>> cars;
        cars.emplace_back(Player(300));
        cars.emplace_back(Car("R", CarMgr::kRival, {2, 2, 0}, 250));
        cars.emplace_back(Car("T", CarMgr::kTraffic, {0, 14, 0}, 100, 10));
        cars.emplace_back(Car("H", CarMgr::kHeavyTraffic, {2.5f, 16, 0}, 120, 10));
        cars.emplace_back(Car("I", CarMgr::kItem, {-1, 15, 0}, 0, 0, "racing@racing/Item"));
        Start();
        eng::Input::TouchDown(0, {540, 500});
        Seq seen = Run(20, true);
        for (int k = 1; k <= 30; ++k) {
            // The finger goes 12 pixels left per step, from 540 to 180 after 30 steps, which is
            // where it is lifted.
            eng::Input::TouchMove(0, {540.0f - 12 * k, 500});
            for (auto& e : Run(1, true)) seen.push_back(e);
        }
        eng::Input::TouchUp(0, {180, 500});
        for (auto& e : Run(100, true)) seen.push_back(e);
        for (auto& car : cars) {
            CarMgr* c = car.Get();
            if (!c) continue;
            char at[64];
            // Final positions are compared as text with six decimals, so small drifts show even
            // when the events agree.
            std::snprintf(at, sizeof at, "%s %.6f %.6f", c->Owner()->Name().c_str(), At(c).x,
                          At(c).y);
            seen.push_back(at);
        }
        track->ClearAllCar();
        Step();
        Events();
        return seen;
    };
    const Seq first = race();
    const Seq second = race();
    // The 150 steps give three player reports each, or 450 events. The bound keeps two equally
    // empty races from passing.
    EXPECT_GT(first.size(), 400u);
    EXPECT_EQ(first, second);
}

TEST_F(CarTest, BadInputIsRefusedOrSurvived) {
    BuildRace();
    // Two cars on top of each other are pushed apart, never to a NaN.
    CarMgr* a = Car("A", CarMgr::kTraffic, {0, 10, 0}, 100);
    CarMgr* b = Car("B", CarMgr::kTraffic, {0, 10, 0}, 100);
    ASSERT_TRUE(a && b);
    track->hasStart = true;
    Step(20);
    for (CarMgr* c : {a, b}) {
        EXPECT_TRUE(std::isfinite(At(c).x) && std::isfinite(At(c).y));
        EXPECT_TRUE(std::isfinite(c->currentSpeed));
    }
    // Cars at exactly the same point have no direction to be pushed apart in, so this checks that
    // one is found and the overlap is resolved.
    EXPECT_GT(std::fabs(At(a).y - At(b).y) + std::fabs(At(a).x - At(b).x), 0.5f);

    // Values that are not numbers: refused from C++ with a log line, from Lua with an error.
    auto* loose = eng::SceneObject::Create("Loose")->AddComponent<CarMgr>();
    EXPECT_FALSE(loose->ConfigCar(1, 2, {0, NAN, 0}, 100, 1, 100, 100, 0, 0, 0, 0));
    // A refused car stays unconfigured as a whole; no part of the bad values marks it as ready.
    EXPECT_FALSE(loose->hasConfig);
    EXPECT_TRUE(log->Contains("is not configured: a value is not a finite number"));
    const char* scripts[] = {
        "TrackMgr.inst:LoadCar(1, 'racing@racing/Car', 2, Vector3.New(0, 0/0, 0), 1, 1, 1, 1, "
        "1, 0, 0, 0)",
        "TrackMgr.inst:LoadCar(1, 'racing@racing/Car', 2, Vector3.New(0, 0, 0), 0/0, 1, 1, 1, "
        "1, 0, 0, 0)",
        "TrackMgr.inst.player:SetOffsetPos(Vector3.New(1/0, 0, 0))",
        "LuaHelper = nil; local d = MapMgr.inst.gameObject:GetComponent('LuaTouchDispatcher'); "
        "d:DispaterRacingEvent(1, MapMgr.inst, 1, 2)",
    };
    // The third script needs a player. Without one it would throw for the missing object and not
    // for the infinite offset.
    CarMgr* p = Player();
    ASSERT_TRUE(p);
    for (const char* script : scripts) EXPECT_ANY_THROW(State().DoString(script)) << script;
    // The scripts see the classes and the event codes.
    State().DoString(R"(
        assert(RacingEventType.xuetiao == 11 and RacingEventType.fixedUpdate == -1)
        local t = TrackMgr.inst
        assert(t.player == t.player and t.player.carType == 0)
        t.fireDis = 7
        assert(t.fireDis == 7 and t.collisionOffset > 0.29)
        local cars, nearest = t.player:GetFrontCar(Vector3.New(0, 0, 0), 20, 30)
        assert(#cars >= 2 and nearest ~= nil)
        assert(math.abs(t.player:ConvertSpeed(100) - 5.5556) < 0.001)
        assert(MapMgr.inst:SetRacingMapCamera() == t.cameraForRacing)
        local holders = t.tracks
        t.tracks = { holders[2], holders[1] }
        assert(#t.tracks == 2 and t.tracks[1] == holders[2])
    )");
}
