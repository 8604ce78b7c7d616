/*
 * Exercises how object trees are copied, loaded, saved and rebuilt, using one test component whose
 * declared fields cover numbers, text, vectors and handles. Object trees come from live objects or
 * from JSON, and the tests follow references through the process, checking that they end at the
 * new objects where they pointed inside the tree. Creation hooks record whether they ran and what
 * they could already see. The failure tests compare the engine's object count before and after, so
 * a half-built tree would show.
 */
#include <fstream>

#include "platform/engine/Engine.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneLoader.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

using namespace corvanta::platform::engine;
using corvanta::test::EngineTest;
using json = nlohmann::json;

namespace {

// A component with one field of each kind that matters for copying.
class Linker : public Behaviour {
    CORVANTA_COMPONENT(Linker, Behaviour)
  public:
    // These initial values double as the declared defaults: the tests expect 3 for count and 1, 2,
    // 3 for offset without setting them anywhere else.
    int count = 3;
    std::string text = "hi";
    Vector3 offset{1, 2, 3};
    Handle<SceneObject> target;
    Handle<Linker> peer;
    Handle<Transform> place;
    std::vector<Handle<SceneObject>> list;
    bool createdWithTarget = false;
    bool created = false;
    void OnCreate() override {
        created = true;
        // Records whether the reference was already in place when the hook ran; reading target
        // later could not tell a reference set in time from one set afterwards.
        createdWithTarget = target.Alive();
    }
    static void DeclareFields(FieldList<Linker>& f) {
        // The strings are the keys used under "fields" in JSON and by FindField, so renaming one
        // breaks the descriptions below. The two bool flags stay undeclared because OnCreate fills
        // them in.
        f.Add("count", &Linker::count)
            .Add("text", &Linker::text)
            .Add("offset", &Linker::offset)
            .Add("target", &Linker::target)
            .Add("peer", &Linker::peer)
            .Add("place", &Linker::place)
            .Add("list", &Linker::list);
    }
};

class SceneTest : public EngineTest {
  protected:
    // Registration has to come before any test body, since type lookup and the JSON descriptions
    // refer to the component by the name "Linker".
    SceneTest() { ComponentRegistry::Register<Linker>(); }
};

}  // namespace

TEST_F(SceneTest, FieldsAreDeclaredOnceWithDefaults) {
    const ComponentType* type = ComponentRegistry::Find("Linker");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Base()->Name(), "Behaviour");
    const FieldInfo* count = type->FindField("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, FieldType::Int);
    EXPECT_EQ(count->defaultValue, 3);
    // A vector's default is held as a JSON array of its three components, the same shape a
    // description uses.
    EXPECT_EQ(type->FindField("offset")->defaultValue, json({1.0, 2.0, 3.0}));
    EXPECT_EQ(type->FindField("target")->type, FieldType::Reference);
}

TEST_F(SceneTest, InstantiateRemapsInnerReferencesAndKeepsOuterOnes) {
    SceneObject* outside = SceneObject::Create("outside");
    SceneObject* root = SceneObject::Create("ship");
    SceneObject* mast = SceneObject::Create("mast");
    mast->GetTransform()->SetParent(root->GetTransform());
    mast->GetTransform()->SetLocalPosition({0, 3, 0});
    auto* a = root->AddComponent<Linker>();
    auto* b = mast->AddComponent<Linker>();
    a->target = mast;
    a->peer = b;
    // One entry points outside the copied tree and one at its root, so a single list has to keep
    // the first and remap the second.
    a->list = {Handle<SceneObject>(outside), Handle<SceneObject>(root)};
    a->count = 7;
    b->target = outside;

    SceneObject* copy = Instantiate(*root);
    ASSERT_NE(copy, root);
    EXPECT_EQ(copy->Name(), "ship(Clone)");
    auto* ca = copy->GetComponent<Linker>();
    SceneObject* copyMast = copy->GetTransform()->Find("mast")->Owner();
    auto* cb = copyMast->GetComponent<Linker>();
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->count, 7);
    // The original target was the mast inside the tree, so the copy must point at its own mast. A
    // shallow copy would still point at the original one.
    EXPECT_EQ(ca->target.Get(), copyMast);
    EXPECT_EQ(ca->peer.Get(), cb);
    EXPECT_EQ(ca->list[0].Get(), outside);
    EXPECT_EQ(ca->list[1].Get(), copy);
    // The reference from the child component leads out of the tree, so it stays on the same
    // outside object.
    EXPECT_EQ(cb->target.Get(), outside);
    EXPECT_TRUE(ca->createdWithTarget);  // creation hooks run after references are set
    EXPECT_FLOAT_EQ(copyMast->GetTransform()->LocalPosition().y, 3.0f);
}

