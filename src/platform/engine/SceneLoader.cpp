/*
 * Turns JSON descriptions into scene objects and scene objects back into JSON; cloning is a save
 * followed by a build. Saving first marks the whole subtree as inside, then writes it, so each
 * reference becomes an id, an asset, an index into a list of outside objects, or null. Building
 * works in two passes with the lifecycle suspended: create the objects and components while
 * recording their ids, then load the fields, whose references look those ids up. A failure in
 * either pass raises an exception, which BuildSuspended turns into false and a message after
 * removing what was built.
 */
#include "platform/engine/SceneLoader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/JsonNumber.h"
#include "platform/engine/Log.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;

struct AssetHooks {
    AssetWriter writer;
    AssetResolver resolver;
};

// A function-local static is created on first use and lives until the program ends. Readers and
// writers keep plain references to these hooks, so what is returned here must not be a temporary.
AssetHooks& Hooks() {
    static AssetHooks hooks;
    return hooks;
}

// Writes references inside the saved hierarchy as {"ref": id}; outside ones as {"outside": n}
// when cloning (kept in `outside`), else null.
class HierarchyWriter final : public RefWriter {
  public:
    HierarchyWriter(bool keepOutside, const AssetWriter& assets)
        : keepOutside_(keepOutside), assets_(assets) {}

    // An id is handed out on the first request, whether that comes from a reference or from
    // writing the object itself, so a forward reference and the later description agree. A
    // component referred to as "#5" before it is written still has "#5" as its own "id".
    std::string IdOf(const Object* o) {
        auto it = ids_.find(o);
        if (it != ids_.end()) return it->second;
        std::string id = "#" + std::to_string(ids_.size() + 1);
        ids_.emplace(o, id);
        return id;
    }
    bool Inside(const Object* o) const { return inside_.count(o) > 0; }
    void MarkInside(const Object* o) { inside_.emplace(o, true); }

    json Write(const Object* o) override {
        if (!o || o->IsDestroyed()) return nullptr;
        if (Inside(o)) return {{"ref", IdOf(o)}};
        if (assets_) {
            json a = assets_(o);
            if (!a.is_null()) return a;
        }
        if (keepOutside_) {
            // Weak pointers do not keep the targets alive until the copy is built. The index is
            // that of the place just filled, so the first outside reference is 0 and the third is
            // 2; a target referred to twice takes two places.
            outside.push_back(const_cast<Object*>(o)->weak_from_this());
            return {{"outside", outside.size() - 1}};
        }
        return nullptr;
    }

    std::vector<std::weak_ptr<Object>> outside;

  private:
    bool keepOutside_;
    const AssetWriter& assets_;
    std::unordered_map<const Object*, std::string> ids_;
    std::unordered_map<const Object*, bool> inside_;
};

class HierarchyReader final : public RefReader {
  public:
    HierarchyReader(const AssetResolver& assets, const std::vector<std::weak_ptr<Object>>* outside)
        : assets_(assets), outside_(outside) {}

    // A reference that leads nowhere reads as null and raises nothing: an unknown id, an index
    // past the end of the list, a target since destroyed. Ids resolve only once the builder has
    // entered them in byId.
    Object* Read(const json& ref) override {
        if (!ref.is_object()) return nullptr;
        if (auto it = ref.find("ref"); it != ref.end() && it->is_string()) {
            auto found = byId.find(it->get<std::string>());
            return found == byId.end() ? nullptr : found->second;
        }
        if (auto it = ref.find("outside");
            it != ref.end() && it->is_number_unsigned() && outside_) {
            auto index = it->get<std::size_t>();
            if (index < outside_->size()) {
                auto o = (*outside_)[index].lock();
                return o && !o->IsDestroyed() ? o.get() : nullptr;
            }
            return nullptr;
        }
        if (ref.contains("asset") && assets_) return assets_(ref);
        return nullptr;
    }

