// The root list under heavy churn: destroying, moving and re-adding roots in any order keeps the
// order that scripts see (root objects, sibling indices), the order the frame runs hooks in, and
// the engine's table of objects.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/scene/Transform.h"
#include "support/EngineFixture.h"

using namespace corvanta::platform::engine;
using corvanta::test::EngineTest;

namespace {

std::vector<std::string> g_updated;

class NameOnUpdate : public Behaviour {
    CORVANTA_COMPONENT(NameOnUpdate, Behaviour)
  public:
    void OnUpdate() override { g_updated.push_back(Owner()->Name()); }
};

class RootListTest : public EngineTest {
  protected:
    RootListTest() { g_updated.clear(); }

    SceneObject* Make() {
        SceneObject* o = SceneObject::Create("r" + std::to_string(next_++));
        // Every fourth root runs a hook, so the frame's order is checked on a sparse subset.
        if (next_ % 4 == 0) o->AddComponent<NameOnUpdate>();
        model_.push_back(o);
        return o;
    }

    // The scene, the sibling indices and one frame's hook order all agree with the model.
    void ExpectModel(const std::string& when) {
        SCOPED_TRACE(when);
        Scene& scene = engine->ActiveScene();
        ASSERT_EQ(scene.RootObjects(), model_);
        ASSERT_EQ(scene.RootCount(), static_cast<int>(model_.size()));
        // The engine's table forgets exactly the destroyed objects.
        ASSERT_EQ(engine->ObjectCount(), model_.size());
        for (SceneObject* o : model_) ASSERT_EQ(engine->FindByInstanceId(o->InstanceId()), o);
        if (lastDestroyed_ != 0) {
            ASSERT_EQ(engine->FindByInstanceId(lastDestroyed_), nullptr);
        }
        std::vector<std::string> hooked;
        for (std::size_t i = 0; i < model_.size(); ++i) {
            ASSERT_EQ(model_[i]->GetTransform()->GetSiblingIndex(), static_cast<int>(i));
            if (model_[i]->GetComponent<NameOnUpdate>()) hooked.push_back(model_[i]->Name());
        }
        g_updated.clear();
        Step();
        ASSERT_EQ(g_updated, hooked);
    }

    void DestroyAt(std::size_t i) {
        lastDestroyed_ = model_[i]->InstanceId();
        Object::Destroy(model_[i]);
        model_.erase(model_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    std::vector<SceneObject*> model_;
    int next_ = 0;
    int lastDestroyed_ = 0;
};

}  // namespace

TEST_F(RootListTest, OrderSurvivesRemovalFromEveryEndAndTheMiddle) {
    for (int i = 0; i < 300; ++i) Make();
    // The front in bulk (empty slots in front are dropped), then the back, then scattered ones
    // (which compact the list), then everything and a fresh start in the same scene.
    for (int i = 0; i < 200; ++i) DestroyAt(0);
    ExpectModel("front removed");
    for (int i = 0; i < 30; ++i) DestroyAt(model_.size() - 1);
    ExpectModel("back removed");
    for (std::size_t i = model_.size() - 1; i > 0; i -= std::min<std::size_t>(i, 2)) DestroyAt(i);
    ExpectModel("every other removed");
    for (int i = 0; i < 50; ++i) Make();
    ExpectModel("appended after removals");
    while (!model_.empty()) DestroyAt(model_.size() / 2);
    ExpectModel("all removed");
    for (int i = 0; i < 5; ++i) Make();
    ExpectModel("appended to an emptied list");
}

TEST_F(RootListTest, RandomChurnMatchesAModel) {
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int i = 0; i < 200; ++i) Make();
    for (int round = 0; round < 40; ++round) {
        for (int op = 0; op < 25; ++op) {
            const int kind = static_cast<int>(pick(10));
            if (model_.size() < 2 || kind < 3) {
                Make();
            } else if (kind < 7) {
                DestroyAt(pick(model_.size()));
            } else if (kind < 9) {
                // Moved to another position among the roots.
                const std::size_t from = pick(model_.size());
                const std::size_t to = pick(model_.size());
                SceneObject* o = model_[from];
                model_.erase(model_.begin() + static_cast<std::ptrdiff_t>(from));
                model_.insert(model_.begin() + static_cast<std::ptrdiff_t>(to), o);
                o->GetTransform()->SetSiblingIndex(static_cast<int>(to));
            } else {
                // Parented under another root and taken out again: it comes back last.
                const std::size_t i = pick(model_.size());
                SceneObject* o = model_[i];
                SceneObject* parent = model_[(i + 1) % model_.size()];
                o->GetTransform()->SetParent(parent->GetTransform());
                o->GetTransform()->SetParent(nullptr);
                model_.erase(model_.begin() + static_cast<std::ptrdiff_t>(i));
                model_.push_back(o);
            }
        }
        ExpectModel("round " + std::to_string(round));
    }
}