TEST_F(SceneTest, SceneFileLoadsObjectsAndSurvivorsStay) {
    corvanta::test::TempDir dir;
    // "gm" refers to "cam", which is defined later in the same entry as a child, so references can
    // be resolved only once the objects they name exist. The second object carries an unregistered
    // component type to show that this does not stop the load.
    json scene = {{"name", "start"},
                  {"objects",
                   {{{"name", "GameManager"},
                     {"id", "gm"},
                     {"tag", "Manager"},
                     {"position", {1, 2, 3}},
                     {"components",
                      {{{"type", "Linker"},
                        {"fields",
                         {{"count", 9},
                          {"target", {{"ref", "cam"}}},
                          // objects named for component fields: their components of that type
                          {"place", {{"ref", "cam"}}},
                          {"peer", {{"ref", "gm"}}}}}}}},
                     {"children", {{{"name", "Camera"}, {"id", "cam"}, {"active", false}}}}},
                    {{"name", "Broken"}, {"components", {{{"type", "NoSuchType"}}}}}}}};
    std::string path = dir.str() + "/start.json";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(path) << scene.dump();

    SceneObject* keep = SceneObject::Create("keeper");
    engine->KeepAcrossLoads(keep);
    SceneObject* drop = SceneObject::Create("dropped");
    // A handle is needed here because the load destroys this object; a raw pointer could not be
    // asked afterwards whether it is still alive.
    Handle<SceneObject> dropHandle(drop);

    std::string error;
    ASSERT_TRUE(SceneLoader::LoadSceneFile(path, &error)) << error;
    EXPECT_EQ(engine->ActiveScene().Name(), "start");
    EXPECT_FALSE(dropHandle.Alive());
    EXPECT_EQ(SceneObject::Find("keeper"), keep);
    SceneObject* gm = SceneObject::Find("/GameManager");
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(SceneObject::FindWithTag("Manager"), gm);
    auto* linker = gm->GetComponent<Linker>();
    ASSERT_NE(linker, nullptr);
    EXPECT_EQ(linker->count, 9);
    ASSERT_TRUE(linker->target.Alive());
    EXPECT_EQ(linker->target->Name(), "Camera");
    // The same id "cam" fills two fields of different types: target receives the object itself and
    // place receives that object's Transform.
    EXPECT_EQ(linker->place.Get(), linker->target->GetTransform());
    // "gm" names the object this component sits on, so peer ends up pointing back at the component
    // itself.
    EXPECT_EQ(linker->peer.Get(), linker);
    EXPECT_EQ(SceneObject::Find("Camera"), nullptr);  // inactive objects are not found
    // The unknown type is reported in the log, while the load above still answered true.
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Unknown component type 'NoSuchType'"));

    EXPECT_FALSE(SceneLoader::LoadSceneFile(dir.str() + "/missing.json", &error));
    std::ofstream(dir.str() + "/bad.json") << "{ not json";
    EXPECT_FALSE(SceneLoader::LoadSceneFile(dir.str() + "/bad.json", &error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos);
}

TEST_F(SceneTest, SaveThenBuildRoundTrips) {
    SceneObject* root = SceneObject::Create("root");
    root->SetLayer(5);
    auto* l = root->AddComponent<Linker>();
    l->text = "saved";
    // A reference to the tree's own root must come back as the rebuilt root. The original is still
    // alive at this point, so a reference that kept pointing at it would fail the last check.
    l->target = root;
    json description = SceneLoader::Save(*root);
    SceneObject* built = SceneLoader::Build(description);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->Layer(), 5);
    EXPECT_EQ(built->GetComponent<Linker>()->text, "saved");
    EXPECT_EQ(built->GetComponent<Linker>()->target.Get(), built);
}