    std::unordered_map<std::string, Object*> byId;

  private:
    const AssetResolver& assets_;
    const std::vector<std::weak_ptr<Object>>* outside_;
};

// Has to run before SaveObject: a reference to an object further on in the walk would otherwise be
// taken for an outside one.
void MarkInside(const SceneObject& o, HierarchyWriter& w) {
    o.VisitSubtree(true, [&](const SceneObject& s) {
        w.MarkInside(&s);
        for (const auto& c : s.Components()) w.MarkInside(c.get());
        return true;
    });
}

// Tag "Untagged", layer 0, active and enabled are left out of the JSON. The builder sets nothing
// for an absent member, so these must stay the values that a new object or component starts with.
json SaveObject(const SceneObject& o, HierarchyWriter& w) {
    json j;
    j["name"] = o.Name();
    j["id"] = w.IdOf(&o);
    if (o.Tag() != "Untagged") j["tag"] = o.Tag();
    if (o.Layer() != 0) j["layer"] = o.Layer();
    if (!o.ActiveSelf()) j["active"] = false;
    const Transform* t = o.GetTransform();
    RefWriter& refs = w;
    j["position"] = FieldCodec<Vector3>::Save(t->LocalPosition(), refs);
    j["rotation"] = FieldCodec<Quaternion>::Save(t->LocalRotation(), refs);
    j["scale"] = FieldCodec<Vector3>::Save(t->LocalScale(), refs);
    json components = json::array();
    for (const auto& c : o.Components()) {
        if (c.get() == t || c->IsDestroyRequested()) continue;
        const ComponentType* type = ComponentRegistry::TypeOf(*c);
        if (!type) continue;  // not serialisable: only registered types are written
        json cj;
        cj["type"] = type->Name();
        cj["id"] = w.IdOf(c.get());
        if (auto* b = dynamic_cast<const Behaviour*>(c.get()); b && !b->IsEnabled())
            cj["enabled"] = false;
        json fields = json::object();
        for (const FieldInfo* f : type->AllFields()) fields[f->name] = f->save(*c, w);
        if (!fields.empty()) cj["fields"] = std::move(fields);
        components.push_back(std::move(cj));
    }
    if (!components.empty()) j["components"] = std::move(components);
    if (t->ChildCount() > 0) {
        json children = json::array();
        for (Transform* child : t->Children())
            if (!child->Owner()->IsDestroyRequested())
                children.push_back(SaveObject(*child->Owner(), w));
        j["children"] = std::move(children);
    }
    return j;
}

// The fields pointer leads into the JSON being built from, so that JSON must stay alive and
// unchanged until LoadFields is done. The handle lets LoadFields skip a component that has gone in
// the meantime.
struct PendingFields {
    Handle<Component> component;
    const json* fields;
    std::string path;  // of the component's "fields"
};

// A description that cannot be built; the message starts with the path of the bad value.
class LoadError : public std::runtime_error {
  public:
    LoadError(const std::string& path, const std::string& message)
        : std::runtime_error(path + ": " + message) {}
};

// A member that is absent or null is nothing; one of another kind is an error.
std::optional<std::string> StringMember(const json& j, const char* key, const std::string& path) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw LoadError(path + "." + key, std::string("expected a string, not ") + it->type_name());
    return it->get<std::string>();
}

const json* ArrayMember(const json& j, const char* key, const std::string& path) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    if (!it->is_array())
        throw LoadError(path + "." + key, std::string("expected an array, not ") + it->type_name());
    return &*it;
}

// An absent member leaves the value as the caller set it, but an explicit null goes to the codec.
// The codec is not told where the value stood, so its error gets the path here, beginning for
// example with "objects[0].children[2].position".
template <class T>
void LoadMember(T& value, const json& j, const char* key, const std::string& path,
                RefReader& refs) {
    auto it = j.find(key);
    if (it == j.end()) return;
    try {
        FieldCodec<T>::Load(value, *it, refs);
    } catch (const FieldValueError& e) {
        throw LoadError(path + "." + key, e.what());
    }
}

// Builds the objects of a description; fields are loaded once every object exists. Throws
// LoadError for a description it cannot build; the objects built so far are in `built`.
class Builder {
  public:
    explicit Builder(HierarchyReader& reader) : reader_(reader) {}

    // The members read ahead of CreateObject are checked first, so a bad one among them fails
    // before this object exists. Building then goes depth first: the object, its components, then
    // its children, each call extending the path that errors report.
    SceneObject* BuildObject(const json& j, Transform* parent, Scene* scene,
                             const std::string& path) {
        if (!j.is_object()) throw LoadError(path, "an object description must be a JSON object");
        Engine& engine = Engine::Current();
        std::string name = StringMember(j, "name", path).value_or("Object");
        std::optional<std::string> id = StringMember(j, "id", path);
        std::optional<std::string> tag = StringMember(j, "tag", path);
        int layer = 0;
        if (auto l = j.find("layer"); l != j.end() && !l->is_null()) {
            std::string why;
            if (!JsonNumberTo(*l, layer, why)) throw LoadError(path + ".layer", why);
        }
        auto active = j.find("active");
        if (active != j.end() && !active->is_null() && !active->is_boolean())
            throw LoadError(path + ".active",
                            std::string("expected a boolean, not ") + active->type_name());
        const json* components = ArrayMember(j, "components", path);
        const json* children = ArrayMember(j, "children", path);

        SceneObject* o = engine.CreateObject(name, parent ? nullptr : scene);
        if (parent) o->GetTransform()->SetParent(parent, false);
        // Entered before the steps below that may raise a LoadError, so that a failure finds this
        // object to remove. Parents therefore stand before their children in the list, an order
        // BuildSuspended relies on.
        built.push_back(o);
        if (id) reader_.byId[*id] = o;
        if (tag) o->SetTag(*tag);
        if (j.contains("layer")) o->SetLayer(layer);
        if (active != j.end() && active->is_boolean()) o->SetActive(active->get<bool>());
        Transform* t = o->GetTransform();
        // Starts from what the new transform holds, so a member missing from the JSON keeps that
        // value when all three are set.
        Vector3 v = t->LocalPosition();
        Quaternion q = t->LocalRotation();
        Vector3 s = t->LocalScale();
        LoadMember(v, j, "position", path, reader_);
        LoadMember(q, j, "rotation", path, reader_);
        LoadMember(s, j, "scale", path, reader_);
        t->SetLocalPosition(v);
        t->SetLocalRotation(q);
        t->SetLocalScale(s);
        if (components) {
            for (std::size_t i = 0; i < components->size(); ++i)
                BuildComponent(*o, (*components)[i],
                               path + ".components[" + std::to_string(i) + "]");
        }
        if (children) {
            for (std::size_t i = 0; i < children->size(); ++i)
                BuildObject((*children)[i], t, scene,
                            path + ".children[" + std::to_string(i) + "]");
        }
        return o;
    }