TEST_F(SceneTest, DescriptionsThatCannotBeBuiltFailWithThePathAndLeaveNothingBehind) {
    struct Case {
        const char* description;
        const char* expected;
    };
    // Each description breaks one rule, and the expected text is a part of the message that
    // locates or names the problem. The numbers are chosen against the field's type: 1e10 and
    // -3000000000 do not fit a 32-bit int, and 1e300 does not fit a float. In the children case
    // the root and first child are valid, so the error arises deeper in the tree.
    const Case cases[] = {
        {R"({"name": 5})", "object.name: expected a string"},
        {R"({"rotation": ["a", "b", "c"]})", "object.rotation: expected a number"},
        {R"({"position": 3})", "object.position: expected an array"},
        {R"({"layer": 1e10})", "object.layer: the number"},
        {R"({"children": [{}, {"components": [{"type": "Linker", "fields": {"count": 1e10}}]}]})",
         "object.children[1].components[0].fields.count: the number"},
        {R"({"components": [{"type": "Linker", "fields": {"count": -3000000000}}]})",
         "is out of range"},
        {R"({"components": [{"type": "Linker", "fields": {"offset": [1, 1e300, 0]}}]})",
         "fields.offset: the number"},
        {R"({"components": [{"type": "Linker", "fields": {"text": 7}}]})",
         "fields.text: expected a string"},
        {R"({"components": 1})", "object.components: expected an array"},
    };
    Engine& engine = Engine::Current();
    const std::size_t before = engine.ObjectCount();
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(SceneLoader::Build(json::parse(c.description), nullptr, &error), nullptr)
            << c.description;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.description << " -> " << error;
        // The count must return to its starting value even when valid parts of the tree come
        // before the bad one, so nothing built on the way may remain.
        EXPECT_EQ(engine.ObjectCount(), before) << c.description;
    }

    // A scene that fails the same way answers false, and start-up is not left paused.
    std::string error;
    EXPECT_FALSE(SceneLoader::LoadScene(
        json::parse(R"({"objects": [{"name": "ok"}, {"name": "bad", "rotation": [1, "x", 2]}]})"),
        "broken", &error));
    EXPECT_NE(error.find("objects[1].rotation"), std::string::npos) << error;
    // The first object, "ok", is valid on its own, yet it must not stay in the scene once the
    // second one fails.
    EXPECT_EQ(engine.ActiveScene().RootCount(), 0);
    Linker* later = SceneObject::Create("later")->AddComponent<Linker>();
    // If the failed load had left creation hooks held back, this new component's OnCreate would
    // not have run yet.
    EXPECT_TRUE(later->created);

    // What a field cannot hold is refused; what it can is taken.
    SceneObject* fine = SceneLoader::Build(json::parse(
        R"({"components": [{"type": "Linker", "fields": {"count": 2147483647, "offset": [0.5]}}]})"));
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->GetComponent<Linker>()->count, 2147483647);
    // The array gives one number, so x becomes 0.5 while y and z keep their defaults of 2 and 3.
    // The count of 2147483647 is the largest 32-bit int and is still accepted.
    EXPECT_EQ(fine->GetComponent<Linker>()->offset, Vector3(0.5f, 2, 3));
    EXPECT_TRUE(fine->GetComponent<Linker>()->created);
}

TEST_F(SceneTest, ATemplateWithANameThatIsNoTextDoesNotLoad) {
    // Refuses every asset reference. The two templates below contain none, so their outcome
    // depends on the JSON alone.
    struct NoAssets final : AssetSource {
        std::shared_ptr<Asset> ResolveReference(const json&, std::string& error) override {
            error = "none here";
            return nullptr;
        }
    } source;
    std::string error;
    EXPECT_EQ(ObjectTemplate::FromJson("t", json::parse(R"({"name": 5})"), source, error), nullptr);
    EXPECT_NE(error.find("\"name\" must be a string"), std::string::npos) << error;
    // One whose parts cannot be built loads, and each instantiation fails cleanly.
    auto t = ObjectTemplate::FromJson("t", json::parse(R"({"rotation": ["a", "b", "c"]})"), source,
                                      error);
    // A bad name is refused while loading, but a bad rotation is found when an instance is built.
    // Callers therefore have to check the result of Instantiate for null as well.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Instantiate(), nullptr);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "object.rotation: expected a number"));
}