    // Runs once the objects are all in place, so a field may refer to something described later.
    // An unknown field is logged and skipped, while a value that fails to load stops the whole
    // build.
    void LoadFields() {
        for (auto& p : pending_) {
            Component* c = p.component.Get();
            if (!c) continue;
            const ComponentType* type = ComponentRegistry::TypeOf(*c);
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                const FieldInfo* f = type ? type->FindField(it.key()) : nullptr;
                if (!f) {
                    Log::Warning("Unknown field '" + it.key() + "' of component " + c->TypeName());
                    continue;
                }
                try {
                    f->load(*c, it.value(), reader_);
                } catch (const std::exception& e) {
                    throw LoadError(p.path + "." + it.key(), e.what());
                }
            }
        }
    }

    std::vector<SceneObject*> built;

  private:
    void BuildComponent(SceneObject& o, const json& cj, const std::string& path) {
        if (!cj.is_object()) throw LoadError(path, "a component must be a JSON object");
        std::string typeName = StringMember(cj, "type", path).value_or("");
        std::optional<std::string> id = StringMember(cj, "id", path);
        auto enabled = cj.find("enabled");
        if (enabled != cj.end() && !enabled->is_null() && !enabled->is_boolean())
            throw LoadError(path + ".enabled",
                            std::string("expected a boolean, not ") + enabled->type_name());
        auto fields = cj.find("fields");
        if (fields != cj.end() && !fields->is_null() && !fields->is_object())
            throw LoadError(path + ".fields",
                            std::string("expected an object, not ") + fields->type_name());
        auto component = ComponentRegistry::Create(typeName);
        // An unknown type does not fail the build: the object stays without this component, and
        // its id is not entered, so a reference to that id finds nothing here.
        if (!component) {
            Log::Error("Unknown component type '" + typeName + "' on " + o.Name());
            return;
        }
        Component* raw = component.get();
        o.AddComponent(std::move(component));
        if (id) reader_.byId[*id] = raw;
        if (enabled != cj.end() && enabled->is_boolean()) {
            if (auto* b = dynamic_cast<Behaviour*>(raw)) b->SetEnabled(enabled->get<bool>());
        }
        if (fields != cj.end() && fields->is_object())
            pending_.push_back({Handle<Component>(raw), &*fields, path + ".fields"});
    }

    HierarchyReader& reader_;
    std::vector<PendingFields> pending_;
};

// Runs `build` with the lifecycle held back, then delivers the creation hooks of what it
// built. On any failure the objects built so far go again, without hooks, and the lifecycle is
// as before; false with `error` then.
template <class F>
bool BuildSuspended(Builder& builder, std::string* error, F&& build) {
    Engine& engine = Engine::Current();
    engine.SuspendLifecycle();
    try {
        build();
        builder.LoadFields();
    } catch (const std::exception& e) {
        engine.ResumeLifecycle({});
        // The list has parents before children, so walking it backwards visits descendants while
        // their root still exists; forwards, destroying a root would leave later entries pointing
        // at objects already gone. For root A with child B and then root C, C is destroyed, B is
        // passed over because its parent A is in the list, and A is destroyed along with B.
        for (auto it = builder.built.rbegin(); it != builder.built.rend(); ++it) {
            // Roots only: children go with them.
            SceneObject* o = *it;
            Transform* up = o->GetTransform()->Parent();
            // A parent that is not in the list was there before the build, as when building below
            // an existing transform, so its child here counts as a root.
            bool isRoot = !up || std::find(builder.built.begin(), builder.built.end(),
                                           up->Owner()) == builder.built.end();
            if (isRoot) engine.DestroyImmediate(o);
        }
        if (error && error->empty()) *error = e.what();
        return false;
    }
    engine.ResumeLifecycle(builder.built);
    return true;
}

SceneObject* BuildWith(const json& object, Transform* parent, std::string* error,
                       const AssetResolver& assets,
                       const std::vector<std::weak_ptr<Object>>* outside) {
    Engine& engine = Engine::Current();
    HierarchyReader reader(assets, outside);
    Builder builder(reader);
    SceneObject* root = nullptr;
    bool ok = BuildSuspended(builder, error, [&] {
        root = builder.BuildObject(object, parent, &engine.ActiveScene(), "object");
    });
    // If the fields failed to load, root was already set and its object has since been destroyed,
    // so it must not be returned.
    return ok ? root : nullptr;
}

}  // namespace

void SceneLoader::SetAssetHooks(AssetWriter writer, AssetResolver resolver) {
    Hooks().writer = std::move(writer);
    Hooks().resolver = std::move(resolver);
}

bool SceneLoader::LoadSceneFile(const std::string& path, std::string* error,
                                const AssetResolver& assets) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open scene file " + path;
        return false;
    }
    json scene = json::parse(in, nullptr, false);
    if (scene.is_discarded()) {
        if (error) *error = "scene file " + path + " is not valid JSON";
        return false;
    }
    std::string name = scene.is_object() ? scene.value("name", std::string()) : std::string();
    if (name.empty()) {
        // The name falls back to the file name without its last extension:
        // "levels/harbour.scene.json" gives "harbour.scene".
        auto slash = path.find_last_of('/');
        name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    }
    bool ok = LoadScene(scene, name, error, assets);
    if (ok) Engine::Current().ActiveScene().path_ = path;
    return ok;
}

bool SceneLoader::LoadScene(const json& scene, const std::string& name, std::string* error,
                            const AssetResolver& assets) {
    // Checked before NewScene, so a description of the wrong shape leaves the current scene
    // untouched. A later failure comes after the new scene was made, and only the built objects
    // are taken back.
    if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) {
        if (error) *error = "a scene needs an \"objects\" array";
        return false;
    }
    Engine& engine = Engine::Current();
    engine.NewScene(name);
    HierarchyReader reader(assets ? assets : Hooks().resolver, nullptr);
    Builder builder(reader);
    const json& objects = scene["objects"];
    // The roots share one builder and one suspension, so fields can refer from one root to another
    // and no creation hook is delivered until the whole scene stands.
    return BuildSuspended(builder, error, [&] {
        for (std::size_t i = 0; i < objects.size(); ++i)
            builder.BuildObject(objects[i], nullptr, &engine.ActiveScene(),
                                "objects[" + std::to_string(i) + "]");
    });
}

SceneObject* SceneLoader::Build(const json& object, Transform* parent, std::string* error,
                                const AssetResolver& assets) {
    return BuildWith(object, parent, error, assets ? assets : Hooks().resolver, nullptr);
}

json SceneLoader::Save(const SceneObject& root, const AssetWriter& assets) {
    HierarchyWriter writer(false, assets ? assets : Hooks().writer);
    MarkInside(root, writer);
    return SaveObject(root, writer);
}

SceneObject* SceneLoader::Instantiate(const SceneObject& original, Transform* parent,
                                      bool worldPositionStays) {
    if (original.IsDestroyed()) ThrowDestroyed(SceneObject::kTypeName);
    // Outside references are kept, so the copy points at the same outer objects as the original.
    // The writer must live until BuildWith returns, because the reader looks into its outside
    // list.
    HierarchyWriter writer(true, Hooks().writer);
    MarkInside(original, writer);
    json description = SaveObject(original, writer);
    description["name"] = original.Name() + "(Clone)";
    if (worldPositionStays && parent) {
        // Written as world placement, then re-expressed below the new parent.
        const Transform* t = original.GetTransform();
        SceneObject* copy =
            BuildWith(description, nullptr, nullptr, Hooks().resolver, &writer.outside);
        if (!copy) return nullptr;
        // With unrotated, unscaled parents, an original at local x 2 below a parent at 10 stands
        // at 12; the copy is built as a root, moved to 12, and ends at local 7 below a new parent
        // at 5.
        copy->GetTransform()->SetPosition(t->Position());
        copy->GetTransform()->SetRotation(t->Rotation());
        copy->GetTransform()->SetParent(parent, true);
        return copy;
    }
    return BuildWith(description, parent, nullptr, Hooks().resolver, &writer.outside);
}

// False is passed because position and rotation are replaced here by the given values once the
// copy has its parent; the scale stays the one written in the description.
SceneObject* Instantiate(const SceneObject& original, const Vector3& position,
                         const Quaternion& rotation, Transform* parent) {
    SceneObject* copy = SceneLoader::Instantiate(original, parent, false);
    if (!copy) return nullptr;
    copy->GetTransform()->SetPosition(position);
    copy->GetTransform()->SetRotation(rotation);
    return copy;
}

}  // namespace corvanta::platform::engine
